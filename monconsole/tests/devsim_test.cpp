// The console core against devsim: the real serial control over a
// pseudo-terminal and the real TCP client, real timers. Only answered
// exchanges are waited for; time-outs are the unit tests' business.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "devsim/qel.h"
#include "devsim/simulator.h"
#include "fixture.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "linkrecovery.h"
#include "ui/manualtimer.h"
#include "ui/testloop.h"

using namespace contest;
using ui::testloop::App;
using ui::testloop::Until;

namespace {

// Starts a "qel" device on the given transport at 115200 baud with its log lines dropped. Port and
// path pass straight through to devsim. The restart test uses them to bring the device back where
// the console expects it: the TCP port read back from the first run, or the same temporary path.
// EXPECT_TRUE is used because gtest's ASSERT macros work only in functions returning void. A
// failed start is reported with devsim's error and returns a null pointer, which each caller then
// asserts on.
std::unique_ptr<devsim::Simulator> StartDevsim(devsim::TransportKind kind, int port = 0,
                                               const std::string &path = {}) {
    devsim::Options o;
    o.device = "qel";
    o.transport = kind;
    o.port = port;
    o.path = path;
    o.baud = 115200;
    o.log = [](const std::string &) {};
    std::string err;
    auto sim = devsim::Simulator::Start(o, &err);
    EXPECT_TRUE(sim) << err;
    return sim;
}

// The console core built through ConsoleAssembly with the real serial and TCP links and Qt timers,
// and with scripted prompts whose Messages() the tests read back. idle counts how often the step
// runner went idle, which the tests take as the end of a script. exhausted collects the strings
// the runner reports through onExhausted, and a passing run leaves it empty.
struct LiveConsole {
    ui::ScriptedPrompts prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    std::unique_ptr<console::ConsoleAssembly> assembly;
    console::ConsoleCore *core = nullptr;
    int idle = 0;
    QStringList exhausted;
    LiveConsole() {
        App();
        assembly = std::make_unique<console::ConsoleAssembly>(console::AssemblyParts{
            .programDir = QString(),
            .prompts = &prompts,
            .timers = ui::QtTimerFactory(),
            .serial = &serial,
            .tcp = &tcp,
            .pages = false});
        core = &assembly->core;
        // Set to the same 115200 that StartDevsim gives the device.
        core->state.boxes.baud = QStringLiteral("115200");
        // Both hooks capture this, so a LiveConsole has to stay at the address it was built at for
        // as long as the runner can call them.
        core->runner->onIdle = [this] { ++idle; };
        core->runner->onExhausted = [this](const QString &s) { exhausted << s; };
    }
    // Used as the failure message of most waits, so a timed-out wait shows what the console
    // logged.
    QString Memo() const { return core->state.memo.Text(); }
};

// The analog reply's INFO as devsim means it: DATAFLAG, count, words.
std::string AnalogInfo(devsim::Simulator &sim) {
    // Builds the expected INFO from the device's own state rather than fixed values: "00", then
    // the channel count as two hex digits, then each quantized channel as four. With two channels
    // at 0x1234 and 0x5678 the result is "000212345678".
    return sim.With<devsim::QelDevice>([](devsim::QelDevice &d) {
        std::string o = "00";
        const size_t n = d.State().analog.size();
        kit::AppendHex2(o, static_cast<uint8_t>(n));
        for (size_t i = 0; i < n; ++i) kit::AppendHex4(o, d.QuantizedAnalog(i));
        return o;
    });
}

}  // namespace

