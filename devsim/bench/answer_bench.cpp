// Cost of one answered request (parse, check, handle, compose, queue)
// against the bare frame composition of the same reply as the peer.
#include <benchmark/benchmark.h>

#include "devsim/link.h"
#include "devsim/qel.h"
#include "kit/frame.h"

namespace {

void BM_AnswerRequest(benchmark::State &state) {
    devsim::QelDevice dev;
    devsim::Link link(dev, nullptr);
    const std::string ask = kit::ComposeFrame("20", 1, 0x90, uint8_t(state.range(0)), "");
    int64_t now = 0;
    for (auto _ : state) {
        link.Input(ask, now);
        auto out = link.Poll(now);
        benchmark::DoNotOptimize(out.bytes.data());
        dev.ClearReceived();
        ++now;
    }
}
BENCHMARK(BM_AnswerRequest)->Arg(0x41)->Arg(0x51);

void BM_ComposeOnlyPeer(benchmark::State &state) {
    devsim::QelDevice dev;
    devsim::Link link(dev, nullptr);
    const std::string ask = kit::ComposeFrame("20", 1, 0x90, uint8_t(state.range(0)), "");
    link.Input(ask, 0);
    std::string reply = link.Poll(0).bytes;
    std::string info = reply.substr(13, reply.size() - 18);
    for (auto _ : state) {
        std::string f = kit::ComposeFrame("20", 1, 0x90, 0, info);
        benchmark::DoNotOptimize(f.data());
    }
}
BENCHMARK(BM_ComposeOnlyPeer)->Arg(0x41)->Arg(0x51);

}  // namespace

BENCHMARK_MAIN();
