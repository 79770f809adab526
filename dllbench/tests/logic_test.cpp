#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "ui/testloop.h"
#include "nosdk.h"
#include "formtest.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"
#include "ui/scriptedprompts.h"
#include "ui/manualtimer.h"

using namespace bench;

using ui::testloop::App;
using ui::testloop::Until;

namespace {

// A bench over fakes, in a program folder of its own.
struct Bench {
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    links::FakeLink tcp;
    ui::ManualTimer timer;
    std::unique_ptr<TFormTest> form;
    QStringList started;

    explicit Bench(std::unique_ptr<IDvrSdk> sdk = std::make_unique<NoSdk>(), const QString &ini = QString()) {
        App();
        if (!ini.isEmpty()) {
            QFile f(dir.path() + "/CVISPConfig.ini");
            f.open(QIODevice::WriteOnly);
            f.write(ini.toUtf8());
        }
        BenchDeps d;
        d.prompts = &prompts;
        d.serial = &serial;
        d.tcp = &tcp;
        d.timer = &timer;
        d.dvrSdk = std::move(sdk);
        d.appDir = dir.path();
        d.writeLog = false;
        d.startProgram = [this](const QString &p) {
            started << p;
            return true;
        };
        form = std::make_unique<TFormTest>(std::move(d));
    }
    ~Bench() { form.reset(); }
    TFormTest &f() { return *form; }
    void Reply(const QByteArray &b) { serial.Inject(b); }
};

}  // namespace

TEST(BenchConnect, ListsTheCommandsOfEachGroupAndReportsTheLoad) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    EXPECT_EQ(b.f().memo.Line(0), "DLL连接成功！");
    EXPECT_EQ(b.f().memo.Line(1), "fake protocol 1.0");
    // Group 2 has no commands: groups 1 and 3 only, codes keep their form.
    ASSERT_EQ(b.f().commands.RowCount(), 3);
    EXPECT_EQ(b.f().commands.Cell(0, 0), "1000--读取");
    EXPECT_EQ(b.f().commands.Cell(0, 2), "3000--special");
    EXPECT_EQ(b.f().CodeTable()[2], 3000);

    b.f().ConnectDll("/nonexistent/x.so");
    EXPECT_EQ(b.f().memo.Lines(), QStringList({"DLL连接错误！"}));
    EXPECT_EQ(b.f().in.dllPath, "/nonexistent/x.so");

    b.f().ConnectDll(NOEXPORTS_PATH);
    EXPECT_EQ(b.f().memo.Lines(), QStringList({"DLL连接成功！", "版本信息:无"}));
    EXPECT_EQ(b.f().commands.RowCount(), 0);

    b.prompts.files.push_back(FAKEPROTO_PATH);
    b.f().ChooseDll();
    EXPECT_EQ(b.f().commands.RowCount(), 3);
    b.f().ChooseDll();  // cancelled: nothing changes
    EXPECT_EQ(b.f().commands.RowCount(), 3);
}

TEST(BenchSend, SelectComposeSendAndReceiveInPieces) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    EXPECT_EQ(b.f().CurrentCode(), 1000);
    EXPECT_EQ(b.f().params.RowCount(), 3);
    EXPECT_EQ(b.f().params.Cell(0, 1), "1-版本号");
    EXPECT_EQ(b.f().params.Cell(1, 1), "20");
    b.f().params.SetCell(1, 2, " 7.25 ");
    b.f().in.address = "3";
    b.f().Send();
    EXPECT_EQ(b.serial.written, QByteArray("F1000:3,20,7.25\r"));
    // The send opened the port by itself, with the receive options.
    EXPECT_TRUE(b.serial.PortOpen());
    EXPECT_EQ(b.serial.PortName(), "/dev/ttyS0");
    EXPECT_EQ(b.serial.RThreshold(), 1);
    EXPECT_EQ(b.serial.InputMode(), 1);
    EXPECT_TRUE(b.serial.DTREnable());
    EXPECT_EQ(b.f().memo.Lines(), QStringList({"发送码：F1000:3,20,7.25\r"}));

    b.Reply("OK 1 -2.5");
    EXPECT_EQ(b.f().SuccessCount(), 0);
    b.Reply(" 12345.67891\r");
    EXPECT_EQ(b.f().SuccessCount(), 1);
    EXPECT_EQ(b.f().channels.Cell(1, 0), "1.0000");
    EXPECT_EQ(b.f().channels.Cell(1, 1), "-2.5000");
    EXPECT_EQ(b.f().channels.Cell(1, 2), "12345.6789");
    EXPECT_TRUE(b.f().memo.Lines().contains("返回码：OK 1 -2.5"));
    EXPECT_TRUE(b.f().memo.Lines().contains("命令编码为1000"));
    EXPECT_TRUE(b.f().memo.Lines().contains("通道数为3"));

    b.Reply("ERR\r");
    EXPECT_EQ(b.f().ErrorCount(), 1);
    EXPECT_EQ(b.f().memo.Lines().last(), "校验错误或其他错误！");

    // A command without parameters: only the header row; the address alone.
    b.f().SelectCommand(1);
    EXPECT_EQ(b.f().params.RowCount(), 1);
    b.serial.written.clear();
    b.f().Send();
    EXPECT_EQ(b.serial.written, QByteArray("F1001:3\r"));
    // Clear happens at each send: the values of the last reply are gone.
    EXPECT_EQ(b.f().channels.Cell(1, 0), "");
}

