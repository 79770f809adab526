/*
 * Checks how a launch command line is parsed, how launcher messages are packed into fixed records
 * and split out of a byte stream, and how LauncherLink reports to a launcher over a local socket.
 * ParseLaunchLine splits the line on CR into fields by position and returns a LaunchParse whose
 * ok, error and args the link then takes. LinkRig gives the link a timer factory that hands back a
 * ManualTimer, so tests fire the alive timer by hand, and a log sink that collects lines in a
 * list. TestLauncher listens on a socket name and records each message it decodes.
 */
#include "core/launch.h"

#include <gtest/gtest.h>

#include <QLocalSocket>

#include "testlauncher.h"
#include "ui/manualtimer.h"

// Lets gtest print QString values as quoted text in failure output rather than as raw bytes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace console {
// Prints a message as {message, wParam, lParam} on failure; it sits in namespace console so
// argument-dependent lookup finds it for console::LauncherMessage.
inline void PrintTo(const LauncherMessage &m, std::ostream *os) {
    *os << "{" << m.message << ", " << m.wParam << ", " << m.lParam << "}";
}
}  // namespace console

namespace {

using console::LauncherLink;
using console::LauncherMessage;
using console::LaunchParse;
using console::ParseLaunchLine;

// Fields go by position: launcher, tag, a skipped field, comType, dll, address, a second skipped
// field, then every later field is a preset.
TEST(LaunchLine, GoodLines) {
    struct Case {
        QString line;
        QString launcher;
        int tag;
        QString comType, dll;
        int address;
        QStringList presets;
    };
    // Seven CR-terminated fields; the third and seventh are skipped, so presets start with
    // whatever follows.
    const QString head = "launcher-1\r7\rskip\r串口通讯\rlibkxcom.so\r12\rskip\r";
    // The final CR is optional, an empty preset keeps its slot, spaces inside a preset are kept,
    // and a number may carry spaces and a sign (" -5 ", "+3"). The last case passes the int32
    // extremes.
    const QList<Case> cases = {
        {head + "9600\r1\r", "launcher-1", 7, "串口通讯", "libkxcom.so", 12, {"9600", "1"}},
        {head + "9600\r1", "launcher-1", 7, "串口通讯", "libkxcom.so", 12, {"9600", "1"}},  // no final CR
        {head, "launcher-1", 7, "串口通讯", "libkxcom.so", 12, {}},
        {head.chopped(1), "launcher-1", 7, "串口通讯", "libkxcom.so", 12, {}},
        {head + "\ry\r", "launcher-1", 7, "串口通讯", "libkxcom.so", 12, {"", "y"}},  // an empty preset keeps its place
        {head + "a b \r", "launcher-1", 7, "串口通讯", "libkxcom.so", 12, {"a b "}},
        {"/run/x.sock\r -5 \r\r\r\r+3", "/run/x.sock", -5, "", "", 3, {}},
        {"0\r2147483647\r\rT\rD\r-2147483648\r", "0", 2147483647, "T", "D", -2147483648, {}},
    };
    for (const Case &c : cases) {
        const LaunchParse r = ParseLaunchLine(c.line);
        // CRs are shown as <CR> so each failure names its case on one line; the copy is needed
        // because replace changes the string in place and c is const.
        const std::string what = QString(c.line).replace('\r', "<CR>").toStdString();
        // ASSERT ends the whole test at the first line that fails to parse, since the field checks
        // after it would mean nothing.
        ASSERT_TRUE(r.ok) << what << ": " << r.error.toStdString();
        EXPECT_TRUE(r.args.launched) << what;
        EXPECT_EQ(r.args.launcher, c.launcher) << what;
        EXPECT_EQ(r.args.tag, c.tag) << what;
        EXPECT_EQ(r.args.comTypeName, c.comType) << what;
        EXPECT_EQ(r.args.dllFile, c.dll) << what;
        EXPECT_EQ(r.args.address, c.address) << what;
        EXPECT_EQ(r.args.presets, c.presets) << what;
    }
}

// Messages are checked with contains, so a case may give only the start of the expected text.
TEST(LaunchLine, BadNumbersFailWithAMessage) {
    struct Case {
        QString line;
        QString message;
    };
    // Field 2 refuses an empty value, trailing letters, a 0x prefix, values past 32 bits,
    // full-width digits and a space between sign and digit. Too few fields gives a message with
    // the field count and the first missing field. LF is not a separator, so the last line is a
    // single field.
    const QList<Case> cases = {
        {"s\rabc\r\rT\rD\r1\r", "第2项（LauncherTag）不是十进制数：“abc”"},
        {"s\r\r\rT\rD\r1\r", "第2项（LauncherTag）不是十进制数"},
        {"s\r12x\r\rT\rD\r1\r", "第2项"},
        {"s\r0x10\r\rT\rD\r1\r", "第2项"},
        {"s\r99999999999\r\rT\rD\r1\r", "第2项"},  // past 32 bits
        {"s\r１２\r\rT\rD\r1\r", "第2项"},          // full-width digits
        {"s\r- 1\r\rT\rD\r1\r", "第2项"},
        {"s\r1\r\rT\rD\r1.5\r", "第6项（设备地址）不是十进制数：“1.5”"},
        {"s\r1\r\rT\rD\r\r", "第6项（设备地址）"},
        {"s\r1\r", "命令行只有2项，缺少第6项（设备地址）"},
        {"s", "命令行只有1项，缺少第2项（LauncherTag）"},
        {"s\n1\n\nT\nD\n1\n", "缺少第2项"},  // line feeds separate nothing
    };
    for (const Case &c : cases) {
        const LaunchParse r = ParseLaunchLine(c.line);
        const std::string what = QString(c.line).replace('\r', "<CR>").toStdString();
        EXPECT_FALSE(r.ok) << what;
        EXPECT_TRUE(r.error.contains(c.message)) << what << ": " << r.error.toStdString();
    }
}

// Element 0 is the program name. With no second element, or an empty one, parsing succeeds but the
// console counts as not launched.
TEST(LaunchLine, NoLineMeansNotLaunched) {
    for (const QStringList &args : {QStringList{}, QStringList{"monconsole"}, QStringList{"monconsole", ""}}) {
        const LaunchParse r = console::ParseLaunchArguments(args);
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.args.launched);
        EXPECT_FALSE(r.args.HasLauncher());
    }
    const LaunchParse r = console::ParseLaunchArguments({"monconsole", "s\r4\r\rT\rD\r9"});
    EXPECT_TRUE(r.ok && r.args.launched && r.args.HasLauncher());
    EXPECT_EQ(r.args.address, 9);
    // A parsed line whose launcher field is "0" or empty still has no launcher.
    EXPECT_FALSE(ParseLaunchLine("0\r4\r\rT\rD\r9").args.HasLauncher());
    EXPECT_FALSE(ParseLaunchLine("\r4\r\rT\rD\r9").args.HasLauncher());
}

