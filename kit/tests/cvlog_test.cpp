/*
 * Tests the log writer against a fixed clock. It checks file naming under the Log folder, the line
 * layout with a CRLF end, and two writers sharing one file. It also checks rolling to numbered
 * files past a size limit, failure when the folder or a file-size limit blocks writing, and whole
 * lines from concurrent threads. A last test checks the connection-string helpers and AppFolder.
 */
#include "kit/cvlog.h"
#include "kit/filesizelimit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "kit/clock.h"

namespace fs = std::filesystem;
using namespace kit;

namespace {

LocalTime FixedTime() {
    LocalTime t;
    t.year = 2014;
    t.month = 6;
    t.day = 1;
    t.hour = 8;
    t.minute = 5;
    t.second = 9;
    t.dayOfWeek = 7;
    return t;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// SetUp installs the fixed clock before any log builds its name. TearDown restores the real clock
// and deletes the test's folder.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWallClock(&FixedTime);
        // The process id and the test name keep parallel runs and separate tests in distinct
        // folders.
        dir = fs::temp_directory_path() / ("cvlog-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        SetWallClock(nullptr);
        fs::remove_all(dir);
    }
    fs::path dir;
};

}  // namespace

TEST_F(LogTest, PathAndLineFormat) {
    TCvLog log("QelLog_No", dir.string());
    ASSERT_TRUE(log.Enabled());
    EXPECT_EQ(log.Path(), dir.string() + "/Log/20140601/QelLog_No_20140601080509.log");
    EXPECT_TRUE(log.WriteLog("16.语句执行出错 select 1"));
    EXPECT_EQ(ReadFile(log.Path()), "2014-06-01 08:05:09 16.语句执行出错 select 1\r\n");
}

TEST_F(LogTest, TwoWritersInOneSecondShareTheFile) {
    TCvLog a("Bench", dir.string());
    TCvLog b("Bench", dir.string());
    EXPECT_EQ(a.Path(), b.Path());
    EXPECT_TRUE(a.WriteLog("a"));
    EXPECT_TRUE(b.WriteLog("b"));
    EXPECT_TRUE(a.WriteLog("c"));
    EXPECT_EQ(ReadFile(a.Path()),
              "2014-06-01 08:05:09 a\r\n2014-06-01 08:05:09 b\r\n2014-06-01 08:05:09 c\r\n");
}

TEST_F(LogTest, RollsOnlyAboveTheLimit) {
    TCvLog log("Roll", dir.string());
    // Growing the file to exactly the limit still leaves the next write in the same file.
    ASSERT_EQ(::truncate(log.Path().c_str(), 5242880), 0);
    EXPECT_TRUE(log.WriteLog("at limit"));
    EXPECT_EQ(log.CurrentPath(), log.Path());
    EXPECT_FALSE(fs::exists(log.Path() + "1"));

    // One byte over the limit, the write moves to the first name with "1" appended.
    ASSERT_EQ(::truncate(log.Path().c_str(), 5242881), 0);
    EXPECT_TRUE(log.WriteLog("over"));
    EXPECT_EQ(log.CurrentPath(), log.Path() + "1");
    EXPECT_EQ(ReadFile(log.Path() + "1"), "2014-06-01 08:05:09 over\r\n");

    // Every roll derives from the first name.
    log.SetSizeLimit(10);
    // With a 10-byte limit the next roll goes to the first name plus "2", not to the current name
    // plus a further digit.
    EXPECT_TRUE(log.WriteLog("next"));
    EXPECT_EQ(log.CurrentPath(), log.Path() + "2");

    // Past the file-size limit a write fails; the program goes on.
    {
        // While limit is in scope, a line longer than it cannot be written; once the scope ends,
        // writing works again.
        FileSizeLimit limit(8);
        EXPECT_FALSE(log.WriteLog("too long for the limit"));
    }
    EXPECT_TRUE(log.WriteLog("after"));
}

TEST_F(LogTest, FolderThatCannotBeCreated) {
    // A plain file where the folder should be leaves the log disabled, and every write fails.
    std::ofstream(dir / "plainfile") << "x";
    TCvLog log("X", (dir / "plainfile").string());
    EXPECT_FALSE(log.Enabled());
    EXPECT_FALSE(log.WriteLog("lost"));
}

TEST_F(LogTest, ThreadsWriteWholeLines) {
    TCvLog log("Threads", dir.string());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 250; ++i) log.WriteLog("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto &th : threads) th.join();
    std::string text = ReadFile(log.Path());
    std::istringstream in(text);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        ASSERT_EQ(line.rfind("2014-06-01 08:05:09 thread ", 0), 0u) << line;
        ASSERT_EQ(line.back(), '\r');
    }
    // Four threads of 250 lines give 1000 lines. Each line must start with the time stamp and end
    // with CR, so no line was split or merged.
    EXPECT_EQ(lines, 1000);
}

TEST(KitStrings, ConnectionStringsAndFolder) {
    EXPECT_EQ(MdbConnectionString("a.mdb"), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Persist Security Info=False");
    EXPECT_EQ(ExcelConnectionString("b.xls"),
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=b.xls;Extended Properties=Excel 8.0;Persist Security Info=false");
    EXPECT_EQ(SqlConnectionString("srv", "sa", "", "db"),
              "Provider=SQLOLEDB.1;Password=;Persist Security Info=false;User ID=sa;Initial Catalog=db;Data Source=srv");
    std::string folder = AppFolder();
    EXPECT_EQ(folder.back(), '/');
    // Both sides end in a separator, so the returned folder must equal the program's own folder.
    EXPECT_EQ(fs::path(folder) / "", fs::read_symlink("/proc/self/exe").parent_path() / "");
}
