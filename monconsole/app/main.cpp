// monconsole: the monitoring console.
//   monconsole [--port PATH [--baud N]] [--address N] [--steps SCRIPT]
//              [--page N[.M]] [--conn-page N] [--tool-page N] [--stream-file FILE] [--comm-connect]
//              [--press ACTIONS] [--screenshot FILE [--after MS]] [--check] [--plot-channels LIST]
//              [--lang en|zh]
//   monconsole --run FILE|- (--port PATH | --tcp HOST:PORT) [--baud N]
//              [--address N] [--interval MS] [--dump-grids DIR] [--lang en|zh]
// --run runs a step script without a window (no display needed): memo lines
// and message texts go to stdout; exit 0 when every command step was
// answered, 3 when one ran out of attempts, 2 for usage or link errors.
// --check opens the window, lists the folders and the shipped files it
// found, and quits: 0 when nothing is missing, 1 otherwise.
// --lang picks the interface language of the run (the remembered one
// otherwise); files written keep their Chinese names in either.

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSerialPortInfo>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "assembly.h"
#include "captureaction.h"
#include "batchmain.h"
#include "commagent.h"
#include "commpageview.h"
#include "launch.h"
#include "launcher.h"
#include "pageviews.h"
#include "plotpanel.h"
#include "recordspanel.h"
#include "streamfileview.h"
#include "consoleconfig.h"
#include "consolecore.h"
#include "consolesettings.h"
#include "headless.h"
#include "helpwindow.h"
#include "sessionlog.h"
#include "linkrecovery.h"
#include "kit/textcodec.h"
#include "link/capture.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "tform1.h"
#include "tools/fileoperate.h"
#include "ui/files.h"
#include "ui/language.h"
#include "ui/programfolders.h"
#include "ui/qtprompts.h"
#include "ui/readerprogress.h"
#include "ui/stopsignals.h"

namespace {

constexpr qint64 kMaxScriptBytes = 16 << 20;

void Print(FILE *to, const QString &line) {
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// The program's own texts (messages, memo lines, the --check report).
struct Main {
    Q_DECLARE_TR_FUNCTIONS(monconsole)
};

// The run's language; a problem loading it is said on stderr and returned
// for the memo. Without a window it is --lang, else Chinese: the choice
// remembered from the window's menu is left out, so what a script reads does
// not change with it.
QStringList InstallRunLanguage(QCoreApplication &app, int argc, char **argv, bool window = false) {
    const ui::Language lang = window ? ui::ChooseLanguage(argc, argv, "monconsole")
                                     : ui::LanguageFromArguments(argc, argv).lang.value_or(ui::Language::Chinese);
    const QStringList problems = ui::InstallLanguage(app, lang, ui::TranslationsFolder());
    for (const QString &p : problems) Print(stderr, QStringLiteral("monconsole: ") + p);
    return problems;
}

int RunHeadless(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(console::kConsoleTitle);
    InstallRunLanguage(app, argc, argv);
    console::RunOptions o;
    QString error, captureFile;
    QStringList args = app.arguments().mid(1);
    if (!console::batch::TakeCaptureArgument(args, captureFile, error) || !console::ParseRunArgs(args, o, error)) {
        Print(stderr, QStringLiteral("monconsole: ") + error);
        Print(stderr, QStringLiteral("usage: monconsole --run FILE|- (--port PATH | --tcp HOST:PORT) [--baud N] "
                                     "[--address N] [--interval MS] [--dump-grids DIR] [--lang en|zh]"));
        return 2;
    }
    // A script is text of a few lines: a FIFO, a device or a huge file is
    // refused rather than read without end.
    QByteArray raw;
    QString why;
    if (o.scriptSource == QLatin1String("-")) {
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly)) raw = in.read(kMaxScriptBytes + 1);
        if (!in.isOpen()) why = Main::tr("无法读取标准输入");
        else if (raw.size() > kMaxScriptBytes)
            why = Main::tr("标准输入：脚本过大（最多 %1 字节）").arg(kMaxScriptBytes);
    } else {
        ui::ReadRegularFile(o.scriptSource, kMaxScriptBytes, raw, &why);
    }
    if (!why.isEmpty()) {
        Print(stderr, Main::tr("monconsole: 无法读取脚本：%1").arg(why));
        return 2;
    }
    const QString script = QString::fromStdString(kit::AnyToUtf8(std::string_view(raw.constData(), raw.size())));

