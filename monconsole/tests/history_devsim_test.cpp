// The history page against devsim over a pseudo-terminal: real serial
// control, real timers; only answered exchanges are waited for. A lost
// reply is noticed at the device (heard, not answered) and the runner's
// time-out fired at once: no test waits on the reply time-out, and no late
// reply can pass for the re-fetch's.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <csignal>

#include "headless.h"
#include "history.h"
#include "livefixture.h"
#include "parameters.h"
#include "ui/stopsignals.h"

using namespace contest;

namespace {

// Waits in the event loop without spinning: a long run leaves the CPU to
// the console and the device.
template <class F>
bool Until(F cond, int ms) {
    QEventLoop loop;
    QTimer poll, limit;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (cond()) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(2);
    limit.setSingleShot(true);
    limit.start(ms);
    if (!cond()) loop.exec();
    return cond();
}

struct LiveHistory : LiveConsole {
    console::ParameterPage *params = Add<console::ParameterPage>(bin, store);
    console::HistoryPage *h = Add<console::HistoryPage>(bin, store);

    explicit LiveHistory(uint32_t seed) {
        params->otherLookupAction = [hp = h](int f2) {
            if (f2 == 2) hp->SetSaveHistory(true);
        };
        if (sim) Device([seed](devsim::QelDevice &q) { q.Seed(seed); });
        EXPECT_TRUE(Open());
    }
    bool Done(int ms) {
        return Until([&] { return prompts.Messages().contains(QStringLiteral("获取历史完成")); }, ms);
    }
    QString Tail() const { return core->state.memo.Text().right(3000); }
};

// A ring of n records whose first value is its sequence number.
void Ring(devsim::QelState &s, int n, int64_t start, int64_t step) {
    s.history.clear();
    s.historyCapacity = static_cast<size_t>(n);
    s.nextSeq = 1;
    for (int i = 0; i < n; ++i) {
        devsim::HistoryRecord r;
        r.seq = s.nextSeq++;
        r.time = start + i * step;
        r.floats = {float(r.seq), 0.5f};
        r.bytes = {static_cast<uint8_t>(r.seq & 0xFF)};
        s.history.push_back(r);
    }
    s.readSeq = s.spanSeq = 1;
}

}  // namespace

TEST(HistoryDevsim, EveryUnreadRecordOnceAndInOrderWithTenPercentOfRepliesLost) {
    const uint32_t seed = 20141202;
    LiveHistory c(seed);
    ASSERT_TRUE(c.sim);
    const int n = 5000;
    c.sim->With<devsim::QelDevice>([&](devsim::QelDevice &q) { Ring(q.State(), n, 0, 60); });
    devsim::Fault lost;
    lost.kind = devsim::FaultKind::NoReply;
    lost.command = 0x40;
    lost.rate = 0.1;
    c.sim->Arm(lost);
    // The 100 ms before each write and the 10 ms assembler tick would make
    // this ten minutes: shortened. The reply wait is longer than the run.
    c.core->link->writePauseMs = 1;
    c.core->link->assembleTickMs = 2;
    c.core->state.boxes.interval = QStringLiteral("600000");

    c.h->SetClientMode(console::HistoryPage::ClientNoReadNote);
    c.h->ClientRead();
    auto unanswered = [&] {
        return c.sim->With<devsim::QelDevice>([](devsim::QelDevice &q) { return q.FramesHeard() - q.RepliesSent(); });
    };
    auto done = [&] { return c.prompts.Messages().contains(QStringLiteral("获取历史完成")); };
    uint64_t fired = 0;
    int lostReplies = 0;
    while (!done()) {
        ASSERT_TRUE(Until([&] { return done() || unanswered() > fired; }, 30000)) << c.Tail().toStdString();
        if (done()) break;
        fired = unanswered();
        ++lostReplies;
        c.core->runner->Tick();  // what the reply time-out would do
    }
    EXPECT_GT(lostReplies, n / 20) << "replies were lost and asked for again";
    const ui::TextGrid &g = *c.h->records;
    EXPECT_EQ(g.RowCount(), n + 1) << "seed " << seed;
    int wrong = 0;
    for (int r = 1; r <= n && wrong < 5; ++r) {
        if (g.Cell(0, r) != QString::number(r) || g.Cell(1, r) != QString::number(r) + QStringLiteral(".000") ||
            g.Cell(3, r) != QStringLiteral("%1").arg(r & 0xFF, 2, 16, QLatin1Char('0')).toUpper()) {
            ADD_FAILURE() << "row " << r << ": " << g.Row(r).join(QLatin1Char('|')).toStdString();
            ++wrong;
        }
    }
    EXPECT_EQ(g.Cell(1, 0), QStringLiteral("年")) << "the header names table 40's channels";
}

