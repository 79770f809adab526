// The session log: every memo line in the day's file, the head and the
// link it refers to, a new file each day, and the folder kept bounded.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "consolestate.h"
#include "kit/clock.h"
#include "sessionlog.h"

using console::SessionLog;

namespace {

kit::LocalTime g_now{2026, 12, 13, 9, 5, 7, 42, 7};
kit::LocalTime Now() { return g_now; }

struct Clock {
    Clock() { kit::SetWallClock(&Now); }
    ~Clock() { kit::SetWallClock(nullptr); }
};

QStringList FileLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void Touch(const QDir &dir, const QString &name, qint64 bytes) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

}  // namespace

// The memo clears at 3000 lines; the log still has the first line, each
// with its time stamp, after the head and the link it refers to.
TEST(SessionLog, KeepsEveryMemoLineAfterTheMemoCleared) {
    Clock clock;
    QTemporaryDir tmp;
    console::ConsoleState st;
    st.boxes.port = QStringLiteral("/dev/ttyUSB0");
    st.boxes.address = QStringLiteral("1");
    SessionLog log(tmp.filePath(QStringLiteral("logs")));
    log.SetContext([&st] { return console::SessionContext(st); });
    log.Follow(st.memo);
    log.Begin(QStringLiteral("会话开始"));
    st.SetShowTime(true);  // the memo's own stamp is not written twice
    for (int i = 0; i < 3005; ++i) st.AppendInfoLine(QStringLiteral("返回码：~2001D0000000FDB0  （37 ms）"));
    st.boxes.address = QStringLiteral("2");
    st.AppendInfoLine(QStringLiteral("端口关闭"));
    EXPECT_LT(st.memo.Count(), 10);

    EXPECT_EQ(log.CurrentFile(), tmp.filePath(QStringLiteral("logs/2026-12-13.log")));
    const QStringList lines = FileLines(log.CurrentFile());
    ASSERT_EQ(lines.size(), 2 + 3005 + 2);
    EXPECT_EQ(lines[0], QStringLiteral("09:05:07.042 ==== 会话开始"));
    EXPECT_EQ(lines[1], QStringLiteral("09:05:07.042 ---- 串口 /dev/ttyUSB0 9600,N,8,1  地址 1"));
    EXPECT_EQ(lines[2], QStringLiteral("09:05:07.042 [000] - 返回码：~2001D0000000FDB0  （37 ms）"));
    EXPECT_EQ(lines[3002], QStringLiteral("09:05:07.042 [3000] - 返回码：~2001D0000000FDB0  （37 ms）"));
    EXPECT_EQ(lines[3003], QStringLiteral("09:05:07.042 [000] - 返回码：~2001D0000000FDB0  （37 ms）"));
    EXPECT_EQ(lines[3007], QStringLiteral("09:05:07.042 ---- 串口 /dev/ttyUSB0 9600,N,8,1  地址 2"));
    EXPECT_EQ(lines[3008], QStringLiteral("09:05:07.042 [004] - 端口关闭"));
}

// A session over midnight goes on in the next day's file under the same
// head; a second session of a day appends to that day's file.
TEST(SessionLog, OneFileADayWithTheHeadAtTheTopOfEach) {
    Clock clock;
    QTemporaryDir tmp;
    {
        SessionLog log(tmp.path());
        log.Begin(QStringLiteral("会话 A"));
        log.Write(QStringLiteral("before"));
        g_now.day = 14;
        g_now.hour = 0;
        log.Write(QStringLiteral("after\rmidnight"));
        EXPECT_EQ(FileLines(tmp.filePath("2026-12-14.log")),
                  (QStringList{"00:05:07.042 ==== 会话 A", "00:05:07.042 after\\rmidnight"}));
    }
    SessionLog again(tmp.path());
    again.Begin(QStringLiteral("会话 B"));
    again.Write(QStringLiteral("next"));
    EXPECT_EQ(FileLines(tmp.filePath("2026-12-14.log")).mid(2),
              (QStringList{"00:05:07.042 ==== 会话 B", "00:05:07.042 next"}));
    EXPECT_EQ(FileLines(tmp.filePath("2026-12-13.log")),
              (QStringList{"09:05:07.042 ==== 会话 A", "09:05:07.042 before"}));
    g_now.day = 13;
    g_now.hour = 9;
}

