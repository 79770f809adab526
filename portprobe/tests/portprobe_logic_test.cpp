/*
 * Drives the port tool's page logic with no hardware: a fake serial control, scripted prompts and
 * timers that fire only when a test says so. Each test builds a Fixture, sets the logic's public
 * fields (port, options, edit texts) and calls its methods. It then reads what reached the fake
 * port and what each view shows. The logic gets its timers from a factory, so tests fire them by
 * hand to step runs, status polling and dial waits in a fixed order. The cases pin the byte
 * transforms, converters, numbered view lines, receive limits, file saving and the modem and PPP
 * flows.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "core/portprobelogic.h"
#include "kit/filesizelimit.h"
#include "link/fakeserialcontrol.h"
#include "ui/scriptedprompts.h"
#include "ui/manualtimer.h"

using namespace portprobe;

namespace {

// Serial and prompts are declared before logic, and members are destroyed in reverse order, so
// both outlive the logic that holds references to them.
struct Fixture {
    links::FakeSerialControl serial;
    ui::ScriptedPrompts prompts;
    std::vector<ui::ManualTimer *> timers;  // send, status, auto-dial, dial wait
    std::unique_ptr<PortProbeLogic> logic;

    Fixture() {
        // The logic calls this factory once per timer it needs. Ownership passes to the logic
        // while the vector keeps a raw pointer, valid only while logic lives.
        logic = std::make_unique<PortProbeLogic>(serial, prompts, [this] {
            auto t = std::make_unique<ui::ManualTimer>();
            timers.push_back(t.get());
            return std::unique_ptr<ui::ITimer>(std::move(t));
        });
        // The send tests expect the fake to report comm port 3 from this name.
        logic->port.port = "COM3";
    }
    // Indices follow the order in which the logic asks for its timers; if that order changed, each
    // accessor would fire the wrong timer.
    ui::ManualTimer &SendTimer() { return *timers[0]; }
    ui::ManualTimer &StatusTimer() { return *timers[1]; }
    ui::ManualTimer &AutoTimer() { return *timers[2]; }
    ui::ManualTimer &DialTimer() { return *timers[3]; }
    // Fires the dial timer until the wait of ms (as counted by its intervals) passes.
    void Wait(int ms) {
        int passed = 0;
        while (passed < ms && DialTimer().IsActive()) {
            // Interval is read before Fire because a tick may change it. If the logic stops the
            // timer, the loop ends early.
            passed += DialTimer().Interval();
            DialTimer().Fire();
        }
    }
    QStringList SendLines() const { return logic->sendView.Lines(); }
};


}  // namespace

TEST(PortProbeTransform, TransformsAndTheirOrder) {
    // In hex mode, pairs are read until one fails: "41 42" gives 0x41 and then stops at " 4", so
    // only A and CR remain. "4a6b7" reads 4a and 6b in either case and drops the lone 7. In the
    // envelope case D003 follows the 9-character header: 003 counts the three info characters ABC,
    // and D+0+0+3 = 16.
    struct Case {
        const char *name;
        QString text;
        SendOptions o;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"ascii with CR", "at", {}, "at\r", ""},
        {"hex stops at the first bad pair", "41 42", {.hex = true}, "A\r", ""},
        {"hex lower case, odd tail ignored", "4a6b7", {.hex = true, .endChar = false}, "Jk", ""},
        {"checksum of the characters after the first",
         ":0103",
         {.checksum = true, .endChar = false},
         // '0'+'1'+'0'+'3' = 0xC4 -> 0x3C
         ":01033C",
         ""},
        {"envelope of a 12-character frame (LENID 3)",
         "~20014A42ABC",
         {.envelope = true, .endChar = false},
         QByteArray("~20014A42") + "D003" + "ABC" + "FCC5",
         ""},
        {"decimal end character", "x", {.endText = "10"}, "x\n", ""},
        {"end character not a number", "x", {.endText = "0xZZ"}, "x", "结束字符错误!"},
        {"end character too large", "x", {.endText = "300"}, "x", "结束字符错误!"},
    };
    for (auto &c : cases) {
        // The end text is read as a decimal number ("10" gives LF) and must fit in a byte. "0xZZ"
        // and "300" give the end-character error and leave the text without an end byte.
        Transformed t = TransformText(c.text, c.o);
        EXPECT_EQ(t.bytes, c.bytes) << c.name;
        EXPECT_EQ(t.error, c.error) << c.name;
    }
}

// With the envelope and the default end byte, the header is followed by 0000 for an empty info
// part (0+0+0+0 = 0), then FDAE, then CR. The end byte comes after the envelope.
TEST(PortProbeTransform, EnvelopeMatchesTheFrameRulesWithEndCharacter) {
    // The console's 0x4200 request: "~200190420000FDAE" + CR.
    SendOptions o{.envelope = true};
    Transformed t = TransformText("~20019042", o);
    EXPECT_EQ(t.bytes, QByteArray("~200190420000FDAE\r"));
}

// CharEdited gives the decimal and 0x hex of the character and nothing for an empty edit.
// NumberEntered reads decimal or 0x numbers and refuses 0 and 256.
TEST(PortProbeConverters, CharacterDecimalHexAndHexPairs) {
    Fixture f;
    auto c = f.logic->CharEdited("0");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->dec, "48");
    EXPECT_EQ(c->hex, "0x30");
    EXPECT_FALSE(f.logic->CharEdited(""));
    c = f.logic->NumberEntered("0x41");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ch, "A");
    EXPECT_EQ(c->dec, "65");
    EXPECT_FALSE(f.logic->NumberEntered("0"));
    EXPECT_FALSE(f.logic->NumberEntered("256"));
    EXPECT_FALSE(f.logic->NumberEntered("abc"));  // not a number counts as 0

    // ConvertHex appends to singleText. 7E and FF are added, 7G is no hex pair, so a prompt shows
    // and the 41 after it is never read.
    f.logic->singleText = "x";
    f.logic->hexText = "7EFF7G41";
    f.logic->ConvertHex();
    EXPECT_EQ(f.logic->singleText, QString("x") + QChar(0x7E) + QChar(0xFF));
    EXPECT_EQ(f.prompts.Messages(), QStringList{"请输入0-9,a-z,A-Z"});

    // This works line by line. ASCII to hex keeps empty lines empty and shows CR as 0D. Hex to
    // ASCII stops at the first bad pair (41G2 gives A), and a lone digit gives an empty line.
    EXPECT_EQ(f.logic->AsciiToHexLines({"AB", "", "a\r"}), (QStringList{"4142", "", "610D"}));
    EXPECT_EQ(f.logic->HexToAsciiLines({"4142", "41G2", "4"}), (QStringList{"AB", "A", ""}));
}

// Sending opens a closed port first. Every send-view line takes the next number, error lines
// included, while errors keep their own count from 1. So b shows as [003] after two error lines,
// and c as [005]. The bad end text is reported and b is still tried, without an end byte. When the
// open fails, c is still logged.
TEST(PortProbeSend, SendsOpensAndReportsErrorLines) {
    Fixture f;
    f.logic->SendText("at");
    EXPECT_EQ(f.serial.written, QByteArray("at\r"));  // opened on demand
    EXPECT_TRUE(f.serial.PortOpen());
    EXPECT_EQ(f.serial.CommPort(), 3);  // the port the page shows
    EXPECT_EQ(f.SendLines(), QStringList{"[000] - at\r"});

    f.serial.failWrite = true;
    f.logic->options.endText = "nope";
    f.logic->SendText("b");
    f.serial.failWrite = false;
    f.logic->options.endText = "0x0D";
    f.serial.SetPortOpen(false);
    f.serial.failOpen = true;
    f.logic->SendText("c");
    // The fixed texts, each followed by what the system said.
    EXPECT_EQ(f.SendLines(), (QStringList{"[000] - at\r", "错误信息(1)==>>结束字符错误!", "错误信息(2)==>>发送失败! write failed",
                                          "[003] - b", "错误信息(3)==>>打开端口失败! cannot open /dev/ttyS2", "[005] - c\r"}));
    // ClearAll empties the send view and restarts the error count at 1.
    f.logic->ClearAll();
    EXPECT_EQ(f.logic->ErrorNumber(), 1);
    EXPECT_EQ(f.logic->sendView.Count(), 0);
}

// Each index maps onto the settings string: parity 0 gives E, data bits 3 gives 7, stop bits 2
// gives 2. The status panel changes only when the status timer fires, so each check fires it
// first.
TEST(PortProbeSend, OpenAppliesSettingsAndReportsTheSystemMessage) {
    Fixture f;
    f.logic->port.baud = "19200";
    f.logic->port.parityIndex = 0;
    f.logic->port.dataBitsIndex = 3;
    f.logic->port.stopBitsIndex = 2;
    f.logic->OpenPort();
    EXPECT_EQ(f.serial.Settings(), "19200,E,7,2");
    EXPECT_EQ(f.serial.CommPort(), 3);
    EXPECT_TRUE(f.serial.PortOpen());
    f.StatusTimer().Fire();
    EXPECT_EQ(f.logic->StatusPanel(0), "端口状态:打开");
    f.logic->ClosePort();
    f.StatusTimer().Fire();
    EXPECT_EQ(f.logic->StatusPanel(0), "端口状态:关闭");

    // The text after the prefix comes from the port, so only the prefix and that more follows are
    // checked.
    f.serial.failOpen = true;
    f.logic->OpenPort();
    ASSERT_EQ(f.logic->sendView.Count(), 1);
    EXPECT_TRUE(f.logic->sendView.Line(0).startsWith("错误信息(1)==>>")) << f.logic->sendView.Line(0).toStdString();
    EXPECT_GT(f.logic->sendView.Line(0).size(), QString("错误信息(1)==>>").size());
}

TEST(PortProbeRun, StepsThroughTheListAndWraps) {
    Fixture f;
    f.logic->singleCommand = false;
    f.logic->options.endChar = false;
    // With the command list as the source and no lines, Step logs an error instead of sending.
    f.logic->Step();
    EXPECT_EQ(f.SendLines(), QStringList{"错误信息(1)==>>没有命令可以发送"});

    // Run starts the send timer. Each tick sends the selected line and moves the selection on,
    // wrapping from the last line to 0. Here the ticks send at and then ok, Step sends connect
    // 15200, and after Stop a tick no longer fires.
    f.logic->SetCommandLines({"ok", "connect 15200", "at"});
    f.logic->Run();
    EXPECT_TRUE(f.logic->Running());
    f.logic->SelectLine(2);  // the last line: send it, then the first is selected
    f.SendTimer().Fire();
    EXPECT_EQ(f.logic->SelectedLine(), 0);
    f.SendTimer().Fire();
    f.logic->Step();
    EXPECT_EQ(f.serial.written, QByteArray("atokconnect 15200"));
    f.logic->Stop();
    EXPECT_FALSE(f.SendTimer().Fire());

    // An empty list stops a running timer.
    f.logic->SetCommandLines({});
    f.logic->Run();
    f.SendTimer().Fire();
    EXPECT_FALSE(f.logic->Running());

    // The interval edit returns the text to show. A number is kept, and text that is no number
    // falls back to 1000 ms.
    EXPECT_EQ(f.logic->IntervalEdited("250"), "250");
    EXPECT_EQ(f.logic->Interval(), 250);
    EXPECT_EQ(f.logic->IntervalEdited("x1"), "1000");
    EXPECT_EQ(f.logic->Interval(), 1000);
}

// Each received block adds a status line for CommEvent 2, one line per byte in view1, one hex line
// in view2 and raw text in view3. In view1 each byte is shown as hex with the character in braces:
// CR and LF as escapes, zero as 0 and 0x7F as a space.
TEST(PortProbeReceive, ThreeViewsAndTheBlockLimit) {
    Fixture f;
    f.logic->OpenPort();
    f.serial.Inject(QByteArray("A\r\n\x00\x7F!", 6));
    EXPECT_EQ(f.logic->statusView.Line(0), "[000] - [CommEvent=2]=收到数据");
    // Nothing was sent yet: no number to pair with.
    EXPECT_EQ(f.logic->view1.Lines(), (QStringList{"[---] - 41{A}", "[---] - 0D{\\r}", "[---] - 0A{\\n}",
                                                   "[---] - 00{0}", "[---] - 7F{ }", "[---] - 21{!}"}));
    EXPECT_EQ(f.logic->view2.Lines(), QStringList{"[---] - 41 0D 0A 00 7F 21 "});
    EXPECT_EQ(f.logic->View3(), "A\r\n");  // up to the first zero byte
    // View3 keeps appending later blocks to what it already shows.
    f.serial.Inject("BC");
    EXPECT_EQ(f.logic->View3(), "A\r\nBC");

    // A block of exactly 1024 bytes is accepted and kept as LastBlock. One byte more is refused
    // with an error line: view2 gets nothing, and LastBlock still holds the earlier 1024 bytes.
    f.serial.Inject(QByteArray(1024, 'x'));
    EXPECT_EQ(f.logic->LastBlock().size(), 1024);
    EXPECT_EQ(f.logic->sendView.Count(), 0);
    int view2 = f.logic->view2.Count();
    f.serial.Inject(QByteArray(1025, 'y'));
    EXPECT_EQ(f.SendLines(), QStringList{"错误信息(1)==>>返回数据大于1024字节;"});
    EXPECT_EQ(f.logic->view2.Count(), view2);
    EXPECT_EQ(f.logic->LastBlock().size(), 1024);

    // Text input mode: one unnumbered line.
    f.serial.SetInputMode(0);
    f.serial.Inject("hello");
    EXPECT_EQ(f.logic->view1.Lines().back(), "hello");
}

// Numbered lines run from [000] to [1000]. The 1002nd line first clears the view and is then shown
// as [000], so numbering restarts with the view.
TEST(PortProbeReceive, NumberedViewsClearAfterAThousandLines) {
    Fixture f;
    for (int i = 0; i < 1001; ++i) f.logic->OnComm(3);
    EXPECT_EQ(f.logic->statusView.Count(), 1001);
    EXPECT_EQ(f.logic->statusView.Line(1000), "[1000] - [CommEvent=3]=被检测的 CTS 改变");
    f.logic->OnComm(1004);  // the 1002nd line
    EXPECT_EQ(f.logic->statusView.Lines(), QStringList{"[000] - [CommEvent=1004]=帧错误"});
    f.logic->OnComm(1005);
    // An event with no text shows nothing after the equals sign.
    EXPECT_EQ(f.logic->statusView.Line(1), "[001] - [CommEvent=1005]=");
    // A vanished device: the table's words and what they mean here, with the path.
    f.logic->OnComm(1011);
    EXPECT_EQ(f.logic->statusView.Line(2),
              QStringLiteral("[002] - [CommEvent=1011]=串口设备已断开：%1").arg(f.serial.PortName()));

    struct { int ev; const char *text; } table[] = {
        {4, "被检测的 DSR 改变"}, {5, "被检测的 CD 改变"}, {6, "电话铃响起"}, {7, "被检测的文件结尾"},
        {1001, "收到中断"}, {1002, "CTS 超时"}, {1003, "DSR 超时"}, {1006, "超限错误"}, {1007, "运输检测超时"},
        {1008, "接收缓冲区溢出"}, {1009, "奇偶校验错"}, {1010, "传送缓冲区满"}, {1011, "检索 DCB 错误"}, {1, ""},
    };
    // CommEventText alone gives the table's words; event 1 has no entry and gives an empty text.
    for (auto &t : table) EXPECT_EQ(PortProbeLogic::CommEventText(t.ev), QString(t.text)) << t.ev;
}

// SaveToggled(true) takes the next scripted file name and returns true. Received bytes are
// appended raw, zero byte included, until SaveToggled(false) clears the name. With no name left in
// the script it returns false.
TEST(PortProbeReceive, SavingAppendsRawBytesUntilUnticked) {
    QTemporaryDir dir;
    Fixture f;
    f.logic->OpenPort();
    QString name = dir.filePath("rx.bin");
    f.prompts.files.push_back(name);
    EXPECT_TRUE(f.logic->SaveToggled(true));
    EXPECT_EQ(f.logic->SaveFileName(), name);
    f.serial.Inject(QByteArray("\x01\x00\x02", 3));
    f.serial.Inject("ab");
    EXPECT_FALSE(f.logic->SaveToggled(false));
    EXPECT_EQ(f.logic->SaveFileName(), "");
    f.serial.Inject("zz");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\x01\x00\x02" "ab", 5));
    EXPECT_FALSE(f.logic->SaveToggled(true));  // dialog cancelled
}

// A 4-byte FileSizeLimit, held while a longer block arrives, makes the write fail. Saving then
// stops by itself, the earlier contents stay, and the directory holds only rx.bin.
TEST(PortProbeReceive, ACaptureThatCannotBeWrittenLeavesTheOldFileAndSaysWhy) {
    QTemporaryDir dir;
    Fixture f;
    f.logic->OpenPort();
    const QString name = dir.filePath("rx.bin");
    {
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old capture");
    }
    f.prompts.files.push_back(name);
    ASSERT_TRUE(f.logic->SaveToggled(true));
    {
        kit::FileSizeLimit limit(4);
        f.serial.Inject("more than four bytes");
    }
    EXPECT_EQ(f.logic->SaveFileName(), "") << "saving stopped";
    EXPECT_FALSE(f.logic->SaveToggled(false));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old capture"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"rx.bin"});
}

// A FIFO blocks a reader and /dev/zero never ends, so both must be refused before any read. Each
// gives one prompt naming it as not a regular file.
TEST(PortProbeMemo, OnlyRegularFilesAreLoaded) {
    QTemporaryDir dir;
    Fixture f;
    const QString fifo = dir.filePath("fifo.txt");
    // mkfifo creates the named pipe inside the temporary directory, readable and writable only by
    // the owner.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    f.prompts.files = {fifo, "/dev/zero"};
    EXPECT_FALSE(f.logic->LoadMemoLines());  // returns at once, no hang
    EXPECT_FALSE(f.logic->LoadMemoLines());
    ASSERT_EQ(f.prompts.Messages().size(), 2);
    for (const QString &m : f.prompts.Messages()) EXPECT_TRUE(m.contains(QStringLiteral("不是普通文件"))) << m.toStdString();
}

// The scripted names serve the dialogs in order. Save and the first load use name, and the empty
// third name makes the second load fail. The first dialog shown carries the text-file filter.
TEST(PortProbeMemo, SaveAndLoadThroughDialogs) {
    QTemporaryDir dir;
    Fixture f;
    QString name = dir.filePath("m.txt");
    f.prompts.files = {name, name, ""};
    EXPECT_TRUE(f.logic->SaveMemoLines({"at", "中文"}));
    auto lines = f.logic->LoadMemoLines();
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (QStringList{"at", "中文"}));
    EXPECT_FALSE(f.logic->LoadMemoLines());
    EXPECT_EQ(f.prompts.shown[0].text, "文本文件(*.Txt)|*.Txt|所有文件(*.*)|*.*");
}

// ModemDial writes the dial command with CR and sets RThreshold to 0 so receive events stop during
// the dial. It then waits on the dial timer in 2000 ms steps. Bytes that came before the first
// tick are dropped, and later replies are read from the buffer but not shown. After the full wait
// the dial is over and RThreshold is 1 again.
TEST(PortProbeDial, ModemDialWaitsOnTimersAndRestoresEvents) {
    Fixture f;
    f.logic->OpenPort();
    f.logic->ModemDial();
    EXPECT_EQ(f.serial.written, QByteArray("atdt5551234\r"));
    EXPECT_EQ(f.serial.RThreshold(), 0);
    EXPECT_EQ(f.DialTimer().Interval(), 2000);
    f.serial.Inject("junk");  // discarded after the first wait
    f.DialTimer().Fire();
    EXPECT_EQ(f.serial.InBufferCount(), 0);
    f.serial.Inject("\r\nCONNECT\r\n");
    f.DialTimer().Fire();
    EXPECT_EQ(f.DialTimer().Interval(), 2000);
    f.DialTimer().Fire();
    EXPECT_EQ(f.serial.InBufferCount(), 0);  // read, not shown
    EXPECT_EQ(f.logic->view1.Count(), 0);
    f.Wait(25000);
    EXPECT_FALSE(f.logic->DialBusy());
    EXPECT_EQ(f.serial.RThreshold(), 1);
}

// Each auto-dial tick stops the auto timer while it works, opens the port and dials. A modem
// silent through 33000 ms of dial intervals gets a line saying so and the hang-up command. After
// that the auto timer runs again.
TEST(PortProbeDial, AutoDialReportsASilentModemAndHangsUp) {
    Fixture f;
    f.logic->SetAutoDial(true);
    f.AutoTimer().Fire();
    EXPECT_FALSE(f.AutoTimer().IsActive());  // off during the tick
    EXPECT_TRUE(f.serial.PortOpen());
    f.Wait(2000 + 30000 + 1000);
    EXPECT_EQ(f.logic->view1.Lines(), QStringList{"[000] - Modem无返回!"});
    EXPECT_TRUE(f.serial.written.endsWith("ath\r"));
    EXPECT_TRUE(f.AutoTimer().IsActive());

    f.serial.written.clear();
    // An answering modem's reply is shown as the next view1 line, and the dial still ends with a
    // hang-up.
    f.AutoTimer().Fire();
    f.DialTimer().Fire();
    f.serial.Inject("\r\nCONNECT\r\n");
    f.Wait(5000);
    EXPECT_EQ(f.logic->view1.Line(1), "[001] - \r\nCONNECT\r\n");
    EXPECT_EQ(f.serial.written, QByteArray("atdt5551234\rath\r"));

    f.serial.SetCarrier(true);  // carrier present: no dial
    f.serial.written.clear();
    f.AutoTimer().Fire();
    EXPECT_TRUE(f.serial.written.isEmpty());
    // Turning auto dial off stops the auto timer.
    f.logic->SetAutoDial(false);
    EXPECT_FALSE(f.AutoTimer().IsActive());
}

// PppConnect enters PPP display mode, writes at with CR and waits 1000 ms. With no reply it shows
// a line saying the modem gave no answer and turns receive events back on.
TEST(PortProbeDial, PppDialSilentModemAndStop) {
    Fixture f;
    f.logic->PppConnect();
    EXPECT_TRUE(f.logic->PppDisplayMode());
    EXPECT_EQ(f.serial.written, QByteArray("at\r"));
    EXPECT_EQ(f.DialTimer().Interval(), 1000);
    f.DialTimer().Fire();
    EXPECT_EQ(f.logic->pppView.Lines(), (QStringList{"[000] - at -->>测试Modem是否连通!", "[001] - Modem没有应答!"}));
    EXPECT_EQ(f.serial.RThreshold(), 1);

    // Answering modem; the user stops the wait for CONNECT.
    f.logic->pppView.Clear();
    f.serial.written.clear();
    // With OK in the buffer, the next tick shows it and dials. PppStop during the wait for CONNECT
    // leaves display mode, and the next tick only reports the stop.
    f.logic->PppConnect();
    f.serial.Inject("\r\nOK\r\n");
    f.DialTimer().Fire();
    EXPECT_EQ(f.serial.written, QByteArray("at\ratdt5551234\r"));
    f.DialTimer().Fire();
    f.DialTimer().Fire();
    f.logic->PppStop();
    EXPECT_FALSE(f.logic->PppDisplayMode());
    f.DialTimer().Fire();
    EXPECT_EQ(f.logic->pppView.Lines(), (QStringList{"[000] - at -->>测试Modem是否连通!", "[001] - \r\nOK\r\n",
                                                     "[002] - 正在拔号...", "[003] - 停止!"}));
    EXPECT_FALSE(f.logic->DialBusy());

    // Lines typed in the PPP view go out unchanged with CR.
    f.serial.written.clear();
    f.logic->PppKey("a");
    f.logic->PppKey("th");
    f.logic->PppEnter();
    EXPECT_EQ(f.serial.written, QByteArray("ath\r"));
}

// Keys are echoed into a numbered typing line. Backspace drops the last character, and Enter
// writes the line with CR and closes it.
TEST(PortProbePpp, TypedKeysAreEchoedAndEnterStartsANewLine) {
    Fixture f;
    f.logic->pppView.Append("[000] - earlier");
    f.logic->PppKey("a");
    f.logic->PppKey("t");
    EXPECT_EQ(f.logic->pppView.Lines(), (QStringList{"[000] - earlier", "[001] - at"}));
    f.logic->PppBackspace();
    f.logic->PppKey("th");
    EXPECT_EQ(f.logic->pppView.Lines().last(), "[001] - ath");
    f.logic->PppEnter();
    EXPECT_EQ(f.serial.written, QByteArray("ath\r"));
    // Enter closed the line: the next key starts another.
    f.logic->PppKey("x");
    EXPECT_EQ(f.logic->pppView.Lines(), (QStringList{"[000] - earlier", "[001] - ath", "[002] - x"}));
    // A line the view shows meanwhile pushes the typing down, whole.
    f.logic->pppView.Append("[003] - 返回<<==...");
    f.logic->PppKey("y");
    EXPECT_EQ(f.logic->pppView.Lines().last(), "[004] - xy");
    // The earlier [002] - x line stays. The whole typed text so far is shown again as [004] below
    // the new line, which gives 5 lines.
    EXPECT_EQ(f.logic->pppView.Count(), 5);
    // Enter on an empty line still shows that something was sent.
    f.logic->PppEnter();
    f.logic->PppEnter();
    EXPECT_EQ(f.logic->pppView.Lines().last(), "[005] - ");
    EXPECT_EQ(f.serial.written, QByteArray("ath\rxy\r\r"));
}

// singleText holds the escaped frame as Latin-1, so each byte maps to one character. TestUdp
// describes it, treats it as received and lets the session answer.
TEST(PortProbePpp, TestUdpActsAsAReceivedFrame) {
    Fixture f;
    // An LCP Configure-Request without options, escaped, as the edit holds it.
    ppp::TPppProtocol p;
    p.Protocol = ppp::kProtoLcp;
    p.Lcp.Code = 1;
    p.Lcp.Identifier = 1;
    f.logic->singleText = QString::fromLatin1(QByteArray::fromStdString(p.ComposeText()));
    f.logic->TestUdp();
    const QStringList l = f.logic->pppView.Lines();
    ASSERT_FALSE(l.isEmpty());
    EXPECT_TRUE(l[0].contains("测试==>>链路控制协议")) << l.join('|').toStdString();
    EXPECT_FALSE(l.filter("返回<<==").isEmpty()) << l.join('|').toStdString();
    // The automatic answer went out: a confirm and the tool's own request.
    EXPECT_FALSE(f.serial.written.isEmpty());
    ppp::TPppProtocol ack;
    const QByteArray w = f.serial.written;
    // The confirm frame comes first in the written bytes and ends at the first 0x7E after the
    // opening flag, so only that frame is decoded.
    ack.DecodeText(w.left(w.indexOf('\x7e', 1) + 1).toStdString());
    EXPECT_EQ(ack.Status, ppp::kDecodeGood);
    EXPECT_EQ(ack.Lcp.Code, 2);
}

// SetCommandLines drops trailing empty lines but keeps empty lines between commands; a list of one
// empty line gives no commands.
TEST(PortProbeRun, ALastLineBreakMakesNoEmptyCommand) {
    struct Case {
        QStringList lines;
        QStringList want;
    } cases[] = {
        {{"ok", "at", ""}, {"ok", "at"}},
        {{"ok", "", ""}, {"ok"}},
        {{"ok", "", "at"}, {"ok", "", "at"}},  // an empty line inside stays a command
        {{""}, {}},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.logic->SetCommandLines(c.lines);
        EXPECT_EQ(f.logic->CommandLines(), c.want) << c.lines.join('|').toStdString();
    }
    Fixture f;
    f.logic->singleCommand = false;
    f.logic->options.endChar = false;
    f.logic->SetCommandLines({"ok", "at", ""});
    f.logic->SelectLine(1);
    f.logic->Step();
    f.logic->Step();
    EXPECT_EQ(f.serial.written, QByteArray("atok"));  // wrapped past no empty line
    // What comes after a send carries that send's number, however many
    // lines each view holds.
    f.serial.Inject("OK");
    EXPECT_EQ(f.logic->sendView.Lines().last().left(6), "[001] ");
    EXPECT_EQ(f.logic->view2.Lines().last(), "[001] - 4F 4B ");
    EXPECT_EQ(f.logic->view1.Lines().last(), "[001] - 4B{K}");
}

// now is the clock the logic reads. With showTime on, each new line in every view begins with its
// hours, minutes, seconds and milliseconds, while earlier lines stay as they were.
TEST(PortProbeTime, TheTimeSwitchStampsEveryViewLine) {
    Fixture f;
    f.logic->now = [] { return QDateTime(QDate(2026, 1, 2), QTime(8, 9, 10, 11)); };
    f.logic->OpenPort();
    f.serial.Inject("A");
    EXPECT_EQ(f.logic->view2.Lines().last(), "[---] - 41 ");  // off: the texts as they were
    f.logic->showTime = true;
    f.serial.Inject("B");
    EXPECT_EQ(f.logic->view2.Lines().last(), "08:09:10.011 [---] - 42 ");
    EXPECT_EQ(f.logic->view1.Lines().last(), "08:09:10.011 [---] - 42{B}");
    f.logic->singleCommand = false;
    f.logic->Step();  // no commands: an error line
    EXPECT_EQ(f.logic->sendView.Lines().last(), "08:09:10.011 错误信息(1)==>>没有命令可以发送");
}

int main(int argc, char **argv) {
    // A QCoreApplication must exist before the tests run, for the Qt file, timer and event code
    // they reach.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
