// The Qel device's raw data blocks (0xFD / 0xFE in the block page's layout),
// its serial-port state (0x11) and its CDMA wiring (0x99).
#include <algorithm>
#include <cstring>

#include "devsim/qel.h"
#include "kit/frame.h"

namespace devsim {

namespace {

unsigned Byte(const std::string &s, size_t at) { return static_cast<uint8_t>(s[at]); }
unsigned Word(const std::string &s, size_t at) { return Byte(s, at) << 8 | Byte(s, at + 1); }
void PutWord(std::string &o, unsigned v) {
    o += static_cast<char>((v >> 8) & 0xFF);
    o += static_cast<char>(v & 0xFF);
}
void PutLong(std::string &o, uint32_t v) {
    PutWord(o, v >> 16);
    PutWord(o, v & 0xFFFF);
}

QelDevice::Reply Done(std::string info = {}) { return {0, std::move(info), -1, false}; }
QelDevice::Reply Refused(uint8_t rtn) { return {rtn, {}, -1, false}; }

// The most block bytes one reply carries: INFO is at most 4095 hex
// characters, four of them the count.
constexpr size_t kMaxBlockBytes = (4095 - 4) / 2;

}  // namespace

void DefaultDataBlocks(QelState &s) {
    s.dataBlocks.clear();
    s.dataBlockCursor.clear();
    // History data: each record's sequence number, time and floats.
    std::string history;
    for (const HistoryRecord &r : s.history) {
        PutLong(history, r.seq);
        PutLong(history, static_cast<uint32_t>(r.time));
        for (float f : r.floats) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            PutLong(history, bits);
        }
        history.append(r.bytes.begin(), r.bytes.end());
    }
    s.dataBlocks[0] = history;
    std::string ids;
    for (const std::string &id : s.tables["40"]) PutLong(ids, BlockValue(id));
    s.dataBlocks[1] = ids;
}

// Type, FF (from the start) or 00 (go on), 00, and the most bytes wanted;
// the reply is the byte count and the bytes.
QelDevice::Reply QelDevice::DataBlockRead(const Request &r) {
    const int type = static_cast<int>(Byte(r.info, 0));
    auto it = state_.dataBlocks.find(type);
    if (it == state_.dataBlocks.end()) return Refused(kit::kRtnData);
    size_t &cursor = state_.dataBlockCursor[type];
    if (Byte(r.info, 1) == 0xFF) cursor = 0;
    const std::string &block = it->second;
    cursor = std::min(cursor, block.size());
    const size_t n = std::min({static_cast<size_t>(Word(r.info, 3)), block.size() - cursor, kMaxBlockBytes});
    std::string o;
    PutWord(o, static_cast<unsigned>(n));
    o += block.substr(cursor, n);
    cursor += n;
    return Done(o);
}

// Type, FF, the length in hex characters and the data: the block is
// replaced by the data.
QelDevice::Reply QelDevice::DataBlockWrite(const Request &r) {
    if (r.info.size() < 4 || Byte(r.info, 1) != 0xFF) return Refused(kit::kRtnFormat);
    const size_t chars = Word(r.info, 2);
    if (chars % 2 != 0 || r.info.size() != 4 + chars / 2) return Refused(kit::kRtnFormat);
    const int type = static_cast<int>(Byte(r.info, 0));
    state_.dataBlocks[type] = r.info.substr(4);
    state_.dataBlockCursor[type] = 0;
    return Done();
}

// 0 settings from the PC, 1 collecting from the devices below, 2 CDMA test.
QelDevice::Reply QelDevice::SerialState(const Request &r) {
    if (r.info.size() != 1) return Refused(kit::kRtnFormat);
    if (Byte(r.info, 0) > 2) return Refused(kit::kRtnData);
    state_.serialState = static_cast<int>(Byte(r.info, 0));
    return Done();
}

// 0 to the controller's port, 1 to the PC's, 2 to both.
QelDevice::Reply QelDevice::CdmaWiring(const Request &r) {
    if (r.info.size() != 1) return Refused(kit::kRtnFormat);
    if (Byte(r.info, 0) > 2) return Refused(kit::kRtnData);
    state_.cdmaWiring = static_cast<int>(Byte(r.info, 0));
    return Done();
}

}  // namespace devsim
