// Batch runs: the targets file, and one script on many devsim devices at
// once (TCP and pseudo-terminals, with faults), the report, the logs, the
// exit code, a stop signal, and 200 targets with bounded threads.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <map>
#include <set>

#include "batchrun.h"
#include "consolecore.h"
#include "devsim/device.h"
#include "devsim/qel.h"
#include "devsim/simulator.h"
#include "targets.h"
#include "ui/testloop.h"

using namespace console::batch;
using ui::testloop::Until;

TEST(BatchTargets, EveryBadLineIsNamedByItsNumberAndNothingIsKept) {
    // Comment lines, blank lines, a trailing # remark, tabs and CR LF are all accepted; line
    // numbers count every line of the text, including comments and blanks.
    const TargetList good = ParseTargets(QStringLiteral("# site A\n"
                                                        "\n"
                                                        "rack1  tcp 10.0.0.5:4001 1   # behind the serial server\n"
                                                        "rack2\tserial /dev/ttyUSB0 9600 12\r\n"));
    ASSERT_TRUE(good.Ok()) << good.errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(good.targets.size(), 2u);
    EXPECT_EQ(good.targets[0].line, 3);
    EXPECT_TRUE(good.targets[0].tcp);
    EXPECT_EQ(good.targets[0].where, QStringLiteral("10.0.0.5:4001"));
    EXPECT_EQ(good.targets[1].baud, QStringLiteral("9600"));
    EXPECT_EQ(good.targets[1].address, QStringLiteral("12"));

    struct Case {
        const char *line;
        const char *why;
    } cases[] = {
        {"x udp 10.0.0.5:4001 1", "tcp 或 serial"},
        {"x tcp 10.0.0.5 1", "主机:端口"},
        {"x tcp 10.0.0.5:70000 1", "主机:端口"},
        {"x tcp 10.0.0.5:4001", "有 3 个字段"},
        {"x serial /dev/ttyS0 fast 1", "波特率"},
        {"x serial /dev/ttyS0 9600 256", "设备地址"},
        {"x tcp 10.0.0.5:4001 one", "设备地址"},
        {"a/b tcp 10.0.0.5:4001 1", "文件名"},
        {"rack1 tcp 10.0.0.6:4001 2", "重复"},
    };
    for (const Case &c : cases) {
        const TargetList t = ParseTargets(QStringLiteral("rack1 tcp 10.0.0.5:4001 1\n# note\n") + QString::fromUtf8(c.line));
        EXPECT_FALSE(t.Ok()) << c.line;
        // One bad line gives exactly one error, even when, as for a duplicate name, it clashes
        // with a good line.
        ASSERT_EQ(t.errors.size(), 1) << c.line;
        EXPECT_TRUE(t.errors[0].startsWith(QStringLiteral("第 3 行："))) << t.errors[0].toStdString();
        EXPECT_TRUE(t.errors[0].contains(QString::fromUtf8(c.why))) << t.errors[0].toStdString();
    }
    // A text without any target is not Ok.
    EXPECT_FALSE(ParseTargets(QStringLiteral("# nothing\n\n")).Ok());
}

