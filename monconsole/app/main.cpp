// monconsole: the monitoring console.
//   monconsole [--port PATH [--baud N]] [--address N] [--steps SCRIPT]
//              [--page N] [--screenshot FILE [--after MS]]
//   monconsole --run FILE|- (--port PATH | --tcp HOST:PORT) [--baud N]
//              [--address N] [--interval MS] [--dump-grids DIR]
// --run runs a step script without a window (no display needed): memo lines
// and message texts go to stdout; exit 0 when every command step was
// answered, 3 when one ran out of attempts, 2 for usage or link errors.
#include <QApplication>
#include <QGuiApplication>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSerialPortInfo>
#include <QTimer>
#include <QTabWidget>
#include <QUrl>
#include <cstdio>

#include "acquisition.h"
#include "channeltables.h"
#include "channeltablesview.h"
#include "consoleconfig.h"
#include "consolecore.h"
#include "headless.h"
#include "launch.h"
#include "kit/textcodec.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "tform1.h"
#include "tools/fileoperate.h"
#include "ui/qtprompts.h"

namespace {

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
    QFile in;
    const bool fromStdin = o.scriptSource == QLatin1String("-");
    if (fromStdin ? !in.open(stdin, QIODevice::ReadOnly) : (in.setFileName(o.scriptSource), !in.open(QIODevice::ReadOnly))) {
        Print(stderr, QStringLiteral("monconsole: cannot read %1").arg(o.scriptSource));
        return 2;
    }
    const QByteArray raw = in.readAll();
    const QString script = QString::fromStdString(kit::AnyToUtf8(std::string_view(raw.constData(), raw.size())));

    auto out = [](const QString &l) { Print(stdout, l); };
    auto err = [](const QString &l) { Print(stderr, l); };
    console::PrintPrompts prompts(out);
    links::SerialControl serial;
    links::TcpLink tcp;
    console::CoreDeps deps;
    deps.timers = ui::QtTimerFactory();
    deps.prompts = &prompts;
    deps.serial = &serial;
    deps.tcp = &tcp;
    console::ConsoleCore core(std::move(deps));
    core.AddPage(std::make_unique<console::AcquisitionPage>());
    console::HeadlessRun run(core, out, err);
    run.onFinished = [](int code) { QTimer::singleShot(0, [code] { QCoreApplication::exit(code); }); };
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
    p.addOptions({shot, after, page, port, baud, address, steps});
    p.process(app);

    // Started by another program: one argument of fields separated by CRs.
    console::LaunchParse launch;
    if (!p.positionalArguments().isEmpty()) {
        launch = console::ParseLaunchArguments(app.arguments().mid(0, 1) + p.positionalArguments().mid(0, 1));
        if (!launch.ok) {
            std::fprintf(stderr, "monconsole: %s\n", qPrintable(launch.error));
            // The box only where someone can close it.
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                ui::QtPrompts().Message(launch.error, QString(), ui::Icon::Error);
            return console::kBadCommandLineExit;
        }
    }

    const QString appDir = QCoreApplication::applicationDirPath();
    ui::QtPrompts prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    console::CoreDeps deps;
    deps.timers = ui::QtTimerFactory();
    deps.prompts = &prompts;
    deps.serial = &serial;
    deps.tcp = &tcp;
    console::ConsoleCore core(std::move(deps));
    core.AddPage(std::make_unique<console::AcquisitionPage>());
    console::TFileOperate store(appDir, prompts);
    auto tablesPage = std::make_unique<console::ChannelTablesPage>(appDir, store);
    console::ChannelTablesPage *tables = tablesPage.get();
    core.AddPage(std::move(tablesPage));
    const console::ConsoleConfig config = console::ConsoleConfig::Read(appDir, console::ConsoleConfig::DefaultSetupIni());

    console::WindowHooks hooks;
    hooks.availablePorts = [] {
        QStringList names;
        for (const QSerialPortInfo &i : QSerialPortInfo::availablePorts()) names << i.systemLocation();
        return names;
    };
    hooks.menu = [appDir](const QString &entry) {
        if (entry == QLatin1String("portprobe") || entry == QLatin1String("dllbench"))
            QProcess::startDetached(QDir(appDir).filePath(entry), {});
        else if (entry == QLatin1String("数据处理"))
            QProcess::startDetached(QDir(appDir).filePath(QStringLiteral("Tools/DealDate")), {});
    };
    console::TForm1 window(core, config, hooks);
    prompts.SetParent(&window);
    console::ChannelTablesView::Install(window, *tables, core.state);
    tables->LoadChannelWorkbook(false);  // pressed as the window is created
    const QStringList pageAt = p.value(page).split(QLatin1Char('.'));
    window.PageAll->setCurrentIndex(pageAt.value(0).toInt());
    if (auto *sub = qobject_cast<QTabWidget *>(window.PageAll->currentWidget()); sub && pageAt.size() > 1)
        sub->setCurrentIndex(pageAt.value(1).toInt());
    if (launch.args.launched) core.state.boxes.address = QString::number(launch.args.address);
    console::LauncherLink launcher(launch.args, ui::QtTimerFactory(),
                                   [&core](const QString &line) { core.state.memo.AppendInfoLine(line); });
    if (p.isSet(baud)) core.state.boxes.baud = p.value(baud);
    if (p.isSet(address)) core.state.boxes.address = p.value(address);
    if (p.isSet(port)) core.state.boxes.port = p.value(port);
    core.state.NotifyBoxes();
    core.AddressChanged();
    window.show();
    if (p.isSet(port) && core.link->OpenSerial() && p.isSet(steps)) core.runner->Replace(p.value(steps));
    if (p.isSet(shot)) {
        const QString file = p.value(shot);
        QTimer::singleShot(p.value(after).toInt(), &window, [&window, file] {
            window.FlushMemo();
            window.grab().save(file);
            QApplication::quit();
        });
    }
    launcher.Started(QCoreApplication::applicationPid());
    const int code = app.exec();
    launcher.Closing();
    return code;
}
