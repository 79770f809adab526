/*
 * Drives TFormTest, the bench's logic, through fakes and without a window. The Bench fixture gives
 * it scripted prompts that record every message box and hand out chosen file names, a fake serial
 * control and TCP link that record writes and accept injected replies, and two manual timers: one
 * for the send ticks and one for each send's reply wait. The bench's wall and steady clocks come
 * from Bench and move only through Advance, so stamps and response times are exact. Replies are
 * mostly answered by the test protocol library at FAKEPROTO_PATH, and the expected memo and
 * message texts are the bench's Chinese ones. ReplyScan and ParseSimulationText are also checked
 * on their own.
 */
#include <gtest/gtest.h>

#include <iostream>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "kit/filesizelimit.h"
#include "ui/testloop.h"
#include "nosdk.h"
#include "formtest.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"
#include "ui/scriptedprompts.h"
#include "ui/manualtimer.h"
#include "kit/frame.h"

using namespace bench;

using ui::testloop::App;
using ui::testloop::Until;

namespace {

// A bench over fakes, in a program folder of its own.
struct Bench {
    // The program folder handed to the bench; CVISPConfig.ini and the data folder for channel
    // names are created inside it.
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    links::FakeLink tcp;
    ui::ManualTimer timer;
    ui::ManualTimer reply;  // the wait for each send's reply
    std::unique_ptr<TFormTest> form;
    // Programs the bench asked to start, recorded instead of launched.
    QStringList started;
    // The bench's clocks, moved by the tests.
    QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(12, 34, 56, 789));
    // Steady milliseconds; Advance moves it together with now, so wall stamps and response times
    // agree.
    qint64 steady = 1000;
    void Advance(int ms) {
        steady += ms;
        now = now.addMSecs(ms);
    }

    // An ini text, when given, is written as CVISPConfig.ini before the form is built, so the form
    // finds it from the start.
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
        d.replyTimer = &reply;
        d.dvrSdk = std::move(sdk);
        d.appDir = dir.path();
        d.writeLog = false;
        // Every start request succeeds and is only recorded.
        d.startProgram = [this](const QString &p) {
            started << p;
            return true;
        };
        d.now = [this] { return now; };
        d.steadyMs = [this] { return steady; };
        form = std::make_unique<TFormTest>(std::move(d));
    }
    // The form goes first, in the destructor body before any member, so its teardown still finds
    // the fakes and the folder it was given.
    ~Bench() { form.reset(); }
    TFormTest &f() { return *form; }
    void Reply(const QByteArray &b) { serial.Inject(b); }
    // The reply timer's next expiry, as the clock reaches it.
    bool Expire() {
        // With no wait running there is nothing to expire; otherwise the clock moves by the wait's
        // interval first, so whatever the expiry records is stamped at that time.
        if (!reply.IsActive()) return false;
        Advance(reply.Interval());
        return reply.Fire();
    }
    // Runs the waits out: no reply came, the hold for a late one ends, and a
    // send held meanwhile goes.
    void Silence() {
        // At most four expiries, stopping as soon as no wait is left running.
        for (int i = 0; i < 4 && reply.IsActive(); ++i) Expire();
    }
};

}  // namespace

TEST(BenchConnect, ListsTheCommandsOfEachGroupAndReportsTheLoad) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    EXPECT_EQ(b.f().memo.Line(0), "DLL连接成功！");
    // The first memo line is the fixed success text and the second is the library's own info
    // string.
    EXPECT_EQ(b.f().memo.Line(1), "fake protocol 1.0");
    // Group 2 has no commands: groups 1 and 3 only, codes keep their form.
    ASSERT_EQ(b.f().commands.RowCount(), 3);
    EXPECT_EQ(b.f().commands.Cell(0, 0), "1000--读取");
    EXPECT_EQ(b.f().commands.Cell(0, 2), "3000--special");
    // CodeTable follows the list's order, so index 2 is the single code of group 3.
    EXPECT_EQ(b.f().CodeTable()[2], 3000);

    // The loader's reason follows the fixed line; the old list goes.
    b.f().ConnectDll("/nonexistent/x.so");
    // A failed load empties the command list and leaves exactly two memo lines; the path still
    // stays in the input.
    EXPECT_EQ(b.f().commands.RowCount(), 0);
    ASSERT_EQ(b.f().memo.Count(), 2);
    EXPECT_EQ(b.f().memo.Line(0), "DLL连接错误！");
    EXPECT_TRUE(b.f().memo.Line(1).contains("/nonexistent/x.so")) << b.f().memo.Line(1).toStdString();
    EXPECT_EQ(b.f().in.dllPath, "/nonexistent/x.so");
}

