/*
 * Checks that a save stopped by the process file-size cap changes nothing on disk and reports why,
 * and that Workbook::Open refuses paths that are not regular files. The save test first writes a
 * small book, then under two kit::FileSizeLimit caps tries to overwrite it with 2000 rows. Each
 * attempt must fail with the matching message, leave the old file byte for byte, and leave no
 * other file in the directory. Once the cap is gone, the same save must succeed and read back
 * whole.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/filesizelimit.h"
#include "workbook/workbook.h"

namespace fs = std::filesystem;
using namespace wb;

namespace {

// Reads in binary so the before-and-after comparison is exact to the byte.
std::string Slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each row holds its number and a multibyte text, so 2000 rows are far larger than either cap
// while 3 rows fit.
Workbook Rows(int n) {
    Workbook b;
    for (int r = 1; r <= n; ++r) {
        b.Active().SetCell(r, 1, std::to_string(r));
        b.Active().SetCell(r, 2, "通道名称");
    }
    return b;
}

}  // namespace

TEST(WorkbookSave, AFailedSaveLeavesTheOldWorkbookWhole) {
    // The pid keeps parallel runs apart, and the private directory lets the listing below see only
    // what this test made.
    const fs::path dir = fs::path(testing::TempDir()) / ("wbsave-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "book.xlsx").string();
    std::string why;
    ASSERT_TRUE(Rows(3).Save(path, &why)) << why;
    const std::string before = Slurp(path);

    // 8 KB: the zip would fit while the library's own sheet file is cut (it
    // used to be saved "fine" holding no rows); 2 KB: the zip itself fails.
    for (rlim_t limit : {rlim_t(8192), rlim_t(2048)}) {
        SCOPED_TRACE(limit);
        why.clear();
        {
            // The cap lasts only for this block, so the reads and the final save below run without
            // it.
            kit::FileSizeLimit cap(limit);
            EXPECT_FALSE(Rows(2000).Save(path, &why));
        }
        EXPECT_FALSE(why.empty());
        if (limit == 8192) {
            EXPECT_NE(why.find("不完整"), std::string::npos) << why;
        } else {
            EXPECT_NE(why.find("超出文件大小限制"), std::string::npos) << why;
        }
        EXPECT_EQ(Slurp(path), before);
        // Any temporary file the failed save made must be gone: the book itself is the only entry
        // allowed.
        for (const auto &e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().string(), path) << "left behind";
    }
    // With no cap, the same 2000-row save succeeds, so the failures above came from the limit
    // alone.
    ASSERT_TRUE(Rows(2000).Save(path, &why)) << why;
    auto back = Workbook::Open(path, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->Active().UsedRows(), 2000);
    fs::remove_all(dir);
}

TEST(WorkbookSave, OnlyRegularFilesAreOpened) {
    const fs::path dir = fs::path(testing::TempDir()) / ("wbopen-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string fifo = (dir / "fifo.xlsx").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO, a character device and a directory; opening a FIFO for reading blocks until a writer
    // appears, so the refusal has to come before any open.
    for (const std::string &path : {fifo, std::string("/dev/zero"), dir.string()}) {
        std::string why;
        EXPECT_FALSE(Workbook::Open(path, &why)) << path;  // returns, never blocks
        EXPECT_NE(why.find("不是普通文件"), std::string::npos) << why;
    }
    fs::remove_all(dir);
}
