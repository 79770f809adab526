// Builds the console's channel files from resources/Config/channel_ids.tsv:
//   Config/通道号ID配置表.xlsx   one sheet per device kind, data from row 4
//   Config/Config.ini            the settings in GBK, ChannelName entries added
// usage: make_channel_files TSV CONFIG_INI OUTDIR
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kit/textcodec.h"
#include "workbook/workbook.h"

namespace {

struct Channel {
    std::string seq, id, name, kind, unit;
};

std::vector<std::string> Split(const std::string &line, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, sep)) out.push_back(f);
    if (!line.empty() && line.back() == sep) out.emplace_back();
    return out;
}

bool Save(const wb::Workbook &b, const std::filesystem::path &p) {
    std::string err;
    if (b.Save(p.string(), &err)) return true;
    std::cerr << "make_channel_files: " << p << ": " << err << "\n";
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::cerr << "usage: make_channel_files TSV CONFIG_INI OUTDIR\n";
        return 2;
    }
    namespace fs = std::filesystem;
    std::ifstream in(argv[1]);
    std::vector<std::string> order;
    std::map<std::string, std::vector<Channel>> sheets;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto f = Split(line, '\t');
        if (f.size() < 6) {
            std::cerr << "make_channel_files: bad line: " << line << "\n";
            return 1;
        }
        if (!sheets.count(f[0])) order.push_back(f[0]);
        sheets[f[0]].push_back({f[1], f[2], f[3], f[4], f[5]});
    }
    if (order.empty()) {
        std::cerr << "make_channel_files: no channels in " << argv[1] << "\n";
        return 1;
    }
    const fs::path out(argv[3]);
    fs::create_directories(out / "Config");

    wb::Workbook ids;
    for (size_t i = 0; i < order.size(); ++i) {
        wb::Sheet &s = i == 0 ? *ids.SheetAt(0) : ids.AddSheet(order[i]);
        s.SetName(order[i]);
        s.SetCell(1, 1, "通道号ID配置表——" + order[i]);
        s.Merge({1, 1, 1, 5});
        s.ApplyStyle({1, 1, 1, 5}, {"", 14, true, 0, false});
        s.SetCell(2, 1, "通道ID为十六进制；第4位（0xF000）不为0的是开关量");
        s.Merge({2, 1, 2, 5});
        const char *head[] = {"序号", "通道ID", "通道名称", "类型", "单位"};
        for (int c = 1; c <= 5; ++c) s.SetCell(3, c, head[c - 1]);
        s.ApplyStyle({3, 1, 3, 5}, {"", 0, true, 0xD9E1F2, true});
        int r = 4;
        for (const Channel &ch : sheets[order[i]]) {
            s.SetCell(r, 1, ch.seq);
            s.SetCell(r, 2, ch.id);
            s.SetCell(r, 3, ch.name);
            s.SetCell(r, 4, ch.kind);
            s.SetCell(r, 5, ch.unit);
            ++r;
        }
        s.ApplyStyle({4, 1, r - 1, 5}, {"", 0, false, 0, true});
        const double widths[] = {6, 10, 26, 8, 8};
        for (int c = 1; c <= 5; ++c) s.SetColumnWidth(c, widths[c - 1]);
    }
    if (!Save(ids, out / "Config" / "通道号ID配置表.xlsx")) return 1;

    // Config.ini: the kept settings, then the section ChannelName with one
    // entry per channel, CR LF and GBK as the Windows tools read it.
    std::ifstream ini(argv[2]);
    std::string text;
    for (std::string line; std::getline(ini, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += line + "\r\n";
    }
    // The kept settings end with their own ChannelName section (names of
    // the simulator's channels); the workbook's channels join it.
    if (text.find("[ChannelName]") == std::string::npos) text += "\r\n[ChannelName]\r\nEnabled=1\r\n";
    for (const std::string &name : order)
        for (const Channel &ch : sheets[name]) text += ch.id + "=" + ch.name + ":(" + ch.unit + ")\r\n";
    std::ofstream o(out / "Config" / "Config.ini", std::ios::binary | std::ios::trunc);
    o << kit::Utf8ToGbk(text);
    return o ? 0 : 1;
}
