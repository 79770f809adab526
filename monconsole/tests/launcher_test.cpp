// The tool menu on a fake installation: a setup file of our own, programs
// that are empty executable files, and a starter and opener that only
// record what they were asked.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "consoleconfig.h"
#include "fixture.h"
#include "launcher.h"

using namespace contest;

namespace {

// A temporary directory stands in for the application directory, and each hook records an event
// instead of acting. dir and events are declared before launcher, so both exist when the
// initializer calls Deps, which captures this and reads dir.path().
struct Install {
    QTemporaryDir dir;
    QStringList events;  // "close", "start <path>", "open <path>"
    console::ToolLauncher launcher;
    Install() : launcher(Deps()) {}
    // Can be called again to build another launcher with the same recording hooks, as the last
    // test does.
    console::LauncherDeps Deps() {
        console::LauncherDeps d;
        d.appDir = dir.path();
        d.setupIni = dir.filePath(QStringLiteral("etc/CorvaneSoftWareSetup.ini"));
        d.start = [this](const QString &p) {
            events << QStringLiteral("start ") + Rel(p);
            return true;
        };
        d.open = [this](const QUrl &u) {
            events << QStringLiteral("open ") + Rel(u.toLocalFile());
            return true;
        };
        d.closeLinks = [this] { events << QStringLiteral("close"); };
        return d;
    }
    // Paths relative to the temporary directory keep expectations free of its random name; the
    // directory itself comes out as ".".
    QString Rel(const QString &p) const { return QDir(dir.path()).relativeFilePath(p); }
    // Creates an empty file and its parent folders; by default it gets the owner execute bit so it
    // can stand for a program, and false leaves it a plain document.
    QString File(const QString &rel, bool executable = true) {
        const QString path = dir.filePath(rel);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.close();
        if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    // Writes the setup file to the same path Deps passes as setupIni.
    void Setup(const QByteArray &text) {
        QDir().mkpath(dir.filePath(QStringLiteral("etc")));
        QFile f(dir.filePath(QStringLiteral("etc/CorvaneSoftWareSetup.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    console::ConsoleConfig Config() const {
        return console::ConsoleConfig::Read(dir.path(), dir.filePath(QStringLiteral("etc/CorvaneSoftWareSetup.ini")));
    }
};

}  // namespace

// Without a setup file nothing is installed. ISP counts as installed because its InstallPath
// exists; EquTest does not, because its path is missing.
TEST(Launcher, TheSetupFileEnablesOnlyEntriesWhoseProgramsExist) {
    Install in;
    auto c = in.Config();
    EXPECT_FALSE(c.ispInstalled || c.equTestInstalled || c.manageDllInstalled) << "no setup file";

    const QString isp = in.File(QStringLiteral("maker/isp"));
    // This setup uses CRLF line ends and the next test uses LF, so both are read.
    in.Setup(("[ISPInstallSettings]\r\nInstallPath=" + isp.toUtf8() +
              "\r\n[EquTestInstallSettings]\r\nInstallPath=/nonexistent/equtest\r\n")
                 .constData());
    c = in.Config();
    EXPECT_TRUE(c.ispInstalled);
    EXPECT_FALSE(c.equTestInstalled);
    EXPECT_FALSE(c.manageDllInstalled);

    // The missing entry still closes the links before it fails, giving the second "close".
    EXPECT_TRUE(in.launcher.Run(QStringLiteral("ISP")));
    EXPECT_FALSE(in.launcher.Run(QStringLiteral("智能设备测试")));
    EXPECT_EQ(in.events, (QStringList{"close", "start maker/isp", "close"}));
}

// The manager's file is opened rather than started and leaves the links alone; EquTest closes them
// and then starts.
TEST(Launcher, InstalledFilesRunOrOpenAndTheManagerLeavesTheLinks) {
    Install in;
    const QString manager = in.File(QStringLiteral("maker/manager.html"), false);
    const QString equ = in.File(QStringLiteral("maker/equtest"));
    in.Setup(("[ManageDLLInstallSettings]\nInstallPath=" + manager.toUtf8() + "\n[EquTestInstallSettings]\nInstallPath=" +
              equ.toUtf8() + "\n")
                 .constData());
    in.launcher.Run(QStringLiteral("动态库管理"));
    in.launcher.Run(QStringLiteral("智能设备测试"));
    EXPECT_EQ(in.events, (QStringList{"open maker/manager.html", "close", "start maker/equtest"}));
}

// A tool is looked for beside the program, under Tools/<name>/<name> or under Tools/<name>.
// dllbench and portprobe close the links even when the tool is missing; the 数据处理 entry never
// closes them, and records nothing when absent.
TEST(Launcher, OurToolsAreFoundBesideTheProgramOrInTools) {
    struct Case {
        const char *entry;
        const char *file;
        QStringList events;
    } cases[] = {
        {"dllbench", "dllbench", {"close", "start dllbench"}},
        {"dllbench", "Tools/dllbench/dllbench", {"close", "start Tools/dllbench/dllbench"}},
        {"portprobe", "Tools/portprobe", {"close", "start Tools/portprobe"}},
        {"portprobe", nullptr, {"close"}},
        {"数据处理", "Tools/DealDate", {"start Tools/DealDate"}},
        {"数据处理", nullptr, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.entry) + " " + (k.file ? k.file : "(none)"));
        Install in;
        if (k.file) in.File(QString::fromUtf8(k.file));
        EXPECT_EQ(in.launcher.Run(QString::fromUtf8(k.entry)), k.file != nullptr);
        EXPECT_EQ(in.events, k.events);
    }
}

// The folder is opened and the old captures deleted before the sniffer is looked for, so both
// happen even when Run returns false.
TEST(Launcher, SnoopOpensTheFolderAndDeletesOldCapturesEvenWithoutTheSniffer) {
    Install in;
    // SnoopCaptureFiles gives absolute paths; Rel turns them into the relative form File expects.
    for (const QString &f : in.launcher.SnoopCaptureFiles()) in.File(in.Rel(f), false);
    EXPECT_FALSE(in.launcher.Run(QStringLiteral("串口监听Snoop")));
    for (const QString &f : in.launcher.SnoopCaptureFiles()) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    EXPECT_EQ(in.events, QStringList{"open ."});

    in.events.clear();
    in.File(QStringLiteral("Tools/Snoop/sniffer"));
    EXPECT_TRUE(in.launcher.Run(QStringLiteral("串口监听Snoop")));
    EXPECT_EQ(in.events, (QStringList{"open .", "start Tools/Snoop/sniffer"}));
}

// Without Config/帮助/index.html nothing happens and Run returns false.
TEST(Launcher, HelpOpensInTheBrowserWhenShipped) {
    Install in;
    EXPECT_FALSE(in.launcher.Run(QStringLiteral("帮助")));
    EXPECT_TRUE(in.events.isEmpty());
    in.File(QStringLiteral("Config/帮助/index.html"), false);
    EXPECT_TRUE(in.launcher.Run(QStringLiteral("帮助")));
    EXPECT_EQ(in.events, QStringList{"open Config/帮助/index.html"});
}

// Uses the console fixture so closeLinks acts on a real console link and the fake serial port's
// state can be checked after each entry.
TEST(Launcher, TheBenchClosesAnOpenSerialPortTheDataToolLeavesIt) {
    Console c(false);
    Install in;
    in.File(QStringLiteral("dllbench"));
    in.File(QStringLiteral("Tools/DealDate"));
    auto deps = in.Deps();
    deps.closeLinks = [&] {
        c.core->link->CloseSerial();
        c.core->link->CloseTcp();
    };
    console::ToolLauncher launcher(deps);
    c.st().boxes.port = QStringLiteral("/dev/ttyFAKE0");
    ASSERT_TRUE(c.core->link->OpenSerial());
    launcher.Run(QStringLiteral("数据处理"));
    EXPECT_TRUE(c.serial.PortOpen());
    launcher.Run(QStringLiteral("dllbench"));
    EXPECT_FALSE(c.serial.PortOpen());
}
