// Timed sending against devsim on a pseudo-terminal at 115200 baud.
//  - BM_TimedSendingPaced: the device's replies take their time on the line;
//    the timer runs at 1 ms. Cycles per second against the line-rate limit
//    for the frame sizes seen (the peer figure of the same run).
//  - BM_Cycles100k: 100000 request/reply cycles without pacing; resident
//    memory before and after, memo and traffic lines held.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <string>

#include "ui/testloop.h"
#include "devsim/simulator.h"
#include "../tests/nosdk.h"
#include "formtest.h"
#include "ui/scriptedprompts.h"
#include "ui/manualtimer.h"

using namespace bench;

using ui::testloop::App;

namespace {

// Reads the VmRSS line of /proc/self/status; stod skips the spaces after the six-character
// "VmRSS:" prefix and stops at the " kB" unit, so the result is in KiB. It returns 0 when the file
// or the line is missing.
double RssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    return 0;
}

// Members are destroyed in reverse order, so form goes before timer, serial and prompts, whose raw
// pointers it holds through BenchDeps. The destructor also resets form explicitly before stopping
// the simulator.
struct Rig {
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    links::SerialControl serial;
    std::unique_ptr<ui::ITimer> timer;
    std::unique_ptr<devsim::Simulator> sim;
    std::unique_ptr<TFormTest> form;

    // If the simulator fails to start, the constructor returns with form still null. Both
    // benchmarks check form and skip the run in that case.
    Rig(bool pace, std::unique_ptr<ui::ITimer> t) : timer(std::move(t)) {
        App();
        devsim::Options o;
        o.device = "qel";
        o.baud = 115200;
        o.paceLine = pace;
        o.log = [](const std::string &) {};
        std::string err;
        sim = devsim::Simulator::Start(o, &err);
        if (!sim) return;
        BenchDeps d;
        d.prompts = &prompts;
        d.serial = &serial;
        d.timer = timer.get();
        d.dvrSdk = std::make_unique<NoSdk>();
        d.appDir = dir.path();
        d.writeLog = false;
        form = std::make_unique<TFormTest>(std::move(d));
        // The form loads the protocol library, takes its first command, and aims the port box at
        // the simulator's pseudo-terminal with the same 8N1 settings the simulator runs at.
        form->ConnectDll(QELPROTO_PATH);
        form->SelectCommand(0);
        form->in.port = QString::fromStdString(sim->PortPath());
        form->in.settings = "115200,N,8,1";
    }
    ~Rig() {
        form.reset();
        if (sim) sim->Stop();
    }
};

void BM_TimedSendingPaced(benchmark::State &state) {
    // Paced line plus a real Qt timer: sends happen at the interval given as the benchmark
    // argument.
    Rig rig(true, std::make_unique<ui::QtTimer>());
    if (!rig.form) {
        state.SkipWithError("devsim did not start");
        return;
    }
    rig.form->in.interval = QString::number(state.range(0));
    const double seconds = 5;
    // Iterations(1) means this body runs once. It sends for five wall-clock seconds, and the
    // counters below divide by those same five seconds.
    for (auto _ : state) {
        rig.form->StartTimed();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds * 1000) App().processEvents(QEventLoop::AllEvents, 5);
        rig.form->StopTimed();
    }
    const double sends = rig.form->SendCount(), ok = rig.form->SuccessCount();
    const double request = rig.form->LastFrame().size();
    // Average reply size per successful cycle: for example, 2100 received bytes over 100 good
    // replies gives 21 bytes.
    const double reply = ok > 0 ? double(rig.form->ReceivedBytes()) / ok : 0;
    const double lineBytesPerSecond = 115200.0 / 10;  // 8N1: ten bits a byte
    // One direction at a time (a half-duplex line, RS-485) and both at once
    // (a full-duplex line such as this pseudo-terminal).
    const double limit = reply > 0 ? lineBytesPerSecond / (request + reply) : 0;
    const double fullLimit = reply > 0 ? lineBytesPerSecond / std::max(request, reply) : 0;
    state.counters["sends_per_s"] = sends / seconds;
    state.counters["cycles_per_s"] = ok / seconds;
    state.counters["line_limit_cycles_per_s"] = limit;
    state.counters["ratio_to_line_limit"] = limit > 0 ? ok / seconds / limit : 0;
    state.counters["full_duplex_limit_cycles_per_s"] = fullLimit;
    state.counters["ratio_to_full_duplex_limit"] = fullLimit > 0 ? ok / seconds / fullLimit : 0;
    state.counters["request_bytes"] = request;
    state.counters["reply_bytes"] = reply;
    state.counters["unanswered"] = rig.form->OutcomeCount(Outcome::NoReply);
    state.counters["failed"] = rig.form->ErrorCount();
}
BENCHMARK(BM_TimedSendingPaced)->Arg(TFormTest::kMinIntervalMs)->Arg(50)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Cycles100k(benchmark::State &state) {
    // ManualTimer plus an unpaced line: a send happens only when Fire is called, so the loop below
    // sets the pace itself.
    Rig rig(false, std::make_unique<ui::ManualTimer>());
    if (!rig.form) {
        state.SkipWithError("devsim did not start");
        return;
    }
    // The cast matches the ManualTimer this Rig was built with two lines above.
    auto *timer = static_cast<ui::ManualTimer *>(rig.timer.get());
    rig.form->StartTimed();
    const int cycles = static_cast<int>(state.range(0));
    // A warm-up cycle opens the port and fills the caches.
    timer->Fire();
    while (rig.form->SuccessCount() < 1) App().processEvents(QEventLoop::AllEvents, 5);
    // The baseline is taken after the warm-up, so opening the port does not count as growth.
    const double before = RssKiB();
    for (auto _ : state) {
        for (int i = 0; i < cycles; ++i) {
            // Each cycle waits for one more success or for one second. A cycle that times out
            // moves on, so successes can end up below cycles.
            const int want = rig.form->SuccessCount() + 1;
            timer->Fire();
            QElapsedTimer t;
            t.start();
            while (rig.form->SuccessCount() < want && t.elapsed() < 1000)
                App().processEvents(QEventLoop::AllEvents, 5);
        }
    }
    state.counters["cycles"] = cycles;
    state.counters["successes"] = rig.form->SuccessCount();
    // kIsRate divides the cycle count by the timed loop's elapsed seconds.
    state.counters["cycles_per_s"] = benchmark::Counter(cycles, benchmark::Counter::kIsRate);
    state.counters["rss_before_kib"] = before;
    state.counters["rss_after_kib"] = RssKiB();
    state.counters["memo_lines"] = rig.form->memo.Count();
    state.counters["traffic_lines"] = rig.form->TrafficLines().size();
}
BENCHMARK(BM_Cycles100k)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