TEST(HistoryDevsim, TimeSpanFetchesTheRecordsOfItsDays) {
    LiveHistory c(1);
    ASSERT_TRUE(c.sim);
    // Four days of records, six hours apart: 2014-03-01 ... 2014-03-04.
    const int64_t start = int64_t(16130) * 86400;  // 2014-03-01
    c.sim->With<devsim::QelDevice>([&](devsim::QelDevice &q) { Ring(q.State(), 16, start, 6 * 3600); });
    c.core->link->writePauseMs = 1;
    c.h->dtpclientNoteStart = QDate(2014, 3, 2);
    c.h->dtpclientNoteEnd = QDate(2014, 3, 3);
    c.h->ClientRead();
    ASSERT_TRUE(c.Done(30000)) << c.Tail().toStdString();
    QStringList firsts;
    for (int r = 1; r < c.h->records->RowCount(); ++r) firsts << c.h->records->Cell(1, r);
    EXPECT_EQ(firsts, (QStringList{"5.000", "6.000", "7.000", "8.000", "9.000", "10.000", "11.000", "12.000"}));
}

TEST(HistoryDevsim, PowerMonthThroughTheQueue) {
    LiveHistory c(1);
    ASSERT_TRUE(c.sim);
    c.h->SetPowerSpan(console::HistoryPage::PowerMonth);
    c.h->dtpHistoryYDL = QDate(2014, 2, 1);
    c.h->ReadPower();
    ASSERT_TRUE(Until([&] { return !c.core->queue->Busy() && !c.core->link->WritesPending(); }, 60000))
        << c.Tail().toStdString();
    const ui::TextGrid &p = *c.h->power;
    EXPECT_EQ(p.RowCount(), 1 + 28) << "one record a day of February";
    EXPECT_EQ(p.Row(28).mid(0, 4), (QStringList{"28", "2014.000", "2.000", "28.000"}));
    EXPECT_EQ(p.Row(0).mid(0, 8), (QStringList{QStringLiteral("序号"), QStringLiteral("年"), QStringLiteral("月"),
                                               QStringLiteral("日"), QStringLiteral("时"),
                                               QStringLiteral("正向有功总电能 (kWh)"),
                                               QStringLiteral("反向有功总电能 (kWh)"), QStringLiteral("0603")}))
        << "names with their unit; IDs without a name stand for themselves";
    // Shown (and exported besides the six columns) as one readable time.
    const console::history::ReadableColumns cols = console::history::FindReadableColumns(p.Row(0));
    EXPECT_EQ(console::history::RecordTime(p, 28, cols), QStringLiteral("2014-02-28 00:00:00"));
}

// Reads February 2014's power records through the queue. Each time the
// device lets a request go unanswered (counted by `silent`), the reply
// time-out is fired at once. Returns how often; -1 when the read hung.
int ReadPowerMonth(LiveConsole &c, console::HistoryPage &h, const std::atomic<int> &silent) {
    h.SetPowerSpan(console::HistoryPage::PowerMonth);
    h.dtpHistoryYDL = QDate(2014, 2, 1);
    h.ReadPower();
    int fired = 0;
    auto idle = [&] { return !c.core->queue->Busy() && !c.core->link->WritesPending(); };
    while (!idle()) {
        if (!Until([&] { return idle() || silent.load() > fired; }, 60000)) {
            ADD_FAILURE() << "the read hung: " << c.Memo().right(2000).toStdString();
            return -1;
        }
        if (idle()) break;
        fired = silent.load();
        c.core->queue->Tick();  // what the reply time-out would do
    }
    return fired;
}

