// The program keeps what the user left: remembered boxes come back at
// start, the command line wins over them, what the window shows at the end
// is kept, and the session is in the day's log.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/testloop.h"

namespace {

// The console started offscreen with its settings and data in home.
void Start(QProcess &p, const QTemporaryDir &home, const QStringList &args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(MONCONSOLE_PATH, args);
}

}  // namespace

TEST(ConsoleProgram, RemembersWhatWasLeftAndTheCommandLineWins) {
    ui::testloop::App();
    QTemporaryDir home;
    const QString conf = home.filePath("config/montools/monconsole.conf");
    {
        QSettings s(conf, QSettings::IniFormat);
        s.setValue("link/port", "/tmp/remembered-port");
        s.setValue("link/baud", "19200");
        s.setValue("link/address", "3");
    }
    QProcess p;
    Start(p, home, {"--address", "9", "--screenshot", home.filePath("shot.png"), "--after", "300"});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(ui::testloop::Until([&] { return p.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    QSettings s(conf, QSettings::IniFormat);
    EXPECT_EQ(s.value("link/port").toString(), QStringLiteral("/tmp/remembered-port"));
    EXPECT_EQ(s.value("link/baud").toString(), QStringLiteral("19200"));
    EXPECT_EQ(s.value("link/address").toString(), QStringLiteral("9"));
    EXPECT_FALSE(s.value("window/geometry").toByteArray().isEmpty());

    QFile log(home.filePath("data/montools/monconsole/logs/") + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("==== 会话开始  monconsole"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("==== 会话结束"))) << text.toStdString();
}

// A port that does not open raises a message box during start-up: its own
// loop used to keep a picture or a check from ever ending the run. The
// picture shows the box, and the run still ends and keeps the settings.
TEST(ConsoleProgram, APictureOrCheckEndsEvenWhenAStartUpBoxIsUp) {
    ui::testloop::App();
    const QStringList tails[] = {{"--screenshot", "shot.png", "--after", "300"}, {"--check"}};
    for (const QStringList &tail : tails) {
        SCOPED_TRACE(tail.join(' ').toStdString());
        QTemporaryDir home;
        QProcess p;
        Start(p, home, QStringList{"--port", "/nonexistent/ttyUSB9"} + tail);
        ASSERT_TRUE(p.waitForStarted(5000));
        ASSERT_TRUE(ui::testloop::Until([&] { return p.state() == QProcess::NotRunning; }, 20000))
            << "the run hung behind the box";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        if (tail.first() == "--screenshot") {
            QFile shot(home.filePath("shot.png"));
            ASSERT_TRUE(shot.open(QIODevice::ReadOnly)) << "no picture";
            const QByteArray head = shot.read(24);  // PNG: the width is bytes 16-19 of IHDR
            ASSERT_TRUE(head.startsWith("\x89PNG"));
            const uint32_t width = uint8_t(head[16]) << 24 | uint8_t(head[17]) << 16 | uint8_t(head[18]) << 8 | uint8_t(head[19]);
            EXPECT_LT(width, 800u) << "the box, not the whole window";
        }
        QSettings s(home.filePath("config/montools/monconsole.conf"), QSettings::IniFormat);
        EXPECT_EQ(s.value("link/port").toString(), QStringLiteral("/nonexistent/ttyUSB9"));
    }
}
