/*
 * Builds, once on first use, a table of the Qel commands in three groups: 1000-1018, 2000-2034 and
 * 3000-3005. Each entry holds a display name, a group list line, a numbered parameter template and
 * three single parameter names, all converted from UTF-8 to GBK. The table is a function-local
 * static, so every accessor reads the same instance and returns references into it. A code maps to
 * its table slot by adding the sizes of earlier groups, and separately to the CID2 sent and the
 * CID2 its reply is analysed as. Unknown codes and groups give nullptr, 0 or an empty text.
 */
#include "catalogue.h"

#include <array>
#include <vector>

#include "kit/textcodec.h"

namespace qel {
namespace {

// Index 0 is filler so a group number indexes both arrays directly; the sizes give 19 + 35 + 6 =
// 60 commands.
constexpr int kGroupFirst[4] = {0, 1000, 2000, 3000};
constexpr int kGroupSize[4] = {0, 19, 35, 6};

// The group is computed before the sign test, but negative codes are still rejected. 1019 fails
// because 19 is not below 19, and 4000 fails on the group.
bool Known(int code) {
    int group = code / 1000;
    if (code < 0 || group < 1 || group > 3) return false;
    return code - kGroupFirst[group] < kGroupSize[group];
}

// Valid only after Known(code) has passed. It adds the sizes of earlier groups, e.g. 2005 gives 5
// + 19 = 24 and 3000 gives 0 + 19 + 35 = 54.
int IndexOf(int code) {
    int group = code / 1000;
    int index = code - kGroupFirst[group];
    for (int g = 1; g < group; ++g) index += kGroupSize[g];
    return index;
}

// Sent CID2 of every command, in catalogue order.
int SendCid2Raw(int code) {
    // Codes 1009 to 1018 share 0xE1, and codes 2016 to 2030 run from 0x81 to 0x8F, e.g. 2020 gives
    // 0x85.
    if (code >= 1009 && code <= 1018) return 0xE1;
    if (code >= 2016 && code <= 2030) return 0x81 + (code - 2016);
    switch (code) {
    case 1000: return 0x42;
    case 1001: return 0x43;
    case 1002: return 0x44;
    // 1003 and 1007 share 0x41, just as 2014 and 2015 share 0xFC below.
    case 1003: return 0x41;
    case 1004: return 0x4D;
    case 1005: return 0xF3;
    case 1006: return 0x40;
    case 1007: return 0x41;
    // This value is wider than a byte; ComposeQelFrame masks it to 0xFC before sending.
    case 1008: return kChannelIdCid2;
    case 2000: return 0x45;
    case 2001: return 0xF0;
    case 2002: return 0xF1;
    case 2003: return 0xE3;
    case 2004: return 0x50;
    case 2005: return 0xFA;
    case 2006: return 0xF9;
    case 2007: return 0x61;
    case 2008: return 0x60;
    case 2009: return 0x4E;
    case 2010: return 0xF2;
    case 2011: return 0x30;
    case 2012: return 0x70;
    case 2013: return 0xFB;
    case 2014: return 0xFC;
    case 2015: return 0xFC;
    case 2031: return 0x51;
    case 2032: return 0x52;
    case 2033: return 0x53;
    case 2034: return 0x54;
    case 3000: return 0xEE;
    case 3001: return 0xE6;
    case 3002: return 0x71;
    case 3003: return 0x72;
    case 3004: return 0x73;
    case 3005: return 0x55;
    default: return 0;
    }
}

struct TLine {
    const char *name;
    const char *value;
};

// Appends "N-name=value" and CR LF, taking N from the shared counter so lines are numbered from 1.
void AddLine(std::string &tmpl, int &number, const std::string &name, const std::string &value) {
    ++number;
    tmpl += std::to_string(number);
    tmpl += '-';
    tmpl += name;
    tmpl += '=';
    tmpl += value;
    tmpl += "\r\n";
}

// Every template starts with the version line, value 20, so count is one more than the lines
// passed in.
std::string Template(std::initializer_list<TLine> lines, int &count) {
    std::string t;
    count = 0;
    AddLine(t, count, "版本号", "20");
    for (const TLine &l : lines) AddLine(t, count, l.name, l.value);
    return t;
}

// The command's name and template in UTF-8.
TQelCommand BuildUtf8(int code) {
    TQelCommand c;
    c.code = code;
    std::string display;
    std::string t;
    int n = 0;
    // The report number 1 to 10 is appended as a second line, e.g. 1012 gives "4".
    if (code >= 1009 && code <= 1018) {
        const std::string report = std::to_string(code - 1008);
        display = "获取主动上报" + report;
        t = Template({}, n);
        AddLine(t, n, "表号", report);
    } else if (code >= 2016 && code <= 2030) {
        static const char kHex[] = "0123456789ABCDEF";
        const int sub = 0x81 + (code - 2016);
        // The code is shown as two hex characters, e.g. 2020 gives sub 0x85 and the text "0x85".
        display = std::string("读取次命令0x") + kHex[sub >> 4] + kHex[sub & 15] + "实时数据";
        t = Template({}, n);
    } else {
        switch (code) {
        case 1000: display = "获取采集器模拟量量化数据"; t = Template({}, n); break;
        case 1001: display = "获取采集器开关量状态"; t = Template({}, n); break;
        case 1002: display = "获取采集器告警状态"; t = Template({}, n); break;
        case 1003: display = "获取采集器模拟量量化数据(浮点)"; t = Template({}, n); break;
        case 1004: display = "获取系统时间"; t = Template({}, n); break;
        case 1005: display = "获取时段"; t = Template({}, n); break;
        case 1006:
            display = "获取历史数据";
            t = Template({{"设备序号", "0"},
                          {"记录标志(0取下一条65521指针移到开始位置)", "0"},
                          {"状态(0取下一条2重取4:短息格式主动上报)", "0"},
                          {"开始年", "2012"},
                          {"开始月", "01"},
                          {"开始日", "01"},
                          {"结束年", "2012"},
                          {"结束月", "01"},
                          {"结束日", "31"}},
                         n);
            break;
        case 1007: display = "同1003命令(用于配合1006命令使用)"; t = Template({}, n); break;
        case 1008: display = "获取设备通道ID号"; t = Template({{"表号", "64"}}, n); break;
        case 2000: display = "遥控"; t = Template({{"开关量输出通道号", "1"}, {"通道类型", "1"}}, n); break;
        case 2001: display = "设置系统配置"; t = Template({{"命令号", "1"}, {"值", "1"}}, n); break;
        case 2002: display = "获取配置参数"; t = Template({}, n); break;
        case 2003: display = "设置主机地址"; t = Template({{"新地址", "1"}}, n); break;
        case 2004: display = "获取主机地址"; t = Template({}, n); break;
        case 2005:
            display = "设置统一配置参数命令";
            t = Template({{"模拟量通道个数", "100"}}, n);
            for (int i = 1; i <= 100; ++i) AddLine(t, n, "模拟量通道" + std::to_string(i), "1");
            AddLine(t, n, "开关量通道个数", "200");
            for (int i = 1; i <= 200; ++i) AddLine(t, n, "开关量通道" + std::to_string(i), "1");
            break;
        case 2006: display = "获取统一配置参数命令"; t = Template({}, n); break;
        case 2007: display = "设置Ulong型配置参数"; t = Template({{"通道号", "1"}, {"值", "1"}}, n); break;
        case 2008: display = "获取Ulong型配置参数"; t = Template({}, n); break;
        case 2009:
            display = "设置系统时间";
            t = Template({{"年", "2008"}, {"月", "1"}, {"日", "1"}, {"星期", "1"}, {"时", "12"}, {"分", "00"}, {"秒", "00"}},
                         n);
            break;
        case 2010: {
            display = "设置时段";
            t = Template({}, n);
            static const char *const kPeriods[] = {"第一时段", "第二时段", "第三时段", "第四时段", "第五时段"};
            static const char *const kParts[] = {"开始时间(时)", "开始时间(分)", "结束时间(时)", "结束时间(分)"};
            // Five periods of four lines follow the version line, 21 lines in all. The value 255
            // marks a period as unused, which is where the composer stops.
            for (const char *period : kPeriods)
                for (const char *part : kParts) AddLine(t, n, std::string(period) + part, "255");
            break;
        }
        case 2011: display = "设置字符串参数命令"; t = Template({{"通道号(字符型)", "1"}, {"值(字符型)", "1"}}, n); break;
        case 2012: display = "获取超长float型数据"; t = Template({}, n); break;
        case 2013:
            display = "设置多字符串参数命令";
            t = Template({{"字符串通道个数", "100"}}, n);
            // Three hundred value lines follow the count line, giving 302 lines.
            for (int i = 1; i <= 300; ++i) AddLine(t, n, "字符串通道" + std::to_string(i), "1");
            break;
        case 2014: display = "读取多字符串参数命令"; t = Template({{"表号(字符型)", "1"}}, n); break;
        case 2015: display = "读取次命令配置表"; t = Template({{"次命令编号(129~143)", "1"}}, n); break;
        case 2031: display = "获取交流数据 (综合主机用)"; t = Template({}, n); break;
        case 2032: display = "获取直流和环境数据 (综合主机用)"; t = Template({}, n); break;
        case 2033: display = "获取用电量管理单元的交流数据"; t = Template({}, n); break;
        case 2034: display = "获取用电量管理单元的直流和环境数据"; t = Template({}, n); break;
        case 3000: display = "电量复位"; t = Template({{"设备地址", "1"}, {"通道号", "0"}}, n); break;
        case 3001: display = "支路开关"; t = Template({{"支路号", "1"}, {"开关状态", "0"}}, n); break;
        case 3002: display = "获取综合数据(带自动校时)"; t = Template({}, n); break;
        case 3003: display = "获取实时历史数据(自动校时)"; t = Template({}, n); break;
        case 3004: display = "重启设备"; t = Template({}, n); break;
        case 3005: display = "获取交流电表数据"; t = Template({}, n); break;
        default: break;
        }
    }
    // e.g. code 2003 gives a name starting "2003--".
    const std::string prefix = std::to_string(code) + "--";
    c.name = prefix + display;
    // Two list lines are worded differently from the names.
    if (code == 1003)
        c.listLine = prefix + "获取综合数据（浮点数）";
    else if (code == 3005)
        c.listLine = prefix + "获取用电量管理单元的交流数据";
    else
        c.listLine = c.name;
    c.paramList = t;
    c.paramCount = n;

    // Single parameter names exist only for these commands.
    struct TNames {
        int first, last;
        const char *names[3];
    };
    // No two ranges overlap, so at most one entry matches. Every other code keeps three empty
    // names.
    static const TNames kNames[] = {
        {1000, 1003, {"版本号", "", ""}},
        {3002, 3005, {"版本号", "", ""}},
        {2000, 2000, {"版本号", "开关量输出通道号", "通道类型"}},
        {2001, 2001, {"版本号", "命令号", "值"}},
        {3000, 3000, {"版本号", "设备地址", "通道号"}},
        {3001, 3001, {"版本号", "支路号", "开关状态"}},
    };
    const char *const kNone[3] = {"", "", ""};
    const char *const *names = kNone;
    for (const TNames &n : kNames)
        if (code >= n.first && code <= n.last) names = n.names;
    for (int i = 0; i < 3; ++i) c.paramNames[i] = names[i];
    return c;
}

struct TCatalogue {
    std::vector<TQelCommand> commands;
    std::array<std::string, 4> lists;
    std::string info;
    std::string badName;
};

// Commands are pushed in group order, so each vector index equals IndexOf of its code. Slot 0 of
// lists stays empty and serves every unknown group.
TCatalogue Build() {
    TCatalogue cat;
    for (int group = 1; group <= 3; ++group) {
        std::string list;
        for (int i = 0; i < kGroupSize[group]; ++i) {
            TQelCommand c = BuildUtf8(kGroupFirst[group] + i);
            // The list line is joined while still UTF-8, because the whole list is converted once
            // after the loop.
            list += c.listLine + "\r\n";
            c.name = kit::Utf8ToGbk(c.name);
            c.listLine = kit::Utf8ToGbk(c.listLine);
            c.paramList = kit::Utf8ToGbk(c.paramList);
            for (std::string &p : c.paramNames) p = kit::Utf8ToGbk(p);
            cat.commands.push_back(std::move(c));
        }
        cat.lists[static_cast<size_t>(group)] = kit::Utf8ToGbk(list);
    }
    cat.info = kit::Utf8ToGbk("版本信息:Ver2.20;修改内容:获取历史;修改时间：2012.03.23；修改人：HTW");
    cat.badName = kit::Utf8ToGbk("命令名出错！");
    return cat;
}

const TCatalogue &Cat() {
    // Built on the first call to any accessor and kept for the rest of the program, so the
    // references handed out stay valid.
    static const TCatalogue cat = Build();
    return cat;
}

}  // namespace

int GroupCount(int group) { return group >= 1 && group <= 3 ? kGroupSize[group] : 0; }

const TQelCommand *FindCommand(int code) {
    if (!Known(code)) return nullptr;
    return &Cat().commands[static_cast<size_t>(IndexOf(code))];
}

const std::string &GroupList(int group) {
    const TCatalogue &cat = Cat();
    // Groups outside 1 to 3 read the empty slot 0 instead of indexing past the array.
    return cat.lists[static_cast<size_t>(group >= 1 && group <= 3 ? group : 0)];
}

const std::string &DllInfo() { return Cat().info; }
const std::string &BadNameText() { return Cat().badName; }

int SendCid2(int code) { return Known(code) ? SendCid2Raw(code) : 0; }

int ReplyCid2(int code) {
    if (!Known(code)) return 0;
    // Code 3004 is sent as 0x73 but its reply is analysed as 0x72.
    if (code == 3004) return 0x72;  // the restart is answered like 3003
    return SendCid2Raw(code);
}

}  // namespace qel
