// Any bytes in any split: no crash, no read outside the buffer, the state
// always one of the four values, events only with counts inside the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kit/clock.h"
#include "protodll/receiver.h"

namespace {

int64_t g_now = 0;
int64_t Now() { return g_now; }

// Reads with every reader across the whole converted frame and beyond it.
class ReadingReceiver : public protodll::TTildeReceiver {
public:
    using TTildeReceiver::TTildeReceiver;

protected:
    int Cid2ForCommand(int) const override { return 0x42; }
    void AnalyseReply() override {
        State = protodll::kStateGood;
        int n = ReadInfoLength(5);
        int p = 7;
        double sink = 0;
        for (int i = 0; i < n + 8; ++i) {
            sink += ReadByte(p) + ReadWord(p) + ReadSignedWord(p) + static_cast<double>(ReadSignedLong(p)) + ReadFloat(p);
            PutValue(i, sink);
        }
        RaiseEvent(protodll::kStateGood, n);
    }
};

void OnEvent(void *, int, const double *, const double *, int count, int state) {
    if (count < 0 || count > 10240 || state != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kit::SetMonotonicClock(&Now);
    static protodll::FeedStamp stamp;
    ReadingReceiver rx(&stamp, 64 + (size % 4) * 1024);
    rx.SetCommand(1000, TAnalyseEvent{&OnEvent, nullptr});
    size_t i = 0;
    while (i < size) {
        // Each chunk: one control byte (length and pause), then the bytes.
        uint8_t ctl = data[i++];
        size_t len = ctl & 0x3F;
        if (len > size - i) len = size - i;
        g_now += (ctl & 0x40) ? 6000 : 10;
        rx.Feed(reinterpret_cast<const char *>(data + i), static_cast<int>(len));
        if (rx.State < -1 || rx.State > 2) std::abort();
        if (rx.Buffer.length < 0 || rx.Buffer.length > rx.Buffer.capacity) std::abort();
        i += len;
    }
    return 0;
}
