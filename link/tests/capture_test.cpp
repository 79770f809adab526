// The capture file read back by tshark, a reader we did not write: every
// chunk in order with its direction, interface and time, PPP frames under
// their own type, and a file that cannot be written stops the capture only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "kit/filesizelimit.h"
#include "link/capture.h"
#include "link/fakelink.h"

using namespace links;

namespace {

// Tests that read the file back skip themselves when tshark is not on the PATH.
bool HaveTshark() { return !QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty(); }

// One line per record: the fields asked, separated by "|".
QStringList Tshark(const QString &file, const QStringList &fields, const QStringList &options = {}) {
    // Options come before "-r" so a test can pass preferences such as the PPP FCS type.
    QStringList args = options;
    args << QStringList{QStringLiteral("-r"), file, QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-E"),
                     QStringLiteral("separator=|")};
    for (const QString &f : fields) args << QStringLiteral("-e") << f;
    QProcess p;
    p.start(QStringLiteral("tshark"), args);
    // Waits up to 60 seconds. Output from a tshark that is still running or has failed shows up as
    // missing rows, which makes the row-count assertions fail.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

TEST(Capture, EveryChunkWithDirectionInterfaceAndTime) {
    if (!HaveTshark()) GTEST_SKIP() << "tshark not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.pcapng"));
    FakeLink a, b;
    a.name = QStringLiteral("/dev/ttyUSB0");
    b.name = QStringLiteral("10.0.0.5:9000");
    Capture cap;
    ASSERT_TRUE(cap.Start(file));
    cap.Attach(a);
    cap.Attach(b);
    // This sent chunk and the injected one both arrive through the taps that Attach installed.
    ASSERT_EQ(a.Write("~200142"), 7);
    a.Inject("~2001");
    // A chunk recorded directly with an explicit microsecond time, which is what the last check
    // reads back.
    cap.Record(QStringLiteral("/dev/ttyUSB0"), CaptureDir::Received, "00\r", 1700000000123456);
    b.Write(QByteArray("\x00\x7e", 2));  // binary bytes kept as they are
    a.failWrite = true;
    // FakeLink returns before TapSent when a write fails, so there are four records, not five.
    a.Write("lost");  // refused: nothing crossed the line
    EXPECT_EQ(cap.Records(), 4);
    const QStringList rows = Tshark(file, {QStringLiteral("frame.interface_name"), QStringLiteral("frame.packet_flags_direction"),
                                           QStringLiteral("frame.len"), QStringLiteral("frame.time_epoch")});
    ASSERT_EQ(rows.size(), 4) << rows.join(QLatin1Char('\n')).toStdString();
    // In pcapng packet flags, direction 2 is outbound and 1 is inbound, so writes show 0x00000002
    // and injected bytes 0x00000001.
    const QStringList want[] = {{"/dev/ttyUSB0", "0x00000002", "7"}, {"/dev/ttyUSB0", "0x00000001", "5"},
                                {"/dev/ttyUSB0", "0x00000001", "3"}, {"10.0.0.5:9000", "0x00000002", "2"}};
    for (int i = 0; i < 4; ++i) {
        const QStringList f = rows[i].split(QLatin1Char('|'));
        ASSERT_EQ(f.size(), 4);
        EXPECT_EQ(f.mid(0, 3), want[i]) << i;
    }
    // 1700000000123456 µs should read back as 1700000000.123456000 s. The same time counted in
    // milliseconds would lose the last three digits.
    EXPECT_EQ(rows[2].split(QLatin1Char('|'))[3], QStringLiteral("1700000000.123456000"));  // microseconds kept
}

TEST(Capture, PppFramesGoOutUnstuffedForWiresharksPppDissector) {
    if (!HaveTshark()) GTEST_SKIP() << "tshark not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ppp.pcapng"));
    FakeLink link;
    link.name = QStringLiteral("/dev/ttyS1");
    Capture cap;
    ASSERT_TRUE(cap.Start(file));
    // ChunksAndPpp records every raw chunk and, in addition, each complete PPP frame as a record
    // of its own.
    cap.Attach(link, Capture::Framing::ChunksAndPpp);
    // LCP configure-request, identifier 1, no options; split over two chunks
    // behind modem talk, and 0x7D-stuffed as on the line.
    link.Write("ATD123\r");
    link.Inject(QByteArray::fromHex("7eff7d23c0217d21"));
    link.Inject(QByteArray::fromHex("7d217d207d24d1b57e"));
    // The 16-bit FCS preference lets tshark check the frame checksum, which is shown in
    // ppp.fcs.status.
    const QStringList rows = Tshark(file, {QStringLiteral("frame.interface_name"), QStringLiteral("ppp.protocol"),
                                           QStringLiteral("ppp.code"), QStringLiteral("ppp.fcs.status")},
                                   {QStringLiteral("-o"), QStringLiteral("ppp.fcs_type:16-Bit")});
    QStringList ppp;
    for (const QString &r : rows)
        if (r.startsWith(QStringLiteral("/dev/ttyS1 PPP"))) ppp << r;
    // Four rows: the modem command, the two raw chunks, and one reassembled frame.
    ASSERT_EQ(rows.size(), 4) << rows.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(ppp.size(), 1);
    EXPECT_EQ(ppp[0], QStringLiteral("/dev/ttyS1 PPP|0xc021|1|1"));  // FCS good
}

TEST(Capture, AFileThatCannotBeWrittenStopsTheCaptureNotTheLink) {
    QTemporaryDir dir;
    FakeLink link;
    Capture cap;
    QString why;
    // A directory cannot be opened as the capture file. The reason returned must name the path.
    EXPECT_FALSE(cap.Start(dir.path(), &why));  // a folder
    EXPECT_TRUE(why.contains(dir.path())) << why.toStdString();
    ASSERT_TRUE(cap.Start(dir.filePath(QStringLiteral("c.pcapng"))));
    cap.Attach(link);
    QStringList stopped;
    cap.onStopped = [&](const QString &m) { stopped << m; };
    {
        // While this limit object lives, the capture file cannot grow past the limit. Ten 20-byte
        // writes, plus the file's own headers, go beyond 200 bytes.
        kit::FileSizeLimit limit(200);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(link.Write("~20014200000000FDAE\r"), 20);
    }
    EXPECT_FALSE(cap.Active());
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_TRUE(stopped[0].contains(QStringLiteral("超出文件大小限制"))) << stopped[0].toStdString();
    // Every write still reached the link, because a capture that fails stops only itself.
    EXPECT_EQ(link.writes.size(), 10);
    // Fewer than ten records: the write that crossed the limit and all later ones are missing.
    EXPECT_LT(cap.Records(), 10);
}

TEST(Capture, ATapLeftOnALinkAfterItsCaptureIsGoneDoesNothing) {
    QTemporaryDir dir;
    FakeLink link;
    {
        Capture cap;
        ASSERT_TRUE(cap.Start(dir.filePath(QStringLiteral("c.pcapng"))));
        cap.Attach(link);
    }
    // The capture is destroyed before the link. These calls still run the link's taps and must
    // neither crash nor write anything.
    EXPECT_EQ(link.Write("x"), 1);
    link.Inject("y");
}