namespace {

// A Qt timer, except that a reply wait of the silent devices is left for
// the test to fire: nothing waits on a real time-out.
class HandTimer : public ui::ITimer {
public:
    // Each timer enters the shared list on construction and leaves it in the destructor, so Run
    // only sees timers that still exist.
    HandTimer(std::vector<HandTimer *> &all, QString owner) : owner(std::move(owner)), all_(all) {
        all_.push_back(this);
        qt_.SetTimeout([this] { Expired(); });
    }
    ~HandTimer() override { std::erase(all_, this); }
    void Start(int ms) override {
        interval_ = ms;
        Start();
    }
    void Start() override {
        // The wait may be what is left of the interval, a little under it.
        held_ = interval_ >= kHeld / 2;
        if (held_) qt_.Stop();
        else qt_.Start(interval_);
    }
    void Stop() override {
        held_ = false;
        qt_.Stop();
    }
    // A held wait reports itself active, so the console behaves as if its timer ran.
    bool IsActive() const override { return held_ || qt_.IsActive(); }
    int Interval() const override { return interval_; }
    void SetInterval(int ms) override { interval_ = ms; }
    void SetPrecise(bool p) override { qt_.SetPrecise(p); }
    // Fires a held wait once; if nothing is held it does nothing and returns false.
    bool FireHeld() {
        if (!held_) return false;
        held_ = false;
        Expired();
        return true;
    }
    static constexpr int kHeld = 600000;
    const QString owner;

private:
    std::vector<HandTimer *> &all_;
    ui::QtTimer qt_;
    int interval_ = 0;
    bool held_ = false;
};

struct Fleet {
    std::vector<std::unique_ptr<devsim::Simulator>> sims;
    QTemporaryDir dir;
    std::vector<HandTimer *> timers;
    // Only the targets named here get HandTimers; the others get real Qt timers.
    std::set<QString> silent;  // their reply waits are fired by hand
    std::map<QString, console::ConsoleCore *> cores;  // valid while the target's timers live
    std::map<QString, devsim::Simulator *> simOf;