TEST(BenchSend, FailuresShowTheirMessages) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().in.address = "x1";
    b.f().Send();
    b.f().in.address = "1";
    b.f().params.SetCell(1, 1, "abc");  // composition fails: nothing to send
    b.f().Send();
    b.f().params.SetCell(1, 1, "20");
    b.serial.SetPortOpen(false);
    b.serial.failOpen = true;
    b.f().Send();
    b.serial.failOpen = false;
    b.f().in.port = "COM3";
    b.f().OpenPort();
    EXPECT_FALSE(b.f().PortOpenFlag());
    // Registration refused by the library.
    b.f().in.port = "2";
    b.f().SelectCommand(2);
    b.f().Send();
    EXPECT_EQ(b.f().memo.Line(0), "初始化错误！！！");
    EXPECT_EQ(b.prompts.Messages(),
              QStringList({"参数输入不合法！！！", "端口打开失败!", "端口打开失败!", "打开端口有误！"}));
    EXPECT_EQ(b.serial.PortName(), "/dev/ttyS1");
    // The last template line had no line end; its default still counts.
    EXPECT_EQ(b.f().params.Cell(1, 3), "3");
    EXPECT_EQ(b.serial.written, QByteArray("F3000:1,1,1.5,3\r"));
}

TEST(BenchSend, OpeningThePortAlreadyListens) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().in.port = "0";  // 0 is port 1
    b.f().OpenPort();
    EXPECT_TRUE(b.f().PortOpenFlag());
    EXPECT_EQ(b.serial.PortName(), "/dev/ttyS0");
    b.serial.Inject("OK 4\r");  // an active report before any send
    EXPECT_TRUE(b.f().memo.Lines().contains("返回码：OK 4\r"));
    // Another port while open: the old one is closed first.
    b.f().in.port = "/dev/pts/77";
    b.f().OpenPort();
    EXPECT_EQ(b.serial.PortName(), "/dev/pts/77");
    EXPECT_EQ(b.serial.opens, 2);
    b.f().ClosePort();
    EXPECT_FALSE(b.serial.PortOpen());
    EXPECT_FALSE(b.f().PortOpenFlag());
}

TEST(BenchTimed, CountersLabelsAndInterval) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().in.interval = "10";
    b.f().StartTimed();
    EXPECT_TRUE(b.timer.IsActive());
    EXPECT_EQ(b.timer.Interval(), 10);
    const char *replies[] = {"OK 1\r", "ERR\r", "", "OK 2\r"};  // one never answered
    for (const char *r : replies) {
        ASSERT_TRUE(b.timer.Fire());
        b.Reply(r);
    }
    EXPECT_EQ(b.f().SendCount(), 4);
    EXPECT_EQ(b.f().SuccessCount(), 2);
    EXPECT_EQ(b.f().ErrorCount(), 1);
    // Labels show the counters as they stood before the last tick's send.
    EXPECT_EQ(b.f().SendLabel(), "3");
    EXPECT_EQ(b.f().SuccessLabel(), "1");
    EXPECT_EQ(b.f().ErrorLabel(), "1");

    b.f().StopTimed();
    EXPECT_FALSE(b.timer.IsActive());
    b.f().in.interval = "fast";  // not a number: the interval stays
    b.f().StartTimed();
    EXPECT_EQ(b.timer.Interval(), 10);
    EXPECT_EQ(b.f().SendCount(), 0);
    EXPECT_EQ(b.f().SendLabel(), "3");  // until the next tick
    b.timer.Fire();
    EXPECT_EQ(b.f().SendLabel(), "0");
    EXPECT_EQ(b.timer.Starts(), (std::vector<int>{10, 10, 10, 10, 10, 10, 10}));
}

