#include "kit/inifile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/filesizelimit.h"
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
    const std::string before = "[Set]\r\nPort=3\r\n" + std::string(4000, ';') + "\r\n";
    Write(before);
    {
        // The new file cannot grow past the limit: the old one stays.
        FileSizeLimit limit(2048);
        EXPECT_FALSE(IniWrite(f(), "Set", "Port", "4"));
        EXPECT_FALSE(IniAppendUnique(f(), "List", "x"));
        IniFile ini(f());
        ini.Write("Set", "Port", "5");
        EXPECT_FALSE(ini.Save());
        EXPECT_NE(ini.Error().find("超出文件大小限制"), std::string::npos) << ini.Error();
    }
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_TRUE(IniWrite(f(), "Set", "Port", "4"));
    EXPECT_EQ(IniRead(f(), "Set", "Port"), "4");
    for (const auto &e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().string().find(file.string() + ".tmp"), std::string::npos) << e.path();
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
    EXPECT_NE(dir.Error().find("不是普通文件"), std::string::npos) << dir.Error();
    Write("");
    fs::resize_file(file, IniFile::kMaxBytes + 1);
    IniFile big(f());
    EXPECT_FALSE(big.Exists());
    EXPECT_NE(big.Error().find("文件过大"), std::string::npos) << big.Error();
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

TEST_F(Ini, WritingAKeyChangesThatLineOnly) {
    // Lines the codec cannot round-trip: bytes that are not GBK, a UTF-8
    // line in a GBK file, a last line without its end, a BOM, mixed ends.
    const std::string gbk = Utf8ToGbk("名称=温度");
    struct Case {
        const char *name;
        std::string before;
        const char *section, *key, *value;
        std::string after;
    };
    const Case cases[] = {
        {"GBK with bad bytes", "[S]\r\n1=" + gbk + "\r\n2=\x81\x20\xff\xfe\r\nk=old\r\n", "S", "k", "新",
         "[S]\r\n1=" + gbk + "\r\n2=\x81\x20\xff\xfe\r\nk=" + Utf8ToGbk("新") + "\r\n"},
        {"UTF-8 line in a GBK file", "[S]\r\n" + gbk + "\r\nu=温度\r\nk=1\r\n", "S", "k", "2",
         "[S]\r\n" + gbk + "\r\nu=温度\r\nk=2\r\n"},
        {"UTF-8 file", "\xEF\xBB\xBF[通道]\n名称=温度\n说明=湿度\n", "通道", "名称", "电压",
         "\xEF\xBB\xBF[通道]\n名称=电压\n说明=湿度\n"},
        {"the UTF-8 line itself, in a GBK file", "[S]\r\n" + gbk + "\r\n说明 = 湿度\r\n", "S", "说明", "电流",
         "[S]\r\n" + gbk + "\r\n说明=电流\r\n"},
        {"mixed ends, no last end", "[S]\nk = 1\r\nx=\xff\n[T]\r\nz=1", "T", "y", "2",
         "[S]\nk = 1\r\nx=\xff\n[T]\r\nz=1\r\ny=2\r\n"},
        {"new section after bad bytes", "a=\xfe\xff", "N", "k", "v", "a=\xfe\xff\r\n[N]\r\nk=v\r\n"},
        {"a bare CR ends the file", "[S]\r\nx=1\r", "T", "k", "v", "[S]\r\nx=1\r\n[T]\r\nk=v\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.before);
        ASSERT_TRUE(IniWrite(f(), c.section, c.key, c.value));
        EXPECT_EQ(ReadFile(file), c.after);
        EXPECT_EQ(IniRead(f(), c.section, c.key), c.value);
    }
    // A deleted key takes its line only.
    Write("[S]\r\na=\x81\x20\r\nb=1\r\nc=\xff\r\n");
    EXPECT_TRUE(IniDeleteKey(f(), "S", "B"));
    EXPECT_EQ(ReadFile(file), "[S]\r\na=\x81\x20\r\nc=\xff\r\n");
}

TEST_F(Ini, DuplicatesAndDeletesKeepTheirMeaning) {
    // The first of a repeated key or section wins; deleting it shows the next.
    Write("[S]\r\nk=1\r\nK=2\r\n\r\n[s]\r\nk=3\r\n");
    IniFile ini(f());
    EXPECT_EQ(ini.Read("S", "k"), "1");
    EXPECT_EQ(ini.Keys("S"), (std::vector<std::string>{"k", "K"}));
    EXPECT_TRUE(ini.DeleteKey("s", "K"));
    EXPECT_EQ(ini.Read("S", "k"), "2");
    ini.Write("S", "k", "9");
    EXPECT_TRUE(ini.DeleteKey("S", "k"));
    EXPECT_FALSE(ini.Has("S", "k"));
    ini.Write("S", "new", "x");
    EXPECT_TRUE(ini.Save());
    EXPECT_EQ(ReadFile(file), "[S]\r\nnew=x\r\n\r\n[s]\r\nk=3\r\n");
}

TEST_F(Ini, LargeSectionsAndDamagedCountsStayLinear) {
    // 100 000 keys: every key read once, a list appended and cleared. A
    // lookup that scans the section makes this take minutes.
    std::string keys;
    for (int i = 1; i <= 100000; ++i) keys += std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
    Write("[ComInfo]\r\nCount=100000\r\n" + keys);
    IniFile ini(f());
    for (int i = 1; i <= 100000; ++i) ASSERT_EQ(ini.Read("comINFO", std::to_string(i), ""), "v" + std::to_string(i));
    EXPECT_TRUE(IniAppendUnique(f(), "ComInfo", "v99999"));  // already there
    EXPECT_TRUE(IniRemoveAt(f(), "ComInfo", 1));
    EXPECT_EQ(IniRead(f(), "ComInfo", "1"), "v2");
    EXPECT_EQ(IniRead(f(), "ComInfo", "Count"), "99999");

    // A Count far beyond the keys: appending or moving up to it is refused
    // (the file stays), clearing takes the keys that are there.
    const std::string damaged = "[ComInfo]\r\nCount=2147483647\r\n" + keys;
    Write(damaged);
    EXPECT_FALSE(IniAppendUnique(f(), "ComInfo", "new"));
    EXPECT_FALSE(IniRemoveAt(f(), "ComInfo", 1));
    EXPECT_EQ(ReadFile(file), damaged);
    EXPECT_TRUE(IniClearList(f(), "ComInfo"));
    EXPECT_EQ(ReadFile(file), "[ComInfo]\r\n");
}