// Each record is 20 bytes, little-endian: a 4-byte message (0x0472 = 1138), an 8-byte wParam and
// an 8-byte lParam.
TEST(LauncherRecord, LayoutAndStreamSplitting) {
    const QByteArray r = console::EncodeLauncherMessage({1138, 7, 0x0102030405060708});
    EXPECT_EQ(r.toHex(), "72040000" "0700000000000000" "0807060504030201");

    // Two whole records and the first 5 bytes of a third: TakeLauncherMessages returns the two and
    // leaves the 5 bytes in the buffer.
    QByteArray stream = r + console::EncodeLauncherMessage({1140, -1, 0}) + r.left(5);
    auto got = console::TakeLauncherMessages(stream);
    EXPECT_EQ(got, (std::vector<LauncherMessage>{{1138, 7, 0x0102030405060708}, {1140, -1, 0}}));
    EXPECT_EQ(stream, r.left(5));
    // Adding the other 15 bytes completes the record, which is then taken, leaving the buffer
    // empty.
    stream += r.mid(5);
    EXPECT_EQ(console::TakeLauncherMessages(stream), (std::vector<LauncherMessage>{{1138, 7, 0x0102030405060708}}));
    EXPECT_TRUE(stream.isEmpty());
}

// The link over a manual alive timer, logging into a list.
struct LinkRig {
    // The link calls the timer factory while it is being built; the factory stores a raw pointer
    // to the timer and hands ownership to the link.
    explicit LinkRig(const QString &line)
        : link(ParseLaunchLine(line).args,
               [this] {
                   auto t = std::make_unique<ui::ManualTimer>();
                   timer = t.get();
                   return std::unique_ptr<ui::ITimer>(std::move(t));
               },
               [this](const QString &s) { log << s; }) {}
    // timer and log must be declared before link: members start in declaration order, so if link
    // came first, the pointer its factory stores would then be reset to nullptr.
    ui::ManualTimer *timer = nullptr;
    QStringList log;
    LauncherLink link;
};