TEST(BenchTimed, StopPressedDuringATicksMessageBoxStaysStopped) {
    struct StopOnMessage : ui::ScriptedPrompts {
        TFormTest *form = nullptr;
        void Message(const QString &t, const QString &c, ui::Icon i) override {
            ScriptedPrompts::Message(t, c, i);
            if (form) form->StopTimed();
        }
    };
    Bench b;
    StopOnMessage p;
    BenchDeps d;
    d.prompts = &p;
    d.serial = &b.serial;
    d.tcp = &b.tcp;
    d.timer = &b.timer;
    d.dvrSdk = std::make_unique<NoSdk>();
    d.appDir = b.dir.path();
    d.writeLog = false;
    b.form = std::make_unique<TFormTest>(std::move(d));
    p.form = b.form.get();
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.serial.failOpen = true;  // every send shows "端口打开失败!"
    b.f().StartTimed();
    b.timer.Fire();
    EXPECT_FALSE(b.timer.IsActive());
    EXPECT_FALSE(b.f().TimedRunning());
}

TEST(BenchDisplay, HexAndAscTextsAndTheSourceRules) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().in.hexDisplay = true;
    b.f().ReceiveBlock(QByteArray("\x7e\x0d\x80\xff", 4), Source::Simulation);
    EXPECT_EQ(b.f().memo.Lines().last(), "7E 0D 80 FF ");
    b.f().in.hexDisplay = false;
    b.f().ReceiveBlock(QByteArray("~\r"), Source::Socket);
    EXPECT_EQ(b.f().memo.Lines().last(), "~\r");
    const int lines = b.f().memo.Count();
    b.f().ReceiveBlock(QByteArray(), Source::Socket);  // empty socket block
    b.f().ReceiveBlock(QByteArray("OK 1\r"), Source::Dvr);  // DVR not chosen
    EXPECT_EQ(b.f().memo.Count(), lines);
    b.f().in.transport = kDvr;
    b.f().ReceiveBlock(QByteArray("  \r\n"), Source::Dvr);  // all blank
    EXPECT_EQ(b.f().memo.Count(), lines);
    b.f().SelectCommand(0);
    b.f().ReceiveBlock(QByteArray(" OK 4\r"), Source::Dvr);
    EXPECT_EQ(b.f().memo.Lines().last().left(8), "返回码：OK 4");
    EXPECT_EQ(b.f().TrafficLines().size(), 3);
}

TEST(BenchTraffic, SavingWritesAllLinesAndStaysBounded) {
    Bench b;
    const QString file = b.dir.path() + "/traffic.txt";
    b.f().ReceiveBlock("one", Source::Simulation);
    // Unticking without a file writes nothing and empties the lines.
    b.f().SaveTrafficClicked(false);
    EXPECT_TRUE(b.f().TrafficLines().isEmpty());
    EXPECT_FALSE(QFile::exists(file));

    b.f().ReceiveBlock("two", Source::Simulation);
    b.prompts.files.push_back(file);
    b.f().SaveTrafficClicked(true);
    auto read = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    };
    EXPECT_EQ(read(), "two\r\n");
    const int n = TFormTest::kTrafficMaxLines * 2 + 7;
    for (int i = 0; i < n; ++i) b.f().ReceiveBlock(QByteArray::number(i), Source::Simulation);
    EXPECT_LE(b.f().TrafficLines().size(), TFormTest::kTrafficMaxLines);
    EXPECT_LE(b.f().memo.Count(), TFormTest::kMemoMaxLines);
    b.f().SaveTrafficClicked(false);
    const QStringList lines = read().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), n + 1);
    EXPECT_EQ(lines[0], "two");
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines.last(), QString::number(n - 1));
    EXPECT_TRUE(b.f().TrafficFile().isEmpty());
}

TEST(BenchSimulation, HexTokensPerLine) {
    QByteArray out;
    EXPECT_TRUE(ParseSimulationText("7E 32 30\n0d", out));
    EXPECT_EQ(out, QByteArray("\x7e\x32\x30\x0d"));
    EXPECT_TRUE(ParseSimulationText("41  42\n143", out));  // two blanks end the line; low byte
    EXPECT_EQ(out, QByteArray("\x41\x43"));
    QString bad;
    EXPECT_FALSE(ParseSimulationText("41 ZZ", out, &bad));
    EXPECT_EQ(bad, "ZZ");

    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().Send();
    EXPECT_TRUE(b.f().Simulate("4F 4B 20 35 0D"));  // "OK 5\r"
    EXPECT_EQ(b.f().SuccessCount(), 1);
    EXPECT_FALSE(b.f().Simulate("4F G1"));
    EXPECT_EQ(b.prompts.Messages().size(), 1);
}

