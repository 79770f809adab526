// The console's link use: the frame assembler, packets, the write pause,
// transports and their texts.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "fixture.h"

using namespace contest;

namespace {
// A frame whose CHKSUM is off by one.
QByteArray BadChecksum(QByteArray f) {
    // Drops the last five characters (four checksum hex digits and the CR); the uint16 cast lets a
    // checksum of 0xFFFF wrap to 0.
    std::string body = f.left(f.size() - 5).toStdString();
    return Frame(body + kit::WordToHex4(static_cast<uint16_t>(kit::FrameChecksum(body) + 1)) + "\r");
}
}  // namespace

// Each case gets a fresh console, feeds its pieces one by one, and expects exactly the listed
// frames through onFrame.
TEST(Assembler, CutsWholeFramesOutOfAnyStream) {
    const QByteArray a = ReplyFrame(0, "0102030405");
    const QByteArray b = ReplyFrame(0, "AABB");
    const QByteArray tilde = Frame(kit::ComposeFrame("20", 1, 0xD0, 0, "41~2"));  // "~" as data
    QByteArray badLength = ReplyFrame(0, "0102");
    // Changes the byte at index 9, inside the LENGTH field, so the declared length no longer
    // matches; 'F' becomes 'E' instead of going past it.
    badLength[9] = badLength[9] == 'F' ? 'E' : static_cast<char>(badLength[9] + 1);
    QByteArray noCr = a;
    // Replaces the closing CR with 'X'.
    noCr[noCr.size() - 1] = 'X';
    struct Case {
        const char *name;
        QList<QByteArray> pieces;
        QList<QByteArray> frames;
    } cases[] = {
        {"split in many pieces", {a.left(3), a.mid(3, 10), a.mid(13, 1), a.mid(14)}, {a}},
        {"two frames in one arrival", {a + b}, {a, b}},
        {"leading garbage", {QByteArray("\x00zz7E\r\n", 7) + a}, {a}},
        {"tilde inside a frame", {tilde}, {tilde}},
        {"bad LENGTH, then a good frame", {badLength + b}, {b}},
        {"no closing CR, then a good frame", {noCr + b}, {b}},
        {"non-hex LENGTH, then a good frame", {QByteArray("~2001D000G00000") + b}, {b}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Console c;
        QList<QByteArray> got;
        // Collects each assembled frame; the two int64 arguments are ignored.
        c.core->link->onFrame = [&](const QByteArray &f, int64_t, int64_t) { got << f; };
        for (const QByteArray &p : k.pieces) c.Receive(p);
        EXPECT_EQ(got, k.frames);
        // After every case the assembler is back at state 0, holding no partial frame.
        EXPECT_EQ(c.core->link->AssemblerState(), 0);
    }
}

// The first run comes 100 ms after the first bytes, then every 10 ms while a
// frame is coming in, without a restart (the cadence holds from its first
// bytes); a tick that finds nothing new, or a frame cut, stops the timer
// until the next bytes.
TEST(Assembler, FirstRunAfter100msThenEvery10msWhileAFrameComesIn) {
    Console c;
    const QByteArray frame = ReplyFrame(0, "0102030405");
    QList<QByteArray> got;
    c.core->link->onFrame = [&](const QByteArray &f, int64_t, int64_t) { got << f; };
    c.tcp.Inject(frame.left(3));
    EXPECT_TRUE(c.tmr1().IsActive());
    EXPECT_EQ(c.tmr1().Interval(), 100);
    // The number of starts so far, used to prove that bytes arriving mid-frame do not restart the
    // timer.
    const size_t starts = c.tmr1().Starts().size();
    c.tmr1().Fire();
    EXPECT_TRUE(c.tmr1().IsActive()) << "a frame is coming in";
    EXPECT_EQ(c.tmr1().Interval(), 10);
    c.tcp.Inject(frame.mid(3, 10));
    c.tmr1().Fire();
    EXPECT_TRUE(c.tmr1().IsActive());
    EXPECT_EQ(c.tmr1().Starts().size(), starts) << "bytes in between restart nothing";
    c.tmr1().Fire();  // nothing new: the line went quiet
    EXPECT_FALSE(c.tmr1().IsActive());
    // Bytes that arrive after the timer stopped start it again.
    c.tcp.Inject(frame.mid(13));
    EXPECT_TRUE(c.tmr1().IsActive());
    c.tmr1().Fire();
    EXPECT_EQ(got, QList<QByteArray>{frame});
    EXPECT_FALSE(c.tmr1().IsActive()) << "the frame is cut";
}

// A burst bigger than the receive ring in a single Receive still yields all 80 frames.
TEST(Assembler, ABurstLargerThanTheRingLosesNothing) {
    Console c;
    QList<QByteArray> got;
    c.core->link->onFrame = [&](const QByteArray &f, int64_t, int64_t) { got << f; };
    const QByteArray one = ReplyFrame(0, std::string(200, 'A'));
    QByteArray burst;
    for (int i = 0; i < 80; ++i) burst += one;  // about 17 kB
    ASSERT_GT(burst.size(), console::ReceiveRing::kSize);
    c.Receive(burst);
    EXPECT_EQ(got.size(), 80);
}

TEST(Packets, ALongFrameGoesOutInPacketsEachCountedAndLogged) {
    Console c;
    c.st().boxes.variantTcp = console::kVariantVariable;
    c.st().boxes.packetSize = QStringLiteral("512");
    c.st().boxes.packetInterval = QStringLiteral("50");
    c.st().timedSending = true;
    // 1082 info characters make a 1100-character request, which with 512-character packets goes
    // out as 512 + 512 + 76.
    const std::string info(1082, '3');
    c.runner().Replace(QStringLiteral("1-1-2-0x4000-长帧-%1-;").arg(QString::fromStdString(info)));
    // The tick only arms the packet timer at the 50 ms interval; each Fire queues one packet
    // behind the write pause, and Writes flushes it.
    c.Tick();
    EXPECT_TRUE(c.tcp.writes.isEmpty());
    ASSERT_TRUE(c.packet().IsActive());
    EXPECT_EQ(c.packet().Interval(), 50);
    while (c.packet().Fire()) {
        EXPECT_EQ(c.pause().Interval(), console::ConsoleLink::kWritePauseMs);
        c.Writes();
    }
    QList<int> sizes;
    for (const QByteArray &w : c.tcp.writes) sizes << static_cast<int>(w.size());
    EXPECT_EQ(sizes, (QList<int>{512, 512, 76}));
    // The packets joined in order give back the whole request; each is logged and counted as a
    // send.
    EXPECT_EQ(c.tcp.writes.join(), Request(0x40, info));
    EXPECT_EQ(c.MemoCount(QStringLiteral("发送码：")), 3);
    EXPECT_EQ(c.st().sendCount, 3);
}

// A frame exactly the packet size goes out in one write, and the packet timer never starts.
TEST(Packets, AFrameOfExactlyThePacketLengthGoesWhole) {
    Console c;
    c.st().boxes.variantTcp = console::kVariantVariable;
    c.st().boxes.packetSize = QString::number(Request(0x42).size());
    c.runner().Replace(QStringLiteral("1-1-2-0x4200-a-;"));
    c.Tick();
    EXPECT_FALSE(c.packet().IsActive());
    EXPECT_EQ(c.tcp.writes, QList<QByteArray>{Request(0x42)});
}

// General sets both boxes to 0, Za to 512 and 600, and Variable keeps the typed values.
TEST(Packets, VariantsSetThePacketBoxes) {
    struct Case {
        QString variant;
        QString size, interval;
    } cases[] = {
        {console::kVariantGeneral, "0", "0"},
        {console::kVariantZa, "512", "600"},
        {console::kVariantVariable, "77", "9"},
    };
    for (const Case &k : cases) {
        Console c;
        c.st().boxes.packetSize = QStringLiteral("77");
        c.st().boxes.packetInterval = QStringLiteral("9");
        c.st().boxes.variantTcp = k.variant;
        c.core->link->ApplyVariant();
        EXPECT_EQ(c.st().boxes.packetSize, k.size);
        EXPECT_EQ(c.st().boxes.packetInterval, k.interval);
    }
}

// A raw send and a prepared frame each wait for their own 100 ms pause, go out in the order sent,
// and the pause timer stops once nothing is waiting.
TEST(Writes, EachWriteWaitsItsOwnPauseAndOrderIsKept) {
    Console c;
    c.core->link->SendRaw(Request(0x4D));
    c.st().TxFrame = Request(0x42);
    c.core->link->SendPreparedFrame();
    EXPECT_TRUE(c.tcp.writes.isEmpty()) << "nothing goes out before its pause";
    EXPECT_TRUE(c.pause().IsActive());
    c.pause().Fire();
    EXPECT_EQ(c.tcp.writes, QList<QByteArray>{Request(0x4D)});
    EXPECT_TRUE(c.pause().IsActive()) << "the second write waits a pause of its own";
    EXPECT_EQ(c.pause().Interval(), 100);
    c.pause().Fire();
    EXPECT_EQ(c.tcp.writes, (QList<QByteArray>{Request(0x4D), Request(0x42)}));
    EXPECT_FALSE(c.pause().IsActive());
}

// Sends once, takes a reply and ticks again so timed sending can start, then makes the next write
// fail.
TEST(Writes, AFailedWriteStopsTheTimedSendAndSaysWhy) {
    Console c;
    c.runner().Replace(QStringLiteral("1-1-2-0x4200-a-;"));
    c.Tick();
    c.Receive(ReplyFrame(0));
    c.Tick();
    c.runner().StartTimedSend();
    ASSERT_TRUE(c.st().timedSending);
    QStringList errors;
    c.core->link->onLinkError = [&](const QString &e) { errors << e; };
    c.tcp.failWrite = true;
    // The failed write turns timed sending off, stops its timer, puts the transport's error text
    // in the memo and the status line, and calls onLinkError once.
    c.Tick();
    EXPECT_FALSE(c.st().timedSending);
    EXPECT_FALSE(c.tmrTime().IsActive());
    EXPECT_EQ(c.MemoCount(QStringLiteral("发送失败：fake: write failed")), 1);
    EXPECT_EQ(c.st().Status(0), QStringLiteral("发送失败：fake: write failed"));
    EXPECT_EQ(errors.size(), 1);
}

// COM3 opens /dev/ttyS2 at 9600,N,8,1 and sets Transport to 1. A failed open shows a prompt, and
// the memo line adds the port and the reason.
TEST(Transports, SerialOpenAndCloseTexts) {
    Console c(false);
    c.st().boxes.port = QStringLiteral("COM3");
    EXPECT_TRUE(c.core->link->OpenSerial());
    EXPECT_EQ(c.serial.PortName(), QStringLiteral("/dev/ttyS2"));
    EXPECT_EQ(c.serial.Settings(), QStringLiteral("9600,N,8,1"));
    EXPECT_EQ(c.st().Status(0), QStringLiteral("串口正常打开"));
    EXPECT_EQ(c.st().Transport, 1);
    c.core->link->CloseSerial();
    EXPECT_EQ(c.st().Status(0), QStringLiteral("串口关闭"));
    c.serial.failOpen = true;
    EXPECT_FALSE(c.core->link->OpenSerial());
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("端口打不开！请确认端口可用。")});
    EXPECT_EQ(c.st().Status(0), QStringLiteral("串口无法打开"));
    EXPECT_EQ(c.MemoCount(QStringLiteral("端口打不开！请确认端口可用。 cannot open /dev/ttyS2")), 1)
        << "the memo names the port and why";
    EXPECT_EQ(c.MemoCount(QStringLiteral("端口正常打开。")), 1);
    EXPECT_EQ(c.MemoCount(QStringLiteral("端口关闭")), 1);
}