TEST(ConsoleDevsim, AddressThenAnalogValuesOverAPseudoTerminal) {
    auto sim = StartDevsim(devsim::TransportKind::Pty);
    ASSERT_TRUE(sim);
    // The drift interval is set to zero before the console reads, since AnalogInfo is compared
    // against the reply only afterwards.
    sim->With<devsim::QelDevice>([](devsim::QelDevice &d) { d.SetDriftInterval(0, 0); });
    LiveConsole c;
    QByteArray analog;
    // Keeps the INFO of the 0x4200 reply that the dispatcher routes here, for comparison with what
    // devsim computes.
    c.core->dispatcher->Register(0x4200, [&](const QByteArray &f) {
        analog = console::Reply::Info(f);
        return true;
    });
    c.core->state.boxes.port = QString::fromStdString(sim->PortPath());
    ASSERT_TRUE(c.core->link->OpenSerial()) << c.Memo().toStdString();
    // Two command steps and a closing "5" step whose text becomes the single prompt message
    // checked below. The first step asks for the address, the second reads analog values once.
    c.core->runner->Replace(QStringLiteral("1-1-2-0x5000-获取地址-;1-3-2-0x4200-获取定点数模拟量数据-;5-读取完成-;"));
    // The runner going idle marks the end of the script.
    ASSERT_TRUE(Until([&] { return c.idle > 0; }, 10000)) << c.Memo().toStdString();
    EXPECT_TRUE(c.exhausted.isEmpty());
    EXPECT_EQ(c.core->state.boxes.address, QStringLiteral("1")) << "devsim answers 0x50 at 255 with its own address";
    EXPECT_EQ(analog.toStdString(), AnalogInfo(*sim));
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("读取完成")});
    // devsim must have heard exactly the two requests, both well formed. The first nine characters
    // are '~', "20", the address, "D0" and the CID2. The address request goes to FF and the analog
    // request to 01, so the address learnt from the first reply is used for the second.
    const auto heard = sim->ReceivedFrames();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[0].good && heard[1].good);
    EXPECT_EQ(heard[0].raw.substr(0, 9), "~20FFD050");
    EXPECT_EQ(heard[1].raw.substr(0, 9), "~2001D042");
}

TEST(ConsoleDevsim, TheQueueReadsTheAddressOverAPseudoTerminal) {
    auto sim = StartDevsim(devsim::TransportKind::Pty);
    ASSERT_TRUE(sim);
    LiveConsole c;
    c.core->state.boxes.port = QString::fromStdString(sim->PortPath());
    ASSERT_TRUE(c.core->link->OpenSerial());
    // The address is read through the queue rather than a runner step. The wait needs both the box
    // showing 1 and the queue no longer busy, so the runner step below starts only after the queue
    // is done.
    c.core->GetAddress();
    ASSERT_TRUE(Until([&] { return c.core->state.boxes.address == QLatin1String("1") && !c.core->queue->Busy(); }, 10000))
        << c.Memo().toStdString();
    EXPECT_EQ(c.core->queue->Address(), 1u);
    // The logged reply frame comes from address 01.
    EXPECT_TRUE(c.Memo().contains(QStringLiteral("返回码：~2001D000")));
    // Bytes belong to the ring again: a runner step is answered.
    c.core->runner->Replace(QStringLiteral("1-1-2-0x4300-开关量-;"));
    ASSERT_TRUE(Until([&] { return c.idle > 0; }, 10000)) << c.Memo().toStdString();
    EXPECT_TRUE(c.exhausted.isEmpty());
}

TEST(ConsoleDevsim, UnlimitedPollingOverTcpUntilStopped) {
    auto sim = StartDevsim(devsim::TransportKind::Tcp);
    ASSERT_TRUE(sim);
    LiveConsole c;
    // No address step runs here, so the box is filled by hand with the address 1 devsim answers
    // from.
    c.core->state.boxes.address = QStringLiteral("1");
    c.core->state.boxes.tcpPort = QString::number(sim->TcpPort());
    // The connection comes up asynchronously. The "SOCK连接成功" prompt is the sign it is up, and it
    // must be the only message so far.
    c.core->link->OpenTcp();
    ASSERT_TRUE(Until([&] { return !c.prompts.Messages().isEmpty(); }));
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("SOCK连接成功")});
    int replies = 0;
    // Counts only replies with return code 0 that the dispatcher accepted.
    c.core->dispatcher->onReply = [&](int rtn, bool accepted) { replies += rtn == 0 && accepted; };
    // 255 as the second field keeps the step polling until stopped. Three good replies show it
    // repeats rather than running once.
    c.core->runner->Replace(QStringLiteral("1-255-2-0x4200-获取定点数模拟量数据-;"));
    ASSERT_TRUE(Until([&] { return replies >= 3; }, 10000)) << c.Memo().toStdString();
    // The stop control is shown while polling runs.
    EXPECT_TRUE(c.core->state.stopVisible);
    // Terminate ends the unlimited step; the runner then goes idle and the step script is cleared.
    c.core->runner->Terminate();
    ASSERT_TRUE(Until([&] { return c.idle > 0; }, 10000));
    EXPECT_GE(sim->FramesHeard(), 3u);
    EXPECT_TRUE(c.core->state.StepScript.isEmpty());
}