TEST(BenchConnect, ALibraryThatIsNoProtocolLibraryIsNotReportedConnected) {
    Bench b;
    // Loads, but has none of the exports.
    b.f().ConnectDll(NOEXPORTS_PATH);
    EXPECT_EQ(b.f().memo.Line(0), "DLL连接错误！");
    EXPECT_TRUE(b.f().memo.Line(1).contains("不是协议库")) << b.f().memo.Text().toStdString();
    EXPECT_EQ(b.f().commands.RowCount(), 0);
    // No agent remains after the failed load, so no send can reach a library.
    EXPECT_EQ(b.f().Agent(), nullptr);
    // Has the exports but lists no command.
    qputenv("FAKEPROTO_NOCOMMANDS", "1");
    b.f().ConnectDll(FAKEPROTO_PATH);
    // The variable is set only around that one connect, so the following connect sees a library
    // with commands again.
    qunsetenv("FAKEPROTO_NOCOMMANDS");
    EXPECT_EQ(b.f().memo.Line(0), "DLL连接错误！");
    EXPECT_TRUE(b.f().memo.Line(1).contains("没有命令")) << b.f().memo.Text().toStdString();
    b.f().Send();  // nothing bound: nothing goes out
    EXPECT_TRUE(b.serial.written.isEmpty());
    b.f().ConnectDll(FAKEPROTO_PATH);
    EXPECT_EQ(b.f().memo.Line(0), "DLL连接成功！");

    // The scripted prompts hand out this one file name; once it is used, the second choice gets
    // none and counts as cancelled.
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
    // Three rows: a header row and one for each of the two template lines.
    EXPECT_EQ(b.f().params.RowCount(), 3);
    EXPECT_EQ(b.f().params.Cell(0, 1), "1-版本号");
    EXPECT_EQ(b.f().params.Cell(1, 1), "20");
    // The blanks around the value are dropped, so the frame carries 7.25.
    b.f().params.SetCell(1, 2, " 7.25 ");
    b.f().in.address = "3";
    b.f().Send();
    // The address comes first, then the parameter values in template order.
    EXPECT_EQ(b.serial.written, QByteArray("F1000:3,20,7.25\r"));
    // The send opened the port by itself, with the receive options.
    EXPECT_TRUE(b.serial.PortOpen());
    EXPECT_EQ(b.serial.PortName(), "/dev/ttyS0");
    EXPECT_EQ(b.serial.RThreshold(), 1);
    EXPECT_EQ(b.serial.InputMode(), 1);
    EXPECT_TRUE(b.serial.DTREnable());
    EXPECT_EQ(b.f().memo.Lines(), QStringList({"发送码：F1000:3,20,7.25\r"}));

    // No '\r' yet, so the library keeps the piece and nothing is decided until the rest arrives.
    b.Reply("OK 1 -2.5");
    EXPECT_EQ(b.f().SuccessCount(), 0);
    b.Reply(" 12345.67891\r");
    EXPECT_EQ(b.f().SuccessCount(), 1);
    // Values are shown with four decimals, so 12345.67891 becomes 12345.6789.
    EXPECT_EQ(b.f().channels.Cell(1, 0), "1.0000");
    EXPECT_EQ(b.f().channels.Cell(1, 1), "-2.5000");
    EXPECT_EQ(b.f().channels.Cell(1, 2), "12345.6789");
    EXPECT_TRUE(b.f().memo.Lines().contains("返回码：OK 1 -2.5"));
    EXPECT_TRUE(b.f().memo.Lines().contains("命令编码为1000"));
    EXPECT_TRUE(b.f().memo.Lines().contains("通道数为3"));

    // A second reply to the same send is shown but decides nothing.
    b.Reply("ERR\r");
    EXPECT_EQ(b.f().ErrorCount(), 0);
    EXPECT_TRUE(b.f().memo.Lines().last().startsWith("重复应答")) << b.f().memo.Text().toStdString();
    // A fresh send makes the next reply decisive again, so this ERR counts as an error.
    b.f().Send();
    b.Reply("ERR\r");
    EXPECT_EQ(b.f().ErrorCount(), 1);

    // A command without parameters: only the header row; the address alone.
    b.f().SelectCommand(1);
    // Code 1001 has no template lines.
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
    // An address that is no number stops the send with the first message checked below.
    b.f().in.address = "x1";
    b.f().Send();
    b.f().in.address = "1";
    // A value the library cannot read is the user's input, not the port.
    b.f().params.SetCell(1, 1, "abc");
    b.f().Send();
    b.f().params.SetCell(1, 1, "20");
    // With the port closed and reopening made to fail, the send reports the link's own reason.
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
    // The library throws when code 3000 is registered; the memo starts with the init error, yet
    // the frame still goes out, as checked below.
    b.f().Send();
    EXPECT_EQ(b.f().memo.Line(0), "初始化错误！！！");
    const QStringList m = b.prompts.Messages();
    // Four boxes come from three failed sends and one failed open: the address, the value, the
    // port on send, and the COM3 open.
    ASSERT_EQ(m.size(), 4) << m.join('|').toStdString();
    EXPECT_EQ(m[0], "参数输入不合法！！！");
    EXPECT_EQ(m[1], "参数输入不合法！！！\n1-版本号 = \"abc\"");
    // The fixed text first, then what the link said, path included.
    EXPECT_EQ(m[2], "端口打开失败!\ncannot open /dev/ttyS0");
    EXPECT_TRUE(m[3].startsWith("打开端口有误！\n")) << m[3].toStdString();
    EXPECT_TRUE(m[3].contains("COM3"));
    // Port "2" was opened as /dev/ttyS1.
    EXPECT_EQ(b.serial.PortName(), "/dev/ttyS1");
    // The last template line had no line end; its default still counts.
    EXPECT_EQ(b.f().params.Cell(1, 3), "3");
    EXPECT_EQ(b.serial.written, QByteArray("F3000:1,1,1.5,3\r"));
    // None of the failed sends showed a sent line or reached the line.
    EXPECT_EQ(b.f().OutcomeCount(Outcome::Unsent), 3);
}

