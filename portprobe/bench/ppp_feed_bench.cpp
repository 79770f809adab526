// FeedBytes over a long stream of escaped frames: throughput and heap
// allocations per frame, next to a bare de-stuffing + FCS loop (the least
// work any receiver must do) as the peer. Streams: 0 negotiation and
// traffic mixed, 1 UDP datagrams only, 2 negotiation only (LCP and IPCP
// with options). Every stream is fed once before the timing, so the
// allocation counter shows the steady state, which must be 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "alloc_count.h"
#include "ppp/pppprotocol.h"

// Counted by the replaced operator new of alloc_count.cpp.

namespace {

enum Kind { kMixed, kUdp, kNegotiation };

// LCP with options, IPCP, and UDP datagrams whose payload needs much
// stuffing, in the kind's share.
std::string Stream(int frames, Kind kind) {
    std::string s;
    ppp::TPppProtocol p;
    for (int i = 0; i < frames; ++i) {
        switch (kind == kUdp ? 2 : kind == kNegotiation ? i % 2 : i % 4) {
        case 0: {
            p.Protocol = ppp::kProtoLcp;
            p.Lcp.Code = 1;
            p.Lcp.Identifier = static_cast<uint8_t>(i);
            p.Lcp.Options.Clear();
            auto *o = p.Lcp.Options.Add();
            o->Type = 1;
            o->Mru = 1500;
            o = p.Lcp.Options.Add();
            o->Type = 2;
            o->Data.FromText(std::string(4, '\0'));
            break;
        }
        case 1: {
            p.Protocol = ppp::kProtoIpcp;
            p.Ipcp.Options.Clear();
            auto *o = p.Ipcp.Options.Add();
            o->Type = 3;
            o->Data.FromDotted("10.0.0.2");
            break;
        }
        default: {
            p.Protocol = ppp::kProtoIp;
            p.Ip.Source.FromDotted("10.0.0.2");
            p.Ip.Dest.FromDotted("10.0.0.1");
            std::string data(200, '\0');
            for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>((k * 37 + i) & 0xFF);
            p.Ip.Udp.Data.FromText(data);
            break;
        }
        }
        s += p.ComposeText();
    }
    return s;
}

const std::string &TheStream(int kind) {
    static const std::string streams[] = {Stream(4000, kMixed), Stream(4000, kUdp), Stream(4000, kNegotiation)};
    return streams[kind];
}

void BM_FeedBytes(benchmark::State &state) {
    const std::string &s = TheStream(static_cast<int>(state.range(0)));
    long frames = 0;
    ppp::TPppProtocol p;
    p.SetOnFrame([&](void *, ppp::TPppProtocol &) { ++frames; }, nullptr);
    p.FeedBytes(s);  // warm the buffers
    frames = 0;
    long before = AllocationCount();
    for (auto _ : state) {
        // Serial reads arrive in blocks; 64 bytes is a typical one.
        for (size_t at = 0; at < s.size(); at += 64)
            p.FeedBytes(reinterpret_cast<const uint8_t *>(s.data() + at), static_cast<int>(std::min<size_t>(64, s.size() - at)));
    }
    long allocs = AllocationCount() - before;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_FeedBytes)->Arg(kMixed)->Arg(kUdp)->Arg(kNegotiation);

// Peer: de-stuff and FCS only, no decoding.
void BM_PeerDestuffFcs(benchmark::State &state) {
    const std::string &s = TheStream(static_cast<int>(state.range(0)));
    std::string frame;
    frame.reserve(4096);
    long good = 0;
    for (auto _ : state) {
        bool esc = false;
        for (unsigned char c : s) {
            if (c == 0x7E) {
                if (frame.size() > 4 &&
                    ppp::FcsUpdate(ppp::kFcsInit, reinterpret_cast<const uint8_t *>(frame.data()), frame.size()) ==
                        ppp::kFcsGood)
                    ++good;
                frame.clear();
            } else if (c == 0x7D) {
                esc = true;
            } else {
                frame += static_cast<char>(esc ? c ^ 0x20 : c);
                esc = false;
            }
        }
    }
    benchmark::DoNotOptimize(good);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_PeerDestuffFcs)->Arg(kMixed)->Arg(kUdp)->Arg(kNegotiation);

}  // namespace

BENCHMARK_MAIN();
