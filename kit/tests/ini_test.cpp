#include "kit/inifile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/textcodec.h"

namespace fs = std::filesystem;
using namespace kit;

namespace {

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Ini : public ::testing::Test {
protected:
    void SetUp() override {
        file = fs::temp_directory_path() / ("ini-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
    }
    void TearDown() override { fs::remove(file); }
    void Write(const std::string &bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    std::string f() const { return file.string(); }
    fs::path file;
};

}  // namespace

TEST_F(Ini, MissingFileIsNeverCreated) {
    EXPECT_EQ(IniRead(f(), "Set", "Port"), "0");
    EXPECT_FALSE(IniWrite(f(), "Set", "Port", "3"));
    EXPECT_FALSE(IniAppendUnique(f(), "List", "x"));
    EXPECT_FALSE(IniRemoveAt(f(), "List", 1));
    EXPECT_FALSE(IniDeleteKey(f(), "List", "1"));
    EXPECT_FALSE(IniClearList(f(), "List"));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(Ini, AFailedSaveLeavesTheFileWhole) {
    const std::string before = "[Set]\r\nPort=3\r\n";
    Write(before);
    // The temporary file beside it cannot be made.
    const fs::path tmp = file.string() + ".tmp";
    fs::create_directory(tmp);
    EXPECT_FALSE(IniWrite(f(), "Set", "Port", "4"));
    EXPECT_FALSE(IniAppendUnique(f(), "List", "x"));
    EXPECT_EQ(ReadFile(file), before);
    fs::remove(tmp);
    EXPECT_TRUE(IniWrite(f(), "Set", "Port", "4"));
    EXPECT_EQ(IniRead(f(), "Set", "Port"), "4");
    EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(Ini, CaseInsensitiveAndUntouchedLinesKept) {
    Write("; comment\r\n[Set]\r\nPort = 3\r\nBaud=9600\r\n\r\n[Other]\r\nA=1\r\n");
    EXPECT_EQ(IniRead(f(), "set", "PORT"), "3");
    EXPECT_EQ(IniRead(f(), "Set", "Missing"), "0");
    EXPECT_TRUE(IniWrite(f(), "SET", "baud", "115200"));
    EXPECT_TRUE(IniWrite(f(), "Set", "Parity", "N"));
    EXPECT_TRUE(IniWrite(f(), "New", "K", "v"));
    EXPECT_EQ(ReadFile(file),
              "; comment\r\n[Set]\r\nPort = 3\r\nBaud=115200\r\nParity=N\r\n\r\n[Other]\r\nA=1\r\n[New]\r\nK=v\r\n");
}

TEST_F(Ini, KeepsTheFilesEncoding) {
    // GBK file: Chinese read back as UTF-8, written back as GBK.
    Write(Utf8ToGbk("[通道]\r\n名称=温度\r\n"));
    EXPECT_EQ(IniRead(f(), "通道", "名称"), "温度");
    EXPECT_TRUE(IniWrite(f(), "通道", "名称", "湿度"));
    EXPECT_EQ(ReadFile(file), Utf8ToGbk("[通道]\r\n名称=湿度\r\n"));

    // UTF-8 file stays UTF-8, LF line ends stay LF.
    Write("[通道]\n名称=温度\n");
    EXPECT_TRUE(IniWrite(f(), "通道", "名称", "湿度"));
    EXPECT_EQ(ReadFile(file), "[通道]\n名称=湿度\n");

    // A file without any encoding yet becomes GBK, and one short Chinese
    // value (whose GBK bytes also pair up as UTF-8) reads back as written.
    for (const char *start : {"", "[a]\r\nk=v\r\n"}) {
        Write(start);
        EXPECT_TRUE(IniWrite(f(), "Fuzz", "Key", "值=1"));
        EXPECT_EQ(IniRead(f(), "Fuzz", "Key"), "值=1") << start;
    }
}

TEST_F(Ini, OnlyRegularFilesOfBoundedSizeAreRead) {
    IniFile dir(fs::temp_directory_path().string());
    EXPECT_FALSE(dir.Exists());
    EXPECT_NE(dir.Error().find("not a regular file"), std::string::npos) << dir.Error();
    Write("");
    fs::resize_file(file, IniFile::kMaxBytes + 1);
    IniFile big(f());
    EXPECT_FALSE(big.Exists());
    EXPECT_NE(big.Error().find("file too large"), std::string::npos) << big.Error();
}

TEST_F(Ini, NumberedListOperations) {
    Write("[IP]\r\nCount=3\r\n1=a\r\n2=b\r\n3=c\r\n");
    EXPECT_TRUE(IniAppendUnique(f(), "IP", "b"));  // already there
    EXPECT_EQ(IniRead(f(), "IP", "Count"), "3");
    EXPECT_TRUE(IniAppendUnique(f(), "ip", "d"));
    EXPECT_EQ(IniRead(f(), "IP", "Count"), "4");
    EXPECT_EQ(IniRead(f(), "IP", "4"), "d");

    Write("[IP]\r\nCount=3\r\n1=a\r\n2=b\r\n3=c\r\n");
    EXPECT_TRUE(IniRemoveAt(f(), "IP", 1));
    EXPECT_EQ(ReadFile(file), "[IP]\r\nCount=2\r\n1=b\r\n2=c\r\n");
    EXPECT_TRUE(IniRemoveAt(f(), "IP", 7));  // outside the list: nothing lost
    EXPECT_EQ(ReadFile(file), "[IP]\r\nCount=2\r\n1=b\r\n2=c\r\n");

    EXPECT_TRUE(IniDeleteKey(f(), "IP", "2"));
    EXPECT_EQ(IniRead(f(), "IP", "2"), "0");
    EXPECT_TRUE(IniClearList(f(), "IP"));
    EXPECT_EQ(ReadFile(file), "[IP]\r\n");

    // Appending to a list that does not exist yet starts it at 1.
    EXPECT_TRUE(IniAppendUnique(f(), "Fresh", "x"));
    EXPECT_EQ(IniRead(f(), "Fresh", "1"), "x");
    EXPECT_EQ(IniRead(f(), "Fresh", "Count"), "1");
}
