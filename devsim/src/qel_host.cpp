// The Qel device as an integrated host: the integrated data set (0x48), the
// history AC and DC data sets (0x61 without INFO, 0x62), the special value
// (0x15), and real-time values that move with every poll.
#include <cmath>
#include <cstring>

#include "devsim/qel.h"
#include "kit/frame.h"

namespace devsim {

namespace {

void PutFloat(std::string &o, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) o += static_cast<char>((bits >> (8 * i)) & 0xFF);  // lowest byte first
}

constexpr size_t kStampBytes = 7 * 4;

}  // namespace

QelDevice::Reply QelDevice::HostIntegrated(const Request &) {
    // The floats of the AC set (stamp, mains, generators) and of the DC set
    // after its stamp (DC, environment), counted; then the DC set's bytes.
    const std::string ac = AcInfo(state_.ac);
    const std::string dc = DcInfo(state_.dc);
    const size_t switchBytes = std::min<size_t>(state_.dc.bytes.size(), 255);
    const size_t dcFloats = dc.size() - kStampBytes - 1 - switchBytes;
    std::string floats = ac + dc.substr(kStampBytes, dcFloats);
    std::string o;
    PutFloat(o, static_cast<float>(floats.size() / 4));
    o += floats;
    o += dc.substr(kStampBytes + dcFloats);
    return {0, o, -1, false};
}

QelDevice::Reply QelDevice::UlongOrAcHistory(const Request &r) {
    // The same code sets a long parameter when it carries one.
    if (!r.info.empty()) return SetUlong(r);
    return {0, AcInfo(state_.ac), -1, false};
}

QelDevice::Reply QelDevice::DcHistory(const Request &) { return {0, DcInfo(state_.dc), -1, false}; }

QelDevice::Reply QelDevice::SpecialValue(const Request &r) {
    // Kind, the channel's characters, ",".
    const size_t comma = r.info.find(',');
    if (r.info.size() < 2 || comma == std::string::npos || comma < 2) return {kit::kRtnFormat, {}, -1, false};
    const int kind = static_cast<unsigned char>(r.info[0]);
    const std::string channel = r.info.substr(1, comma - 1);
    int number = 0;
    for (char c : channel) {
        if (c < '0' || c > '9' || number > 9999) return {kit::kRtnData, {}, -1, false};
        number = number * 10 + (c - '0');
    }
    auto it = state_.ds18b20.find(number);
    if (kind != 1 || it == state_.ds18b20.end()) return {kit::kRtnData, {}, -1, false};
    std::string o(1, static_cast<char>(kind));
    o += it->second + ',';
    return {0, o, -1, false};
}

void QelDevice::MoveOnPoll(uint8_t cid2) {
    if (!state_.movePerPoll || cid2 < 0x41 || (cid2 > 0x44 && cid2 != 0x48)) return;
    auto &s = state_;
    const uint32_t p = ++s.polls;
    // Each analog value walks a short cycle around its start, a different
    // phase per channel; a failed sensor stays failed.
    for (size_t i = 0; i < s.analog.size(); ++i) {
        if (std::isnan(s.analog[i])) continue;
        const double base = i < s.analogBase.size() ? s.analogBase[i] : s.analog[i];
        s.analog[i] = std::round((base + 0.1 * static_cast<double>(static_cast<int>((p + i) % 5) - 2)) * 100) / 100;
    }
    if (!s.switches.empty()) {
        uint8_t &sw = s.switches[p % s.switches.size()];
        sw = sw ? 0 : 1;
    }
    if (!s.alarms.empty() && p % 3 == 0) {
        uint8_t &a = s.alarms[(p / 3) % s.alarms.size()];
        a = a ? 0 : 1;
    }
}

}  // namespace devsim
