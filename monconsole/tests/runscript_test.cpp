// `monconsole --run` given what is no script: refused at once with the
// reason, never a hang on a FIFO nor a read without end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// --run refuses a FIFO, a device, a directory, a file over the size limit, and standard input that
// never ends. Each run exits 2 and names the reason.
TEST(RunScript, WhatIsNoScriptIsRefusedAtOnce) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte past 16 MiB makes the file too large without writing its contents.
        ASSERT_TRUE(f.resize((16 << 20) + 1));
    }
    struct Case {
        QString script;
        QString stdinFile;  // fed to "-" when set
        const char *says;
    };
    const Case cases[] = {
        {fifo, {}, "不是普通文件"},
        {QStringLiteral("/dev/zero"), {}, "不是普通文件"},
        {dir.path(), {}, "不是普通文件"},
        {big, {}, "文件过大"},
        {QStringLiteral("-"), QStringLiteral("/dev/zero"), "脚本过大"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        QProcess p;
        // /dev/zero as standard input never reaches end of file, so only a size cap can end the
        // read.
        if (!c.stdinFile.isEmpty()) p.setStandardInputFile(c.stdinFile);
        // The port path does not exist, so no run can reach a device.
        p.start(QStringLiteral(MONCONSOLE_PATH), {"--run", c.script, "--port", "/nonexistent/tty"});
        // Closing standard input gives "-" an end of file in cases that do not read it.
        if (c.stdinFile.isEmpty()) p.closeWriteChannel();
        // The 20 second bound turns a hang on the FIFO or on an endless read into a failure.
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
    }
}

// --help names every option the program takes; a script with no command
// step ends with 2 and says so before any port is opened.
TEST(RunScript, HelpListsEveryOptionAndAnEmptyScriptEndsWithTwo) {
    QProcess help;
    help.start(QStringLiteral(MONCONSOLE_PATH), {"--help"});
    ASSERT_TRUE(help.waitForFinished(20000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char *option : {"--port", "--baud", "--address", "--steps", "--page", "--conn-page", "--tool-page",
                               "--stream-file", "--comm-connect", "--press", "--screenshot", "--after", "--run",
                               "--tcp", "--interval", "--dump-grids", "--version"})
        EXPECT_TRUE(text.contains(QLatin1String(option))) << option;

    QProcess run;
    run.start(QStringLiteral(MONCONSOLE_PATH), {"--run", "-", "--port", "/nonexistent/tty"});
    // "hello world" holds no command step, so the run exits 2 with the reason. The port path never
    // appears in the error, which shows that the port was not opened.
    run.write("hello world\n");
    run.closeWriteChannel();
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 2);
    const QString err = QString::fromUtf8(run.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("没有可识别的命令步骤"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("nonexistent"))) << "no port was opened";
}