TEST(BenchSend, OpenFailuresSayWhyAndWhere) {
    Bench b;
    b.serial.failOpen = true;
    b.f().in.port = "/dev/ttyUSB7";
    b.f().OpenPort();
    // The only box names the path on its second line, and the status line names it too.
    EXPECT_EQ(b.prompts.Messages(), QStringList({"打开端口有误！\ncannot open /dev/ttyUSB7"}));
    EXPECT_TRUE(b.f().StatusText().contains("/dev/ttyUSB7"));
    EXPECT_FALSE(b.f().PortOpenFlag());
}

TEST(BenchSend, AnEmptyFrameIsAFailedSendOnEveryTransport) {
    // Each transport gets a fresh bench, so nothing written in one run is seen in the other.
    for (int transport : {kSerial, kTcp}) {
        Bench b;
        b.f().ConnectDll(FAKEPROTO_PATH);
        b.f().SelectCommand(0);
        b.f().in.transport = transport;
        b.f().OpenPort();
        // Forgets the boxes from opening, so the send's failure is the first message.
        b.prompts.shown.clear();
        b.f().in.address = "99";  // the library composes nothing
        b.f().Send();
        // value(0) gives an empty text instead of failing when no box was shown.
        EXPECT_EQ(b.prompts.Messages().value(0).section('\n', 0, 0), "端口打开失败!") << transport;
        EXPECT_TRUE(b.f().memo.Lines().filter("发送码").isEmpty()) << transport;
        EXPECT_TRUE(b.serial.written.isEmpty());
        EXPECT_TRUE(b.tcp.writes.isEmpty());
    }
}

TEST(BenchTcp, ARefusedOrLostConnectionIsShownAndItsSendsCounted) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().in.transport = kTcp;
    b.tcp.name = "127.0.0.1:9000";
    // The fake connects at once, and its name is what the status line shows.
    b.f().OpenPort();
    ASSERT_TRUE(b.tcp.IsOpen());
    EXPECT_TRUE(b.f().StatusText().contains("127.0.0.1:9000"));
    b.f().in.interval = "100";
    b.f().StartTimed();
    b.timer.Fire();
    // The reply to the first tick arrives before the connection drops, so that cycle counts as
    // good.
    b.tcp.Inject("OK 1\r");
    b.tcp.Drop("127.0.0.1:9000: Connection refused");
    EXPECT_TRUE(b.f().memo.Lines().contains("网口连接失败：127.0.0.1:9000: Connection refused"))
        << b.f().memo.Text().toStdString();
    EXPECT_EQ(b.f().StatusText(), "网口连接失败：127.0.0.1:9000: Connection refused");
    // With writes failing, the next two ticks are unsent; they are the two errors counted below,
    // while the first cycle stays good.
    b.tcp.failWrite = true;
    b.timer.Fire();  // goes nowhere: an error, said in the memo
    b.timer.Fire();
    EXPECT_TRUE(b.f().memo.Text().contains("端口打开失败!")) << b.f().memo.Text().toStdString();
    EXPECT_EQ(b.f().OutcomeCount(Outcome::Good), 1);
    EXPECT_EQ(b.f().OutcomeCount(Outcome::Unsent), 2);
    EXPECT_EQ(b.f().ErrorCount(), 2);
    EXPECT_EQ(b.prompts.Messages(), QStringList({"SOCK连接成功!"}));  // no box during the run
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
    // Two opens: the first port and then the new one.
    EXPECT_EQ(b.serial.opens, 2);
    b.f().ClosePort();
    EXPECT_FALSE(b.serial.PortOpen());
    EXPECT_FALSE(b.f().PortOpenFlag());
}

