/*
 * Unit and integration tests for PacketWriter, SerialLink and TcpLink. PacketWriter and the
 * fake-control SerialLink test are driven by hand: a ManualTimer fires every tick, and the fakes
 * record each write and inject each reply. The other serial tests use a real SerialControl on
 * pseudo-terminals to check line speed and a device path that vanishes and returns. The TCP tests
 * use a local QTcpServer and the event loop that App() starts, waiting with Until. Reconnect
 * timing still comes from a manual timer, so no test sleeps through a retry pause.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "link/fakelink.h"
#include "pty.h"
#include "link/fakeserialcontrol.h"
#include "link/packetwriter.h"
#include "link/seriallink.h"
#include "link/tcplink.h"
#include "ui/manualtimer.h"
#include "ui/testloop.h"

using namespace links;
using ui::testloop::App;
using ui::testloop::Until;

namespace {

// Collects what the writer reports through its callbacks: each block written and each error text.
struct Written {
    QList<QByteArray> blocks;
    QStringList errors;
};

std::unique_ptr<PacketWriter> Writer(FakeLink &link, ui::ManualTimer *&timer, Written &w) {
    auto t = std::make_unique<ui::ManualTimer>();
    // The writer takes ownership of the timer; the test keeps a raw pointer so it can fire and
    // inspect it while the writer lives.
    timer = t.get();
    auto p = std::make_unique<PacketWriter>(link, std::move(t));
    p->onWritten = [&w](const QByteArray &b) { w.blocks << b; };
    p->onError = [&w](const QString &e) { w.errors << e; };
    return p;
}

}  // namespace

TEST(PacketWriter, SendsWholeOrInPacketsAtTheInterval) {
    struct Case {
        int length, interval, frame;
        std::vector<int> packets;  // sizes written, in order
        int firstStart;            // interval of the first timer start; -1: none
    } cases[] = {
        {0, 0, 1100, {1100}, -1},             // whole frames
        {512, 600, 1100, {512, 512, 76}, 600},
        {1100, 600, 1100, {1100}, -1},        // packet as long as the frame: one write, no timer
        {2000, 600, 1100, {1100}, -1},
        {512, 0, 1024, {512, 512}, 1},        // interval 0 runs at 1 ms
    };
    for (const Case &c : cases) {
        FakeLink link;
        ui::ManualTimer *timer = nullptr;
        Written w;
        auto p = Writer(link, timer, w);
        p->SetPacketing(c.length, c.interval);
        QByteArray frame(c.frame, 'x');
        // A repeating alphabet makes any reordering or loss visible in the joined writes.
        for (int i = 0; i < c.frame; ++i) frame[i] = char('a' + i % 26);
        EXPECT_TRUE(p->Send(frame));
        int guard = 0;
        // Fires until the timer stops restarting itself. The guard limits a writer that never
        // stops to 100 ticks.
        while (timer->Fire() && ++guard < 100) {
        }
        std::vector<int> sizes;
        for (const QByteArray &b : link.writes) sizes.push_back(int(b.size()));
        EXPECT_EQ(sizes, c.packets) << c.length << "/" << c.frame;
        EXPECT_EQ(link.writes.join(), frame);
        EXPECT_EQ(w.blocks.size(), int(c.packets.size()));
        EXPECT_FALSE(p->Busy());
        if (c.firstStart < 0) {
            // Frames sent whole never touch the timer.
            EXPECT_TRUE(timer->Starts().empty());
        } else {
            ASSERT_FALSE(timer->Starts().empty());
            EXPECT_EQ(timer->Starts().front(), c.firstStart);
        }
    }
}

TEST(PacketWriter, ARefusedPacketStopsTheFrameAndSaysWhy) {
    FakeLink link;
    ui::ManualTimer *timer = nullptr;
    Written w;
    auto p = Writer(link, timer, w);
    p->SetPacketing(4, 10);
    // With packeting on, nothing is written at Send; the first tick writes "0123".
    p->Send("0123456789", 10);
    EXPECT_EQ(timer->Starts(), std::vector<int>{10});
    timer->Fire();
    link.failWrite = true;
    // The second tick's write is refused. The frame is dropped, the timer is not restarted, and
    // the FakeLink error text reaches onError.
    timer->Fire();
    EXPECT_FALSE(p->Busy());
    EXPECT_FALSE(timer->Fire());
    EXPECT_EQ(link.writes, QList<QByteArray>{"0123"});
    ASSERT_EQ(w.errors.size(), 1);
    EXPECT_TRUE(w.errors[0].contains("write failed"));
    // Packeting switched off mid-frame: the rest goes whole at the next tick.
    link.failWrite = false;
    link.writes.clear();
    p->Send("0123456789");
    timer->Fire();
    // Packeting is turned off mid-frame, so the rest of the frame goes out as one block at the
    // next tick.
    p->SetPacketing(0, 0);
    timer->Fire();
    EXPECT_EQ(link.writes, (QList<QByteArray>{"0123", "456789"}));
}

TEST(SerialLink, OpensOnWriteFollowsThePortAndReopensAVanishedDevice) {
    FakeSerialControl control;
    SerialLink link(control);
    std::vector<LinkState> states;
    QByteArray got;
    link.SetOnState([&](LinkState s, const QString &) { states.push_back(s); });
    link.SetOnBytes([&](const QByteArray &b) { got += b; });

    // "COM1" is neither a port number nor a path, so it is rejected and the reason is stored.
    EXPECT_FALSE(link.SetTarget("COM1"));
    EXPECT_FALSE(link.LastError().isEmpty());
    EXPECT_FALSE(link.SetSettings("9600,X,8,1"));
    ASSERT_TRUE(link.SetTarget("3"));
    ASSERT_TRUE(link.SetSettings("19200,E,7,1"));
    EXPECT_EQ(link.Write("ab"), 2);  // a write opens the port
    EXPECT_EQ(control.PortName(), "/dev/ttyS2");
    EXPECT_EQ(control.Settings(), "19200,E,7,1");
    // A write opens the port in automatic mode, which sets the receive threshold and raises DTR.
    EXPECT_EQ(control.RThreshold(), 1);
    EXPECT_TRUE(control.DTREnable());
    // The fake raises a receive event because the threshold is above zero; OnComm reads the buffer
    // and passes it on as bytes.
    control.Inject("reply");
    EXPECT_EQ(got, "reply");

    // Another port while open: closed now, the next write opens the new one.
    ASSERT_TRUE(link.SetTarget("/dev/ttyUSB0"));
    // Changing the target closed the open port at once.
    EXPECT_FALSE(control.PortOpen());
    EXPECT_EQ(link.Write("c"), 1);
    EXPECT_EQ(control.PortName(), "/dev/ttyUSB0");
    EXPECT_EQ(control.opens, 2);

    // The device node went away: the next write reopens instead of writing into nowhere.
    control.gone = true;
    control.SetRThreshold(0);  // a program may change it while open (dial polling)
    // The first step of the write sees the device gone, closes the stale handle and reopens the
    // port, so the write still succeeds and opens rises to 3.
    EXPECT_EQ(link.Write("d"), 1);
    EXPECT_EQ(control.opens, 3);
    EXPECT_EQ(control.written, "abcd");

    // A port that will not open: -1 and the reason; nothing written.
    control.gone = false;
    link.Close();
    control.failOpen = true;
    // The fake's open throws, OpenPort turns this into a Failed state with the fake's message, and
    // Write returns -1 without calling Output.
    EXPECT_EQ(link.Write("e"), -1);
    EXPECT_TRUE(link.LastError().contains("/dev/ttyUSB0"));
    EXPECT_EQ(link.State(), LinkState::Failed);
    EXPECT_EQ(control.written, "abcd");
}

TEST(SerialLink, NewSettingsReachAnOpenPortAtOnce) {
    App();
    // A pseudo-terminal stands in for a serial device, so the real control's termios settings can
    // be read back.
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    SerialControl control;
    SerialLink link(control);
    ASSERT_TRUE(link.SetTarget(pty.path));
    ASSERT_TRUE(link.SetSettings("9600,N,8,1"));
    ASSERT_TRUE(link.Open());
    termios tio{};
    ASSERT_EQ(tcgetattr(control.Port()->handle(), &tio), 0);
    // cfgetospeed reads the speed the kernel applied to the open descriptor.
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B9600));
    ASSERT_TRUE(link.SetSettings("19200,E,7,1"));
    ASSERT_TRUE(control.PortOpen());
    ASSERT_EQ(tcgetattr(control.Port()->handle(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));  // a pseudo-terminal keeps no parity or size
}

TEST(SerialLink, ADeviceThatVanishedAndCameBackGetsTheNextFrame) {
    App();
    QTemporaryDir dir;
    const QString path = dir.path() + "/device";
    auto first = std::make_unique<Pty>();
    // The link targets a symlink. Pointing the link at a second pseudo-terminal later makes the
    // device appear to come back under the same name.
    ASSERT_TRUE(QFile::link(first->path, path));
    SerialControl control;
    SerialLink link(control);
    ASSERT_TRUE(link.SetTarget(path));
    ASSERT_EQ(link.Write("one\r"), 4);
    QByteArray got;
    ASSERT_TRUE(Until([&] {
        got += first->ReadSome();
        return got == "one\r";
    }));

    // The simulator dies and starts again under the same name.
    first->Close();
    Pty second;
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(second.path, path));
    // The write detects the lost device, reopens the path and retries once, so it succeeds against
    // the new pseudo-terminal.
    EXPECT_EQ(link.Write("two\r"), 4);
    got.clear();
    ASSERT_TRUE(Until([&] {
        got += second.ReadSome();
        return got == "two\r";
    }));

    // Gone for good: the write fails and says which device.
    second.Close();
    QFile::remove(path);
    // With the path gone the reopen fails, and the failure's reason names the path.
    EXPECT_EQ(link.Write("three\r"), -1);
    EXPECT_TRUE(link.LastError().contains(path)) << link.LastError().toStdString();
    EXPECT_FALSE(link.IsOpen());
}

TEST(TcpLink, ReportsTheConnectionAndHandsOnAtMostOneBlockPerReadEvent) {
    App();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    TcpLink client;
    std::vector<int> blocks;
    std::vector<LinkState> states;
    client.SetOnState([&](LinkState s, const QString &) { states.push_back(s); });
    client.SetOnBytes([&](const QByteArray &b) { blocks.push_back(int(b.size())); });
    // A non-numeric port is rejected before any connection is tried.
    EXPECT_FALSE(client.SetTarget("127.0.0.1:port"));
    EXPECT_EQ(client.Write("x"), -1);  // not connected: goes nowhere, and says so
    EXPECT_FALSE(client.LastError().isEmpty());
    ASSERT_TRUE(client.SetTarget(QStringLiteral("127.0.0.1:%1").arg(server.serverPort())));
    EXPECT_TRUE(client.Open());
    QTcpSocket *peer = nullptr;
    ASSERT_TRUE(Until([&] {
        if (server.hasPendingConnections()) peer = server.nextPendingConnection();
        return peer && client.IsOpen();
    }));
    // Opening and then Open, with no Failed between them.
    EXPECT_EQ(states, (std::vector<LinkState>{LinkState::Opening, LinkState::Open}));
    peer->write(QByteArray(3000, 'a'));
    peer->flush();
    int total = 0;
    ASSERT_TRUE(Until([&] {
        total = 0;
        for (int n : blocks) total += n;
        return total == 3000;
    }));
    EXPECT_GE(blocks.size(), 2u);
    // The 3000-byte burst must arrive in at least two callbacks, none larger than the default read
    // block.
    for (int n : blocks) EXPECT_LE(n, TcpLink::kDefaultReadBlock);
    EXPECT_EQ(client.Write("~\r"), 2);

    // The peer goes away: the link says it is lost.
    peer->abort();
    // An abort by the peer reaches the client as an error or a disconnect while it is Open, so the
    // link is reported lost.
    ASSERT_TRUE(Until([&] { return client.State() == LinkState::Failed; }));
    EXPECT_TRUE(client.LastError().contains(QString::number(server.serverPort())));
    client.Close();
    EXPECT_EQ(client.State(), LinkState::Closed);
}

TEST(TcpLink, ARefusedConnectionFailsWithTheSocketsReason) {
    App();
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    // The port was just free, so connecting to it is very likely refused.
    probe.close();  // nobody listens there now
    TcpLink client;
    QString reason;
    client.SetOnState([&](LinkState s, const QString &r) {
        if (s == LinkState::Failed) reason = r;
    });
    client.SetAddress("127.0.0.1", port);
    client.Open();
    ASSERT_TRUE(Until([&] { return !reason.isEmpty(); }));
    EXPECT_TRUE(reason.contains(QStringLiteral("127.0.0.1:%1").arg(port)));
    EXPECT_EQ(client.Write("x"), -1);
    // After a failure, Write keeps the failure's own reason as the error instead of a generic
    // not-connected message.
    EXPECT_EQ(client.LastError(), reason);
}

// A device that closes the connection (a restart): the link says so, tries
// again a bounded number of times, each attempt raised once, and gives up
// with a clear reason; a later write starts a new round.
TEST(TcpLink, ReconnectsAfterThePeerClosesAndGivesUpAfterItsAttempts) {
    // The retry timer is manual, so each 2000 ms pause passes only when the test fires it.
    App();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    TcpLink client;
    auto owned = std::make_unique<ui::ManualTimer>();
    ui::ManualTimer &retry = *owned;
    client.SetReconnect(3, 2000, std::move(owned));
    QStringList seen;
    client.SetOnState([&](LinkState s, const QString &why) {
        const char *names[] = {"closed", "opening", "open", "failed"};
        seen << QString::fromLatin1(names[int(s)]) + (why.isEmpty() ? QString() : ' ' + why);
    });
    client.SetAddress("127.0.0.1", port);
    client.Open();
    QTcpSocket *peer = nullptr;
    auto accept = [&] {
        if (server.hasPendingConnections()) peer = server.nextPendingConnection();
        return peer && client.IsOpen();
    };
    ASSERT_TRUE(Until(accept));
    seen.clear();

    const QString name = QStringLiteral("127.0.0.1:%1").arg(port);
    peer->disconnectFromHost();  // the device closes: no error of ours
    ASSERT_TRUE(Until([&] { return client.State() == LinkState::Opening; })) << seen.join('|').toStdString();
    EXPECT_TRUE(client.Lost());
    // A peer close emits both an error and a disconnect, yet only one Failed line appears,
    // followed by the first Opening line.
    EXPECT_EQ(seen, (QStringList{"failed " + name + ": 连接已被设备关闭", "opening " + name + ": 第 1 次重新连接（共 3 次）"}));
    EXPECT_EQ(client.Write("x"), -1);  // while away: nowhere, and says why
    EXPECT_TRUE(client.LastError().contains(QStringLiteral("连接已被设备关闭，正在重新连接"))) << client.LastError().toStdString();
    peer = nullptr;
    // Firing the timer runs Connect. Once the connection succeeds, the attempt counter resets and
    // Lost() turns false.
    ASSERT_TRUE(retry.Fire());
    ASSERT_TRUE(Until(accept)) << seen.join('|').toStdString();
    EXPECT_EQ(seen.last(), QStringLiteral("open"));
    EXPECT_FALSE(client.Lost());
    EXPECT_EQ(client.Write("~\r"), 2);

    // Gone for good: every attempt refused, each shown once, then the end.
    server.close();
    peer->abort();
    seen.clear();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(Until([&] { return retry.IsActive(); })) << attempt << seen.join('|').toStdString();
        EXPECT_EQ(retry.Interval(), 2000);
        ASSERT_TRUE(retry.Fire());
    }
    ASSERT_TRUE(Until([&] { return client.State() == LinkState::Failed; })) << seen.join('|').toStdString();
    // Five lines: the loss, three Opening lines, and the final give-up.
    ASSERT_EQ(seen.size(), 5) << seen.join('|').toStdString();
    EXPECT_EQ(seen.filter(QStringLiteral("重新连接（共 3 次）")).size(), 3);
    EXPECT_TRUE(seen.last().startsWith("failed " + name + ": 重新连接 3 次均未成功，已放弃")) << seen.last().toStdString();
    EXPECT_FALSE(retry.IsActive());

    // Back again: the next write starts a new round, and it connects.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    seen.clear();
    // The write itself still fails, but it finds the link lost after giving up and starts attempt
    // 1 of a new round.
    EXPECT_EQ(client.Write("x"), -1);
    EXPECT_EQ(seen, QStringList{"opening " + name + ": 第 1 次重新连接（共 3 次）"});
    ASSERT_TRUE(retry.Fire());
    ASSERT_TRUE(Until(accept));
    client.Close();
    // Close cancels the pending retry, so no reconnect runs after it.
    EXPECT_FALSE(retry.IsActive());
}

TEST(SerialLink, AVanishedDeviceIsNamedByItsPath) {
    struct {
        int code;
        QString path;
        QString text;
    } cases[] = {
        {comEventDCB, "/dev/ttyUSB0", "串口设备已断开：/dev/ttyUSB0"},
        {comEventDCB, "", "检索 DCB 错误"},
        {comEventFrame, "/dev/ttyUSB0", "帧错误"},
    };
    // A DCB event names the device path when there is one; with an empty path, and for other event
    // codes, the generic text for the code is used.
    for (const auto &c : cases) EXPECT_EQ(CommEventText(c.code, c.path), c.text) << c.code;
}