// The device hands out the next power record for each request, so a reply
// lost on its way back takes its record with it: the asked-again request
// gets the one after. The count of records left in each reply shows the gap,
// and the user is told instead of being shown a month that looks whole.
TEST(HistoryDevsim, APowerRecordLostOnTheWayIsToldNotPassedOver) {
    struct Case {
        int after;  // power replies that pass before the lost one (-1: none lost)
        QString memo, message;
    };
    const QString missing = QStringLiteral("用电量记录不完整：缺少1条记录");
    const QList<Case> cases = {
        {-1, {}, {}},
        {5, QStringLiteral("用电量记录缺少1条：应答丢失后设备已给出下一条，缺在本条之前"), missing},
        {27, QStringLiteral("用电量记录缺少最后1条"), missing},
        {0, QStringLiteral("用电量记录可能缺少第1条"), QStringLiteral("用电量记录可能不完整")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.after);
        std::atomic<int> withheld{0};
        LiveConsole c([&](devsim::Options &o) {
            o.log = [&withheld](const std::string &l) { withheld += l.find("TX (withheld)") != std::string::npos; };
        });
        ASSERT_TRUE(c.sim);
        auto *h = c.Add<console::HistoryPage>(c.bin, c.store);
        ASSERT_TRUE(c.Open());
        if (k.after >= 0) {
            std::string err;
            c.sim->Arm(*devsim::ParseFault("none cmd=0xF7 times=1 after=" + std::to_string(k.after), &err));
        }
        c.core->link->writePauseMs = 1;
        ASSERT_EQ(ReadPowerMonth(c, *h, withheld), k.after < 0 ? 0 : 1);
        const QStringList told = c.prompts.Messages().filter(QStringLiteral("用电量记录"));
        EXPECT_EQ(h->power->RowCount(), k.after < 0 ? 1 + 28 : 28);
        if (k.after < 0) {
            EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(c.Memo().contains(QStringLiteral("缺少")));
            continue;
        }
        EXPECT_EQ(c.Memo().count(k.memo), 1) << c.Memo().right(1500).toStdString();
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().startsWith(k.message)) << told.first().toStdString();
    }
}