TEST(BenchTimed, CountersLabelsAndInterval) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().in.interval = "100";
    b.f().StartTimed();
    EXPECT_TRUE(b.timer.IsActive());
    EXPECT_EQ(b.timer.Interval(), 100);
    const char *replies[] = {"OK 1\r", "ERR\r", "", "OK 2\r"};  // one never answered
    for (const char *r : replies) {
        ASSERT_TRUE(b.timer.Fire());
        b.Reply(r);
        // An empty reply decides nothing, so the waits are run out and that cycle ends as an error
        // before the next tick.
        if (!*r) b.Silence();
    }
    // Four sends: the two OK replies succeed, while ERR and the silent one are the two errors.
    EXPECT_EQ(b.f().SendCount(), 4);
    EXPECT_EQ(b.f().SuccessCount(), 2);
    // The unanswered send is a failed cycle too, counted when its wait runs out.
    EXPECT_EQ(b.f().ErrorCount(), 2);
    // Labels show the counters as they stood before the last tick's send.
    EXPECT_EQ(b.f().SendLabel(), "3");
    // Before the fourth tick, three had been sent, one OK had come back, and ERR and the silence
    // had ended two cycles, which gives 3, 1 and 2.
    EXPECT_EQ(b.f().SuccessLabel(), "1");
    EXPECT_EQ(b.f().ErrorLabel(), "2");

    b.f().StopTimed();
    EXPECT_FALSE(b.timer.IsActive());
    b.f().in.interval = "fast";  // not a number: the interval stays
    b.f().StartTimed();
    EXPECT_EQ(b.timer.Interval(), 100);
    // StartTimed starts the counters afresh even when the interval text is rejected.
    EXPECT_EQ(b.f().SendCount(), 0);
    EXPECT_EQ(b.f().SendLabel(), "3");  // until the next tick
    b.timer.Fire();
    EXPECT_EQ(b.f().SendLabel(), "0");
    // Every recorded start used 100 ms, including those after "fast".
    EXPECT_EQ(b.timer.Starts(), (std::vector<int>{100, 100, 100, 100, 100, 100, 100}));
}

TEST(BenchTimed, AnIntervalTooShortToBeSaneIsRaisedAndSaid) {
    for (const char *text : {"0", "-5", "3"}) {
        Bench b;
        b.f().in.interval = text;
        b.f().StartTimed();
        // Zero, negative and too-small values are each raised to the floor, and the status line
        // names it.
        EXPECT_EQ(b.timer.Interval(), TFormTest::kMinIntervalMs) << text;
        EXPECT_TRUE(b.f().StatusText().contains(QString::number(TFormTest::kMinIntervalMs))) << text;
    }
    Bench b;
    b.f().in.interval = "50";
    b.f().StartTimed();
    // 50 ms is taken as given, so the floor is at most 50.
    EXPECT_EQ(b.timer.Interval(), 50);
}

TEST(BenchTimed, AFailingPortInATimedRunWritesTheMemoAndKeepsTrying) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.serial.failOpen = true;
    b.f().in.interval = "100";
    b.f().StartTimed();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(b.timer.Fire());
    // No box to wait on: the run goes on, each failure in the memo.
    EXPECT_TRUE(b.prompts.Messages().isEmpty()) << b.prompts.Messages().join('|').toStdString();
    // Failures do not stop the timer.
    EXPECT_TRUE(b.timer.IsActive());
    EXPECT_TRUE(b.f().memo.Text().contains("端口打开失败!\ncannot open /dev/ttyS0")) << b.f().memo.Text().toStdString();
    EXPECT_TRUE(b.f().StatusText().startsWith("端口打开失败!"));
    // The port comes back: the next tick sends.
    b.serial.failOpen = false;
    b.timer.Fire();
    b.Reply("OK 3\r");
    // The five failed ticks are unsent, and each counted as an error; the recovered tick is the
    // one good cycle.
    EXPECT_EQ(b.f().OutcomeCount(Outcome::Unsent), 5);
    EXPECT_EQ(b.f().OutcomeCount(Outcome::Good), 1);
    EXPECT_EQ(b.f().ErrorCount(), 5);
    b.f().StopTimed();
    // Outside a run the failure is a message again.
    b.serial.SetPortOpen(false);
    b.serial.failOpen = true;
    b.f().Send();
    // Outside a timed run the same failure shows exactly one box.
    EXPECT_EQ(b.prompts.Messages().size(), 1);
}

TEST(BenchTimed, EveryCycleEndsOneWayAndTheResponseTimesAreKept) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().in.interval = "100";
    b.f().StartTimed();
    // Good after 28 ms, good after 46 ms, no reply, bad checksum, error
    // return code, garbage, a failed library state. The request takes 16 ms
    // on the line at 9600 baud: the response times count from its end.
    QByteArray badSum = QByteArray::fromStdString(kit::ComposeFrame(0x20, 1, 0x60, 0x00, "01"));
    // Flips the second-to-last character between '0' and '1', so the frame's checksum no longer
    // matches.
    badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
    // The same frame layout with return code 0x04 and no data, counted as an error return.
    const QByteArray rtn = QByteArray::fromStdString(kit::ComposeFrame(0x20, 1, 0x60, 0x04, ""));
    struct Step {
        int ms;
        QByteArray reply;
    } steps[] = {{28, "OK 1\r"}, {46, "OK 2\r"}, {0, ""}, {5, badSum}, {5, rtn}, {5, "zz"}, {5, "ERR\r"}};
    for (const Step &st : steps) {
        ASSERT_TRUE(b.timer.Fire());
        // The reply's delay; the first two give 28 - 16 = 12 ms and 46 - 16 = 30 ms.
        b.Advance(st.ms);
        if (!st.reply.isEmpty()) b.Reply(st.reply);
        // What decides nothing at once is decided when the wait runs out.
        b.Silence();
    }
    b.timer.Fire();  // the next send, still waiting
    b.f().StopTimed();
    EXPECT_EQ(b.f().OutcomeCount(Outcome::Good), 2);
    EXPECT_EQ(b.f().OutcomeCount(Outcome::NoReply), 1);
    EXPECT_EQ(b.f().OutcomeCount(Outcome::BadChecksum), 1);
    EXPECT_EQ(b.f().OutcomeCount(Outcome::ErrorRtn), 1);
    // "zz" and ERR both end as invalid.
    EXPECT_EQ(b.f().OutcomeCount(Outcome::Invalid), 2);
    EXPECT_EQ(b.f().SuccessCount() + b.f().ErrorCount(), 7);
    // 12 and 30 come from the two good replies, and their mean 21 completes the min/avg/max shown
    // in the summary.
    EXPECT_EQ(b.f().MinResponseMs(), 12);
    EXPECT_EQ(b.f().MaxResponseMs(), 30);
    EXPECT_EQ(b.f().AvgResponseMs(), 21);
    EXPECT_EQ(b.f().Figures().sent, 8);
    EXPECT_EQ(b.f().Figures().answered + b.f().Figures().noAnswer, 7);  // one still waits
    const QString summary = b.f().SummaryLine();
    EXPECT_TRUE(summary.startsWith("发送 8")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("正常 2")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("12/21/30 ms")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("待回 1")) << summary.toStdString();
}

