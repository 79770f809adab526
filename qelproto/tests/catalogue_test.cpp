// The catalogue exports, through the library boundary.
#include <gtest/gtest.h>

#include <sstream>

#include "qellib.h"

namespace {

// Splits text at each CR LF. A tail that does not end in CR LF is kept with "<no CR LF>" appended,
// so a comparison fails visibly instead of losing the tail. For example, "a\r\nb" gives {"a",
// "b<no CR LF>"}, and empty text gives no lines.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A command's code is group * 1000 + its index in the group. With counts 19, 35 and 6 this gives
// 1000–1018, 2000–2034 and 3000–3005, which is 60 codes.
std::vector<int> AllCodes() {
    std::vector<int> codes;
    for (int group = 1; group <= 3; ++group)
        for (int i = 0; i < QelLib::Get().GetCodeCount(group); ++i) codes.push_back(group * 1000 + i);
    return codes;
}

TEST(QelCatalogue, GroupCounts) {
    QelLib &q = QelLib::Get();
    // Groups outside 1–3, including 0, 4 and -1, must report no commands.
    const int expected[][2] = {{0, 0}, {1, 19}, {2, 35}, {3, 6}, {4, 0}, {-1, 0}};
    for (auto [group, count] : expected) EXPECT_EQ(q.GetCodeCount(group), count) << "group " << group;
    EXPECT_EQ(AllCodes().size(), 60u);
}

TEST(QelCatalogue, EveryCommandHasNameListLineAndNumberedTemplate) {
    QelLib &q = QelLib::Get();
    for (int group = 1; group <= 3; ++group) {
        // List must give one CR LF-ended line per command, so its line count equals GetCodeCount
        // for that group.
        const std::vector<std::string> list = Lines(q.List(group));
        ASSERT_EQ(list.size(), static_cast<size_t>(q.GetCodeCount(group))) << "group " << group;
        for (size_t i = 0; i < list.size(); ++i) {
            const int code = group * 1000 + static_cast<int>(i);
            const std::string name = q.Name(code);
            // rfind at position 0 is a prefix test: a name must begin with its own code and "--",
            // such as "2016--".
            EXPECT_EQ(name.rfind(std::to_string(code) + "--", 0), 0u) << name;
            // Two list lines are worded differently; all others are the names.
            if (code == 1003 || code == 3005) {
                EXPECT_NE(list[i], name) << code;
            } else {
                EXPECT_EQ(list[i], name) << code;
            }

            // A template is one "n-label=default" line per parameter, numbered from 1. Its line
            // count must match GetCodeParamCount, and its first line must be the version with
            // default 20.
            const std::vector<std::string> lines = Lines(q.Template(code));
            ASSERT_EQ(static_cast<int>(lines.size()), q.GetCodeParamCount(code)) << code;
            // The library's texts are GBK bytes, so the expected text is converted from UTF-8
            // before comparing.
            EXPECT_EQ(lines.front(), Gbk("1-版本号=20")) << code;
            for (size_t n = 0; n < lines.size(); ++n) {
                // Utf8 here only makes the GBK line readable in the failure message.
                EXPECT_EQ(lines[n].rfind(std::to_string(n + 1) + "-", 0), 0u) << code << ": " << Utf8(lines[n]);
                EXPECT_NE(lines[n].find('='), std::string::npos) << code << ": " << Utf8(lines[n]);
            }
        }
    }
}

TEST(QelCatalogue, ExactTexts) {
    QelLib &q = QelLib::Get();
    const std::pair<int, const char *> names[] = {
        {1000, "1000--获取采集器模拟量量化数据"},
        {1003, "1003--获取采集器模拟量量化数据(浮点)"},
        {1009, "1009--获取主动上报1"},
        {1018, "1018--获取主动上报10"},
        {2016, "2016--读取次命令0x81实时数据"},
        {2030, "2030--读取次命令0x8F实时数据"},
        {2031, "2031--获取交流数据 (综合主机用)"},
        {2034, "2034--获取用电量管理单元的直流和环境数据"},
        {3005, "3005--获取交流电表数据"},
    };
    // Names are compared after conversion to UTF-8, so the literals stay in the source's encoding.
    for (auto [code, text] : names) EXPECT_EQ(Utf8(q.Name(code)), text);

    const std::vector<std::string> list1 = Lines(q.List(1)), list3 = Lines(q.List(3));
    EXPECT_EQ(Utf8(list1[3]), "1003--获取综合数据（浮点数）");
    EXPECT_EQ(Utf8(list3[5]), "3005--获取用电量管理单元的交流数据");

    const std::pair<int, const char *> templates[] = {
        {1000, "1-版本号=20\r\n"},
        {1008, "1-版本号=20\r\n2-表号=64\r\n"},
        {1018, "1-版本号=20\r\n2-表号=10\r\n"},
        {1006,
         "1-版本号=20\r\n2-设备序号=0\r\n3-记录标志(0取下一条65521指针移到开始位置)=0\r\n"
         "4-状态(0取下一条2重取4:短息格式主动上报)=0\r\n5-开始年=2012\r\n6-开始月=01\r\n7-开始日=01\r\n"
         "8-结束年=2012\r\n9-结束月=01\r\n10-结束日=31\r\n"},
        {2009, "1-版本号=20\r\n2-年=2008\r\n3-月=1\r\n4-日=1\r\n5-星期=1\r\n6-时=12\r\n7-分=00\r\n8-秒=00\r\n"},
        {2015, "1-版本号=20\r\n2-次命令编号(129~143)=1\r\n"},
        {3001, "1-版本号=20\r\n2-支路号=1\r\n3-开关状态=0\r\n"},
    };
    // Whole templates are compared, including the CR LF after the last line.
    for (auto [code, text] : templates) EXPECT_EQ(Utf8(q.Template(code)), text) << code;

    char info[MONPROTO_TEXT_BUFFER];
    // The first argument must not change the text: 0, 7 and -1 all give the same info.
    for (int reserved : {0, 7, -1}) {
        q.GetDllInfo(reserved, info);
        EXPECT_EQ(Utf8(info), "版本信息:Ver2.20;修改内容:获取历史;修改时间：2012.03.23；修改人：HTW");
    }
    EXPECT_EQ(q.GetProtoApiVersion(), MONPROTO_VERSION);
}

TEST(QelCatalogue, TemplatesBuiltByRule) {
    QelLib &q = QelLib::Get();
    struct Case {
        int code;
        size_t bytes;
        size_t lines;
        const char *second, *last;
    } cases[] = {
        {2005, 6039, 303, "2-模拟量通道个数=100", "303-开关量通道200=1"},
        {2013, 6123, 302, "2-字符串通道个数=100", "302-字符串通道300=1"},
        {2010, 0, 21, "2-第一时段开始时间(时)=255", "21-第五时段结束时间(分)=255"},
    };
    for (const Case &c : cases) {
        const std::string t = q.Template(c.code);
        // A bytes value of 0 skips the size check; only the lines are checked for 2010.
        if (c.bytes != 0) {
            EXPECT_EQ(t.size(), c.bytes) << c.code;
        }
        const std::vector<std::string> lines = Lines(t);
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(Utf8(lines[1]), c.second);
        EXPECT_EQ(Utf8(lines.back()), c.last);
    }
    const std::vector<std::string> l2005 = Lines(q.Template(2005));
    EXPECT_EQ(Utf8(l2005[2]), "3-模拟量通道1=1");
    EXPECT_EQ(Utf8(l2005[102]), "103-开关量通道个数=200");
    EXPECT_EQ(Utf8(l2005[103]), "104-开关量通道1=1");
    const std::vector<std::string> l2010 = Lines(q.Template(2010));
    EXPECT_EQ(Utf8(l2010[5]), "6-第二时段开始时间(时)=255");
}

TEST(QelCatalogue, ParamNames) {
    QelLib &q = QelLib::Get();
    struct Case {
        int code, index;
        const char *name;
    } cases[] = {
        {1000, 0, "版本号"}, {1003, 0, "版本号"},          {1003, 1, ""},         {3002, 0, "版本号"},
        {3005, 0, "版本号"}, {2000, 1, "开关量输出通道号"}, {2000, 2, "通道类型"}, {2000, 3, ""},
        {2001, 1, "命令号"}, {2001, 2, "值"},               {3000, 1, "设备地址"}, {3000, 2, "通道号"},
        {3001, 1, "支路号"}, {3001, 2, "开关状态"},         {1006, 0, ""},         {2005, 1, ""},
        {2000, -1, ""},      {4000, 0, ""},
    };
    // Index is 0-based, and unknown codes and negative indexes give empty text. Some codes give
    // empty text even at an index whose template line exists, such as 1006/0 and 2005/1, so names
    // are not read back from templates.
    for (const Case &c : cases) EXPECT_EQ(Utf8(q.ParamName(c.code, c.index)), c.name) << c.code << "/" << c.index;
}

TEST(QelCatalogue, UnknownCodesAndGroupsGiveEmptyTexts) {
    QelLib &q = QelLib::Get();
    // Codes just past each group's range (999, 1019, 2035, 3006) and negative ones give empty
    // texts and a zero count.
    for (int code : {-1, 0, 999, 1019, 1999, 2035, 3006, 4000}) {
        EXPECT_EQ(q.Name(code), "") << code;
        EXPECT_EQ(q.Template(code), "") << code;
        EXPECT_EQ(q.GetCodeParamCount(code), 0) << code;
    }
    for (int group : {0, 4, -3}) EXPECT_EQ(q.List(group), "") << group;
}

}  // namespace