TEST(SessionLog, NamesOfLogFiles) {
    struct Case {
        const char *name;
        bool ok;
        int part;
    } cases[] = {{"2026-12-13.log", true, 1}, {"2026-12-13-2.log", true, 2}, {"2026-12-13-10.log", true, 10},
                 {"2026-02-30.log", false, 0}, {"2026-12-13-1.log", false, 0}, {"notes.log", false, 0},
                 {"2026-12-13.log.bak", false, 0}};
    for (const Case &c : cases) {
        QDate d;
        int part = 0;
        EXPECT_EQ(SessionLog::ParseName(QString::fromUtf8(c.name), &d, &part), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(part, c.part) << c.name;
            EXPECT_EQ(SessionLog::FileName(d, part), QString::fromUtf8(c.name));
        }
    }
}

// Files older than the days kept go; then the oldest while the folder is
// over its cap; the file being written and other files stay.
TEST(SessionLog, PrunesByAgeThenBySize) {
    Clock clock;
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    Touch(dir, "2026-11-13.log", 10);    // 30 days before: goes
    Touch(dir, "2026-11-14.log", 100);   // 29 days before: kept by age, oldest by size
    Touch(dir, "2026-12-01.log", 100);
    Touch(dir, "2026-12-01-2.log", 100);
    Touch(dir, "2026-12-01-10.log", 100);
    Touch(dir, "2026-12-12.log", 100);
    Touch(dir, "README.txt", 5000);
    Touch(dir, "2026-12-13.log", 400);  // today's, being written
    SessionLog::Limits limits;
    limits.maxTotalBytes = 650;
    SessionLog log(tmp.path(), limits);
    log.Write(QStringLiteral("x"));
    QStringList left = dir.entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{"2026-12-01-10.log", "2026-12-12.log", "2026-12-13.log", "README.txt"}));

    // Today's file alone over the cap stays: it is the one being written.
    limits.maxTotalBytes = 10;
    SessionLog small(tmp.path(), limits);
    small.Write(QStringLiteral("y"));
    EXPECT_EQ(dir.entryList(QDir::Files, QDir::Name), (QStringList{"2026-12-13.log", "README.txt"}));
}

// A day past the file cap goes on in a new part.
TEST(SessionLog, ADayPastTheFileCapGoesOnInANewPart) {
    Clock clock;
    QTemporaryDir tmp;
    SessionLog::Limits limits;
    limits.maxFileBytes = 60;
    SessionLog log(tmp.path(), limits);
    log.Begin(QStringLiteral("head"));
    for (int i = 0; i < 6; ++i) log.Write(QStringLiteral("line %1 of twenty chars").arg(i));
    const QStringList second = FileLines(tmp.filePath("2026-12-13-2.log"));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second.front(), QStringLiteral("09:05:07.042 ==== head"));
    EXPECT_EQ(log.CurrentFile(), tmp.filePath("2026-12-13-3.log"));
    QStringList all;
    for (const char *f : {"2026-12-13.log", "2026-12-13-2.log", "2026-12-13-3.log"})
        for (const QString &l : FileLines(tmp.filePath(f)))
            if (!l.contains("====")) all << l.mid(13);
    EXPECT_EQ(all.size(), 6);
    EXPECT_EQ(all.last(), QStringLiteral("line 5 of twenty chars"));
}

// A folder that cannot be made: told once, lines refused, nothing else.
TEST(SessionLog, AnUnwritableFolderIsToldOnce) {
    QTemporaryDir tmp;
    Touch(QDir(tmp.path()), "file", 1);
    SessionLog log(tmp.filePath("file/logs"));
    QStringList told;
    log.onError = [&told](const QString &why) { told << why; };
    EXPECT_FALSE(log.Write(QStringLiteral("a")));
    EXPECT_FALSE(log.Write(QStringLiteral("b")));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(tmp.filePath("file/logs"))) << told[0].toStdString();
}
