/*
 * Tests that kit::CopyFromMapping returns false instead of letting the process die when the mapped
 * file has been truncated. Reading a shared mapping past the end of its file raises SIGBUS.
 */
#include "kit/mapcopy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(CopyFromMapping, AFileShortenedUnderItsMappingIsAFalseReturn) {
    char path[] = "/tmp/mapcopy_test.XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const std::string bytes(4 * page, 'a');
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    void *map = mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    const auto *src = static_cast<const char *>(map);
    std::vector<char> dst(bytes.size());
    EXPECT_TRUE(kit::CopyFromMapping(dst.data(), src, dst.size()));
    EXPECT_EQ(std::string(dst.data(), dst.size()), bytes);

    // After this only the first page is backed by the file; pages two to four lie past its end.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(page)), 0);
    EXPECT_TRUE(kit::CopyFromMapping(dst.data(), src, page));  // what is left reads
    EXPECT_FALSE(kit::CopyFromMapping(dst.data(), src, dst.size()));
    // A second fault, starting in the third page, shows that recovering from the first one leaves
    // the next copy able to fail in the same way.
    EXPECT_FALSE(kit::CopyFromMapping(dst.data(), src + 2 * page, page));  // and again
    munmap(map, bytes.size());
    close(fd);
    unlink(path);
}

}  // namespace
