// The window's logic with the real serial control on a pseudo-terminal,
// against devsim: a stepped run to the collector with the frame envelope,
// and a PPP dial, automatic negotiation and UDP echo with the modem.
// Waits are for bytes to arrive (bounded), never for a time-out to pass;
// the logic's own timers are fired by hand.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <set>

#include "core/portprobelogic.h"
#include "devsim/modem/modemdevice.h"
#include "devsim/simulator.h"
#include "kit/frame.h"
#include "ui/scriptedprompts.h"
#include "ui/manualtimer.h"

using namespace portprobe;

namespace {

// Processes events until cond holds; false after limitMs.
template <class Cond>
bool WaitFor(Cond cond, int limitMs = 10000) {
    // Polls with a deadline. processEvents lets the serial control's notifications deliver bytes
    // between checks, and the 5 ms sleep keeps the loop from spinning.
    QDeadlineTimer deadline(limitMs);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Starts a devsim simulator for the named device and points the logic at its pseudo-terminal,
// using the real serial control, scripted prompts and hand-fired timers.
struct Rig {
    links::SerialControl serial;
    ui::ScriptedPrompts prompts;
    std::vector<ui::ManualTimer *> timers;
    std::unique_ptr<PortProbeLogic> logic;
    std::unique_ptr<devsim::Simulator> sim;
    QTemporaryDir dir;

    explicit Rig(const std::string &device, const std::string &scenarioText = "") {
        // The modem device is registered by name so that a Rig for "modem" can start it.
        devsim::RegisterDevice("modem", devsim::modem::MakeModemDevice);
        devsim::Options o;
        o.device = device;
        o.log = [](const std::string &) {};
        // A scenario text is written to a file in the rig's temporary directory and passed to the
        // simulator by path.
        if (!scenarioText.empty()) {
            QString path = dir.filePath("scenario.ini");
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(scenarioText.c_str());
            f.close();
            o.scenario = path.toStdString();
        }
        std::string error;
        sim = devsim::Simulator::Start(o, &error);
        // A failed start is recorded but the rig is still built; each test checks sim before using
        // it.
        if (!sim) ADD_FAILURE() << error;
        logic = std::make_unique<PortProbeLogic>(serial, prompts, [this] {
            auto t = std::make_unique<ui::ManualTimer>();
            timers.push_back(t.get());
            return std::unique_ptr<ui::ITimer>(std::move(t));
        });
        if (sim) logic->port.port = QString::fromStdString(sim->PortPath());
    }
    // The logic goes first so nothing touches the port after it closes. The simulator stops last,
    // once the port is closed.
    ~Rig() {
        logic.reset();
        if (serial.PortOpen()) serial.SetPortOpen(false);
        if (sim) sim->Stop();
    }
    // The dial wait timer is the fourth one the logic asks for.
    ui::ManualTimer &DialTimer() { return *timers[3]; }
};

}  // namespace

TEST(PortProbePty, SteppedRunWithEnvelopeGetsCollectorReplies) {
    Rig r("qel");
    ASSERT_TRUE(r.sim);
    r.logic->OpenPort();
    ASSERT_TRUE(r.serial.PortOpen()) << r.logic->sendView.Text().toStdString();
    r.logic->options.envelope = true;
    r.logic->singleCommand = false;
    r.logic->SetCommandLines({"~20019050", "~20019042"});
    r.logic->Step();
    ASSERT_TRUE(WaitFor([&] { return r.logic->View3().contains('\r'); }));
    r.logic->Step();
    ASSERT_TRUE(WaitFor([&] { return r.logic->View3().count('\r') >= 2; }));
    EXPECT_EQ(r.logic->sendView.Line(0), "[000] - ~200190500000FDAF\r");
    EXPECT_EQ(r.logic->SelectedLine(), 0);  // wrapped after the last line
    // Both replies are good frames with RTN 00.
    QStringList replies = r.logic->View3().split('\r', Qt::SkipEmptyParts);
    ASSERT_EQ(replies.size(), 2);
    for (const QString &rep : replies) {
        std::string s = rep.toStdString() + "\r";
        // In each reply the two characters at offset 7 are RTN. VerifyFrameChecksum returns 0 when
        // the frame's checksum holds.
        EXPECT_EQ(rep.mid(7, 2), "00") << s;
        EXPECT_EQ(kit::VerifyFrameChecksum(s.data(), static_cast<int>(s.size())), 0) << s;
    }
    EXPECT_GT(r.logic->view1.Count(), 36);
    EXPECT_TRUE(r.logic->statusView.Line(0).startsWith("[000] - [CommEvent=2]=收到数据"));
}

// The capture starts before the dial so every frame is recorded. Each dial tick is fired only
// after the bytes it should find have arrived. RThreshold is 0 while dialing and 1 once the dial
// is done. From then on, received frames reach the PPP engine, which negotiates until the local
// address is reported.
TEST(PortProbePty, PppDialNegotiatesAutomaticallyAndUdpIsEchoed) {
    Rig r("modem", "restart=300\n");
    ASSERT_TRUE(r.sim);
    const QString capture = r.dir.filePath("ppp.pcapng");
    ASSERT_TRUE(r.logic->StartCapture(capture));
    r.logic->PppConnect();
    ASSERT_TRUE(r.serial.PortOpen());
    EXPECT_EQ(r.serial.RThreshold(), 0);
    ASSERT_TRUE(WaitFor([&] { return r.serial.InBufferCount() >= 6; }));  // "\r\nOK\r\n"
    r.DialTimer().Fire();  // after 1 s: shows OK, dials
    ASSERT_TRUE(WaitFor([&] { return r.serial.InBufferCount() >= 11; }));  // "\r\nCONNECT\r\n"
    r.DialTimer().Fire();  // after 2 s: shows CONNECT, "正在拔号..."
    EXPECT_TRUE(r.sim->With<devsim::modem::ModemDevice>([](auto &m) { return m.Peer().Carrier(); }));
    ASSERT_TRUE(WaitFor([&] { return r.serial.InBufferCount() > 0; }));  // the server's request
    r.DialTimer().Fire();  // poll: input waiting -> 6 s wait
    EXPECT_EQ(r.DialTimer().Interval(), 6000);
    r.DialTimer().Fire();  // shows it; receive events on
    EXPECT_FALSE(r.logic->DialBusy());
    EXPECT_EQ(r.serial.RThreshold(), 1);
    QStringList lines = r.logic->pppView.Lines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "[000] - at -->>测试Modem是否连通!");
    EXPECT_EQ(lines[1], "[001] - \r\nOK\r\n");
    EXPECT_TRUE(lines.contains("[003] - 正在拔号...")) << lines.join('|').toStdString();

