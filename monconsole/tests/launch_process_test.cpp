// The console program started by a launcher: the command line's fields reach
// the console, the launcher hears 1138 at start and 1139 at the end, and a
// bad numeric field ends the start with a message and exit code 2.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "testlauncher.h"

namespace {

QProcess *Start(const QStringList &args) {
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    p->start(MONCONSOLE_PATH, args);
    return p;
}

}  // namespace

TEST(LaunchedConsole, TellsItsLauncherWhenItStartsAndWhenItCloses) {
    console::testing::TestLauncher launcher;
    ASSERT_TRUE(launcher.Listening());
    const QString line = launcher.Name() + "\r42\r\rTCP\rcomm.so\r7\r\r";
    QTemporaryDir dir;
    std::unique_ptr<QProcess> p(Start({line, "--screenshot", dir.path() + "/shot.png", "--after", "300"}));
    ASSERT_TRUE(p->waitForStarted(5000));
    const qint64 pid = p->processId();
    ASSERT_TRUE(launcher.WaitFor(2));
    ASSERT_TRUE(ui::testloop::Until([&] { return p->state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    const auto &got = launcher.Received();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.front().message, console::kLauncherCreated);
    EXPECT_EQ(got.front().wParam, 42);
    EXPECT_EQ(got.front().lParam, pid);  // the console's process stands for its window
    EXPECT_EQ(got.back().message, console::kLauncherClosed);
    EXPECT_EQ(got.back().wParam, 42);
}

TEST(LaunchedConsole, ABadNumberEndsTheStartWithAMessage) {
    ui::testloop::App();
    std::unique_ptr<QProcess> p(Start({"x\rabc\r\r"}));
    ASSERT_TRUE(ui::testloop::Until([&] { return p->state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(p->exitCode(), console::kBadCommandLineExit);
    EXPECT_NE(QString::fromUtf8(p->readAllStandardError()).indexOf("LauncherTag"), -1);
}
