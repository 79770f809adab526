// Writes the workbook templates of the console's exports into a folder:
// Templet1 (grids), Templet2 and Templet3 (channel tables: captions in
// row 1, a pattern row in row 2; Templet3 has a second sheet for the
// operator and the site), Templet4 (parameter lists from row 3).
#include <cstdio>
#include <string>

#include "workbook/workbook.h"

namespace {

bool Save(const wb::Workbook &book, const std::string &path) {
    std::string error;
    if (book.Save(path, &error)) return true;
    std::fprintf(stderr, "make_templates: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

void ChannelSheet(wb::Sheet &s) {
    const char *captions[] = {"HardwareChannelName", "HardwareID", "ChannelNo", "Unit",
                              "DataType",            "FieldName",  "ChannelName"};
    const char *pattern[] = {"", "", "0", "", "float", "", ""};
    wb::Style head;
    head.fill = 0xD9E1F2;
    head.border = true;
    head.center = true;
    wb::Style cell;
    cell.border = true;
    for (int c = 1; c <= 7; ++c) {
        s.SetCell(1, c, captions[c - 1]);
        s.SetCell(2, c, pattern[c - 1]);
        s.SetColumnWidth(c, c == 1 || c == 7 ? 24 : 14);
    }
    s.ApplyStyle({1, 1, 1, 7}, head);
    s.ApplyStyle({2, 1, 2, 7}, cell);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_templates DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    wb::Workbook t1;
    t1.Active().SetName("Sheet1");
    ok = Save(t1, dir + "/Templet1.xlsx") && ok;

    // The channel-table sheet and the site sheet keep the names users know.
    wb::Workbook t2;
    t2.Active().SetName("通道表");
    ChannelSheet(t2.Active());
    ok = Save(t2, dir + "/Templet2.xlsx") && ok;

    wb::Workbook t3;
    t3.Active().SetName("通道表");
    ChannelSheet(t3.Active());
    wb::Sheet &info = t3.AddSheet("站点信息");
    info.SetCell(1, 1, "操作人员");
    info.SetCell(2, 1, "基站地址");
    info.SetColumnWidth(1, 12);
    info.SetColumnWidth(2, 30);
    ok = Save(t3, dir + "/Templet3.xlsx") && ok;

    wb::Workbook t4;
    wb::Sheet &p = t4.Active();
    p.SetCell(1, 1, "参数表");
    wb::Style title;
    title.size = 14;
    title.center = true;
    p.Merge({1, 1, 1, 6});
    p.ApplyStyle({1, 1, 1, 6}, title);
    ok = Save(t4, dir + "/Templet4.xlsx") && ok;
    return ok ? 0 : 1;
}