    // From here the server's repeated requests reach the engine.
    QString address;
    // The signal fires when IPCP settles the local address; the wait allows 15 s because
    // negotiation runs on the simulator's own timing.
    QObject::connect(r.logic.get(), &PortProbeLogic::localAddressChanged, [&](const QString &a) { address = a; });
    ASSERT_TRUE(WaitFor([&] { return !address.isEmpty(); }, 15000)) << r.logic->pppView.Text().toStdString();
    EXPECT_EQ(address, "10.0.0.2");
    EXPECT_FALSE(r.logic->PppDisplayMode());
    bool up = r.sim->With<devsim::modem::ModemDevice>([](auto &m) {
        auto &p = m.Peer();
        return p.LcpLocalAcked() && p.LcpRemoteAcked() && p.IpcpLocalAcked() && p.IpcpRemoteAcked();
    });
    EXPECT_TRUE(up);

    // The echoed datagram comes back with addresses and ports swapped, which the two checks below
    // look for.
    r.logic->Ppp().RemoteHostText = "10.0.0.1";
    r.logic->SendUdp();
    ASSERT_TRUE(WaitFor([&] { return r.logic->pppView.Text().contains("返回<<==Ip协议"); }));
    QString text = r.logic->pppView.Text();
    EXPECT_TRUE(text.contains("源Ip[10.0.0.1],目的Ip[10.0.0.2]")) << text.toStdString();
    EXPECT_TRUE(text.contains("源端口[2045],目的端口[2048],长度[18],校验和[对],数据区[2A46463131303042320D]"))
        << text.toStdString();

    // The capture's PPP frames, read by Wireshark's own dissectors: LCP,
    // IPCP and UDP both ways, every FCS and UDP checksum good.
    r.logic->StopCapture();
    // Without tshark on the path the test is skipped, after the protocol checks above have already
    // passed.
    if (std::system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark not installed";
    // Each PPP frame yields four fields: direction flags, PPP protocol, FCS status and UDP
    // checksum status. The loop below reads flags 0x00000002 as sent and anything else as
    // received.
    const std::string cmd = "tshark -r " + capture.toStdString() +
                            " -o ppp.fcs_type:16-Bit -o udp.check_checksum:TRUE -Y ppp"
                            " -T fields -E separator='|' -e frame.packet_flags_direction -e ppp.protocol"
                            " -e ppp.fcs.status -e udp.checksum.status 2>/dev/null";
    std::string out;
    if (FILE *f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    std::set<std::string> seen;
    int frames = 0;
    // Every frame needs a good FCS and IP frames a good UDP checksum. All three protocols must
    // appear in both directions.
    for (const QString &line : QString::fromStdString(out).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('|');
        ASSERT_EQ(f.size(), 4) << out;
        ++frames;
        EXPECT_EQ(f[2], "1") << "FCS: " << line.toStdString();
        if (f[1] == "0x0021") EXPECT_EQ(f[3], "1") << "UDP checksum: " << line.toStdString();  // 1: good
        seen.insert((f[0] == "0x00000002" ? "out " : "in ") + f[1].toStdString());
    }
    EXPECT_GE(frames, 5) << out;
    for (const char *want : {"out 0xc021", "in 0xc021", "out 0x8021", "in 0x8021", "out 0x0021", "in 0x0021"})
        EXPECT_TRUE(seen.count(want)) << want << "\n" << out;
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