TEST(BenchChannels, CaptionsComeFromTheChannelNameDatabase) {
    Bench b(std::make_unique<NoSdk>(), "[dllbenchConfig]\r\nReturnChannelParamFile=names.db\r\n");
    EXPECT_EQ(b.f().ChannelNameFile(), "names.db");
    QDir(b.dir.path()).mkdir("data");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "mk");
        db.setDatabaseName(b.dir.path() + "/data/names.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create table cfgChannel (CodeNo integer, ChannelNo integer, ShowName text)"));
        ASSERT_TRUE(q.exec("insert into cfgChannel values (1000, 0, 'A相电压'), (1000, 5, '温度'), "
                           "(1000, 1000, 'out of range'), (1001, 1, 'other')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("mk");
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    EXPECT_EQ(b.f().channels.Cell(0, 0), "A相电压");
    EXPECT_EQ(b.f().channels.Cell(0, 5), "温度");
    EXPECT_EQ(b.f().channels.Cell(0, 1), "1");
    b.f().SelectCommand(1);  // captions go back to indices first
    EXPECT_EQ(b.f().channels.Cell(0, 0), "0");
    EXPECT_EQ(b.f().channels.Cell(0, 1), "other");
}

TEST(BenchTools, IspTcpAndDialling) {
    Bench b;
    b.f().StartIsp();
    EXPECT_EQ(b.prompts.shown.back().caption, "出错");
    QFile isp(b.dir.path() + "/ISP");
    isp.open(QIODevice::WriteOnly);
    isp.write("#!/bin/sh\n");
    isp.close();
    isp.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    b.serial.SetPortOpen(true);
    b.f().OpenPort();
    b.f().StartIsp();
    EXPECT_EQ(b.started.size(), 1);
    EXPECT_FALSE(b.serial.PortOpen());  // the ISP tool gets the port
    EXPECT_FALSE(b.f().PortOpenFlag());

    b.f().in.transport = kTcp;
    b.f().in.tcpPort = "9001";
    b.f().OpenPort();  // the fake connects at once
    EXPECT_EQ(b.tcp.target, "127.0.0.1:9001");
    b.f().Dial("114");
    EXPECT_EQ(b.tcp.writes.join(), QByteArray("atdt114\r"));
    b.f().HangUp();
    EXPECT_EQ(b.tcp.writes.join(), QByteArray("atdt114\r+++ath\r"));
    b.tcp.Inject(QByteArray());
    b.f().ClosePort();
    EXPECT_EQ(b.prompts.Messages().mid(1), QStringList({"SOCK连接成功!", "关闭端口成功！"}));
}

TEST(BenchDvr, WithoutTheSdkTheVideoPortFailsToOpen) {
    Bench b(std::make_unique<THikSDKProxy>("/nonexistent/libhcnetsdk.so"));
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().in.transport = kDvr;
    b.f().Send();
    b.f().OpenPort();
    EXPECT_EQ(b.prompts.Messages(), QStringList({"端口还没打开，请先打开端口！", "打开端口失败！"}));
}

TEST(BenchDvr, TheFakeSdkCarriesFramesBothWaysAcrossItsThread) {
    App();
    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost));
    Bench b(std::make_unique<THikSDKProxy>(FAKESDK_PATH));
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().in.transport = kDvr;
    b.f().in.tcpPort = QString::number(device.serverPort());
    b.f().in.password = "refuse";
    b.f().OpenPort();
    b.f().in.password = "68024";
    b.f().OpenPort();
    b.f().OpenPort();  // a second open stops and logs out the first channel
    EXPECT_EQ(b.prompts.Messages(), QStringList({"打开端口失败！", "打开端口成功！", "打开端口成功！"}));
    ASSERT_TRUE(b.f().PortOpenFlag());
    QTcpSocket *peer = nullptr;
    ASSERT_TRUE(Until([&] {
        while (device.hasPendingConnections()) peer = device.nextPendingConnection();
        return peer != nullptr && peer->state() == QAbstractSocket::ConnectedState;
    }));
    b.f().Send();
    QByteArray got;
    ASSERT_TRUE(Until([&] {
        got += peer->readAll();
        return got == "F1000:1,20,1.5\r";
    }));
    peer->write("OK 9.5\r");
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 1; }));
    EXPECT_EQ(b.f().channels.Cell(1, 0), "9.5000");
    b.f().ClosePort();
    EXPECT_FALSE(b.f().PortOpenFlag());
}
