// The big decoders through a work area's Feed: integrated-host current data
// (2031, 2032) and channel-ID tables (1008), streams of replies cut into
// 256-character pieces. Peer in the same run: copying the same stream piece
// by piece (memcpy). Counters: replies per second, bytes per second, and
// heap allocations per reply, which must stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "alloc_count.h"
#include "kit/frame.h"
#include "protoapi.h"

namespace {

constexpr int kReplies = 200;
constexpr size_t kPiece = 256;

std::string Float(float v) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    return kit::BytesToHex(b, 4);
}
std::string Floats(int n, float base) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Float(base + static_cast<float>(i));
    return s;
}

// 317 floats: two blocks of each kind with three groups of 19 and of 5.
std::string AlternatingInfo() {
    std::string block = Float(3) + Floats(57, 220) + Float(3) + Floats(15, 50);
    std::string s = Floats(7, 1) + Float(2) + block + block + Float(2);
    return s + block + Floats(6, 10) + block + Floats(6, 10);
}

std::string DirectInfo() {
    std::string s = Floats(7, 1) + Float(50) + Floats(200, 48) + Floats(3, 25) + Float(30) + Floats(30, 1) +
                    Float(20) + Floats(40, 0.5f) + "32";
    for (int i = 0; i < 50; ++i) s += kit::ByteToHex2(static_cast<uint8_t>(i));
    return s;
}

std::string ChannelIdInfo() {
    std::string ids;
    for (int i = 0; i < 200; ++i) {
        char b[16];
        std::snprintf(b, sizeof b, "%06X,", 0x1A0000 + i);
        ids += b;
    }
    return "00C840" + kit::BytesToHex(reinterpret_cast<const uint8_t *>(ids.data()), ids.size());
}

std::string Stream(const std::string &info) {
    const std::string frame = kit::ComposeFrame("20", 1, 0x90, 0x00, info);
    std::string s;
    for (int i = 0; i < kReplies; ++i) s += frame;
    return s;
}

struct Counter {
    long events = 0;
    int lastCount = 0;
};

void OnEvent(void *data, int, const double *, const double *, int count, int state) {
    auto *c = static_cast<Counter *>(data);
    if (state == 0) ++c->events;
    c->lastCount = count;
}

void FeedReplies(benchmark::State &state, int code, const std::string &info) {
    const std::string stream = Stream(info);
    SDllWorkArea *area = _DLLWorkAreaRequest();
    Counter counter;
    area->SetCommand(area->SetCommandSelf, code, TAnalyseEvent{&OnEvent, &counter});
    const long allocsBefore = AllocationCount();
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += kPiece) {
            const size_t n = stream.size() - at < kPiece ? stream.size() - at : kPiece;
            area->Feed(area->FeedSelf, stream.data() + at, static_cast<int>(n));
        }
    }
    const long allocs = AllocationCount() - allocsBefore;
    const long replies = static_cast<long>(state.iterations()) * kReplies;
    _DLLWorkAreaDestroy(area);
    if (counter.events != replies) state.SkipWithError("a reply was not analysed");
    state.SetItemsProcessed(replies);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.counters["values"] = counter.lastCount;
    state.counters["frame_chars"] = static_cast<double>(stream.size() / kReplies);
    state.counters["allocs_per_reply"] = static_cast<double>(allocs) / static_cast<double>(replies);
}

void CopyPeer(benchmark::State &state, const std::string &info) {
    const std::string stream = Stream(info);
    char sink[kPiece];
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += kPiece) {
            const size_t n = stream.size() - at < kPiece ? stream.size() - at : kPiece;
            std::memcpy(sink, stream.data() + at, n);
            benchmark::DoNotOptimize(sink);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kReplies);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

void BM_Feed2031(benchmark::State &s) { FeedReplies(s, 2031, AlternatingInfo()); }
void BM_Feed2032(benchmark::State &s) { FeedReplies(s, 2032, DirectInfo()); }
void BM_Feed1008(benchmark::State &s) { FeedReplies(s, 1008, ChannelIdInfo()); }
void BM_PeerCopy2031(benchmark::State &s) { CopyPeer(s, AlternatingInfo()); }
void BM_PeerCopy1008(benchmark::State &s) { CopyPeer(s, ChannelIdInfo()); }

}  // namespace

BENCHMARK(BM_Feed2031);
BENCHMARK(BM_Feed2032);
BENCHMARK(BM_Feed1008);
BENCHMARK(BM_PeerCopy2031);
BENCHMARK(BM_PeerCopy1008);
BENCHMARK_MAIN();
