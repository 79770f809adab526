// The bench against devsim: real serial control over a pseudo-terminal and
// the real TCP client, the Qel library composing and analysing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>

#include "ui/testloop.h"
#include "link/tcplink.h"
#include "devsim/simulator.h"
#include "nosdk.h"
#include "formtest.h"
#include "ui/scriptedprompts.h"
#include "ui/manualtimer.h"

using namespace bench;

using ui::testloop::App;
using ui::testloop::Until;

namespace {

std::unique_ptr<devsim::Simulator> StartDevsim(devsim::TransportKind kind, const char *device = "qel",
                                               const std::string &path = std::string()) {
    devsim::Options o;
    o.device = device;
    o.path = path;
    o.transport = kind;
    o.baud = 115200;
    o.log = [](const std::string &) {};
    std::string err;
    auto sim = devsim::Simulator::Start(o, &err);
    EXPECT_TRUE(sim) << err;
    return sim;
}

devsim::Fault Fault(const char *spec) {
    std::string err;
    auto f = devsim::ParseFault(spec, &err);
    EXPECT_TRUE(f) << err;
    return *f;
}

struct Bench {
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    ui::ManualTimer timer;
    std::unique_ptr<TFormTest> form;
    explicit Bench(const char *library = QELPROTO_PATH, std::unique_ptr<IDvrSdk> sdk = std::make_unique<NoSdk>()) {
        App();
        BenchDeps d;
        d.prompts = &prompts;
        d.serial = &serial;
        d.tcp = &tcp;
        d.timer = &timer;
        d.dvrSdk = std::move(sdk);
        d.appDir = dir.path();
        d.writeLog = false;
        form = std::make_unique<TFormTest>(std::move(d));
        form->ConnectDll(library);
        form->SelectCommand(0);  // 1000: analog values
    }
    ~Bench() { form.reset(); }
    TFormTest &f() { return *form; }
};

}  // namespace

TEST(BenchDevsim, TimedSendingOverAPseudoTerminalCountsSuccessesAndFaults) {
    auto sim = StartDevsim(devsim::TransportKind::Pty);
    ASSERT_TRUE(sim);
    Bench b;
    ASSERT_EQ(b.f().commands.Cell(0, 0), "1000--获取采集器模拟量量化数据");
    b.f().in.port = QString::fromStdString(sim->PortPath());
    b.f().in.settings = "115200,N,8,1";
    b.f().in.interval = "100";
    b.f().StartTimed();
    ASSERT_EQ(b.timer.Interval(), 100);

    // A good exchange, the reply split into pieces the library assembles.
    sim->Arm(Fault("split pieces=3 pause=30 times=1"));
    b.timer.Fire();
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 1; })) << b.f().memo.Text().toStdString();
    EXPECT_FALSE(b.f().channels.Cell(1, 0).isEmpty());
    EXPECT_TRUE(b.f().channels.Cell(1, 0).contains('.'));
    EXPECT_TRUE(b.serial.PortOpen());

    // A corrupt checksum and an error return code raise no event, but each
    // is a failed send: the bench tells them apart and counts them.
    sim->Arm(Fault("checksum times=1"));
    b.timer.Fire();
    ASSERT_TRUE(Until([&] { return b.f().OutcomeCount(Outcome::BadChecksum) == 1; })) << b.f().memo.Text().toStdString();
    sim->Arm(Fault("rtn rtn=4 times=1"));
    b.timer.Fire();
    ASSERT_TRUE(Until([&] { return b.f().OutcomeCount(Outcome::ErrorRtn) == 1; })) << b.f().memo.Text().toStdString();
    b.timer.Fire();
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 2; })) << b.f().memo.Text().toStdString();
    EXPECT_EQ(b.f().ErrorCount(), 2);
    EXPECT_EQ(b.f().OutcomeCount(Outcome::BadChecksum), 1);
    EXPECT_EQ(b.f().OutcomeCount(Outcome::ErrorRtn), 1);
    EXPECT_EQ(b.f().SendCount(), 4);
    EXPECT_EQ(b.f().SendLabel(), "3");
    EXPECT_EQ(b.f().SuccessLabel(), "1");
    EXPECT_EQ(b.f().ErrorLabel(), "2");
    b.f().StopTimed();
    b.f().ClosePort();
    EXPECT_FALSE(b.serial.PortOpen());
}