// Connect, drop and failed connect each show a prompt and a memo line, and the status keeps the
// last. The port text "80a" is refused before any attempt to open.
TEST(Transports, SocketEventsAreShownEverywhere) {
    Console c(false);
    c.core->link->OpenTcp();
    c.tcp.Drop(QStringLiteral("peer closed"));
    c.tcp.failOpen = true;
    c.core->link->OpenTcp();
    const QStringList texts{QStringLiteral("SOCK连接成功"), QStringLiteral("SOCK连接断开"), QStringLiteral("SOCK连接失败")};
    EXPECT_EQ(c.prompts.Messages(), texts);
    EXPECT_EQ(c.st().Status(0), QStringLiteral("SOCK连接失败"));
    for (const QString &t : texts) EXPECT_EQ(c.MemoCount(t), 1);
    c.st().boxes.tcpPort = QStringLiteral("80a");
    EXPECT_FALSE(c.core->link->OpenTcp());
    EXPECT_EQ(c.prompts.Messages().last(), QStringLiteral("\"80a\"不是有效的端口号"));
}

// Five event codes are raised but only three lines are written, so two of the codes add nothing to
// the memo.
TEST(Transports, SerialEventsWriteTheirTexts) {
    Console c(false);
    c.core->link->OpenSerial();
    for (int code : {1, 3, 1004, 1009, 1011}) c.serial.Raise(code);
    EXPECT_EQ(c.MemoCount(QStringLiteral("帧错误")), 1);
    EXPECT_EQ(c.MemoCount(QStringLiteral("奇偶校验错")), 1);
    // The table's words, and what they mean here: the device node is gone.
    EXPECT_EQ(c.MemoCount(QStringLiteral("串口设备已断开：/dev/ttyS0")), 1);
    EXPECT_EQ(c.st().memo.Count(), 4);  // the open line and the three errors
}

