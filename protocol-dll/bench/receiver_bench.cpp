// The "~" receiver on a long stream of valid frames mixed with noise, fed in
// random chunks. Peer in the same run: copying the same stream chunk by
// chunk (memcpy), the floor any receiver must stand on.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "protodll/receiver.h"
#include "kit/frame.h"

namespace {

// Every command maps to CID2 0x42. AnalyseReply marks the frame good, takes the info length from
// byte 5 and stores n/2 words starting at byte 8, capped by the value capacity. frames counts the
// replies analysed, so the benchmark can compare it with the frames composed.
class CountingReceiver : public protodll::TTildeReceiver {
public:
    using TTildeReceiver::TTildeReceiver;
    long frames = 0;

protected:
    int Cid2ForCommand(int) const override { return 0x42; }
    void AnalyseReply() override {
        State = protodll::kStateGood;
        int n = ReadInfoLength(5);
        int p = 8;
        for (int i = 0; i < n / 2 && i < Values.capacity; ++i) Values.values[i] = ReadWord(p);
        ++frames;
    }
};

struct Stream {
    std::string bytes;
    std::vector<int> chunks;
    long frames = 0;
};

// Built once, as a function-local static, and shared by both benchmarks, so they walk the same
// bytes and chunks. Seed 42 makes the stream the same on every run.
const Stream &TestStream() {
    static Stream s = [] {
        Stream st;
        std::mt19937 rng(42);
        // Composes frames until the text reaches 8u << 20 = 8,388,608 characters. For n = 3 the
        // info is "00", "03" and twelve hex characters. After each frame come 0 to 7 noise letters
        // from 'a' to 't', none of which is '~' or '$'.
        while (st.bytes.size() < (8u << 20)) {
            std::string info = "00";
            int n = 1 + static_cast<int>(rng() % 60);
            info += kit::ByteToHex2(static_cast<uint8_t>(n));
            for (int i = 0; i < n; ++i) info += kit::WordToHex4(static_cast<uint16_t>(rng()));
            st.bytes += kit::ComposeFrame(20, 1, 0x90, 0x00, info);
            ++st.frames;
            int noise = static_cast<int>(rng() % 8);
            for (int i = 0; i < noise; ++i) st.bytes.push_back(static_cast<char>('a' + rng() % 20));
        }
        size_t left = st.bytes.size();
        // Chunk sizes are drawn from 1 to 512, and the last one is clipped to what is left: with
        // 300 left, a draw of 400 becomes 300. The sizes therefore sum to bytes.size().
        while (left > 0) {
            int c = 1 + static_cast<int>(rng() % 512);
            if (static_cast<size_t>(c) > left) c = static_cast<int>(left);
            st.chunks.push_back(c);
            left -= static_cast<size_t>(c);
        }
        return st;
    }();
    return s;
}

void BM_ReceiverFeed(benchmark::State &state) {
    const Stream &s = TestStream();
    protodll::FeedStamp stamp;
    CountingReceiver rx(&stamp);
    long allocs = 0, frames = 0;
    // The receiver lives across iterations, so rx.frames accumulates while frames adds the
    // expected s.frames for each pass. Allocations are counted around the feed loop only.
    for (auto _ : state) {
        long before = AllocationCount();
        const char *p = s.bytes.data();
        for (int c : s.chunks) {
            rx.Feed(p, c);
            p += c;
        }
        allocs += AllocationCount() - before;
        frames += s.frames;
    }
    if (rx.frames != frames) state.SkipWithError("frames lost");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes.size()));
    // kIsRate turns the frame total into frames per second.
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiverFeed)->Unit(benchmark::kMillisecond);

// Walks the same chunks with memcpy into a 4096-byte sink, which every chunk of at most 512 bytes
// fits. DoNotOptimize keeps the copy from being removed.
void BM_PeerChunkedCopy(benchmark::State &state) {
    const Stream &s = TestStream();
    std::vector<char> sink(4096);
    for (auto _ : state) {
        const char *p = s.bytes.data();
        for (int c : s.chunks) {
            std::memcpy(sink.data(), p, static_cast<size_t>(c));
            benchmark::DoNotOptimize(sink.data());
            p += c;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes.size()));
}
BENCHMARK(BM_PeerChunkedCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
