// Writes the structure workbook the console ships, Config/流文件结构.xlsx:
// one sheet per record layout of the collectors' stream files.
//   streamlayouts OUT.xlsx
#include <cstdio>
#include <string>
#include <vector>

#include "workbook/workbook.h"

namespace {

// One channel of a record layout, written as text into columns 1 to 4 of a sheet row. Every field
// points at a string literal.
struct Row {
    const char *name, *hardware, *type, *power;
};

// Writes one layout as a sheet: a header in row 1, then one row per channel in the order given,
// with IsVisible always "1". Only the first call passes first.
void AddSheet(wb::Workbook &book, const char *name, const std::vector<Row> &rows, bool first) {
    // With first set, sheet 0 is reused and renamed instead of a sheet being added. It is
    // dereferenced unchecked, so the workbook must already hold one.
    wb::Sheet &sh = first ? *book.SheetAt(0) : book.AddSheet(name);
    sh.SetName(name);
    const char *headers[] = {"ChannelName", "HardwareChannelName", "DataType", "Power", "IsVisible"};
    for (int c = 0; c < 5; ++c) sh.SetCell(1, c + 1, headers[c]);
    // Channels start below the header, so ten channels fill rows 2 to 11.
    int r = 2;
    for (const Row &row : rows) {
        sh.SetCell(r, 1, row.name);
        sh.SetCell(r, 2, row.hardware);
        sh.SetCell(r, 3, row.type);
        sh.SetCell(r, 4, row.power);
        sh.SetCell(r, 5, "1");
        ++r;
    }
    sh.SetColumnWidth(1, 18);
    sh.SetColumnWidth(2, 22);
}

}  // namespace

int main(int argc, char **argv) {
    // Exactly one argument, the output path, is accepted. A usage error exits with 2, a failed
    // save with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: streamlayouts OUT.xlsx\n");
        return 2;
    }
    const std::vector<Row> time6 = {{"年", "Year", "uchar", "1"},   {"月", "Month", "uchar", "1"},
                                    {"日", "Day", "uchar", "1"},    {"时", "Hour", "uchar", "1"},
                                    {"分", "Minute", "uchar", "1"}, {"秒", "Second", "uchar", "1"}};
    // Prepends the six time fields to a layout's own channels. For example, 历史数据 gets 6 + 10 = 16
    // rows, written to rows 2 to 17.
    auto with = [&](std::vector<Row> rest) {
        std::vector<Row> all = time6;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    wb::Workbook book;
    // This is the only call with first set, so the workbook's existing sheet becomes 历史数据.
    AddSheet(book, "历史数据",
             with({{"市电A相电压", "AI1", "uint", "10"},
                   {"市电B相电压", "AI2", "uint", "10"},
                   {"市电C相电压", "AI3", "uint", "10"},
                   {"直流电压", "AI4", "int", "100"},
                   {"负载电流", "AI5", "int", "10"},
                   {"机房温度", "AI6", "int", "10"},
                   {"机房湿度", "AI7", "uint", "10"},
                   {"门磁", "DI1", "uchar", "1"},
                   {"烟感", "DI2", "uchar", "1"},
                   {"校验和", "CheckSum", "uchar", "1"}}),
             true);
    // The power layout lists its own time fields rather than using with, because its year is a
    // uint, not a uchar.
    AddSheet(book, "用电量",
             {{"年份", "Year", "uint", "1"},
              {"月份", "Month", "uchar", "1"},
              {"日期", "Day", "uchar", "1"},
              {"小时", "Hour", "uchar", "1"},
              {"分钟", "Minute", "uchar", "1"},
              {"秒", "Second", "uchar", "1"},
              {"总电能", "Energy", "ulong", "100"},
              {"有功功率", "Power", "long", "10"},
              {"功率因数", "PF", "float", "1"},
              {"校验和", "CheckSum", "uchar", "1"}},
             false);
    // The checksum row of this layout has an empty channel name.
    AddSheet(book, "告警记录",
             with({{"通道号", "Channel", "uint", "1"},
                   {"告警类型", "AlarmType", "uchar", "1"},
                   {"告警值", "Value", "float", "1"},
                   {"", "CheckSum", "char", "1"}}),
             false);
    AddSheet(book, "示例6字节",
             {{"状态", "State", "uchar", "1"},
              {"偏移", "Offset", "int", "1"},
              {"电压", "Voltage", "uint", "10"},
              {"校验和", "CheckSum", "uchar", "1"}},
             false);
    std::string err;
    // Save fills err with the reason when it fails.
    if (!book.Save(argv[1], &err)) {
        std::fprintf(stderr, "streamlayouts: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