// Names sort as plain text, so "COM10" comes before "COM2"; SearchPorts picks the first name in
// that order.
TEST(Transports, PortSearchSortsAsText) {
    EXPECT_EQ(console::SortPortNames({"COM2", "COM10", "COM3"}), (QStringList{"COM10", "COM2", "COM3"}));
    EXPECT_EQ(console::SortPortNames({"/dev/ttyUSB1", "/dev/ttyS10", "/dev/ttyS2"}),
              (QStringList{"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB1"}));
    Console c(false);
    c.core->link->SearchPorts({"COM2", "COM10", "COM3"});
    EXPECT_EQ(c.st().boxes.port, QStringLiteral("COM10"));
    // A COM name with no number maps to target "1".
    EXPECT_EQ(console::PortTarget(QStringLiteral("COMx")), QStringLiteral("1"));
}

TEST(Memo, NumbersCountLinesBeforeTheAppendAndClearPast3000) {
    Console c(false);
    auto &st = c.st();
    EXPECT_EQ(st.AppendInfoLine(QStringLiteral("a")), QStringLiteral("[000] - a"));
    for (int i = 1; i < 1000; ++i) st.AppendInfoLine(QStringLiteral("x"));
    EXPECT_EQ(st.AppendInfoLine(QStringLiteral("b")), QStringLiteral("[1000] - b"));
    while (st.memo.Count() < 3001) st.AppendInfoLine(QStringLiteral("x"));
    // At 3001 lines the next append clears the memo first and becomes line [000].
    EXPECT_EQ(st.AppendInfoLine(QStringLiteral("c")), QStringLiteral("[000] - c"));
    while (st.memo.Count() < 1001) st.AppendInfoLine(QStringLiteral("x"));
    // Reply lines clear the memo once it holds more than 1000 lines.
    st.ShowReplyBytes("~2001D0");
    EXPECT_EQ(st.memo.Count(), 1) << "the queue's reply lines clear above 1000";
    EXPECT_EQ(st.memo.Line(0), QStringLiteral("[000] - 返回码：~2001D0"));
    st.hexDisplay = true;
    // In hex display each byte is written as two uppercase hex digits followed by a space.
    st.ShowReplyBytes("~2\r");
    EXPECT_EQ(st.memo.Line(1), QStringLiteral("[001] - 返回码：7E 32 0D "));
}