TEST(BenchScan, FramesAreFoundWholeAndToldApart) {
    const QByteArray good = QByteArray::fromStdString(kit::ComposeFrame(0x20, 1, 0x60, 0x00, "0102"));
    QByteArray bad = good;
    bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';
    // A well-formed frame with return code 6; sumOk judges the checksum alone, so this last frame
    // of its case is ok.
    const QByteArray rtn6 = QByteArray::fromStdString(kit::ComposeFrame(0x20, 1, 0x60, 0x06, ""));
    const QByteArray report = QByteArray::fromStdString(kit::ComposeFrame(0x20, 1, 0x90, 0xE1, "01"));
    const QByteArray star("*\x01\x46\x00\x01\x05\xb3\r", 8);
    QByteArray starBad = star;
    starBad[6] = '\xb4';
    struct Case {
        const char *name;
        QByteArray in;
        bool star;
        int frames;
        bool lastOk;
        int rtnOrCommand;  // of the last frame
        qsizetype junk;
    } cases[] = {
        {"nothing", "", false, 0, false, -1, 0},
        {"noise", "noise", false, 0, false, -1, 5},
        {"a good reply", good, false, 1, true, 0, 0},
        {"a bad checksum", bad, false, 1, false, 0, 0},
        {"junk, a bad frame, an error code", "xx" + bad + rtn6, false, 2, true, 6, 2},
        {"an active report", report, false, 1, true, 0xE1, 0},
        {"a reply cut short", good.left(10), false, 0, false, -1, 0},
        {"a CR short of LENGTH", good.left(20) + "\r", false, 0, false, -1, 21},
        {"the LENGTH-4000 burst, then a reply", "~2001D0007FA0" + good, false, 1, true, 0, 13},
        {"an Hv27 reply", star, true, 1, true, 0x46, 0},
        {"an Hv27 bad check byte", starBad, true, 1, false, 0x46, 0},
        {"the Hv27 burst, then a reply", QByteArray("*\x01\x41\x07\xF0", 5) + star, true, 1, true, 0x46, 5},
        {"a monitoring frame on an Hv27 line", good, true, 0, false, -1, good.size()},
    };
    // Junk counts skipped bytes: 5 for "noise", 2 for the leading "xx", 21 for a CR before LENGTH
    // says the frame ends, 13 and 5 for the two bursts, and the whole monitoring frame on an Hv27
    // line. A cut-short reply counts none, since it may still be completed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReplyScan scan;
        scan.SetStar(c.star);
        // Each case is fed as one block at time 50; the last frame's end equals the input's size.
        const std::vector<ScannedFrame> frames = scan.Feed(c.in, 50);
        ASSERT_EQ(static_cast<int>(frames.size()), c.frames);
        EXPECT_EQ(scan.Junk(), c.junk);
        if (frames.empty()) continue;
        const ScannedFrame &f = frames.back();
        EXPECT_EQ(f.sumOk, c.lastOk);
        EXPECT_EQ(c.star ? f.command : f.rtn, c.rtnOrCommand);
        EXPECT_EQ(f.end, c.in.size());
    }
    // A frame across blocks keeps the time of its first byte, and tells
    // what it still lacks.
    ReplyScan scan;
    // The first 15 bytes make no frame yet, but Total already gives the frame's whole size.
    EXPECT_TRUE(scan.Feed(good.left(15), 100).empty());
    EXPECT_TRUE(scan.Assembling());
    EXPECT_EQ(scan.Total(), good.size());
    const std::vector<ScannedFrame> frames = scan.Feed(good.mid(15), 140);
    ASSERT_EQ(frames.size(), 1u);
    // The begin time comes from the first block and the cut time from the block that completed the
    // frame.
    EXPECT_EQ(frames[0].beganMs, 100);
    EXPECT_EQ(frames[0].cutMs, 140);
    EXPECT_FALSE(scan.Assembling());
}

