// Feeds arbitrary bytes to the Hv27 receiver, split into blocks, with the
// counts and command the first bytes choose.
#include <cstddef>
#include <cstdint>

#include "kit/clock.h"
#include "vuradacode.h"

namespace {
int64_t g_now = 0;
int64_t Now() { return g_now; }
int g_events = 0;
void Count(void *, int, const double *header, const double *values, int count, int) {
    // Touch what the host would read.
    volatile double sink = header[0];
    for (int i = 0; i < count; ++i) sink = sink + values[i];
    ++g_events;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    kit::SetMonotonicClock(&Now);
    protodll::FeedStamp stamp;
    hvproto::TVuRadaCode rx(&stamp);
    rx.AnalogCount = data[0];
    rx.SwitchCount = data[1];
    static const int kCodes[] = {1000, 1001, 2000, 0};
    rx.SetCommand(kCodes[data[2] & 3], TAnalyseEvent{&Count, nullptr});
    const int block = data[3] % 64 + 1;
    for (size_t pos = 4; pos < size; pos += static_cast<size_t>(block)) {
        size_t n = size - pos < static_cast<size_t>(block) ? size - pos : static_cast<size_t>(block);
        // Now and then a pause long enough to drop a partial reply.
        g_now += (data[pos] == 0xA5) ? 1500 : 10;
        rx.Feed(reinterpret_cast<const char *>(data + pos), static_cast<int>(n));
    }
    return 0;
}