// A reply with a bad checksum appears in the memo only: no prompt, the step script stays as the
// send left it, and the step waits for its time-out.
TEST(Dispatcher, ABadChecksumIsShownAndNothingElse) {
    Console c;
    c.runner().Replace(QStringLiteral("1-2-2-0x4200-a-;"));
    c.Tick();
    c.Receive(BadChecksum(ReplyFrame(0, "01")));
    EXPECT_EQ(c.MemoCount(QStringLiteral("返回码：~200")), 1);
    EXPECT_TRUE(c.prompts.Messages().isEmpty());
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-1-2-0x4200-a-;"));
    EXPECT_NEAR(c.tmrTime().Interval(), 5000, 5);  // on the real clock
}

// An error code in a reply gives one prompt, and the next tick sends the step again.
TEST(Dispatcher, AnErrorCodeIsReportedOncePerReplyAndTheStepRetried) {
    Console c;
    c.runner().Replace(QStringLiteral("1-3-2-0x4200-a-;"));
    c.Tick();
    c.Receive(ReplyFrame(0x04));
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("返回码：CID2无效")});
    c.Tick();
    EXPECT_EQ(c.tcp.writes.size(), 2);
    c.Receive(ReplyFrame(0x04));
    // A second reply to the same attempt is a duplicate: shown, not reported.
    c.Receive(ReplyFrame(0x06));
    EXPECT_EQ(c.prompts.Messages(), (QStringList{QStringLiteral("返回码：CID2无效"), QStringLiteral("返回码：CID2无效")}));
    EXPECT_EQ(c.MemoCount(QStringLiteral("重复应答，已忽略")), 1);
    c.Tick();
    EXPECT_EQ(c.tcp.writes.size(), 3) << "an error reply leaves the step to its time-out";
}