    QString AddTcp(const QString &name, const char *fault = nullptr) {
        devsim::Options o;
        o.transport = devsim::TransportKind::Tcp;
        // On success the target's place is the simulator's loopback TCP port; an empty string
        // means the simulator did not start.
        return Add(name, o, fault) ? QStringLiteral("127.0.0.1:%1").arg(sims.back()->TcpPort()) : QString();
    }
    QString AddPty(const QString &name) {
        devsim::Options o;
        o.transport = devsim::TransportKind::Pty;
        // Each pseudo-terminal gets its own path in the temporary directory, numbered by the
        // simulators made so far.
        o.path = dir.filePath(QStringLiteral("pty%1").arg(sims.size())).toStdString();
        return Add(name, o, nullptr) ? QString::fromStdString(o.path) : QString();
    }
    bool Add(const QString &name, devsim::Options &o, const char *fault) {
        o.device = "qel";
        o.baud = 115200;
        // The simulator's log lines are dropped.
        o.log = [](const std::string &) {};
        std::string err;
        if (fault) o.faults.push_back(*devsim::ParseFault(fault, &err));
        sims.push_back(devsim::Simulator::Start(o, &err));
        EXPECT_TRUE(sims.back()) << err;
        if (!sims.back()) return false;
        sims.back()->With<devsim::QelDevice>([](devsim::QelDevice &q) { q.SetDriftInterval(0, 0); });
        simOf[name] = sims.back().get();
        return true;
    }
    BatchOptions Options(const QString &report) {
        BatchOptions o;
        // Two steps, 0x42 and 0x43, so an answered target has 2 steps answered.
        o.script = QStringLiteral("1-2-2-0x4200-获取定点数模拟量数据-;\n1-2-2-0x4300-获取开关量状态-;");
        o.reportPath = dir.filePath(report);
        // Interval set to kHeld so HandTimers hold every reply wait; real timers would wait 600 s,
        // which the answering devices never reach.
        o.interval = QString::number(HandTimer::kHeld);
        o.programDir = qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin");
        // Chosen per target: silent targets get HandTimers tagged with their name, so Run can find
        // their console and simulator.
        o.timersFor = [this](const Target &t) -> ui::TimerFactory {
            if (!silent.count(t.name)) return ui::QtTimerFactory();
            return [this, name = t.name] { return std::unique_ptr<ui::ITimer>(new HandTimer(timers, name)); };
        };
        o.onCore = [this](const Target &t, console::ConsoleCore &core) { cores[t.name] = &core; };
        return o;
    }
    // Runs to the end, firing the silent devices' reply waits once their
    // request has been written.
    int Run(BatchRun &run, int ms = 30000) {
        if (!run.Start()) return -1;
        Until(
            [&] {
                // A copy is walked because firing a wait can create or destroy timers and so
                // change the list.
                for (HandTimer *t : std::vector<HandTimer *>(timers)) {
                    const console::ConsoleState &st = cores[t->owner]->state;
                    const auto &req = st.exchange.Current();
                    // The device swallowed a request the console still waits for.
                    const auto swallowed = simOf[t->owner]->With<devsim::QelDevice>([](devsim::QelDevice &q) {
                        // Frames the device heard but did not answer; for example 3 heard and 1
                        // reply gives 2.
                        return static_cast<int64_t>(q.FramesHeard() - q.RepliesSent());
                    });
                    // A wait is fired only while the request is written and still out, and only
                    // when more frames went unanswered than the console has counted; with 2
                    // swallowed and noAnswer at 1, it fires once.
                    if (req.inFlight && req.writtenMs >= 0 && swallowed > st.counters.noAnswer) t->FireHeld();
                }
                return run.Finished();
            },
            ms);
        // -1 when the run did not start or did not finish within ms.
        return run.Finished() ? run.ExitCode() : -1;
    }
};

std::vector<Target> Targets(const QString &text) {
    TargetList t = ParseTargets(text);
    EXPECT_TRUE(t.Ok()) << t.errors.join(QLatin1Char('\n')).toStdString();
    return t.targets;
}

QString Read(const QString &path) {
    QFile f(path);
    // A missing file reads as an empty string.
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

}  // namespace

TEST(BatchRun, TwentyFourDevicesWithFaultsGiveOneRowEachInFileOrder) {
    ui::testloop::App();
    Fleet f;
    struct Dev {
        const char *name;
        const char *fault;  // null: none
        int address;
        const char *result;
        const char *failed;  // part of failed_step
    };
    // Each of these has an expected result and a fragment of its failed step.
    const Dev devs[] = {
        {"silent1", "noreply", 1, "exhausted", "获取定点数模拟量数据"},
        {"dup1", "duplicate", 1, "ok", ""},
        {"gone", "disconnect", 1, "link", "连接已被设备关闭"},
        {"otheradr", nullptr, 9, "exhausted", "获取定点数模拟量数据"},
        {"silent2", "noreply cmd=0x43", 1, "exhausted", "获取开关量状态"},
        {"split", "split pieces=3 pause=20", 1, "ok", ""},
        {"dup2", "duplicate cmd=0x43", 1, "ok", ""},
    };
    QString text = QStringLiteral("# 20 on TCP, 4 on pseudo-terminals\n");
    std::map<QString, const Dev *> want;
    for (const Dev &d : devs) {
        const QString at = f.AddTcp(QString::fromUtf8(d.name), d.fault);
        ASSERT_FALSE(at.isEmpty());
        text += QStringLiteral("%1 tcp %2 %3\n").arg(QString::fromUtf8(d.name), at).arg(d.address);
        want[QString::fromUtf8(d.name)] = &d;
    }
    // The listed targets get no reply, so their waits must be fired by hand.
    f.silent = {QStringLiteral("silent1"), QStringLiteral("otheradr"), QStringLiteral("silent2")};
    static const Dev ok = {"", nullptr, 1, "ok", ""};
    // 7 listed, plus 13 more on TCP, gives the 20 TCP targets.
    for (int i = 0; i < 13; ++i) text += QStringLiteral("tcp%1 tcp %2 1\n").arg(i).arg(f.AddTcp(QStringLiteral("tcp%1").arg(i)));
    QString firstPty;
    for (int i = 0; i < 4; ++i) {
        const QString path = f.AddPty(QStringLiteral("pty%1").arg(i));
        if (i == 0) firstPty = path;
        text += QStringLiteral("pty%1 serial %2 115200 1\n").arg(i).arg(path);
    }
    // The same port again: it waits for the first to finish.
    text += QStringLiteral("pty0again serial %1 115200 1\n").arg(firstPty);
    const std::vector<Target> targets = Targets(text);
    // 20 TCP, 4 pseudo-terminal and the repeated port make 25.
    ASSERT_EQ(targets.size(), 25u);

    BatchOptions o = f.Options(QStringLiteral("out/report.csv"));
    o.captureDir = f.dir.filePath(QStringLiteral("cap"));
    QStringList summary;
    std::unique_ptr<BatchRun> run;
    bool sharedPort = false;
    // When pty0again's console is made, pty0 must already have a row; otherwise both used the one
    // port at once.
    o.onCore = [&, remember = o.onCore](const Target &t, console::ConsoleCore &core) {
        remember(t, core);
        if (t.name != QLatin1String("pty0again")) return;
        bool firstDone = false;
        for (const Row &r : run->Rows()) firstDone = firstDone || r.name == QLatin1String("pty0");
        sharedPort = !firstDone;
    };
    run = std::make_unique<BatchRun>(targets, o, [&](const QString &l) { summary << l; }, [](const QString &) {});
    // The worst result is the closed link of gone, so the exit code is link failure.
    EXPECT_EQ(f.Run(*run), BatchRun::kLinkFailed) << summary.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(sharedPort);
    EXPECT_LE(run->MostAtOnce(), BatchOptions::kDefaultJobs);
    // More than 8 consoles were alive at once, yet no more than the default job count.
    EXPECT_GT(run->MostAtOnce(), 8);  // in parallel, not one after another

    const std::vector<Row> rows = run->Rows();
    ASSERT_EQ(rows.size(), targets.size());
    // Rows stay in target-file order, whatever order the targets finished in.
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        EXPECT_EQ(r.name, targets[i].name);
        const Dev &d = want.count(r.name) ? *want[r.name] : ok;
        EXPECT_EQ(r.result, QString::fromUtf8(d.result)) << r.name.toStdString() << " " << r.failedStep.toStdString();
        EXPECT_TRUE(r.failedStep.contains(QString::fromUtf8(d.failed))) << r.name.toStdString() << " " << r.failedStep.toStdString();
        if (r.result == QLatin1String("ok")) {
            EXPECT_EQ(r.stepsAnswered, 2) << r.name.toStdString();
            // One attempt per step, so no retries.
            EXPECT_EQ(r.attempts, 2) << r.name.toStdString();
            EXPECT_TRUE(r.failedStep.isEmpty());
        }
        // Silent targets counted at least two unanswered requests.
        if (r.name.startsWith(QLatin1String("silent"))) EXPECT_GE(r.noAnswer, 2) << r.name.toStdString();
        // Every memo line in the target's own log, stamped, with the response times.
        const QString log = Read(run->LogPath(r.name));
        // Every target gets its own log file, each line stamped with today's date.
        EXPECT_TRUE(log.startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))) << r.name.toStdString();
        if (r.result == QLatin1String("ok")) EXPECT_TRUE(log.contains(QStringLiteral(" ms）"))) << log.toStdString();
        // Each target also gets its own capture file.
        EXPECT_TRUE(QFile::exists(QDir(o.captureDir).filePath(r.name + QStringLiteral(".pcapng")))) << r.name.toStdString();
    }
    // 25 target lines and one for the report.
    EXPECT_EQ(summary.size(), 26) << summary.join(QLatin1Char('\n')).toStdString();  // a line per target and the report's
    const QStringList csv = Read(o.reportPath).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(csv.size(), 26);
    EXPECT_EQ(csv[0], QStringLiteral("name,result,failed_step,steps_answered,attempts,no_answer,bad_frames,mean_ms,max_ms,seconds"));
    // silent1 comes first in the file and answered none of its steps.
    EXPECT_TRUE(csv[1].startsWith(QStringLiteral("silent1,exhausted,获取定点数模拟量数据,0,"))) << csv[1].toStdString();
}