// "获取定点数模拟量数据" at 255 attempts while devsim is killed and started
// again on the same TCP port or pseudo-terminal path, or drops the TCP
// connection itself (--fault "disconnect times=1"): the console says so,
// opens the same link again (the 2 s pause fired by hand), and polls on.
TEST(ConsoleDevsim, PollingSurvivesADeviceRestart) {
    // The pseudo-terminal has no disconnect case; only killing and restarting devsim is tried
    // there.
    struct Case {
        bool overTcp;
        bool restart;  // killed and started again; else the device drops the connection
    } cases[] = {{true, true}, {false, true}, {true, false}};
    for (const Case &k : cases) {
        const bool overTcp = k.overTcp;
        SCOPED_TRACE(testing::Message() << (overTcp ? "tcp" : "pty") << (k.restart ? " restart" : " disconnect"));
        // A fresh temporary directory per case gives a pseudo-terminal path that the restarted
        // devsim can take again. TCP starts on port 0 and reads the port back once for the
        // restart.
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/qel").toStdString();
        const auto kind = overTcp ? devsim::TransportKind::Tcp : devsim::TransportKind::Pty;
        auto sim = StartDevsim(kind, 0, overTcp ? std::string() : path);
        ASSERT_TRUE(sim);
        const int port = sim->TcpPort();
        LiveConsole c;
        // The recovery's retry timer is a ManualTimer, so the pause between reopen attempts only
        // passes when the test calls Fire. The static_cast depends on Timer() returning that same
        // object.
        console::LinkRecovery recovery(c.core->state, *c.core->link, *c.core->runner,
                                       std::make_unique<ui::ManualTimer>());
        auto &retry = static_cast<ui::ManualTimer &>(recovery.Timer());
        c.core->state.boxes.address = QStringLiteral("1");
        c.core->state.boxes.interval = QStringLiteral("600000");  // the reply time-out is fired by hand
        if (overTcp) {
            c.core->state.boxes.tcpPort = QString::number(port);
            c.core->link->OpenTcp();
            ASSERT_TRUE(Until([&] { return c.prompts.Messages().contains(QStringLiteral("SOCK连接成功")); }));
        } else {
            c.core->state.boxes.port = QString::fromStdString(path);
            ASSERT_TRUE(c.core->link->OpenSerial());
        }
        int replies = 0;
        c.core->dispatcher->onReply = [&](int rtn, bool accepted) { replies += rtn == 0 && accepted; };
        c.core->runner->Replace(QStringLiteral("1-255-2-0x4200-获取定点数模拟量数据-;"));
        // Two good replies before the fault show polling was running when the link went away.
        ASSERT_TRUE(Until([&] { return replies >= 2; }, 10000)) << c.Memo().toStdString();

        if (k.restart) {
            sim.reset();
            if (!overTcp) c.core->runner->Tick();  // a pty that vanished shows at the next write
        } else {
            std::string err;
            // One disconnect is armed on the running device instead of killing it. ParseFault's
            // result is dereferenced without a check, so the fault text must parse.
            sim->Arm(*devsim::ParseFault("disconnect times=1", &err));
        }
        // Recovery turns active once the console notices the lost link.
        ASSERT_TRUE(Until([&] { return recovery.Active(); }, 10000)) << c.Memo().toStdString();
        EXPECT_TRUE(c.Memo().contains(QStringLiteral("与设备的连接中断"))) << c.Memo().toStdString();
        if (overTcp) {
            EXPECT_TRUE(c.Memo().contains(QStringLiteral("连接已被设备关闭"))) << c.Memo().toStdString();
        }
        if (k.restart) {
            // Firing while devsim is still down makes the first reopen fail: the timer is armed
            // again and the status line counts attempt 1, with recovery still active. Only then is
            // devsim started again on the saved port or path.
            ASSERT_TRUE(retry.Fire());  // still away
            ASSERT_TRUE(Until([&] { return retry.IsActive(); })) << c.core->state.Status(0).toStdString();
            EXPECT_TRUE(c.core->state.Status(0).startsWith(QStringLiteral("第 1 次重新打开")))
                << c.core->state.Status(0).toStdString();
            EXPECT_TRUE(recovery.Active());
            sim = StartDevsim(kind, port, overTcp ? std::string() : path);
            ASSERT_TRUE(sim);
        }
        // Frames are counted on the device that will answer the reopened link, so the two new
        // replies below must reach it. The memo line confirms the runner resumed the current step.
        const uint64_t heardBefore = sim->FramesHeard();
        ASSERT_TRUE(retry.Fire());
        ASSERT_TRUE(Until([&] { return !recovery.Active(); }, 10000)) << c.core->state.Status(0).toStdString();
        const int before = replies;
        ASSERT_TRUE(Until([&] { return replies >= before + 2; }, 10000)) << c.Memo().toStdString();
        EXPECT_GE(sim->FramesHeard(), heardBefore + 2);
        EXPECT_TRUE(c.Memo().contains(QStringLiteral("从当前步骤继续")));
        EXPECT_TRUE(c.core->state.stopVisible);
        // Stops the unlimited step before the case ends.
        c.core->runner->Terminate();
    }
}

