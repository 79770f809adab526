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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    p.setProcessEnvironment(env);
    p.start(MONCONSOLE_PATH, {"--address", "9", "--screenshot", home.filePath("shot.png"), "--after", "300"});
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
