// monconsole: the monitoring console.
//   monconsole [--port PATH [--baud N]] [--address N] [--steps SCRIPT]
//              [--page N[.M]] [--conn-page N] [--tool-page N] [--stream-file FILE] [--comm-connect]
//              [--press ACTIONS] [--screenshot FILE [--after MS]]
//   monconsole --run FILE|- (--port PATH | --tcp HOST:PORT) [--baud N]
//              [--address N] [--interval MS] [--dump-grids DIR]
// --run runs a step script without a window (no display needed): memo lines
// and message texts go to stdout; exit 0 when every command step was
// answered, 3 when one ran out of attempts, 2 for usage or link errors.
#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSerialPortInfo>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "assembly.h"
#include "commagent.h"
#include "commpageview.h"
#include "launch.h"
#include "launcher.h"
#include "pageviews.h"
#include "streamfileview.h"
#include "consoleconfig.h"
#include "consolecore.h"
#include "headless.h"
#include "linkrecovery.h"
#include "kit/textcodec.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "tform1.h"
#include "tools/fileoperate.h"
#include "ui/files.h"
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

int RunHeadless(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(console::kConsoleTitle);
    console::RunOptions o;
    QString error;
    if (!console::ParseRunArgs(app.arguments().mid(1), o, error)) {
        Print(stderr, QStringLiteral("monconsole: ") + error);
        Print(stderr, QStringLiteral("usage: monconsole --run FILE|- (--port PATH | --tcp HOST:PORT) [--baud N] "
                                     "[--address N] [--interval MS] [--dump-grids DIR]"));
        return 2;
    }
    // A script is text of a few lines: a FIFO, a device or a huge file is
    // refused rather than read without end.
    QByteArray raw;
    QString why;
    if (o.scriptSource == QLatin1String("-")) {
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly)) raw = in.read(kMaxScriptBytes + 1);
        if (!in.isOpen()) why = QStringLiteral("无法读取标准输入");
        else if (raw.size() > kMaxScriptBytes) why = QStringLiteral("标准输入：脚本过大（最多 %1 字节）").arg(kMaxScriptBytes);
    } else {
        ui::ReadRegularFile(o.scriptSource, kMaxScriptBytes, raw, &why);
    }
    if (!why.isEmpty()) {
        Print(stderr, QStringLiteral("monconsole: cannot read ") + why);
        return 2;
    }
    const QString script = QString::fromStdString(kit::AnyToUtf8(std::string_view(raw.constData(), raw.size())));

    auto out = [](const QString &l) { Print(stdout, l); };
    auto err = [](const QString &l) { Print(stderr, l); };
    console::PrintPrompts prompts(out);
    links::SerialControl serial;
    links::TcpLink tcp;
    console::ConsoleAssembly assembly({.programDir = QCoreApplication::applicationDirPath(),
                                       .prompts = &prompts,
                                       .timers = ui::QtTimerFactory(),
                                       .serial = &serial,
                                       .tcp = &tcp});
    console::ConsoleCore &core = assembly.core;
    console::HeadlessRun run(core, out, err);
    run.onFinished = [](int code) { QTimer::singleShot(0, [code] { QCoreApplication::exit(code); }); };
    ui::StopSignals stops;
    stops.onSignal = [&run](int signal) { run.Stop(signal); };
    if (!run.Start(o, script)) return run.Finished() ? run.ExitCode() : 2;
    return app.exec();
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--run") == 0) return RunHeadless(argc, argv);
        // Answered without a display, as from a shell script or over ssh.
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            std::fputs("usage: monconsole [--port PATH [--baud N]] [--address N] [--steps SCRIPT]\n"
                       "                  [--page N[.M]] [--screenshot FILE [--after MS]]\n"
                       "       monconsole --run FILE|- (--port PATH | --tcp HOST:PORT) [--baud N]\n"
                       "                  [--address N] [--interval MS] [--dump-grids DIR]\n"
                       "--run runs a step script without a window: memo lines and message texts\n"
                       "go to standard output; exit 0 when every command step was answered, 3 when\n"
                       "one ran out of attempts, 2 on a usage or link error.\n",
                       stdout);
            return 0;
        }
        if (qstrcmp(argv[i], "--version") == 0) {
            std::printf("monconsole %s\n", MON_VERSION);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(console::kConsoleTitle);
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
    QCommandLineOption toolPage("tool-page", "Sub-page of 辅助工具 to show first.", "index", "0");
    QCommandLineOption streamFile("stream-file", "Stream file to open in 查看流文件.", "file");
    QCommandLineOption commConnect("comm-connect", "Press 连接 on 动态库连接 at start; --steps run once connected.");
    QCommandLineOption press("press",
                             "Buttons of the shown page to click one after another, 1500 ms apart, separated by "
                             "\";\"; NAME=TEXT sets the combo box NAME first.",
                             "actions");
    p.addOptions({shot, after, page, port, baud, address, steps, connPage, toolPage, streamFile, commConnect, press});
    p.process(app);

    const QString appDir = QCoreApplication::applicationDirPath();
    ui::QtPrompts prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    console::ConsoleAssembly assembly(
        {.programDir = appDir, .prompts = &prompts, .timers = ui::QtTimerFactory(), .serial = &serial, .tcp = &tcp});
    console::ConsoleCore &core = assembly.core;
    const console::ConsoleConfig config = console::ConsoleConfig::Read(appDir, console::ConsoleConfig::DefaultSetupIni());
    for (const QString &w : config.warnings) core.state.AppendInfoLine(w);

    console::WindowHooks hooks;
    // ~/.config/montools/monconsole.conf
    QSettings settings(QStringLiteral("montools"), QStringLiteral("monconsole"));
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
    tools.appDir = appDir;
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
    hooks.menu = [&launcher](const QString &entry) { launcher.Run(entry); };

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
    console::TComInfoList comTypes = console::TComInfoList::Read(appDir);
    console::TCommAgents agent(
        ui::QtTimerFactory(), [&core](const QString &l) { core.state.memo.Append(l); }, appDir);
    agent.AttachTo(*core.link);
    if (launch.launched) comTypes.Add(launch.comTypeName, launch.dllFile, appDir);
    hooks.pageView = [&](size_t page, size_t tab) { return console::MakeTabView(assembly.pages, page, tab, core); };
    console::TForm1 window(core, config, hooks);
    prompts.SetParent(&window);
    ui::InstallReaderProgress(&window);  // .mdb and .xls reads keep the window alive
    console::CommPageView commPage(window, agent, comTypes);
    auto *streamView = new console::StreamFileView(prompts, QDir(appDir).filePath(QStringLiteral("Config")));
    window.toolPages->removeTab(0);
    window.toolPages->insertTab(0, streamView, QStringLiteral("查看流文件"));
    window.toolPages->setCurrentIndex(0);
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
                for (QAbstractButton *b : shown->findChildren<QAbstractButton *>())
                    if (b->text() == action) {
                        b->click();
                        return;
                    }
            });
        }
    }
    if (p.isSet(shot)) {
        const QString file = p.value(shot);
        QTimer::singleShot(p.value(after).toInt(), &window, [&window, file] {
            window.FlushMemo();
            window.grab().save(file);
            QApplication::quit();
        });
    }
    return app.exec();
}