#ifdef MONCONSOLE_PATH
// The CID2 of every "发送码" line a headless run printed, in order.
QList<int> SentWords(const QString &out) {
    // Keeps only lines logging a frame to address 01 and reads the two hex digits after "~2001D0",
    // so "发送码：~2001D0420000" gives 0x42. Frames to other addresses are skipped, and digits that
    // are not hex read as 0.
    QList<int> sent;
    for (const QString &line : out.split('\n'))
        if (line.contains(QStringLiteral("发送码：~2001D0"))) sent << line.section(QStringLiteral("~2001D0"), 1).left(2).toInt(nullptr, 16);
    return sent;
}

// A duplicate or a late reply never skips a step: every step reaches the
// device once, in order, and the run ends answered.
TEST(ConsoleDevsim, DuplicateAndLateRepliesKeepEveryStepOverTcpAndAPty) {
    // With a 1500 ms interval, a duplicate 0x42 reply leaves each command sent once. A 0x42 reply
    // held back 2300 ms misses the interval, so 0x42 is sent a second time. Either way exactly one
    // reply is logged as ignored. stderr counts sent.size() - 3 unanswered exchanges: 0 for the
    // duplicate, 1 for the late reply.
    const struct {
        const char *fault;
        QList<int> sent;
    } cases[] = {
        {"duplicate cmd=0x42 times=1", {0x42, 0x43, 0x4D}},
        {"late cmd=0x42 pause=2300 times=1", {0x42, 0x42, 0x43, 0x4D}},
    };
    for (const auto &k : cases) {
        for (devsim::TransportKind kind : {devsim::TransportKind::Tcp, devsim::TransportKind::Pty}) {
            SCOPED_TRACE(std::string(k.fault) + (kind == devsim::TransportKind::Tcp ? " tcp" : " pty"));
            devsim::Options o;
            o.device = "qel";
            o.transport = kind;
            o.baud = 115200;
            o.log = [](const std::string &) {};
            std::string err;
            o.faults.push_back(*devsim::ParseFault(k.fault, &err));
            auto sim = devsim::Simulator::Start(o, &err);
            ASSERT_TRUE(sim) << err;
            // The script is written to stdin; closing the write channel ends it so the run can
            // finish on its own.
            QStringList args{"--run", "-", "--address", "1", "--interval", "1500"};
            if (kind == devsim::TransportKind::Tcp) args << "--tcp" << QStringLiteral("127.0.0.1:%1").arg(sim->TcpPort());
            else args << "--port" << QString::fromStdString(sim->PortPath()) << "--baud" << "115200";
            QProcess p;
            p.start(QStringLiteral(MONCONSOLE_PATH), args);
            p.write("1-2-2-0x4200-A-;1-2-2-0x4300-B-;1-2-2-0x4D00-C-;\n");
            p.closeWriteChannel();
            ASSERT_TRUE(p.waitForFinished(20000));
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
            EXPECT_EQ(SentWords(out), k.sent) << out.toStdString();
            EXPECT_EQ(out.count(QStringLiteral("已忽略")), 1) << out.toStdString();
            const QString err2 = QString::fromUtf8(p.readAllStandardError());
            EXPECT_TRUE(err2.contains(QStringLiteral("无应答 %1").arg(k.sent.size() - 3))) << err2.toStdString();
        }
    }
}