    auto out = [](const QString &l) { Print(stdout, l); };
    auto err = [](const QString &l) { Print(stderr, l); };
    console::PrintPrompts prompts(out);
    for (const QString &l : ui::PrepareUserFolder()) err(l);
    links::SerialControl serial;
    links::TcpLink tcp;
    console::ConsoleAssembly assembly({.programDir = ui::Folders().user,
                                       .prompts = &prompts,
                                       .timers = ui::QtTimerFactory(),
                                       .serial = &serial,
                                       .tcp = &tcp});
    console::ConsoleCore &core = assembly.core;
    links::Capture capture;
    if (!captureFile.isEmpty()) {
        if (!capture.Start(captureFile, &why)) {
            Print(stderr, QStringLiteral("monconsole: ") + why);
            return 2;
        }
        capture.application = QStringLiteral("monconsole");
        capture.Attach(core.link->Serial());
        capture.Attach(tcp);
        capture.onStopped = [&err](const QString &m) { err(QStringLiteral("monconsole: ") + m); };
    }
    console::HeadlessRun run(core, out, err);
    run.onFinished = [](int code) { QTimer::singleShot(0, [code] { QCoreApplication::exit(code); }); };
    ui::StopSignals stops;
    stops.onSignal = [&run](int signal) { run.Stop(signal); };
    if (!run.Start(o, script)) return run.Finished() ? run.ExitCode() : 2;
    return app.exec();
}

// What --check reports: the folders, then every file the window needs
// that is not there.
int CheckFiles(const console::ConsoleConfig &config, const console::TComInfoList &comTypes,
               const console::ToolLauncher &launcher) {
    const ui::ProgramFolders &f = ui::Folders();
    Print(stdout, Main::tr("程序目录：%1").arg(f.program));
    Print(stdout, Main::tr("资源目录：%1").arg(f.resources));
    Print(stdout, Main::tr("库目录：%1").arg(f.libraries));
    Print(stdout, Main::tr("用户目录：%1").arg(f.user));
    QStringList needed{QDir(f.user).filePath(QStringLiteral("Config/Config.ini")),
                       QDir(f.user).filePath(QStringLiteral("Config/DeployConfig.ini")), launcher.HelpFile()};
    if (ui::CurrentLanguage() == ui::Language::English) needed << console::HelpWindow::EnglishFile(launcher.HelpFile());
    for (const QString &rel : {QStringLiteral("mdb/ParameterConfig.mdb"), QStringLiteral("Templet/Templet1.xlsx"),
                               QStringLiteral("Templet/Templet1.ini"), QStringLiteral("Templet/Templet1.txt")})
        needed << ui::ShippedFile(f.user, rel);
    int missing = config.configFound ? 0 : 1;
    for (const QString &file : needed) {
        const bool there = QFileInfo(file).isFile();
        missing += there ? 0 : 1;
        Print(stdout, (there ? Main::tr("找到：%1") : Main::tr("缺少：%1")).arg(file));
    }
    for (int i = 0; i < comTypes.Count(); ++i) {
        const bool there = comTypes.Item(i).state == 0;
        missing += there ? 0 : 1;
        Print(stdout, (there ? Main::tr("找到通信库：%1") : Main::tr("缺少通信库：%1"))
                          .arg(QDir(f.libraries).filePath(comTypes.Item(i).dll)));
    }
    return missing == 0 ? 0 : 1;
}

// "会话日志": the folder in the file manager, and where it is in the memo,
// for a machine without one (the desktop's answer can come too late to tell).
void ShowLogFolder(const console::SessionLog &log, console::ConsoleState &state, ui::IPrompts &prompts) {
    QDir().mkpath(log.Folder());
    state.AppendInfoLine(Main::tr("会话日志文件夹：%1（今天的文件：%2）").arg(log.Folder(), QFileInfo(log.CurrentFile()).fileName()));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(log.Folder())))
        prompts.Message(Main::tr("无法打开文件管理器。会话日志在：\n%1").arg(log.Folder()), QString(), ui::Icon::Information);
}

}  // namespace