TEST(BenchDisplay, HexAndAscTextsAndTheSourceRules) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().in.hexDisplay = true;
    b.f().ReceiveBlock(QByteArray("\x7e\x0d\x80\xff", 4), Source::Simulation);
    // Hex display writes each byte as two upper-case digits followed by a blank.
    EXPECT_EQ(b.f().memo.Lines().last(), "7E 0D 80 FF ");
    b.f().in.hexDisplay = false;
    b.f().ReceiveBlock(QByteArray("~\r"), Source::Socket);
    EXPECT_EQ(b.f().memo.Lines().last(), "~\r");
    const int lines = b.f().memo.Count();
    b.f().ReceiveBlock(QByteArray(), Source::Socket);  // empty socket block
    b.f().ReceiveBlock(QByteArray("OK 1\r"), Source::Dvr);  // DVR not chosen
    // Neither the empty socket block nor a DVR block, while DVR is not the transport, adds a memo
    // line.
    EXPECT_EQ(b.f().memo.Count(), lines);
    b.f().in.transport = kDvr;
    b.f().ReceiveBlock(QByteArray("  \r\n"), Source::Dvr);  // all blank
    // A DVR block holding only blanks and line ends adds nothing either.
    EXPECT_EQ(b.f().memo.Count(), lines);
    b.f().SelectCommand(0);
    b.f().ReceiveBlock(QByteArray(" OK 4\r"), Source::Dvr);
    // The leading blank is dropped, so the reply prefix plus "OK 4" fills the first eight
    // characters.
    EXPECT_EQ(b.f().memo.Lines().last().left(8), "返回码：OK 4");
    // Traffic keeps the three blocks that were shown.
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
    // Ticking with a file writes the lines kept so far, stamped with the bench's clock and the
    // direction.
    EXPECT_EQ(read(), "2026-03-04 12:34:56.789 接收 two\r\n");
    // Twice the bound plus seven blocks: memory stays bounded while the file keeps every line.
    const int n = TFormTest::kTrafficMaxLines * 2 + 7;
    for (int i = 0; i < n; ++i) b.f().ReceiveBlock(QByteArray::number(i), Source::Simulation);
    EXPECT_LE(b.f().TrafficLines().size(), TFormTest::kTrafficMaxLines);
    EXPECT_LE(b.f().memo.Count(), TFormTest::kMemoMaxLines);
    b.f().SaveTrafficClicked(false);
    const QStringList lines = read().split("\r\n", Qt::SkipEmptyParts);
    // The n blocks plus the line "two" written earlier.
    ASSERT_EQ(lines.size(), n + 1);
    EXPECT_TRUE(lines[0].endsWith(" 接收 two"));
    EXPECT_TRUE(lines[1].endsWith(" 接收 0"));
    EXPECT_TRUE(lines.last().endsWith(" 接收 " + QString::number(n - 1)));
    // Unticking forgets the file.
    EXPECT_TRUE(b.f().TrafficFile().isEmpty());
}

TEST(BenchTraffic, AFailedWriteKeepsTheLastWholeFile) {
    Bench b;
    const QString folder = b.dir.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/traffic.txt";
    auto read = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    b.f().ReceiveBlock("first", Source::Simulation);
    b.prompts.files.push_back(file);
    b.f().SaveTrafficClicked(true);
    const QByteArray whole = read();
    ASSERT_FALSE(whole.isEmpty());
    // A long run spills its older lines, then the final write fails.
    for (int i = 0; i < TFormTest::kTrafficMaxLines * 2; ++i) b.f().ReceiveBlock(QByteArray::number(i), Source::Simulation);
    {
        // Caps the process's file size at the last good file's size, so the longer final write
        // fails; the cap ends with this block.
        kit::FileSizeLimit limit(static_cast<rlim_t>(whole.size()));
        b.f().SaveTrafficClicked(false);
    }
    // The old file stays whole.
    EXPECT_EQ(read(), whole);
    EXPECT_TRUE(b.f().memo.Lines().last().contains(QStringLiteral("保存通信记录失败"))) << b.f().memo.Lines().last().toStdString();
    EXPECT_TRUE(b.f().memo.Lines().last().contains(QStringLiteral("超出文件大小限制")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"traffic.txt"}) << "no temporary file left";
}