// Builds a six-field line for the given launcher and tag, with address 1.
QString Line(const QString &launcher, int tag) { return launcher + "\r" + QString::number(tag) + "\r\rT\rD\r1\r"; }

TEST(LauncherLink, TheThreeMessagesArriveInOrder) {
    console::testing::TestLauncher launcher;
    ASSERT_TRUE(launcher.Listening());
    LinkRig rig(Line(launcher.Name(), 77));
    ASSERT_TRUE(rig.link.Enabled());
    ASSERT_NE(rig.timer, nullptr);
    EXPECT_FALSE(rig.timer->IsActive());

    // Started sends 1138 with the tag and the given pid, then starts the alive timer at 3000 ms;
    // each Fire sends 1140.
    rig.link.Started(4242);
    EXPECT_TRUE(rig.timer->IsActive());
    EXPECT_EQ(rig.timer->Starts(), std::vector<int>{3000});
    ASSERT_TRUE(rig.timer->Fire());
    ASSERT_TRUE(rig.timer->Fire());
    rig.link.Closing();
    EXPECT_FALSE(rig.timer->IsActive());
    rig.link.Closing();  // a second close sends nothing more

    // The test launcher reads its socket asynchronously, so the test waits until four records have
    // arrived.
    ASSERT_TRUE(launcher.WaitFor(4));
    EXPECT_EQ(launcher.Received(),
              (std::vector<LauncherMessage>{{1138, 77, 4242}, {1140, 77, 0}, {1140, 77, 0}, {1139, 77, 0}}));
    // Every message went over a single connection, and nothing was left half-read.
    EXPECT_EQ(launcher.Connections(), 1);
    EXPECT_EQ(launcher.Pending(), 0);
    EXPECT_TRUE(rig.log.isEmpty()) << rig.log.join('\n').toStdString();
}

// Nobody listens on this path, yet five failed sends produce one log line naming it.
TEST(LauncherLink, AnAbsentLauncherCostsOneLogLine) {
    QTemporaryDir dir;
    const QString name = dir.path() + "/nobody";
    LinkRig rig(Line(name, 3));
    rig.link.Started(1);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(rig.timer->Fire());
    ASSERT_EQ(rig.log.size(), 1);
    EXPECT_TRUE(rig.log[0].contains(name)) << rig.log[0].toStdString();

    // It turns up later: the next messages reach it.
    QLocalServer server;
    // Once a server listens on the name, the next fire and the close reach it, so the link tries
    // to connect again on later sends.
    ASSERT_TRUE(server.listen(name));
    QByteArray bytes;
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&] {
        QLocalSocket *s = server.nextPendingConnection();
        QObject::connect(s, &QLocalSocket::readyRead, s, [&bytes, s] { bytes += s->readAll(); });
    });
    ASSERT_TRUE(rig.timer->Fire());
    rig.link.Closing();
    // 40 bytes is two 20-byte records.
    ASSERT_TRUE(ui::testloop::Until([&] { return bytes.size() >= 40; }));
    EXPECT_EQ(console::TakeLauncherMessages(bytes), (std::vector<LauncherMessage>{{1140, 3, 0}, {1139, 3, 0}}));
    EXPECT_EQ(rig.log.size(), 1);
}

// The launcher stops after the start message arrives.
TEST(LauncherLink, ALauncherThatGoesAwayCostsOneLogLine) {
    console::testing::TestLauncher launcher;
    LinkRig rig(Line(launcher.Name(), 5));
    rig.link.Started(9);
    ASSERT_TRUE(launcher.WaitFor(1));
    launcher.Stop();
    // Writing to a closed peer must neither crash (SIGPIPE) nor repeat the log.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(rig.timer->Fire());
        // Lets the socket see the peer go away between fires.
        ui::testloop::App().processEvents();
    }
    rig.link.Closing();
    EXPECT_EQ(rig.log.size(), 1) << rig.log.join('\n').toStdString();
    EXPECT_EQ(launcher.Received(), (std::vector<LauncherMessage>{{1138, 5, 9}}));
}

TEST(LauncherLink, NoLauncherNoMessages) {
    // A null line, a "0" launcher and an empty launcher each leave the link disabled with no alive
    // timer; Started and Closing then send and log nothing.
    for (const QString &line : {QString(), Line("0", 1), Line("", 1)}) {
        LinkRig rig(line);
        EXPECT_FALSE(rig.link.Enabled());
        EXPECT_EQ(rig.link.AliveTimer(), nullptr);
        rig.link.Started(1);
        rig.link.Closing();
        EXPECT_TRUE(rig.log.isEmpty());
    }
}

}  // namespace