// The exit code follows the worst result; JSON by the report's extension.
TEST(BatchRun, ExitCodeAndJsonReport) {
    ui::testloop::App();
    Fleet f;
    // One answering and one silent simulator are reused by both cases.
    const QString good = f.AddTcp(QStringLiteral("a")), silent = f.AddTcp(QStringLiteral("quiet"), "noreply");
    f.silent = {QStringLiteral("quiet")};
    struct Case {
        QString targets;
        int exit;
    } cases[] = {
        {QStringLiteral("a tcp %1 1\n").arg(good), BatchRun::kAllOk},
        {QStringLiteral("a tcp %1 1\nquiet tcp %2 1\n").arg(good, silent), BatchRun::kExhausted},
    };
    for (const Case &c : cases) {
        // A .json report path gives a JSON array with one object per row.
        BatchRun run(Targets(c.targets), f.Options(QStringLiteral("r.json")), [](const QString &) {}, [](const QString &) {});
        EXPECT_EQ(f.Run(run), c.exit) << c.targets.toStdString();
        const QJsonArray rows = QJsonDocument::fromJson(Read(f.dir.filePath(QStringLiteral("r.json"))).toUtf8()).array();
        ASSERT_EQ(rows.size(), static_cast<qsizetype>(run.Rows().size()));
        // Row 0 is target a, which answers both steps in each case.
        EXPECT_EQ(rows[0].toObject()[QStringLiteral("result")].toString(), QStringLiteral("ok"));
        EXPECT_EQ(rows[0].toObject()[QStringLiteral("steps_answered")].toInt(), 2);
    }
}