// SIGTERM half-way through a headless read of unread records: the records
// the device handed out reach the dump, in order, and the run says why it
// ended. Only the reply in flight may be missing.
TEST(HistoryDevsim, StopSignalDumpsTheRecordsReadSoFar) {
    LiveHistory c(1);
    ASSERT_TRUE(c.sim);
    const int n = 150;
    c.sim->With<devsim::QelDevice>([&](devsim::QelDevice &q) { Ring(q.State(), n, 0, 60); });
    c.core->link->writePauseMs = 1;
    c.core->link->assembleTickMs = 2;
    c.h->SetClientMode(console::HistoryPage::ClientNoReadNote);
    c.h->ClientRead();
    const QString script = c.core->state.StepScript;
    c.core->runner->Terminate();

    QTemporaryDir dump;
    QStringList out, err;
    int exitCode = -1;
    console::HeadlessRun run(*c.core, [&](const QString &l) { out << l; }, [&](const QString &l) { err << l; });
    run.onFinished = [&](int code) { exitCode = code; };
    ui::StopSignals stops;
    ASSERT_TRUE(stops.Installed());
    stops.onSignal = [&](int signal) { run.Stop(signal); };
    console::RunOptions o;
    o.port = QString::fromStdString(c.sim->PortPath());
    o.interval = QStringLiteral("600000");
    o.dumpDir = dump.path();
    ASSERT_TRUE(run.Start(o, script));
    ASSERT_TRUE(Until([&] { return c.h->records->RowCount() > 30; }, 30000)) << c.Tail().toStdString();
    std::raise(SIGTERM);
    ASSERT_TRUE(Until([&] { return run.Finished(); }, 5000));
    EXPECT_EQ(exitCode, 143);
    EXPECT_EQ(run.ExitCode(), 143);
    EXPECT_TRUE(out.filter(QStringLiteral("运行已停止：收到 SIGTERM")).size() == 1) << out.join('\n').toStdString();
    // Standard error holds the session's counters and nothing else: no link error.
    for (const QString &l : err) EXPECT_TRUE(l.startsWith(QStringLiteral("monconsole: 发送"))) << l.toStdString();
    EXPECT_FALSE(c.core->link->Serial().IsOpen());

    const int handedOut = c.sim->With<devsim::QelDevice>([](devsim::QelDevice &q) { return int(q.State().readSeq) - 1; });
    EXPECT_LT(handedOut, n) << "the signal came before the end";
    QFile f(dump.filePath(QStringLiteral("rzstrngrdHistory.tsv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    const int kept = static_cast<int>(rows.size()) - 1;
    EXPECT_EQ(kept, c.h->records->RowCount() - 1);
    EXPECT_GE(kept, handedOut - 1);
    EXPECT_LE(kept, handedOut);
    for (int r = 1; r <= kept; ++r) ASSERT_EQ(rows[r].section('\t', 1, 1), QStringLiteral("%1.000").arg(r)) << r;
}

// "快速读取" against devsim paced at 115200: requests follow replies after
// the short gap; a device that needs a longer turnaround (its request is
// lost), a withheld reply or a bad frame puts the normal pause back for the
// rest of the read, with a memo line. Every record once, in order, either way.
TEST(HistoryDevsim, FastReadFallsBackOnTroubleAndKeepsEveryRecordOnce) {
    struct Case {
        const char *name;
        int turnaroundMs;
        const char *fault;
        const char *why;  // the fallback line's reason; null: no fallback
    } cases[] = {
        {"a quick device", 0, nullptr, nullptr},
        {"a device that needs 20 ms", 20, nullptr, "有请求无应答"},
        {"a withheld reply", 0, "noreply cmd=0x40 times=1", "有请求无应答"},
        {"a bad checksum", 0, "checksum cmd=0x40 times=1", "收到坏帧"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::atomic<int> deaf{0};
        LiveConsole c([&](devsim::Options &o) {
            o.paceLine = true;
            o.turnaroundMs = k.turnaroundMs;
            o.log = [&deaf](const std::string &l) { deaf += l.find("not listening yet") != std::string::npos; };
            if (k.fault) o.faults.push_back(*devsim::ParseFault(k.fault, nullptr));
        });
        ASSERT_TRUE(c.sim);
        auto *params = c.Add<console::ParameterPage>(c.bin, c.store);
        auto *h = c.Add<console::HistoryPage>(c.bin, c.store);
        params->otherLookupAction = [h](int f2) {
            if (f2 == 2) h->SetSaveHistory(true);
        };
        ASSERT_TRUE(c.Open());
        const int n = 40;
        c.Device([&](devsim::QelDevice &q) { Ring(q.State(), n, 0, 60); });
        // The normal pause stays longer than the device's turnaround, the gap shorter.
        c.core->link->writePauseMs = 40;
        c.core->fast->gapMs = 2;
        c.core->fast->SetEnabled(console::FastRead::kHistory, true);
        c.core->state.boxes.interval = QStringLiteral("600000");
        h->SetClientMode(console::HistoryPage::ClientNoReadNote);
        h->ClientRead();
        EXPECT_TRUE(c.core->fast->Fast());

        auto done = [&] { return c.prompts.Messages().contains(QStringLiteral("获取历史完成")); };
        auto troubles = [&] {
            const int64_t unanswered =
                c.Device([](devsim::QelDevice &q) { return int64_t(q.FramesHeard() - q.RepliesSent()); });
            return unanswered + deaf.load() + c.core->state.counters.badFrames;
        };
        int64_t fired = 0;
        while (!done()) {
            ASSERT_TRUE(Until([&] { return done() || troubles() > fired; }, 30000)) << c.Memo().right(2000).toStdString();
            if (done()) break;
            fired = troubles();
            c.core->runner->Tick();  // what the reply time-out would do
        }
        const ui::TextGrid &g = *h->records;
        ASSERT_EQ(g.RowCount(), n + 1) << c.Memo().right(3000).toStdString();
        for (int r = 1; r <= n; ++r) ASSERT_EQ(g.Cell(1, r), QStringLiteral("%1.000").arg(r)) << "row " << r;
        const QString memo = c.Memo();
        EXPECT_TRUE(memo.contains(QStringLiteral("快速读取：应答后2毫秒即发下一条")));
        if (k.why) {
            EXPECT_EQ(memo.count(QStringLiteral("快速读取：%1，其余改用正常间隔读取").arg(k.why)), 1)
                << memo.right(3000).toStdString();
            EXPECT_TRUE(c.core->fast->FellBack());
            EXPECT_EQ(fired, 1);
        } else {
            EXPECT_FALSE(memo.contains(QStringLiteral("其余改用正常间隔")));
            EXPECT_EQ(fired, 0);
        }
        if (k.turnaroundMs) EXPECT_EQ(deaf.load(), 1) << "only the first fast request came too soon";
    }
}

// A box left unticked keeps the designed pause; another read ends a fast one.
TEST(HistoryDevsim, FastReadOnlyWhenTickedAndOnlyForItsOwnRead) {
    LiveHistory c(1);
    ASSERT_TRUE(c.sim);
    c.core->link->writePauseMs = 40;
    c.core->fast->gapMs = 2;
    c.core->fast->Begin(console::FastRead::kHistory, {0x40F0});
    EXPECT_FALSE(c.core->fast->Fast()) << "off by default";
    EXPECT_EQ(c.core->fast->PauseFor(0x40F0, 40), 40);
    c.core->fast->SetEnabled(console::FastRead::kHistory, true);
    c.core->fast->Begin(console::FastRead::kHistory, {0x40F0});
    EXPECT_EQ(c.core->fast->PauseFor(0x40F0, 40), 2);
    EXPECT_EQ(c.core->fast->PauseFor(0x4200, 40), 40) << "another command";
    EXPECT_FALSE(c.core->fast->Fast());
    EXPECT_EQ(c.core->fast->PauseFor(0x40F0, 40), 40) << "the fast read is over";
    c.core->fast->Begin(console::FastRead::kPower, {0xF70000});
    EXPECT_FALSE(c.core->fast->Fast()) << "each kind has its own box";
}

// The power records through the queue, fast, from a device that needs 20 ms
// to turn round: the first fast request is lost, the queue asks again after
// the normal pause, and every day comes once.
TEST(HistoryDevsim, FastPowerReadFallsBackAndKeepsEveryDay) {
    std::atomic<int> deaf{0};
    LiveConsole c([&](devsim::Options &o) {
        o.paceLine = true;
        o.turnaroundMs = 20;
        o.log = [&deaf](const std::string &l) { deaf += l.find("not listening yet") != std::string::npos; };
    });
    ASSERT_TRUE(c.sim);
    auto *h = c.Add<console::HistoryPage>(c.bin, c.store);
    ASSERT_TRUE(c.Open());
    c.core->link->writePauseMs = 40;
    c.core->fast->gapMs = 2;
    c.core->fast->SetEnabled(console::FastRead::kPower, true);
    EXPECT_EQ(ReadPowerMonth(c, *h, deaf), 1);
    const ui::TextGrid &p = *h->power;
    ASSERT_EQ(p.RowCount(), 1 + 28) << c.Memo().right(3000).toStdString();
    for (int d = 1; d <= 28; ++d) EXPECT_EQ(p.Cell(3, d), QStringLiteral("%1.000").arg(d)) << d;
    EXPECT_EQ(c.Memo().count(QStringLiteral("快速读取：有请求无应答，其余改用正常间隔读取")), 1);
}
