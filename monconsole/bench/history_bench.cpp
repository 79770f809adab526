// Reading history records from devsim at 115200 baud over a pseudo-terminal
// with the console's own timings, through the unread-records loop of the
// history page. The peer of the speed figure is the limit the setup imposes
// per record (linelimit.h): the step's 2 ms pause, the 100 ms before each
// write, the request at line speed (devsim paces what it hears), the reply's
// first character and the assembler tick that cuts it (ticks every 10 ms
// from its first bytes). ratio near 1: no time lost beyond the designed pauses.
// The record grid's memory per record is weighed against the record's own
// bytes on the line (INFO bytes), measured as live heap growth.
// Run 1 reads with "快速读取" (the 5 ms gap instead of the 100 ms pause),
// against the same sum with the gap in place of the pause.
//   MON_BENCH_RECORDS=N (default 5000) records in the device's ring.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <cstdlib>

#include "assembly.h"
#include "devsim/qel.h"
#include "devsim/simulator.h"
#include "history.h"
#include "linelimit.h"
#include "historyrecord.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "parameters.h"
#include "tools/fileoperate.h"
#include "ui/scriptedprompts.h"
#include "ui/testloop.h"
#include "ui/textgrid.h"

namespace {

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

long Records() { return std::getenv("MON_BENCH_RECORDS") ? std::atol(std::getenv("MON_BENCH_RECORDS")) : 5000; }

// A record as devsim's default collector keeps it: time and eight analog
// values as floats, sixteen switch states; every value varies from record
// to record, as a real history does.
devsim::HistoryRecord Sample(uint32_t seq) {
    devsim::HistoryRecord r;
    r.seq = seq;
    const float s = static_cast<float>(seq);
    r.floats = {2014.f + float(seq / 8760), 1.f + float(seq / 720 % 12), 1.f + float(seq / 24 % 28), float(seq % 24),
                float(seq % 60), float(seq * 7 % 60), 220.5f + s * 0.013f, 221.3f - s * 0.011f, 219.8f + s * 0.017f,
                49.98f + s * 0.0007f, 53.6f - s * 0.0031f, 12.4f + s * 0.0029f, 25.4f + s * 0.0037f, 55.f + s * 0.0041f};
    for (int i = 0; i < 16; ++i) r.bytes.push_back(static_cast<uint8_t>((seq >> (i % 12)) & 1));
    return r;
}

void BM_HistoryRead(benchmark::State &state) {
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
    const long n = Records();
    sim->With<devsim::QelDevice>([n](devsim::QelDevice &q) {
        q.SetDriftInterval(0, 0);
        devsim::QelState &s = q.State();
        s.history.clear();
        s.historyCapacity = static_cast<size_t>(n);
        for (long i = 1; i <= n; ++i) s.history.push_back(Sample(static_cast<uint32_t>(i)));
        s.nextSeq = static_cast<uint32_t>(n + 1);
        s.readSeq = 1;
    });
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
    core.AddressChanged();
    console::HistoryPage &h = *assembly.Add<console::HistoryPage>(QString(), &assembly.store);
    if (!core.link->OpenSerial()) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    // A known channel list: the loop alone is measured.
    h.records->SetColCount(6);
    h.records->SetCell(5, 0, QStringLiteral("x"));
    h.SetSaveHistory(true);
    // "快速读取": the gap after each reply instead of the write pause.
    const bool fast = state.range(0) != 0;
    core.fast->SetEnabled(console::FastRead::kHistory, fast);
    int lastRequest = 0, lastReply = 0;
    long replies = 0;
    // Where a cycle's time goes: from a record's cut to the next write, and
    // from the write to the next cut (precise clock, records only).
    benchlimit::PhaseClock phases;
    core.link->onFrameWritten = [&, inner = core.link->onFrameWritten](int64_t at, int64_t lineMs) {
        phases.Written();
        inner(at, lineMs);
    };
    core.link->onFrame = [&, inner = core.link->onFrame](const QByteArray &f, int64_t b, int64_t c) {
        lastReply = std::max(lastReply, static_cast<int>(f.size()));  // a record's, not the closing empty reply
        if (f.size() == lastReply) phases.Cut();
        inner(f, b, c);
    };
    core.dispatcher->onReply = [&](int, bool) {
        ++replies;
        lastRequest = static_cast<int>(core.state.TxFrame.size());
        if (replies % 50 == 0) sim->With([](devsim::Device &dev) { dev.ClearReceived(); });
    };

    for (auto _ : state) {
        QElapsedTimer t;
        h.SetClientMode(console::HistoryPage::ClientNoReadNote);
        h.ClientRead();
        // From the first record, so the first write's pause is not counted twice.
        Wait([&] { return h.records->RowCount() > 2; }, 60000);
        t.start();
        const int first = h.records->RowCount() - 1;
        Wait([&] { return prompts.Messages().contains(QStringLiteral("获取历史完成")); }, static_cast<int>(n) * 1000);
        const double seconds = t.elapsed() / 1000.0;
        const long got = h.records->RowCount() - 1 - first;
        const benchlimit::Cycle limit =
            benchlimit::Limit(lastRequest, lastReply, 115200, fast ? core.fast->gapMs : core.link->writePauseMs,
                              core.link->assembleTickMs, 2);
        state.counters["records"] = static_cast<double>(h.records->RowCount() - 1);
        // None lost, none doubled: every record of the ring once, in order
        // (the seventh value grows with the record's number).
        bool inOrder = h.records->RowCount() - 1 == n;
        for (int row = 2; inOrder && row < h.records->RowCount(); ++row)
            inOrder = h.records->Cell(7, row).toDouble() > h.records->Cell(7, row - 1).toDouble();
        state.counters["all_records_once"] = inOrder;
        if (!inOrder) state.SkipWithError("records lost or doubled");
        if (fast && core.fast->FellBack()) state.SkipWithError("the fast read fell back to the normal pause");
        benchlimit::Report(state, "records", limit, got / seconds);
        phases.Report(state, limit);
    }

    // Memory: the same rows built again into a fresh grid, live heap growth
    // per record against the record's INFO bytes on the line.
    ui::TextGrid layout(5, 2, 1);
    const int values = h.layout->RowCount() - 1;
    layout.SetRowCount(values + 1);
    for (int r = 1; r <= values; ++r) layout.SetCell(1, r, h.layout->Cell(1, r));
    const size_t before = mallinfo2().uordblks;
    auto grid = std::make_unique<ui::TextGrid>(2, 2, 1);
    for (int row = 1; row < h.records->RowCount(); ++row) {
        // Each cell's own text, as the page makes it: a deep copy, not a
        // share of the first grid's string.
        for (int r = 1; r <= values; ++r) {
            const QString cell = h.records->Cell(r, row);
            layout.SetCell(2, r, QString(cell.constData(), cell.size()));
        }
        console::history::AppendRecord(layout, *grid);
    }
    const size_t after = mallinfo2().uordblks;
    const double perRecord = double(after - before) / std::max(1, grid->RowCount() - 1);
    const double infoBytes = (lastReply - 18) / 2.0;
    state.counters["grid_bytes_per_record"] = perRecord;
    state.counters["info_bytes_per_record"] = infoBytes;
    state.counters["memory_ratio"] = perRecord / infoBytes;
    core.link->CloseSerial();
}

}  // namespace

// 0: the designed pauses; 1: "快速读取".
BENCHMARK(BM_HistoryRead)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