// A reply that arrives after a newer command is decoded by the newer word's decoder, here 0x4300
// rather than 0x4200.
TEST(Dispatcher, ALateReplyIsDecodedByTheNewerCommand) {
    Console c;
    QStringList decoded;
    // The comma expression appends to decoded and then returns true, so the decoder accepts the
    // frame.
    c.core->dispatcher->Register(0x4200, [&](const QByteArray &) { return decoded << "42", true; });
    c.core->dispatcher->Register(0x4300, [&](const QByteArray &) { return decoded << "43", true; });
    c.runner().Replace(QStringLiteral("1-1-2-0x4200-a-;"));
    c.Tick();
    c.runner().Replace(QStringLiteral("1-1-2-0x4300-b-;"));
    c.Tick();
    c.Receive(ReplyFrame(0, "0102"));  // the answer to 0x42
    EXPECT_EQ(decoded, QStringList{"43"});
}

// Each case sets the awaited word, feeds a reply, and checks the next word and which decoders ran.
// FrameText is cleared every time.
TEST(Dispatcher, CommandWordsRewriteThemselves) {
    Console c;
    QStringList decoded;
    c.core->dispatcher->Register(0x4000, [&](const QByteArray &) { return decoded << "history", true; });
    struct Case {
        int before;
        QByteArray reply;
        int after;
        QStringList decoded;
    } cases[] = {
        {0xFE00, ReplyFrame(0), 0xFE01, {}},
        {0xFE01, ReplyFrame(0), 0xFE01, {}},
        {0x4001, ReplyFrame(0, "01"), 0x4002, {"history"}},
        {0x40110, ReplyFrame(0, "01"), 0x4002, {}},
        {0xFC002, ReplyFrame(0), 0xFC012, {}},
    };
    // A decoder can't be registered for 0xFE00; Register returns false.
    EXPECT_FALSE(c.core->dispatcher->Register(0xFE00, [](const QByteArray &) { return true; }));
    for (const Case &k : cases) {
        decoded.clear();
        c.st().AwaitReply(k.before);
        c.core->dispatcher->HandleReplyFrame(k.reply);
        EXPECT_EQ(c.st().LastWord(), k.after) << std::hex << k.before;
        EXPECT_EQ(decoded, k.decoded);
        EXPECT_TRUE(c.st().FrameText.isEmpty());
    }
}

// The reply's 0x1F fills the address box as decimal 31, sets the interval box to 5000 and stops
// timed sending.
TEST(Dispatcher, AddressRepliesFillTheAddressBox) {
    Console c;
    c.st().boxes.address = QStringLiteral("255");
    c.st().timedSending = true;
    c.st().AwaitReply(0x5001);
    c.core->dispatcher->HandleReplyFrame(ReplyFrame(0, {}, 0x1F));
    EXPECT_EQ(c.st().boxes.address, QStringLiteral("31"));
    EXPECT_EQ(c.st().boxes.interval, QStringLiteral("5000"));
    EXPECT_FALSE(c.st().timedSending);
}