// A stop signal ends every running target; the report holds what ran.
TEST(BatchRun, AStopWritesTheReportOfWhatRan) {
    ui::testloop::App();
    Fleet f;
    QString text;
    for (int i = 0; i < 3; ++i) text += QStringLiteral("q%1 tcp %2 1\n").arg(i).arg(f.AddTcp(QStringLiteral("q%1").arg(i), "noreply"));
    f.silent = {QStringLiteral("q0"), QStringLiteral("q1"), QStringLiteral("q2")};
    BatchOptions o = f.Options(QStringLiteral("stop.csv"));
    // Only two run at once, so q2 is still waiting when the stop comes.
    o.jobs = 2;
    BatchRun run(Targets(text), o, [](const QString &) {}, [](const QString &) {});
    ASSERT_TRUE(run.Start());
    // Waits held, never fired: both wait for a reply that does not come.
    ASSERT_TRUE(Until([&] { return f.timers.size() > 0 && run.Running() == 2; }));
    // Both running targets must hold a reply wait before the stop, so the stop meets them
    // mid-request.
    ASSERT_TRUE(Until([&] {
        int held = 0;
        for (HandTimer *t : f.timers) held += t->IsActive() && t->Interval() >= HandTimer::kHeld / 2;
        return held >= 2;
    }));
    run.Stop(SIGINT);
    ASSERT_TRUE(Until([&] { return run.Finished(); }));
    // 130 is 128 plus SIGINT's number 2.
    EXPECT_EQ(run.ExitCode(), 130);
    const QStringList csv = Read(o.reportPath).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(csv.size(), 3);  // header, q0, q1; q2 never started
    // A stopped target names the step it was waiting on.
    EXPECT_TRUE(csv[1].startsWith(QStringLiteral("q0,stopped,获取定点数模拟量数据,"))) << csv[1].toStdString();
    EXPECT_TRUE(csv[2].startsWith(QStringLiteral("q1,stopped,"))) << csv[2].toStdString();
}

namespace {
// Each entry in /proc/self/task is a thread of this process, which makes this Linux-only.
int Threads() { return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }
}  // namespace

// 200 targets: at most 16 consoles at once, no thread per target.
TEST(BatchRun, TwoHundredTargetsStayBounded) {
    ui::testloop::App();
    Fleet f;
    QString text;
    // Nothing listens there: each fails at once, the next one starts.
    for (int i = 0; i < 200; ++i) text += QStringLiteral("t%1 tcp 127.0.0.1:1 1\n").arg(i);
    BatchRun run(Targets(text), f.Options(QStringLiteral("many.csv")), [](const QString &) {}, [](const QString &) {});
    // Counted before the start, so only threads added by the run count against the limit.
    const int before = Threads();
    int most = 0;
    ASSERT_TRUE(run.Start());
    Until(
        [&] {
            most = std::max(most, Threads());
            return run.Finished();
        },
        60000);
    ASSERT_TRUE(run.Finished());
    EXPECT_EQ(run.ExitCode(), BatchRun::kLinkFailed);
    EXPECT_EQ(run.Rows().size(), 200u);
    // With 200 quick failures, the job limit is reached exactly.
    EXPECT_EQ(run.MostAtOnce(), BatchOptions::kDefaultJobs);
    // The run adds no thread per target: at most 4 over the count before the start.
    EXPECT_LE(most, before + 4);  // Qt's own helpers at most
}
