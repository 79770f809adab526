// The bench against devsim: real serial control over a pseudo-terminal and
// the real TCP client, the Qel library composing and analysing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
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

std::unique_ptr<devsim::Simulator> StartDevsim(devsim::TransportKind kind, const char *device = "qel") {
    devsim::Options o;
    o.device = device;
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
    b.f().in.interval = "10";
    b.f().StartTimed();
    ASSERT_EQ(b.timer.Interval(), 10);

    // A good exchange, the reply split into pieces the library assembles.
    sim->Arm(Fault("split pieces=3 pause=30 times=1"));
    b.timer.Fire();
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 1; })) << b.f().memo.Text().toStdString();
    EXPECT_FALSE(b.f().channels.Cell(1, 0).isEmpty());
    EXPECT_TRUE(b.f().channels.Cell(1, 0).contains('.'));
    EXPECT_TRUE(b.serial.PortOpen());

    // A corrupt checksum and an error return code raise no event: counted
    // nowhere. The next good reply proves they were passed over.
    sim->Arm(Fault("checksum times=1"));
    b.timer.Fire();
    ASSERT_TRUE(Until([&] { return sim->ReceivedFrames().size() >= 2; }));
    sim->Arm(Fault("rtn rtn=4 times=1"));
    b.timer.Fire();
    ASSERT_TRUE(Until([&] { return sim->ReceivedFrames().size() >= 3; }));
    b.timer.Fire();
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 2; })) << b.f().memo.Text().toStdString();
    EXPECT_EQ(b.f().ErrorCount(), 0);
    EXPECT_EQ(b.f().SendCount(), 4);
    EXPECT_EQ(b.f().SendLabel(), "3");
    EXPECT_EQ(b.f().SuccessLabel(), "1");
    EXPECT_EQ(b.f().ErrorLabel(), "0");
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
    b.f().in.interval = "50";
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
}
#endif