static int RunProgram(int argc, char **argv) {
    if (console::batch::WantsBatch(argc, argv)) return console::batch::Main(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--run") == 0) return RunHeadless(argc, argv);
        // Answered without a display, as from a shell script or over ssh.
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            QCoreApplication app(argc, argv);
            InstallRunLanguage(app, argc, argv);
            std::fputs(console::UsageText().toUtf8().constData(), stdout);
            return 0;
        }
        if (qstrcmp(argv[i], "--version") == 0) {
            std::printf("monconsole %s\n", MON_VERSION);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(console::kConsoleTitle);
    const QStringList languageProblems = InstallRunLanguage(app, argc, argv, true);
    QCommandLineParser p;
    p.addHelpOption();
    QCommandLineOption shot("screenshot", "Save a picture of the window and quit.", "file");
    QCommandLineOption after("after", "Milliseconds before the screenshot.", "ms", "1500");
    QCommandLineOption page("page", "Task page to show first (N, or N.M for its sub-page M).", "index", "0");
    QCommandLineOption port("port", "Serial port to open at start (device path or number).", "port");
    QCommandLineOption baud("baud", "Baud rate of that port.", "n");
    QCommandLineOption address("address", "Device address.", "n");
    QCommandLineOption steps("steps", "Step script to run once the window is up.", "script");
    QCommandLineOption connPage("conn-page", "Connection page to show first.", "index", "0");
    QCommandLineOption toolPage("tool-page", "Sub-page of Tools (辅助工具) to show first.", "index", "0");
    QCommandLineOption streamFile("stream-file", "Stream file to open in 查看流文件.", "file");
    QCommandLineOption capture("capture", "Record the links' traffic into a pcapng file (menu Capture, 抓包).", "file");
    QCommandLineOption commConnect("comm-connect", "Press Connect (连接) on Library link (动态库连接) at start; --steps run once connected.");
    QCommandLineOption plotChannels("plot-channels", "Channels to tick in the live plots (from 0, separated by \",\").",
                                    "list");
    QCommandLineOption lang("lang", "Interface language of this run: zh or en (the remembered choice otherwise).", "code");
    QCommandLineOption check("check", "List the folders and the files found, then quit (1: something is missing).");
    QCommandLineOption press("press",
                             "Buttons of the shown page to click one after another, 1500 ms apart, separated by "
                             "\";\"; NAME=TEXT sets the combo box NAME first.",
                             "actions");
    p.addOptions({shot, after, page, port, baud, address, steps, connPage, toolPage, streamFile, commConnect, press, check, plotChannels, capture, lang});
    p.process(app);

    // Read-only files come from the resources, libraries from their folder,
    // everything the user changes from the user's folder.
    const ui::ProgramFolders &folders = ui::Folders();
    const QStringList seedErrors = ui::PrepareUserFolder();
    const QString appDir = folders.user;
    // ~/.config/montools/monconsole.conf
    QSettings settings(QStringLiteral("montools"), QStringLiteral("monconsole"));
    ui::QtPrompts qtPrompts;
    console::RememberedFolders prompts(qtPrompts, &settings);
    links::SerialControl serial;
    links::TcpLink tcp;
    console::ConsoleAssembly assembly(
        {.programDir = appDir, .prompts = &prompts, .timers = ui::QtTimerFactory(), .serial = &serial, .tcp = &tcp});
    console::ConsoleCore &core = assembly.core;
    // Every memo line, also past the memo's 3000, in the day's file.
    console::SessionLog sessionLog(console::SessionLog::DefaultFolder());
    sessionLog.SetContext([&core] { return console::SessionContext(core.state); });
    sessionLog.onError = [&core](const QString &why) { core.state.AppendInfoLine(Main::tr("会话日志无法写入：%1").arg(why)); };
    sessionLog.Follow(core.state.memo);
    sessionLog.Begin(Main::tr("会话开始  monconsole %1  进程 %2")
                         .arg(QStringLiteral(MON_VERSION))
                         .arg(QCoreApplication::applicationPid()));
    const console::ConsoleConfig config = console::ConsoleConfig::Read(appDir, console::ConsoleConfig::DefaultSetupIni());
    for (const QString &w : languageProblems + seedErrors + config.warnings) core.state.AppendInfoLine(w);

    console::WindowHooks hooks;
    hooks.settings = &settings;
    // The "快速读取" boxes and their gap, as the user left them.
    for (int k = 0; k < console::FastRead::kKinds; ++k) {
        const auto kind = static_cast<console::FastRead::Kind>(k);
        core.fast->SetEnabled(kind, settings.value(console::FastRead::Key(kind), false).toBool());
    }
    core.fast->gapMs = std::clamp(settings.value(QStringLiteral("fastRead/gapMs"), console::FastRead::kDefaultGapMs).toInt(), 0, 100);
    core.fast->onChanged = [&settings](console::FastRead::Kind kind, bool on) { settings.setValue(console::FastRead::Key(kind), on); };
    hooks.availablePorts = [] {
        QStringList names;
        for (const QSerialPortInfo &i : QSerialPortInfo::availablePorts()) names << i.systemLocation();
        return names;
    };
    console::LauncherDeps tools;
    tools.appDir = folders.program;
    tools.setupIni = console::ConsoleConfig::DefaultSetupIni();
    tools.start = [](const QString &program) { return QProcess::startDetached(program, {}); };
    tools.open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    tools.closeLinks = [&core] {
        core.link->CloseSerial();
        core.link->CloseTcp();
    };
    console::ToolLauncher launcher(tools);
    // A device that restarts under a running script: the window opens the link again and goes on.
    console::LinkRecovery recovery(core.state, *core.link, *core.runner, std::make_unique<ui::QtTimer>());
    // The help in a window of its own, made at its first use; it belongs to
    // the main window, so closing that one still ends the program.
    console::TForm1 *mainWindow = nullptr;
    QPointer<console::HelpWindow> help;
    hooks.help = [&help, &launcher, &mainWindow](const QString &section) {
        if (!help) help = new console::HelpWindow(console::HelpWindow::FileFor(launcher.HelpFile(), ui::CurrentLanguage()), mainWindow);
        help->ShowSection(section);
    };
    hooks.menu = [&](const QString &entry) {
        if (entry == QStringLiteral("帮助")) hooks.help(QString());
        else if (entry == QStringLiteral("会话日志")) ShowLogFolder(sessionLog, core.state, prompts);
        else launcher.Run(entry);
    };

    // Started by another program: its line names a communication type and presets.
    console::LaunchArgs launch;
    if (argc > 1 && argv[1][0] != '-') {
        const console::LaunchParse lp = console::ParseLaunchArguments(app.arguments());
        if (!lp.ok) {
            std::fprintf(stderr, "monconsole: %s\n", qPrintable(lp.error));
            // The box only where someone can close it.
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                QMessageBox::critical(nullptr, console::kConsoleTitle, lp.error);
            return console::kBadCommandLineExit;
        }
        launch = lp.args;
    }
    console::TComInfoList comTypes = console::TComInfoList::Read(appDir, folders.libraries);
    console::TCommAgents agent(
        ui::QtTimerFactory(), [&core](const QString &l) { core.state.memo.Append(l); }, folders.libraries);
    agent.AttachTo(*core.link);
    if (launch.launched) comTypes.Add(launch.comTypeName, launch.dllFile, folders.libraries);
    hooks.pageView = [&](size_t page, size_t tab) { return console::MakeTabView(assembly.pages, page, tab, core); };
    console::TForm1 window(core, config, hooks);
    mainWindow = &window;
    qtPrompts.SetParent(&window);
    ui::InstallReaderProgress(&window);  // .mdb and .xls reads keep the window alive
    console::CommPageView commPage(window, agent, comTypes);
    auto *streamView = new console::StreamFileView(prompts, QDir(appDir).filePath(QStringLiteral("Config")));
    window.ReplacePage(console::kStreamFileTab, streamView);
    console::CaptureAction captureAction(window, core.state, prompts, {&core.link->Serial(), &tcp, &agent.Link()});
    // Armed before the start-up work: a message box it raises runs its own
    // loop, and the picture and the check must still end the run. Ended
    // inside such a loop, the main loop (not running yet) ends as it starts.
    std::optional<int> ended;
    auto quit = [&] {
        int code = 0;
        if (p.isSet(check)) {
            Print(stdout, Main::tr("窗口标题：%1").arg(window.windowTitle()));
            code = CheckFiles(config, comTypes, launcher);
        }
        ended = code;
        // exit(), not quit(): it ends a message box's own loop too.
        QCoreApplication::exit(code);
    };
    // With both, the picture shows the window the check looked at.
    if (p.isSet(shot)) {
        const QString file = p.value(shot);
        QTimer::singleShot(p.value(after).toInt(), &window, [&window, file, quit] {
            window.FlushMemo();
            // A message box up (a port that does not open) is what the user sees.
            QWidget *target = &window;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w != &window && w->isVisible() && qobject_cast<QDialog *>(w)) target = w;
            target->grab().save(file);
            quit();
        });
    } else if (p.isSet(check)) {
        QTimer::singleShot(0, &window, quit);
    }
    if (p.isSet(capture)) captureAction.Start(p.value(capture));
    console::LauncherLink launcherLink(launch, ui::QtTimerFactory(), [&core](const QString &l) { core.state.AppendInfoLine(l); });
    if (launch.launched) {
        core.state.boxes.address = QString::number(launch.address);
        commPage.Select(comTypes.Count() - 1);
        agent.LoadCommDll(launch.dllFile, launch.presets);
        agent.CreateCommObject();
        launcherLink.Started(QCoreApplication::applicationPid());
    } else if (comTypes.Count() > 0) {
        agent.LoadCommDll(comTypes.Item(0).dll);
    }
    // A stop signal closes the links and the window as the user would.
    ui::StopSignals stops;
    stops.onSignal = [&](int signal) {
        tools.closeLinks();
        window.close();
        QCoreApplication::exit(ui::StopSignals::ExitCode(signal));
    };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] {
        // A quit that closes no window (a picture taken, a stop signal) keeps the settings too.
        window.SaveSettings();
        sessionLog.Write(Main::tr("==== 会话结束"));
        agent.Unload();
        launcherLink.Closing();
    });
    const QStringList pageAt = p.value(page).split(QLatin1Char('.'));
    window.PageAll->setCurrentIndex(pageAt.value(0).toInt());
    window.PageCtrlPort->setCurrentIndex(p.value(connPage).toInt());
    window.toolPages->setCurrentIndex(p.value(toolPage).toInt());
    if (auto *sub = qobject_cast<QTabWidget *>(window.PageAll->currentWidget()); sub && pageAt.size() > 1)
        sub->setCurrentIndex(pageAt.value(1).toInt());
    if (p.isSet(baud)) core.state.boxes.baud = p.value(baud);
    if (p.isSet(address)) core.state.boxes.address = p.value(address);
    if (p.isSet(port)) core.state.boxes.port = p.value(port);
    core.state.NotifyBoxes();
    core.AddressChanged();
    window.show();
    if (p.isSet(plotChannels)) {
        QList<int> channels;
        for (const QString &n : p.value(plotChannels).split(QLatin1Char(','), Qt::SkipEmptyParts)) channels << n.toInt();
        for (auto *panel : window.findChildren<plot::PlotPanel *>()) panel->Tick(channels);
        for (auto *panel : window.findChildren<plot::RecordsPanel *>()) panel->Tick(channels);
    }
    if (p.isSet(commConnect)) {
        if (p.isSet(steps))
            agent.onConnected = [&core, &agent, script = p.value(steps)] {
                core.link->SetLibraryLink(&agent.Link());
                if (core.state.StepScript.isEmpty()) core.runner->Replace(script);
            };
        agent.ConnectClick();
    }
    if (p.isSet(streamFile)) {
        const QString file = p.value(streamFile);
        QTimer::singleShot(0, streamView, [streamView, file] { streamView->LoadFile(file); });
    }
    if (p.isSet(port) && core.link->OpenSerial() && p.isSet(steps)) core.runner->Replace(p.value(steps));
    if (p.isSet(press)) {
        const QStringList actions = p.value(press).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (int i = 0; i < actions.size(); ++i) {
            QTimer::singleShot(500 + 1500 * i, &window, [&window, action = actions[i]] {
                QWidget *shown = window.PageAll->currentWidget();
                const qsizetype eq = action.indexOf(QLatin1Char('='));
                if (eq > 0) {
                    if (auto *c = shown->findChild<QComboBox *>(action.left(eq))) c->setCurrentText(action.mid(eq + 1));
                    return;
                }
                // The caption as shown, or its Chinese key in either language.
                const QByteArray key = action.toUtf8();
                const QString names[] = {action, QCoreApplication::translate("ConsoleViews", key.constData()),
                                         QCoreApplication::translate("console::PageText", key.constData())};
                for (QAbstractButton *b : shown->findChildren<QAbstractButton *>())
                    if (std::find(std::begin(names), std::end(names), b->text()) != std::end(names)) {
                        b->click();
                        return;
                    }
            });
        }
    }
    if (ended) QTimer::singleShot(0, [code = *ended] { QCoreApplication::exit(code); });
    return app.exec();
}

int main(int argc, char **argv) {
    // Kept before QApplication takes its own options out.
    const std::vector<std::string> args(argv, argv + argc);
    const int rc = RunProgram(argc, argv);
    // A language chosen in the menu with "restart now": the window and the
    // application are gone, the port is free and the settings saved.
    return ui::RestartIfRequested(rc, args);
}