// Slow lines: a reply still on the wire when the interval box runs out is
// waited for, not sent for again, and not taken for the next step's.
TEST(ConsoleDevsim, AReplyStillArrivingAtSlowSpeedsIsWaitedFor) {
    const struct {
        int baud;
        const char *interval;
        const char *script;
        QList<int> sent;
        bool fullBlock = false;
    } cases[] = {
        // At 1200 baud the request itself takes 150 ms to be heard and the
        // first tick comes 100 ms after the reply's first byte; the reply
        // takes about a second: far beyond the interval.
        {1200, "200", "1-2-2-0x4200-a-;", {0x42}},
        {9600, "150", "1-2-2-0xFD10-块获取配置表-0x41-29FF-;1-2-2-0x4200-a-;", {0xFD, 0x42}},
        // A full block: 511 values, 4.3 s on the line against a 1000 ms box.
        {9600, "1000", "1-2-2-0xFD10-块获取配置表-0x41-29FF-;", {0xFD, 0xFD}, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.baud);
        devsim::Options o;
        o.device = "qel";
        o.transport = devsim::TransportKind::Pty;
        o.baud = k.baud;
        // With paceLine on, transfer times follow each case's baud rate, as the comments on the
        // cases assume.
        o.paceLine = true;
        o.log = [](const std::string &) {};
        std::string err;
        auto sim = devsim::Simulator::Start(o, &err);
        ASSERT_TRUE(sim) << err;
        if (k.fullBlock) {
            sim->With<devsim::QelDevice>([](devsim::QelDevice &q) {
                std::vector<std::string> &t = q.State().tables["41"];
                t.clear();
                // Replaces table "41" with 511 eight-digit entries, 10000001 up to 100001FF in
                // hex, to make the block reply as long as the case's comment describes.
                for (int i = 0; i < 511; ++i) t.push_back(QString::number(0x10000001u + i, 16).toUpper().toStdString());
            });
        }
        QProcess p;
        p.start(QStringLiteral(MONCONSOLE_PATH), {"--run", "-", "--address", "1", "--interval", k.interval, "--port",
                                                 QString::fromStdString(sim->PortPath()), "--baud", QString::number(k.baud)});
        p.write(QByteArray(k.script) + "\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        EXPECT_EQ(SentWords(out), k.sent) << out.toStdString();
        // devsim hearing exactly as many frames as were logged as sent shows no request went out
        // unlogged or twice. The absence of "已忽略" shows no reply was discarded or taken for
        // another step.
        EXPECT_EQ(sim->FramesHeard(), static_cast<uint64_t>(k.sent.size()));
        EXPECT_FALSE(out.contains(QStringLiteral("已忽略"))) << out.toStdString();
    }
}

TEST(ConsoleDevsim, HeadlessRunPrintsTheMemoAndExitsWithTheOutcome) {
    auto sim = StartDevsim(devsim::TransportKind::Pty);
    ASSERT_TRUE(sim);
    QTemporaryDir grids;
    QProcess p;
    p.start(QStringLiteral(MONCONSOLE_PATH),
            {"--run", "-", "--port", QString::fromStdString(sim->PortPath()), "--baud", "115200", "--address", "255",
             "--interval", "2000", "--dump-grids", grids.path()});
    p.write(QStringLiteral("1-1-2-0x5000-获取地址-;\n"
                           "1-2-2-0xFC00-获取配置表-0x40-34302C-;\n"
                           "1-2-2-0x4200-获取定点数模拟量数据-;\n"
                           "5-读取完成-;\n")
                .toUtf8());
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(20000));
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The memo lines are numbered in order: [000] for the port, then each command step's title,
    // sent frame and reply. So the third step's title lands at [007] and its frame and reply at
    // [008] and [009]. The "5" step's message is printed last.
    ASSERT_GE(out.size(), 10);
    EXPECT_EQ(out[0], QStringLiteral("[000] - 端口正常打开。"));
    EXPECT_EQ(out[1], QStringLiteral("[001] - 获取地址"));
    EXPECT_EQ(out[2], QStringLiteral("[002] - 发送码：~20FFD0500000FD79"));
    EXPECT_TRUE(out[3].startsWith(QStringLiteral("[003] - 返回码：~2001D000")));
    EXPECT_EQ(out[4], QStringLiteral("[004] - 获取配置表"));
    EXPECT_TRUE(out.contains(QStringLiteral("[007] - 获取定点数模拟量数据")));
    EXPECT_EQ(out.last(), QStringLiteral("[消息] 读取完成"));
    QStringList dumped = QDir(grids.path()).entryList(QDir::Files);
    dumped.sort();
    EXPECT_EQ(dumped, (QStringList{"rzstrngrdParameterConfigure.tsv", "rzstrngrdcollection.tsv"}));
    QFile table(grids.filePath(QStringLiteral("rzstrngrdParameterConfigure.tsv")));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QStringList tableRows = QString::fromUtf8(table.readAll()).split('\n');
    ASSERT_GE(tableRows.size(), 3);
    // section('\t', 2, 2) is the third tab-separated column; row 1 carries "40" and row 2 "0001"
    // there.
    EXPECT_EQ(tableRows[1].section('\t', 2, 2), QStringLiteral("40")) << "the parameter page decoded the table";
    EXPECT_EQ(tableRows[2].section('\t', 2, 2), QStringLiteral("0001"));
    QFile tsv(grids.filePath(QStringLiteral("rzstrngrdcollection.tsv")));
    ASSERT_TRUE(tsv.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(tsv.readAll()).split('\n', Qt::SkipEmptyParts);
    const size_t channels = sim->With<devsim::QelDevice>([](devsim::QelDevice &d) { return d.State().analog.size(); });
    // The collection grid has a header, a row 0 holding the channel count and one row per channel,
    // hence channels + 2 lines.
    ASSERT_EQ(rows.size(), static_cast<int>(channels) + 2);
    EXPECT_EQ(rows[0], QStringLiteral("通道号\t原始名称\t数值\t单位\t实际名称\t数据类型"));
    EXPECT_EQ(rows[1], QStringLiteral("0\t模拟量输入通道数量\t%1\t\t\t").arg(channels));
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("1\t\t"))) << rows[2].toStdString();

    // A run with an unparseable baud and no port must end with exit code 2 and name the --port
    // option on stderr.
    QProcess bad;
    bad.start(QStringLiteral(MONCONSOLE_PATH), {"--run", "-", "--baud", "fast"});
    bad.closeWriteChannel();
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("--port"));
}

