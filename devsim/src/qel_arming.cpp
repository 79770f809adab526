// The collector's side of the console's arming and linkage pages: arming
// periods (0xF3 read, 0xF2 write, CID1 0xD0), the two password groups
// (0x13 read, 0x14 write) and the switch linkage tables 1-9 (0xFC read,
// 0xFB write with 29 items, CID1 0xD0).
#include <cctype>

#include "devsim/qel.h"
#include "kit/frame.h"

namespace devsim {

namespace {

constexpr size_t kMaxPeriods = 32;
constexpr size_t kGroupSize = 10;

QelDevice::Reply Answer(std::string info = {}) { return {0, std::move(info), -1, false}; }
QelDevice::Reply Refuse(uint8_t rtn) { return {rtn, {}, -1, false}; }

bool AllHex(const std::string &s) {
    for (char c : s)
        if (kit::HexDigit(c) < 0) return false;
    return true;
}

// "00", or a count, an operator and that many input numbers.
bool ExpressionShape(const std::string &e) {
    if (e == "00") return true;
    if (e.size() < 5 || !AllHex(e.substr(0, 2))) return false;
    const size_t n = static_cast<size_t>(kit::HexDigit(e[0]) * 16 + kit::HexDigit(e[1]));
    return (e[2] == '&' || e[2] == '|' || e[2] == '^') && n >= 1 && e.size() == 3 + 2 * n && AllHex(e.substr(3));
}

std::string ZeroLinkageItem(size_t i) {
    static const size_t widths[4] = {48, 96, 48, 48};
    return i < 4 ? std::string(widths[i], '0') : "00";
}

}  // namespace

int LinkageTableNumber(const std::string &item) {
    return item.size() == 1 && item[0] >= '1' && item[0] <= '9' ? item[0] - '0' : 0;
}

void DefaultArmingAndLinkage(QelState &s) {
    // Working days 08:00-18:00 (slots 17-36), and the whole weekend.
    s.armingPeriods = {{0x00, 0x00, 0xFF, 0xFF, 0x0F, 0x00, 0x1F}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x60}};
    s.disarmPasswords = {"1234", "87654321"};
    s.armPasswords = {"2468"};
    s.linkage.clear();
    for (int t = 1; t <= 9; ++t) {
        std::vector<std::string> items;
        for (size_t i = 0; i < 28; ++i) items.push_back(ZeroLinkageItem(i));
        s.linkage[t] = items;
    }
    // Table 1: a door contact (normally closed) delayed 30 s with ordinary
    // arming, a smoke detector, and output 1 driven by inputs 2, 8 or 5.
    auto &t1 = s.linkage[1];
    t1[0].replace(0, 4, "0309");
    t1[1].replace(0, 4, "001E");
    t1[2].replace(0, 2, "01");
    t1[3].replace(0, 2, "01");
    t1[4] = "03|020805";
}

QelDevice::Reply QelDevice::ReadArmingPeriod(const Request &r) {
    if (r.info.empty()) return Refuse(kit::kRtnFormat);
    const size_t n = static_cast<unsigned char>(r.info[0]);
    // A period the device does not keep: the number alone, which ends a walk.
    if (n < 1 || n > state_.armingPeriods.size()) return Answer(r.info.substr(0, 1));
    std::string o(1, static_cast<char>(n));
    for (uint8_t b : state_.armingPeriods[n - 1]) o += static_cast<char>(b);
    return Answer(o);
}

QelDevice::Reply QelDevice::SetArmingPeriod(const Request &r) {
    if (r.info.size() != 8) return Refuse(kit::kRtnFormat);
    const size_t n = static_cast<unsigned char>(r.info[0]);
    const auto week = static_cast<unsigned char>(r.info[7]);
    if (n < 1 || n > kMaxPeriods || (week & 0x80) != 0) return Refuse(kit::kRtnData);
    if (state_.armingPeriods.size() < n) state_.armingPeriods.resize(n, std::array<uint8_t, 7>{});
    for (size_t i = 0; i < 7; ++i) state_.armingPeriods[n - 1][i] = static_cast<uint8_t>(r.info[1 + i]);
    return Answer();
}

QelDevice::Reply QelDevice::ReadPasswords(const Request &) {
    auto group = [](std::string &o, const std::vector<std::string> &g) {
        o += static_cast<char>(g.size());
        for (const std::string &p : g) {
            const std::string padded = std::string(8 - std::min<size_t>(p.size(), 8), '0') + p.substr(0, 8);
            for (char d : padded) o += static_cast<char>(d - '0');
        }
    };
    std::string o;
    group(o, state_.disarmPasswords);
    group(o, state_.armPasswords);
    return Answer(o);
}

QelDevice::Reply QelDevice::SetPasswords(const Request &r) {
    if (r.info.empty()) return Refuse(kit::kRtnFormat);
    const size_t n = static_cast<unsigned char>(r.info[0]);
    if (r.info.size() != 1 + 8 * n) return Refuse(kit::kRtnFormat);
    if (n > 2 * kGroupSize) return Refuse(kit::kRtnData);
    std::vector<std::string> all;
    for (size_t k = 0; k < n; ++k) {
        std::string p;
        for (size_t i = 0; i < 8; ++i) {
            const auto d = static_cast<unsigned char>(r.info[1 + 8 * k + i]);
            if (d > 9) return Refuse(kit::kRtnData);
            if (!p.empty() || d != 0) p += static_cast<char>('0' + d);
        }
        all.push_back(p.empty() ? "0" : p);
    }
    // One count for both groups: the first ten are the disarming group,
    // the rest the arming group.
    const size_t split = std::min(n, kGroupSize);
    state_.disarmPasswords.assign(all.begin(), all.begin() + static_cast<long>(split));
    state_.armPasswords.assign(all.begin() + static_cast<long>(split), all.end());
    return Answer();
}

QelDevice::Reply QelDevice::ReadLinkage(int table) {
    auto it = state_.linkage.find(table);
    if (it == state_.linkage.end()) return Refuse(kit::kRtnData);
    std::string o;
    o += '\0';
    o += static_cast<char>(it->second.size() + 1);
    o += ',' + std::to_string(table) + ',';
    for (const std::string &item : it->second) o += item + ',';
    return Answer(o);
}

QelDevice::Reply QelDevice::WriteLinkage(int table, const std::vector<std::string> &items) {
    if (items.size() != 28) return Refuse(kit::kRtnFormat);
    for (size_t i = 0; i < 4; ++i)
        if (items[i].size() != ZeroLinkageItem(i).size() || !AllHex(items[i])) return Refuse(kit::kRtnData);
    for (size_t k = 0; k < 24; ++k) {
        const std::string st = items[3].substr(2 * k, 2);
        if (st != "00" && st != "01" && st != "02") return Refuse(kit::kRtnData);
    }
    for (size_t i = 4; i < 28; ++i)
        if (!ExpressionShape(items[i])) return Refuse(kit::kRtnData);
    state_.linkage[table] = items;
    return Answer();
}

}  // namespace devsim