// A word with no decoder (0x4400) counts as accepted and the script moves on; a decoder that
// throws on a short frame leaves the step to be retried.
TEST(Dispatcher, UnknownWordsAdvanceAndFailingDecodersDoNot) {
    Console c;
    c.core->dispatcher->Register(0x4300, [](const QByteArray &f) -> bool {
        if (f.size() < 100) throw std::runtime_error("short");
        return true;
    });
    c.runner().Replace(QStringLiteral("1-2-2-0x4400-获取告警状态-;1-2-2-0x4300-开关量-;"));
    c.Tick();
    c.Receive(ReplyFrame(0, "0001"));
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-2-2-0x4300-开关量-;"));
    c.Tick();
    c.Receive(ReplyFrame(0, "0001"));
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-1-2-0x4300-开关量-;")) << "not accepted: the timeout retries";
    EXPECT_NEAR(c.tmrTime().Interval(), 5000, 5);  // on the real clock
}

// With a library link set, Transport is 3 and the queue's request goes to the library, not to TCP.
TEST(Transports, ALibraryLinkWritesAndFeedsTheQueueWhileItWaits) {
    Console c(false);
    links::FakeLink library;
    library.name = QStringLiteral("kxSockClient");
    library.Open();
    c.core->link->SetLibraryLink(&library);
    EXPECT_EQ(c.st().Transport, 3);
    console::TSOrder clock;
    clock.code = 0x4D0000;
    c.core->queue->entries.push_back(clock);
    c.core->queue->Start();
    c.Writes();
    EXPECT_EQ(library.writes, QList<QByteArray>{Request(0x4D)});
    EXPECT_TRUE(c.tcp.writes.isEmpty());
    QList<QByteArray> got;
    c.core->link->onFrame = [&](const QByteArray &f, int64_t, int64_t) { got << f; };
    // While the queue waits, its reply is taken by the queue rather than passed to onFrame; once
    // the queue is idle, frames reach onFrame.
    library.Inject(ReplyFrame(0));
    c.tmr1().Fire();
    EXPECT_TRUE(got.isEmpty()) << "the queue's reply is the queue's, whatever the transport";
    EXPECT_FALSE(c.core->queue->Busy());
    library.Inject(ReplyFrame(0));
    c.tmr1().Fire();
    EXPECT_EQ(got.size(), 1) << "with the queue idle, frames go to the ring";
    // With the library link cleared, a send fails and the memo says so.
    c.core->link->SetLibraryLink(nullptr);
    c.st().TxFrame = Request(0x42);
    c.core->link->SendPreparedFrame();
    c.Writes();
    EXPECT_EQ(c.MemoCount(QStringLiteral("发送失败：动态库未连接")), 1);
}

// SaveMemo asks for a file with the txt filter; with no file queued in the prompts it counts as
// cancelled and writes nothing.
TEST(Memo, SaveWritesTheLinesToTheChosenFileAndCancelWritesNothing) {
    QTemporaryDir dir;
    Console c(false);
    c.st().AppendInfoLine(QStringLiteral("端口正常打开。"));
    c.st().AppendInfoLine(QStringLiteral("发送码：~2001D0420000FDA3"));
    EXPECT_FALSE(c.core->SaveMemo());  // cancelled
    EXPECT_EQ(c.prompts.shown.back().text, QStringLiteral("txt|*.txt|*|*.*"));
    const QString path = dir.filePath("memo.txt");
    c.prompts.files.push_back(path);
    ASSERT_TRUE(c.core->SaveMemo());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The saved file holds the numbered lines, each ending in CRLF.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("[000] - 端口正常打开。\r\n[001] - 发送码：~2001D0420000FDA3\r\n"));
    // Clearing the memo resets numbering to [000].
    c.core->ClearMemo();
    EXPECT_EQ(c.st().AppendInfoLine(QStringLiteral("x")), QStringLiteral("[000] - x"));
    // A path that can't be written makes SaveMemoTo return false and show a message.
    EXPECT_FALSE(c.core->SaveMemoTo(dir.filePath("no/such/dir/memo.txt")));
    EXPECT_TRUE(c.prompts.Messages().last().startsWith(QStringLiteral("无法写入文件：")));
}