TEST(BenchDevsim, SendAndReceiveOverTcp) {
    auto sim = StartDevsim(devsim::TransportKind::Tcp);
    ASSERT_TRUE(sim);
    Bench b;
    b.f().in.transport = kTcp;
    b.f().in.tcpPort = QString::number(sim->TcpPort());
    b.f().OpenPort();
    ASSERT_TRUE(Until([&] { return b.tcp.IsOpen() && sim->Connected(); }));
    ASSERT_TRUE(Until([&] { return !b.prompts.Messages().isEmpty(); }));
    EXPECT_EQ(b.prompts.Messages().first(), "SOCK连接成功!");
    b.f().Send();
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 1; })) << b.f().memo.Text().toStdString();
    EXPECT_TRUE(b.f().memo.Line(0).startsWith("发送码：~"));
    b.f().ClosePort();
    EXPECT_EQ(b.prompts.Messages().last(), "关闭端口成功！");
}

TEST(BenchDevsim, TheDvrChannelThroughTheStandInSdk) {
    // devsim on TCP plays the device behind the DVR's serial port.
    auto sim = StartDevsim(devsim::TransportKind::Tcp);
    ASSERT_TRUE(sim);
    Bench b(QELPROTO_PATH, std::make_unique<THikSDKProxy>(FAKESDK_PATH));
    b.f().in.transport = kDvr;
    b.f().in.tcpPort = QString::number(sim->TcpPort());
    b.f().in.dvrType = 1;  // 422
    b.f().OpenPort();
    ASSERT_EQ(b.prompts.Messages(), QStringList({"打开端口成功！"}));
    // The stand-in SDK hands blocks over from its own thread: a wait of
    // 50 ms may end before a loaded machine delivers the reply.
    b.f().in.interval = "1000";
    b.f().StartTimed();
    for (int i = 1; i <= 3; ++i) {
        b.timer.Fire();
        ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == i; })) << b.f().memo.Text().toStdString();
    }
    EXPECT_TRUE(b.f().memo.Lines().filter("返回码：~").size() >= 1);
    EXPECT_FALSE(b.f().channels.Cell(1, 0).isEmpty());
    b.f().StopTimed();
    b.f().ClosePort();
    EXPECT_EQ(b.prompts.Messages().last(), "关闭端口成功！");
}

#ifdef HVPROTO_PATH
TEST(BenchDevsim, TheAirConditionerLibraryAgainstItsDevice) {
    auto sim = StartDevsim(devsim::TransportKind::Pty, "hv27");
    ASSERT_TRUE(sim);
    Bench b(HVPROTO_PATH);
    ASSERT_GT(b.f().commands.RowCount(), 0);
    b.f().in.port = QString::fromStdString(sim->PortPath());
    b.f().in.settings = "115200,N,8,1";
    b.f().Send();
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 1; })) << b.f().memo.Text().toStdString();
    EXPECT_TRUE(b.f().memo.Line(0).startsWith("发送码：*")) << b.f().memo.Line(0).toStdString();

    // Its bad check byte raises no event; the bench still tells it apart.
    sim->Arm(Fault("checksum times=1"));
    const qint64 before = b.f().ReceivedBytes();
    b.f().Send();
    ASSERT_TRUE(Until([&] { return b.f().ReceivedBytes() > before && sim->Idle(); }));
    // Decided when its wait runs out, in case a good reply still followed.
    ASSERT_TRUE(Until([&] { return b.f().OutcomeCount(Outcome::BadChecksum) == 1; })) << b.f().SummaryLine().toStdString();
}
#endif

TEST(BenchDevsim, ADeviceThatVanishesIsReportedAndTheFirstSendAfterItsReturnLeaves) {
    QTemporaryDir dir;
    const std::string link = (dir.path() + "/qel").toStdString();
    auto sim = StartDevsim(devsim::TransportKind::Pty, "qel", link);
    ASSERT_TRUE(sim);
    Bench b;
    b.f().in.port = QString::fromStdString(link);
    b.f().in.settings = "115200,N,8,1";
    b.f().Send();
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 1; })) << b.f().memo.Text().toStdString();

    sim.reset();  // killed: its pseudo-terminal and the link to it are gone
    b.f().Send();
    ASSERT_FALSE(b.prompts.Messages().isEmpty());
    const QString said = b.prompts.Messages().last();
    EXPECT_TRUE(said.startsWith("端口打开失败!\n")) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromStdString(link))) << said.toStdString();
    EXPECT_TRUE(b.f().memo.Lines().filter("发送码").isEmpty());
    EXPECT_EQ(b.f().OutcomeCount(Outcome::Unsent), 1);

    sim = StartDevsim(devsim::TransportKind::Pty, "qel", link);  // back, at the same path
    ASSERT_TRUE(sim);
    b.f().Send();
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 2; })) << b.f().memo.Text().toStdString();
    EXPECT_EQ(sim->ReceivedFrames().size(), 1u);

    // Gone and back between two sends: the path is there again, but the
    // port the bench holds is the old one. The first send still arrives.
    sim.reset();
    sim = StartDevsim(devsim::TransportKind::Pty, "qel", link);
    ASSERT_TRUE(sim);
    b.f().Send();
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 3; }))
        << b.f().memo.Text().toStdString() << b.prompts.Messages().join('|').toStdString();
    EXPECT_EQ(sim->ReceivedFrames().size(), 1u);
}

