// A batch run over 50 devsim collectors on loopback TCP (replies paced at
// 9600 baud) against the slowest of the same targets run alone: the
// devices are polled side by side, so the batch takes little longer than
// its slowest device. A ratio above 1.2 fails the run.
// Each target's console (assembly, pages, link) is built when it starts,
// about 4 ms apiece on one event loop: 50 of them put some 0.2 s before the
// last one sends, which a script of ten polls (about 1.8 s) absorbs.
//   MON_BENCH_TARGETS=N (default 50), MON_BENCH_STEPS=N (default 10 steps of 0x42).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdio>
#include <cstdlib>

#include "batchrun.h"
#include "devsim/qel.h"
#include "devsim/simulator.h"
#include "ui/testloop.h"

namespace {

int EnvInt(const char *name, int fallback) {
    const char *v = std::getenv(name);
    return v ? std::max(1, std::atoi(v)) : fallback;
}

// Runs to the end in the event loop; seconds, or -1 when it did not finish or failed.
double RunBatch(const std::vector<console::batch::Target> &targets, const console::batch::BatchOptions &o, int *exitCode) {
    console::batch::BatchRun run(targets, o, [](const QString &) {}, [](const QString &) {});
    QElapsedTimer t;
    t.start();
    if (!run.Start()) return -1;
    QEventLoop loop;
    run.onFinished = [&loop](int) { loop.quit(); };
    if (!run.Finished()) loop.exec();
    *exitCode = run.ExitCode();
    return t.nsecsElapsed() / 1e9;
}

void BM_BatchAgainstSlowestSingle(benchmark::State &state) {
    ui::testloop::App();
    const int n = EnvInt("MON_BENCH_TARGETS", 50);
    const int steps = EnvInt("MON_BENCH_STEPS", 10);
    std::vector<std::unique_ptr<devsim::Simulator>> sims;
    std::vector<console::batch::Target> targets;
    for (int i = 0; i < n; ++i) {
        devsim::Options o;
        o.device = "qel";
        o.transport = devsim::TransportKind::Tcp;
        o.baud = 9600;
        o.paceLine = true;
        o.log = [](const std::string &) {};
        std::string err;
        sims.push_back(devsim::Simulator::Start(o, &err));
        if (!sims.back()) {
            state.SkipWithError(err.c_str());
            return;
        }
        sims.back()->With<devsim::QelDevice>([](devsim::QelDevice &q) { q.SetDriftInterval(0, 0); });
        console::batch::Target t;
        t.name = QStringLiteral("d%1").arg(i);
        t.tcp = true;
        t.where = QStringLiteral("127.0.0.1:%1").arg(sims.back()->TcpPort());
        t.address = QStringLiteral("1");
        targets.push_back(t);
    }
    QTemporaryDir dir;
    console::batch::BatchOptions o;
    for (int i = 0; i < steps; ++i) o.script += QStringLiteral("1-2-2-0x4200-获取定点数模拟量数据-;");
    o.interval = QStringLiteral("2000");
    o.programDir = QCoreApplication::applicationDirPath();
    o.jobs = n;  // every device at once

    for (auto _ : state) {
        double slowest = 0;
        int code = -1;
        for (int i = 0; i < n; ++i) {
            o.reportPath = dir.filePath(QStringLiteral("single%1/report.csv").arg(i));
            const double s = RunBatch({targets[i]}, o, &code);
            if (s < 0 || code != 0) {
                state.SkipWithError("a single target did not run through");
                return;
            }
            slowest = std::max(slowest, s);
        }
        o.reportPath = dir.filePath(QStringLiteral("all/report.csv"));
        const double all = RunBatch(targets, o, &code);
        if (all < 0 || code != 0) {
            state.SkipWithError("the batch did not run through");
            return;
        }
        std::fprintf(stderr, "%d targets: slowest alone %.3f s, all together %.3f s, ratio %.2f\n", n, slowest, all,
                     all / slowest);
        state.counters["targets"] = n;
        state.counters["slowest_single_s"] = slowest;
        state.counters["batch_s"] = all;
        state.counters["ratio"] = all / slowest;
        if (all / slowest > 1.2) state.SkipWithError("the batch took more than 1.2 times its slowest target");
    }
}

}  // namespace

BENCHMARK(BM_BatchAgainstSlowestSingle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
