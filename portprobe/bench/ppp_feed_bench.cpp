// FeedBytes over a long stream of escaped frames: throughput and heap
// allocations per frame, next to a bare de-stuffing + FCS loop (the least
// work any receiver must do) as the peer. Streams: 0 negotiation and
// traffic mixed, 1 UDP datagrams only, 2 negotiation only (LCP and IPCP
// with options). Every stream is fed once before the timing, so the
// allocation counter shows the steady state, which must be 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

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

// Peer: de-stuff and FCS only, no decoding.
// Thread CPU time: the machine is shared, and waits are not ours.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long PeerPass(const std::string &s, std::string &frame) {
    long good = 0;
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
    return good;
}

void BM_FeedBytes(benchmark::State &state) {
    const std::string &s = TheStream(static_cast<int>(state.range(0)));
    long frames = 0;
    ppp::TPppProtocol p;
    p.SetOnFrame([&](void *, ppp::TPppProtocol &) { ++frames; }, nullptr);
    p.FeedBytes(s);  // warm the buffers
    frames = 0;
    long before = AllocationCount();
    // The peer runs interleaved with ours, pass by pass, outside the timing:
    // both see the same machine at the same moment.
    std::string peerFrame;
    peerFrame.reserve(4096);
    long peerGood = 0;
    std::vector<double> ours, peer;
    for (auto _ : state) {
        if (ours.empty()) before = AllocationCount();  // the loop's own start-up is not ours
        const double t0 = CpuSeconds();
        // Serial reads arrive in blocks; 64 bytes is a typical one.
        for (size_t at = 0; at < s.size(); at += 64)
            p.FeedBytes(reinterpret_cast<const uint8_t *>(s.data() + at), static_cast<int>(std::min<size_t>(64, s.size() - at)));
        const double t1 = CpuSeconds();
        const long mark = AllocationCount();
        state.PauseTiming();
        const double t2 = CpuSeconds();
        peerGood += PeerPass(s, peerFrame);
        const double t3 = CpuSeconds();
        ours.push_back(t1 - t0);
        peer.push_back(t3 - t2);
        state.ResumeTiming();
        before += AllocationCount() - mark;  // the peer's and the bench's own are not ours to count
    }
    long allocs = AllocationCount() - before;
    benchmark::DoNotOptimize(peerGood);
    std::sort(ours.begin(), ours.end());
    std::sort(peer.begin(), peer.end());
    // Throughput of ours against the peer's, medians of the interleaved passes.
    state.counters["peer_MBps"] = static_cast<double>(s.size()) / peer[peer.size() / 2] / 1e6;
    state.counters["ours_MBps"] = static_cast<double>(s.size()) / ours[ours.size() / 2] / 1e6;
    state.counters["ratio_to_peer"] = peer[peer.size() / 2] / ours[ours.size() / 2];
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_FeedBytes)->Arg(kMixed)->Arg(kUdp)->Arg(kNegotiation);

void BM_PeerDestuffFcs(benchmark::State &state) {
    const std::string &s = TheStream(static_cast<int>(state.range(0)));
    std::string frame;
    frame.reserve(4096);
    long good = 0;
    for (auto _ : state) good += PeerPass(s, frame);
    benchmark::DoNotOptimize(good);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_PeerDestuffFcs)->Arg(kMixed)->Arg(kUdp)->Arg(kNegotiation);



}  // namespace

BENCHMARK_MAIN();
