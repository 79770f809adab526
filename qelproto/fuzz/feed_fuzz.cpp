// Byte streams into a work area's Feed for every command code: no crash,
// no read outside the buffers, events only with counts within the list.
// Half the inputs are wrapped in a frame with good LENGTH and CHKSUM so
// the decoders themselves are reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/frame.h"
#include "protoapi.h"

namespace {

constexpr int kValueCapacity = 10240;

volatile double g_sink;

void OnEvent(void *, int, const double *header, const double *values, int count, int state) {
    if (count < 0 || count > kValueCapacity || (state != 0 && state != 1)) std::abort();
    if (state == 1 && count != 0) std::abort();
    double s = header[MONPROTO_HEADER_COUNT - 1];
    for (int i = 0; i < count; ++i) s += values[i];
    g_sink = s;
}

int CodeFor(uint8_t b) {
    if (b < 19) return 1000 + b;
    if (b < 54) return 2000 + b - 19;
    if (b < 60) return 3000 + b - 54;
    return b * 37;  // unknown codes
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static SDllWorkArea *area = _DLLWorkAreaRequest();
    if (size < 4) return 0;
    const int code = CodeFor(data[0] % 70);
    const uint8_t mode = data[1];
    const uint8_t adr = data[2];
    const uint8_t rtnPick = data[3];
    data += 4, size -= 4;

    area->SetCommand(area->SetCommandSelf, code, TAnalyseEvent{&OnEvent, nullptr});
    std::string stream;
    if (mode & 1) {
        stream.assign(reinterpret_cast<const char *>(data), size);
    } else {
        const size_t infoBytes = size > 2047 ? 2047 : size;
        const uint8_t rtn = (rtnPick & 3) == 0 ? 0xE1 : (rtnPick & 3) == 3 ? rtnPick : 0x00;
        stream = kit::ComposeFrame("20", adr, 0x90, rtn, kit::BytesToHex(data, infoBytes));
    }
    // Pieces of 1 .. 64 characters, chosen by the mode byte.
    const size_t piece = 1 + (mode >> 2);
    for (size_t at = 0; at < stream.size(); at += piece) {
        const size_t n = stream.size() - at < piece ? stream.size() - at : piece;
        area->Feed(area->FeedSelf, stream.data() + at, static_cast<int>(n));
    }
    return 0;
}