TEST(BenchDevsim, ARefusedTcpConnectionIsShownAndSendsFail) {
    App();
    quint16 port = 0;
    {
        QTcpServer probe;  // a port that was free a moment ago: nothing listens there now
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    Bench b;
    b.f().in.transport = kTcp;
    b.f().in.tcpPort = QString::number(port);
    b.f().OpenPort();
    ASSERT_TRUE(Until([&] { return b.f().StatusText().startsWith("网口连接失败："); })) << b.f().StatusText().toStdString();
    EXPECT_FALSE(b.f().memo.Lines().filter("网口连接失败：").isEmpty());
    b.f().Send();
    ASSERT_FALSE(b.prompts.Messages().isEmpty());
    EXPECT_TRUE(b.prompts.Messages().last().startsWith("端口打开失败!")) << b.prompts.Messages().join('|').toStdString();
}

TEST(BenchDevsim, FaultsOfTheDeviceAddUpInTheCounters) {
    // Over a pseudo-terminal and over TCP, each fault once between good
    // exchanges; every send ends exactly one way.
    for (auto kind : {devsim::TransportKind::Pty, devsim::TransportKind::Tcp}) {
        QTemporaryDir dir;
        const std::string link = (dir.path() + "/qel").toStdString();
        auto sim = StartDevsim(kind, "qel", kind == devsim::TransportKind::Pty ? link : std::string());
        ASSERT_TRUE(sim);
        Bench b;
        if (kind == devsim::TransportKind::Tcp) {
            b.f().in.transport = kTcp;
            b.f().in.tcpPort = QString::number(sim->TcpPort());
            b.f().OpenPort();
            ASSERT_TRUE(Until([&] { return b.tcp.IsOpen() && sim->Connected(); }));
        } else {
            b.f().in.port = QString::fromStdString(link);
            b.f().in.settings = "115200,N,8,1";
        }
        b.f().in.interval = "100";
        b.f().StartTimed();
        struct Step {
            const char *fault;
            bool replies;
        } steps[] = {{nullptr, true},           {"noreply times=1", false},    {"checksum times=1", true},
                     {"rtn rtn=4 times=1", true}, {"disconnect times=1", false}, {nullptr, true}};
        // A reply has arrived when a shown block ends the frame.
        auto replied = [&] {
            for (const QString &l : b.f().memo.Lines())
                if (!l.startsWith("发送码") && l.contains('~') && l.endsWith('\r')) return true;
            return false;
        };
        for (const Step &st : steps) {
            if (st.fault) sim->Arm(Fault(st.fault));
            const size_t before = sim->ReceivedFrames().size();
            if (kind == devsim::TransportKind::Tcp && !b.tcp.IsOpen()) {
                // The device dropped the connection: the user opens it again.
                b.f().OpenPort();
                ASSERT_TRUE(Until([&] { return b.tcp.IsOpen() && sim->Connected(); }));
            }
            b.timer.Fire();
            ASSERT_TRUE(Until([&] { return sim->ReceivedFrames().size() > before && sim->Idle(); }))
                << (st.fault ? st.fault : "good") << " " << b.f().memo.Text().toStdString();
            if (st.replies) {
                ASSERT_TRUE(Until(replied)) << b.f().memo.Text().toStdString();
            }
            if (st.fault && std::string(st.fault).rfind("disconnect", 0) == 0 && kind == devsim::TransportKind::Tcp) {
                ASSERT_TRUE(Until([&] { return !b.tcp.IsOpen(); }));
            }
        }
        b.timer.Fire();  // ends the last cycle
        b.f().StopTimed();
        const int sent = b.f().CycleCount() - 1;  // the last send is still open
        int ended = 0;
        for (int o = 0; o < static_cast<int>(Outcome::kCount); ++o) ended += b.f().OutcomeCount(static_cast<Outcome>(o));
        EXPECT_EQ(ended, sent) << b.f().SummaryLine().toStdString();
        EXPECT_EQ(b.f().SuccessCount() + b.f().ErrorCount(), sent);
        EXPECT_EQ(b.f().OutcomeCount(Outcome::BadChecksum), 1) << b.f().SummaryLine().toStdString();
        EXPECT_EQ(b.f().OutcomeCount(Outcome::ErrorRtn), 1) << b.f().SummaryLine().toStdString();
        EXPECT_EQ(b.f().OutcomeCount(Outcome::NoReply), 2) << b.f().SummaryLine().toStdString();  // silence, the drop
        EXPECT_EQ(b.f().OutcomeCount(Outcome::Good), 2) << b.f().SummaryLine().toStdString();
        EXPECT_GE(b.f().MinResponseMs(), 0);
        EXPECT_LE(b.f().MinResponseMs(), b.f().MaxResponseMs());
    }
}

TEST(BenchDevsim, OpenFailuresTellAMissingDeviceFromABusyOne) {
    auto sim = StartDevsim(devsim::TransportKind::Pty);
    ASSERT_TRUE(sim);
    const QString path = QString::fromStdString(sim->PortPath());
    Bench b;
    links::SerialControl holder;  // another program has the port
    holder.SetPortName(path);
    holder.SetPortOpen(true);
    b.f().in.port = "/nonexistent/ttyUSB9";
    b.f().OpenPort();
    b.f().in.port = path;
    b.f().OpenPort();
    const QStringList m = b.prompts.Messages();
    ASSERT_EQ(m.size(), 2) << m.join('|').toStdString();
    for (const QString &msg : m) EXPECT_TRUE(msg.startsWith("打开端口有误！\n")) << msg.toStdString();
    EXPECT_TRUE(m[0].contains("/nonexistent/ttyUSB9")) << m[0].toStdString();
    EXPECT_TRUE(m[1].contains(path)) << m[1].toStdString();
    // The reasons differ: the user learns which of the two it is.
    EXPECT_NE(m[0].section(": ", 1), m[1].section(": ", 1));
}

// devsim --fault "disconnect times=1" under timed sending over TCP: the
// link connects again by itself, the send made while it is away says the
// device closed the connection, and the sends after it are answered.
TEST(BenchDevsim, ATcpConnectionTheDeviceClosedComesBackByItself) {
    auto sim = StartDevsim(devsim::TransportKind::Tcp);
    ASSERT_TRUE(sim);
    Bench b;
    auto owned = std::make_unique<ui::ManualTimer>();
    ui::ManualTimer &retry = *owned;
    b.tcp.SetReconnect(3, 1000, std::move(owned));
    b.f().in.transport = kTcp;
    b.f().in.tcpPort = QString::number(sim->TcpPort());
    b.f().OpenPort();
    ASSERT_TRUE(Until([&] { return b.tcp.IsOpen() && sim->Connected(); }));
    b.f().in.interval = "100";
    b.f().StartTimed();
    b.timer.Fire();
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 1; })) << b.f().memo.Text().toStdString();

    sim->Arm(Fault("disconnect times=1"));
    b.timer.Fire();
    ASSERT_TRUE(Until([&] { return retry.IsActive(); })) << b.f().memo.Text().toStdString();
    const QString name = QStringLiteral("127.0.0.1:%1").arg(sim->TcpPort());
    EXPECT_EQ(b.f().memo.Lines().filter(name + ": 连接已被设备关闭").size(), 1) << b.f().memo.Text().toStdString();
    EXPECT_EQ(b.f().memo.Lines().filter(name + ": 第 1 次重新连接（共 3 次）").size(), 1);
    b.timer.Fire();  // a send while it is away: it goes once the unanswered one's wait is over
    ASSERT_TRUE(Until([&] { return b.f().OutcomeCount(Outcome::Unsent) == 1; })) << b.f().memo.Text().toStdString();
    EXPECT_EQ(b.f().memo.Lines().filter("连接已被设备关闭!").size(), 1) << b.f().memo.Text().toStdString();

    ASSERT_TRUE(retry.Fire());
    ASSERT_TRUE(Until([&] { return b.tcp.IsOpen() && sim->Connected(); })) << b.f().memo.Text().toStdString();
    b.timer.Fire();
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 2; })) << b.f().memo.Text().toStdString();
    EXPECT_TRUE(b.f().memo.Lines().filter("端口打开失败!").isEmpty()) << b.f().memo.Text().toStdString();
    EXPECT_TRUE(b.prompts.Messages().size() == 1) << "no box during the run: " << b.prompts.Messages().join('|').toStdString();
    b.f().StopTimed();
}
