// Unlimited polling of a 0x42 step against devsim at 115200 baud over a
// pseudo-terminal (paced both ways), with real timers. The peer is the limit
// the setup imposes (linelimit.h): the step's 2 ms pause, 100 ms before each
// write, the request at line speed, the reply's first character and the
// assembler's tick that cuts it. Reports cycles per second against that
// limit (ratio near 1: no time lost beyond the designed pauses) and the RSS
// growth over the run.
//   MON_BENCH_CYCLES=N (default 300) cycles are measured after 20 warm-up;
// the RSS growth of the second half shows whether memory stays flat.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "assembly.h"
#include "linelimit.h"
#include "devsim/qel.h"
#include "devsim/simulator.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "ui/scriptedprompts.h"
#include "ui/testloop.h"

namespace {

// Waits in the event loop without spinning, so the CPU figure is the console's.
template <class F>
bool Wait(F cond, int ms) {
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer t;
    t.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (cond() || t.elapsed() > ms) loop.quit();
    });
    poll.start(5);
    if (!cond()) loop.exec();
    return cond();
}

long RssKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string key;
        long kb = 0;
        if (s >> key >> kb && key == "VmRSS:") return kb;
    }
    return 0;
}

void BM_UnlimitedPolling(benchmark::State &state) {
    ui::testloop::App();
    devsim::Options o;
    o.device = "qel";
    o.transport = devsim::TransportKind::Pty;
    o.baud = 115200;
    o.paceLine = true;
    o.log = [](const std::string &) {};
    std::string err;
    auto sim = devsim::Simulator::Start(o, &err);
    if (!sim) {
        state.SkipWithError(err.c_str());
        return;
    }
    ui::ScriptedPrompts prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    console::ConsoleAssembly assembly({.programDir = QString(),
                                       .prompts = &prompts,
                                       .timers = ui::QtTimerFactory(),
                                       .serial = &serial,
                                       .tcp = &tcp,
                                       .pages = false});
    console::ConsoleCore &core = assembly.core;
    core.state.boxes.port = QString::fromStdString(sim->PortPath());
    core.state.boxes.baud = QStringLiteral("115200");
    core.state.boxes.address = QStringLiteral("1");
    core.state.boxes.interval = QStringLiteral("1000");
    if (!core.link->OpenSerial()) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    long replies = 0;
    int lastRequest = 0, lastReply = 0;
    core.dispatcher->onReply = [&](int rtn, bool accepted) {
        replies += rtn == 0 && accepted;
        lastRequest = static_cast<int>(core.state.TxFrame.size());
        // devsim keeps a record of what it heard; the RSS figure is the console's.
        if (replies % 50 == 0) sim->With([](devsim::Device &d) { d.ClearReceived(); });
    };
    benchlimit::PhaseClock phases;
    core.link->onFrameWritten = [&, inner = core.link->onFrameWritten](int64_t at, int64_t lineMs) {
        phases.Written();
        inner(at, lineMs);
    };
    core.link->onFrame = [&, inner = core.link->onFrame](const QByteArray &f, int64_t b, int64_t c) {
        lastReply = static_cast<int>(f.size());
        phases.Cut();
        inner(f, b, c);
    };
    const long cycles = std::getenv("MON_BENCH_CYCLES") ? std::atol(std::getenv("MON_BENCH_CYCLES")) : 300;

    for (auto _ : state) {
        core.runner->Replace(QStringLiteral("1-255-2-0x4200-获取定点数模拟量数据-;"));
        Wait([&] { return replies >= 20; }, 60000);
        const long rss0 = RssKb();
        const long start = replies;
        QElapsedTimer t;
        t.start();
        Wait([&] { return replies >= start + cycles / 2; }, static_cast<int>(cycles) * 1000);
        const long rssHalf = RssKb();
        Wait([&] { return replies >= start + cycles; }, static_cast<int>(cycles) * 1000);
        const double seconds = t.elapsed() / 1000.0;
        const long done = replies - start;
        core.runner->Terminate();
        Wait([&] { return core.runner->Idle(); }, 3000);
        const benchlimit::Cycle limit =
            benchlimit::Limit(lastRequest, lastReply, 115200, core.link->writePauseMs, core.link->assembleTickMs, 2);
        state.counters["cycles"] = static_cast<double>(done);
        benchlimit::Report(state, "cycles", limit, done / seconds);
        phases.Report(state, limit);
        const long rssEnd = RssKb();
        state.counters["rss_growth_kb"] = static_cast<double>(rssEnd - rss0);
        state.counters["rss_growth_2nd_half_kb"] = static_cast<double>(rssEnd - rssHalf);
        state.counters["memo_lines"] = core.state.memo.Count();
    }
    core.link->CloseSerial();
}

}  // namespace

BENCHMARK(BM_UnlimitedPolling)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
