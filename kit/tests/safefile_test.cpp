/*
 * Tests the kit safe-file helpers. SafeWriter writes to a temporary file beside the target, and
 * only Commit replaces the target. A size limit, Cancel, Fail, or dropping the writer without a
 * commit leaves the old file and no temporary. WriteFileSafely and CopyFileSafely are checked
 * under the same limits. ReadWholeFile and CheckRegularFile refuse anything but a regular file
 * within a byte limit. StreamWriter writes straight to the target. Each FileSizeLimit sits in its
 * own block, so checks and rewrites after the block are not bound by it.
 */
#include "kit/safefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/filesizelimit.h"

namespace fs = std::filesystem;
using namespace kit;

namespace {

std::string Slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class SafeFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("safefile-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        target = (dir / "out.bin").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    // Only the target may be left in the folder.
    void ExpectOnlyTarget() {
        // Any temporary file left in the folder shows up here as a path other than the target.
        for (const auto &e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().string(), target) << "left behind";
    }
    fs::path dir;
    std::string target;
};

}  // namespace

TEST_F(SafeFile, FailureOrCancelKeepsTheOriginalAndLeavesNoTemporary) {
    // The 20000-byte original fits under the 32 KiB limit, while the 64 KiB payload is over it, so
    // only the write under test can hit the limit.
    const std::string original(20000, 'o');
    const std::string big(64 * 1024, 'n');
    struct Case {
        const char *name;
        bool (*run)(SafeWriter &w, const std::string &bytes);
        const char *why;  // part of the message; null when no message is due
    };
    const Case cases[] = {
        {"size limit", [](SafeWriter &w, const std::string &b) { return w.Open() && w.Write(b) && w.Commit(); },
         "超出文件大小限制"},
        {"cancel mid-way",
         [](SafeWriter &w, const std::string &b) {
             // Cancel after a partial write: the Commit that follows must fail and must leave the
             // original in place.
             bool ok = w.Open() && w.Write(b.substr(0, 10));
             w.Cancel();
             return ok && w.Commit();
         },
         nullptr},
        {"dropped without commit", [](SafeWriter &w, const std::string &b) { return w.Open() && w.Write(b) && false; },
         nullptr},
        {"library failed", [](SafeWriter &w, const std::string &) {
             // Fail records a reason from outside the writer, after HandOver. The later Commit
             // must refuse, and Error must carry that reason.
             bool ok = w.Open() && w.HandOver();
             w.Fail("库报告错误");
             return ok && w.Commit();
         },
         "库报告错误"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(target, std::ios::binary) << original;
        std::string error;
        {
            FileSizeLimit limit(32 * 1024);
            // The writer is destroyed at the end of the block, so ExpectOnlyTarget also checks
            // that the destructor removed the temporary.
            SafeWriter w(target);
            EXPECT_FALSE(c.run(w, big));
            // Error is copied while the writer still exists.
            error = w.Error();
        }
        EXPECT_EQ(Slurp(target), original);
        ExpectOnlyTarget();
        if (c.why) {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
            // Each reason must also name the target path.
            EXPECT_NE(error.find(target), std::string::npos) << error;
        }
    }
    std::string error, copyError;
    {
        FileSizeLimit limit(8192);
        EXPECT_FALSE(WriteFileSafely(target, big, &error));
        // The 20000-byte source passes the 1 MiB read limit, but writing the copy exceeds the
        // 8192-byte write limit. No copy file may remain.
        EXPECT_FALSE(CopyFileSafely(target, (dir / "copy").string(), 1 << 20, &copyError));
    }
    EXPECT_NE(error.find("超出文件大小限制"), std::string::npos) << error;
    EXPECT_NE(copyError.find("超出文件大小限制"), std::string::npos) << copyError;
    EXPECT_EQ(Slurp(target), original);
    ExpectOnlyTarget();
}

TEST_F(SafeFile, WritesReplaceWholeAndKeepTheMode) {
    std::ofstream(target, std::ios::binary) << "old";
    ::chmod(target.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(WriteFileSafely(target, "new bytes", &error)) << error;
    EXPECT_EQ(Slurp(target), "new bytes");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The replacing file takes the old file's permission bits rather than default ones.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ExpectOnlyTarget();

    // Through a link the linked file is replaced; the link stays.
    const fs::path link = dir / "link";
    fs::create_symlink(target, link);
    // Writing through a symlink replaces the file it points to rather than the link itself.
    ASSERT_TRUE(WriteFileSafely(link.string(), "via link", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(target), "via link");
    fs::remove(link);

    const std::string copy = (dir / "copy").string();
    ASSERT_TRUE(CopyFileSafely(target, copy, 1 << 20, &error)) << error;
    EXPECT_EQ(Slurp(copy), "via link");
    // A missing folder is a message, not a crash.
    EXPECT_FALSE(WriteFileSafely((dir / "no" / "such").string(), "x", &error));
    EXPECT_NE(error.find("无法创建临时文件"), std::string::npos) << error;
}

TEST_F(SafeFile, ReadsOnlyRegularFilesOfBoundedSize) {
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(target, std::ios::binary) << std::string(100, 'x');
    struct Case {
        std::string path;
        uint64_t limit;
        const char *why;
    };
    // Each case must fail with its reason and its path. The last case is one byte over: 100 bytes
    // against a limit of 99.
    const Case cases[] = {
        {fifo, 1000, "不是普通文件"},  // would block forever on a plain open
        {"/dev/zero", 1000, "不是普通文件"},
        {dir.string(), 1000, "不是普通文件"},
        {(dir / "missing").string(), 1000, "不存在"},
        {target, 99, "文件过大"},
    };
    for (const Case &c : cases) {
        std::string out = "stale", error;
        EXPECT_FALSE(ReadWholeFile(c.path, c.limit, out, &error)) << c.path;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        // CheckRegularFile accepts a null error pointer and still refuses.
        EXPECT_FALSE(CheckRegularFile(c.path, c.limit, nullptr)) << c.path;
    }
    std::string out, error;
    // A limit equal to the file size passes, so the limit is inclusive.
    ASSERT_TRUE(ReadWholeFile(target, 100, out, &error)) << error;
    EXPECT_EQ(out, std::string(100, 'x'));
}

// A file written as it goes: each write is on disk before the next, a limit
// stops it with the reason, and a FIFO or a folder is refused at once.
TEST_F(SafeFile, StreamWriterKeepsWhatWasWrittenAndStopsOnFailure) {
    {
        StreamWriter w(target);
        ASSERT_TRUE(w.Open()) << w.Error();
        ASSERT_TRUE(w.Write("abc"));
        // Each Write has reached the file before returning, with nothing buffered in the writer.
        EXPECT_EQ(Slurp(target), "abc");  // nothing held back
        ASSERT_TRUE(w.Write("def"));
        EXPECT_EQ(Slurp(target), "abcdef");
    }  // no close: a crash loses nothing written
    EXPECT_EQ(Slurp(target), "abcdef");
    {
        FileSizeLimit limit(8);
        StreamWriter w(target);
        // Open truncates the file, so the earlier "abcdef" is gone.
        ASSERT_TRUE(w.Open());  // emptied
        EXPECT_TRUE(w.Write("12345678"));
        // With an 8-byte limit, exactly 8 bytes are accepted and the ninth is refused.
        EXPECT_FALSE(w.Write("9"));
        EXPECT_NE(w.Error().find("超出文件大小限制"), std::string::npos) << w.Error();
        // Failure is sticky: later writes are refused even though they would not be checked
        // against anything new.
        EXPECT_FALSE(w.Write("x"));  // stays stopped
        EXPECT_TRUE(w.Failed());
    }
    // The file keeps the bytes that fit before the limit was hit.
    EXPECT_EQ(Slurp(target), "12345678");
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO and a folder are both refused at Open, with the path in the reason.
    for (const std::string &bad : {fifo, dir.string()}) {
        StreamWriter w(bad);
        EXPECT_FALSE(w.Open()) << bad;
        EXPECT_NE(w.Error().find(bad), std::string::npos) << w.Error();
    }
}