TEST(BenchTraffic, TheFileCarriesTimeAndDirectionWithCleanLineEnds) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    const QString file = b.dir.path() + "/t.txt";
    b.prompts.files.push_back(file);
    b.f().SaveTrafficClicked(true);
    b.f().Send();
    b.Advance(25);
    b.Reply(QByteArray("OK 1\r\n\x01\xff\x80\x00", 10));  // a zero byte too
    b.Reply(QByteArray("\xb2\xe2\xca\xd4\r"));  // GBK text stays text
    b.f().in.hexDisplay = true;
    b.Reply(QByteArray("\x7e\x0d", 2));
    b.f().SaveTrafficClicked(false);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
    ASSERT_EQ(lines.size(), 5) << lines.join('|').toStdString();
    // Control bytes are written as <XX>, and the send is stamped with the start time.
    EXPECT_EQ(lines[0], "2026-03-04 12:34:56.789 发送 F1000:1,20,1.5<0D>");
    // 25 ms after the send: .789 + 25 = .814.
    EXPECT_EQ(lines[1], "2026-03-04 12:34:56.814 接收 OK 1<0D><0A><01><FF><80><00>");
    EXPECT_EQ(lines[2], "2026-03-04 12:34:56.814 接收 测试<0D>");
    // In hex display the file line carries the hex text.
    EXPECT_EQ(lines[3], "2026-03-04 12:34:56.814 接收 7E 0D");
    // Every line ends with "\r\n", so splitting leaves an empty last piece.
    EXPECT_EQ(lines[4], "");
}

TEST(BenchDisplay, TheTimeSwitchStampsEveryMemoLine) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().Send();
    EXPECT_EQ(b.f().memo.Line(0), "发送码：F1000:1,20,1.5\r");  // off by default: the texts as they were
    b.Reply("OK 1\r");
    b.f().in.showTime = true;
    b.f().Send();
    b.Advance(7);
    b.Reply("OK 1\r");
    const QStringList l = b.f().memo.Lines();
    ASSERT_GE(l.size(), 5);
    // The memo's first line is the second send's, so the memo started afresh at that send.
    EXPECT_EQ(l[0], "12:34:56.789 发送码：F1000:1,20,1.5\r");
    EXPECT_EQ(l[1], "12:34:56.796 返回码：OK 1\r");
    // 7 ms after the write, less the 6 ms the five characters took at 9600 baud.
    EXPECT_TRUE(l.contains("12:34:56.796 响应时间：6 ms")) << l.join('|').toStdString();
    EXPECT_TRUE(l.contains("12:34:56.796 通信正常！！！"));
}

TEST(BenchSimulation, HexTokensPerLine) {
    QByteArray out;
    EXPECT_TRUE(ParseSimulationText("7E 32 30\n0d", out));
    EXPECT_EQ(out, QByteArray("\x7e\x32\x30\x0d"));
    EXPECT_TRUE(ParseSimulationText("41  42\n143", out));  // two blanks end the line; low byte
    EXPECT_EQ(out, QByteArray("\x41\x43"));
    QString bad;
    // On failure the offending token is handed back.
    EXPECT_FALSE(ParseSimulationText("41 ZZ", out, &bad));
    EXPECT_EQ(bad, "ZZ");

    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().Send();
    EXPECT_TRUE(b.f().Simulate("4F 4B 20 35 0D"));  // "OK 5\r"
    EXPECT_EQ(b.f().SuccessCount(), 1);
    // "G1" is no hex token; the single box checked below is its message.
    EXPECT_FALSE(b.f().Simulate("4F G1"));
    EXPECT_EQ(b.prompts.Messages().size(), 1);
}