// The program itself under SIGINT and SIGHUP while it polls: the shell's
// exit code, a line that says so, the grids read so far dumped.
TEST(ConsoleDevsim, HeadlessRunStopsCleanlyOnASignal) {
    // Expected exit codes follow the shell convention of 128 plus the signal number: SIGINT is 2
    // and gives 130, SIGHUP is 1 and gives 129.
    struct Case {
        int signal;
        int exitCode;
        const char *name;
    } cases[] = {{SIGINT, 130, "SIGINT"}, {SIGHUP, 129, "SIGHUP"}};
    for (const Case &k : cases) {
        auto sim = StartDevsim(devsim::TransportKind::Pty);
        ASSERT_TRUE(sim);
        QTemporaryDir grids;
        QProcess p;
        p.start(QStringLiteral(MONCONSOLE_PATH), {"--run", "-", "--port", QString::fromStdString(sim->PortPath()),
                                                  "--baud", "115200", "--address", "1", "--dump-grids", grids.path()});
        p.write("1-255-2-0x4200-获取定点数模拟量数据-;\n");
        p.closeWriteChannel();
        QByteArray out;
        // Reads stdout in waits of up to 200 ms, at most 100 of them, until two replies are
        // logged, so the signal lands while polling is under way.
        for (int waits = 0; waits < 100 && out.count("返回码：") < 2 && p.waitForReadyRead(200); ++waits)
            out += p.readAllStandardOutput();
        ASSERT_GE(out.count("返回码："), 2) << k.name << out.toStdString();
        ::kill(static_cast<pid_t>(p.processId()), k.signal);
        ASSERT_TRUE(p.waitForFinished(10000)) << k.name;
        out += p.readAllStandardOutput();
        // NormalExit means the program handled the signal and exited with the code itself rather
        // than being killed by it.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << k.name;
        EXPECT_EQ(p.exitCode(), k.exitCode) << k.name << p.readAllStandardError().toStdString();
        EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("运行已停止：收到 %1").arg(k.name))) << out.toStdString();
        // The grid is dumped even though the run was cut short.
        EXPECT_TRUE(QFile::exists(grids.filePath(QStringLiteral("rzstrngrdcollection.tsv")))) << k.name;
    }
}

// The window polling a device: SIGTERM closes it the way the user would,
// with the shell's code for the signal.
TEST(ConsoleDevsim, TheWindowClosesOnSigterm) {
    auto sim = StartDevsim(devsim::TransportKind::Pty);
    ASSERT_TRUE(sim);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MONCONSOLE_PATH), {"--port", QString::fromStdString(sim->PortPath()), "--baud", "115200",
                                              "--address", "1", "--steps", "1-255-2-0x4200-获取定点数模拟量数据-;"});
    ASSERT_TRUE(p.waitForStarted());
    // Two frames heard shows the window is polling before it is signalled.
    ASSERT_TRUE(Until([&] { return sim->FramesHeard() >= 2; }, 20000)) << p.readAllStandardError().toStdString();
    // QProcess::terminate sends SIGTERM on Unix; 143 is 128 plus SIGTERM's 15.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 143) << p.readAllStandardError().toStdString();
}
#endif