TEST(BenchChannels, CaptionsComeFromTheChannelNameDatabase) {
    Bench b(std::make_unique<NoSdk>(), "[dllbenchConfig]\r\nReturnChannelParamFile=names.db\r\n");
    // The ini names the file, and it is looked for in the data folder of the program folder.
    EXPECT_EQ(b.f().ChannelNameFile(), "names.db");
    QDir(b.dir.path()).mkdir("data");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "mk");
        db.setDatabaseName(b.dir.path() + "/data/names.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create table cfgChannel (CodeNo integer, ChannelNo integer, ShowName text)"));
        // Rows for code 1000 name channels 0 and 5; channel 1000 is out of range, and the 1001 row
        // belongs to another command.
        ASSERT_TRUE(q.exec("insert into cfgChannel values (1000, 0, 'A相电压'), (1000, 5, '温度'), "
                           "(1000, 1000, 'out of range'), (1001, 1, 'other')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("mk");
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    EXPECT_EQ(b.f().channels.Cell(0, 0), "A相电压");
    EXPECT_EQ(b.f().channels.Cell(0, 5), "温度");
    // A channel without a row shows its index.
    EXPECT_EQ(b.f().channels.Cell(0, 1), "1");
    b.f().SelectCommand(1);  // captions go back to indices first
    EXPECT_EQ(b.f().channels.Cell(0, 0), "0");
    EXPECT_EQ(b.f().channels.Cell(0, 1), "other");
}

TEST(BenchChannels, NamesBelongToTheLibraryAsWellAsTheCommand) {
    Bench b(std::make_unique<NoSdk>(), "[dllbenchConfig]\r\nReturnChannelParamFile=names.db\r\n");
    QDir(b.dir.path()).mkdir("data");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "mk2");
        db.setDatabaseName(b.dir.path() + "/data/names.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create table cfgChannel (Library text, CodeNo integer, ChannelNo integer, ShowName text)"));
        // Rows with an empty Library are shared by every library.
        ASSERT_TRUE(q.exec("insert into cfgChannel values ('qelproto', 1000, 0, 'A相电压'), ('fakeproto', 1000, 0, '回风温度'), "
                           "('', 1000, 0, 'shared'), ('', 1000, 2, 'shared two'), ('qelproto', 1000, 3, 'collector only')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("mk2");
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    EXPECT_EQ(b.f().channels.Cell(0, 0), "回风温度");  // its own name beats a shared one
    EXPECT_EQ(b.f().channels.Cell(0, 2), "shared two");
    EXPECT_EQ(b.f().channels.Cell(0, 3), "3");  // another library's name is not shown
}

TEST(BenchChannels, TheShippedDatabaseNamesBothLibraries) {
    const QString shipped = QString::fromUtf8(RUNTIME_DIR "/data/channels.db");
    ASSERT_TRUE(QFile::exists(shipped));
    Bench b(std::make_unique<NoSdk>(), "[dllbenchConfig]\r\nReturnChannelParamFile=channels.db\r\n");
    QDir(b.dir.path()).mkdir("data");
    ASSERT_TRUE(QFile::copy(shipped, b.dir.path() + "/data/channels.db"));
#ifdef HVPROTO_PATH
    b.f().ConnectDll(HVPROTO_PATH);
    b.f().SelectCommand(1);  // 1001: the air conditioner's data
    EXPECT_EQ(b.f().channels.Cell(0, 1), "回风温度");
#endif
#ifdef QELPROTO_PATH
    b.f().ConnectDll(QELPROTO_PATH);
    b.f().SelectCommand(0);
    EXPECT_EQ(b.f().channels.Cell(0, 1), "A相电压");
#endif
}

TEST(BenchTools, IspTcpAndDialling) {
    Bench b;
    b.f().StartIsp();
    // With no ISP program in the folder, an error box is shown.
    EXPECT_EQ(b.prompts.shown.back().caption, "出错");
    QFile isp(b.dir.path() + "/ISP");
    isp.open(QIODevice::WriteOnly);
    isp.write("#!/bin/sh\n");
    isp.close();
    // An owner-executable ISP file is enough for the start.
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
    // The TCP target is the local host with the given port.
    EXPECT_EQ(b.tcp.target, "127.0.0.1:9001");
    b.f().Dial("114");
    EXPECT_EQ(b.tcp.writes.join(), QByteArray("atdt114\r"));
    b.f().HangUp();
    // The hang-up sends "+++ath\r" after the dial.
    EXPECT_EQ(b.tcp.writes.join(), QByteArray("atdt114\r+++ath\r"));
    b.tcp.Inject(QByteArray());
    b.f().ClosePort();
    // The first message, the ISP error, is skipped.
    EXPECT_EQ(b.prompts.Messages().mid(1), QStringList({"SOCK连接成功!", "关闭端口成功！"}));
}

TEST(BenchDvr, WithoutTheSdkTheVideoPortFailsToOpen) {
    Bench b(std::make_unique<THikSDKProxy>("/nonexistent/libhcnetsdk.so"));
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().in.transport = kDvr;
    // Sending before the port is open shows the not-open box; the open then fails because the SDK
    // path does not exist.
    b.f().Send();
    b.f().OpenPort();
    // The fixed texts first; what the SDK binding said follows on its own line.
    QStringList heads;
    for (const QString &m : b.prompts.Messages()) heads << m.section('\n', 0, 0);
    EXPECT_EQ(heads, QStringList({"端口还没打开，请先打开端口！", "打开端口失败！"}));
    EXPECT_TRUE(b.prompts.Messages().last().contains("\n")) << b.prompts.Messages().last().toStdString();
}

TEST(BenchDvr, TheFakeSdkCarriesFramesBothWaysAcrossItsThread) {
    App();
    QTcpServer device;
    // A real local server plays the device.
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost));
    Bench b(std::make_unique<THikSDKProxy>(FAKESDK_PATH));
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    b.f().in.transport = kDvr;
    b.f().in.tcpPort = QString::number(device.serverPort());
    b.f().in.password = "refuse";
    // The password "refuse" makes the first open fail.
    b.f().OpenPort();
    b.f().in.password = "68024";
    b.f().OpenPort();
    b.f().OpenPort();  // a second open stops and logs out the first channel
    QStringList heads;
    for (const QString &m : b.prompts.Messages()) heads << m.section('\n', 0, 0);
    EXPECT_EQ(heads, QStringList({"打开端口失败！", "打开端口成功！", "打开端口成功！"}));
    ASSERT_TRUE(b.f().PortOpenFlag());
    QTcpSocket *peer = nullptr;
    // Polls the event loop; of the pending connections, the one taken last is kept.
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
    // The reply comes back through the fake SDK, and Until waits for the success count.
    peer->write("OK 9.5\r");
    ASSERT_TRUE(Until([&] { return b.f().SuccessCount() == 1; }));
    EXPECT_EQ(b.f().channels.Cell(1, 0), "9.5000");
    b.f().ClosePort();
    EXPECT_FALSE(b.f().PortOpenFlag());
}
