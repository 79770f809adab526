// dllbench: the protocol-library test bench.
//   dllbench [--dll PATH] [--port PORT] [--settings 9600,N,8,1] [--command LINE]
//            [--interval MS] [--timed] [--dvr-sdk PATH] [--screenshot FILE --after MS] [--lang en|zh]
//   dllbench --run --dll LIB (--port PATH | --tcp HOST:PORT) --command CODE
//            [--params V1,V2,...] [--count N] [--interval MS] [--lang en|zh] (no window)
// --dll binds a library at start (the file dialog stays the usual way);
// --port opens the serial port (a number or a device path); --command
// selects a line of the command list; --timed starts timed sending.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "controltestwindow.h"
#include "link/tcplink.h"
#include "formtestwindow.h"
#include "headlessrun.h"
#include "ui/language.h"
#include "ui/programfolders.h"
#include "ui/qtprompts.h"

namespace {

// --help and --version answer on the terminal: no display is needed for
// them, so they are handled before the window system is touched.
bool InfoOnly(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h" || a == "-?" || a == "--help-all" || a == "--version" || a == "-v" ||
            a == "--run")
            return true;
    }
    return false;
}

}  // namespace

static int RunProgram(int argc, char **argv) {
    std::unique_ptr<QCoreApplication> appHolder;
    if (InfoOnly(argc, argv))
        appHolder = std::make_unique<QCoreApplication>(argc, argv);
    else
        appHolder = std::make_unique<QApplication>(argc, argv);
    QCoreApplication &app = *appHolder;
    QCoreApplication::setApplicationName(QStringLiteral("dllbench"));
    QCoreApplication::setApplicationVersion(QStringLiteral("7.2"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("低端调试工具: protocol-library test bench (QEL调测工具[Ver7.2])."));
    p.addHelpOption();
    p.addVersionOption();
    QCommandLineOption dll("dll", "Protocol library to bind at start.", "path");
    QCommandLineOption port("port", "Serial port to open at start (number or device path).", "port");
    QCommandLineOption settings("settings", "Line settings, e.g. 9600,N,8,1.", "text");
    QCommandLineOption command("command", "Command list line to select (from 0).", "line");
    QCommandLineOption interval("interval", "Timed-send interval in ms.", "ms");
    QCommandLineOption timed("timed", "Start timed sending.");
    QCommandLineOption sdk("dvr-sdk", "DVR network SDK library.", "path");
    QCommandLineOption shot("screenshot", "Save a picture of the window and quit.", "file");
    QCommandLineOption after("after", "Milliseconds before the screenshot.", "ms", "3000");
    QCommandLineOption control("control-test", "Also show the control-test window.");
    QCommandLineOption capture("capture", "Record every link's traffic into a pcapng file.", "file");
    QCommandLineOption lang("lang", "Interface language (remembered choice when not given).", "en|zh");
    p.addOptions({dll, port, settings, command, interval, timed, sdk, shot, after, control, capture, lang});
    // The headless run: --command is then a command code.
    QCommandLineOption run("run", "Send --command CODE --count times without a window; one line per send, then a summary.");
    QCommandLineOption tcpTarget("tcp", "With --run: the device at HOST:PORT instead of --port.", "host:port");
    QCommandLineOption params("params", "With --run: template values in order, comma separated.", "values");
    QCommandLineOption count("count", "With --run: number of sends.", "n", "1");
    QCommandLineOption address("address", "With --run: device address.", "n", "1");
    QCommandLineOption verbose("verbose", "With --run: traffic on standard error too.");
    p.addOptions({run, tcpTarget, params, count, address, verbose});
    p.process(app);
    // After the parser: --help and its errors read as they always did.
    for (const QString &problem : ui::InstallLanguage(app, ui::ChooseLanguage(argc, argv, "dllbench"), ui::TranslationsFolder()))
        std::fprintf(stderr, "dllbench: %s\n", qPrintable(problem));
    if (p.isSet(run)) {
        bench::RunOptions o;
        o.dll = p.value(dll);
        o.port = p.value(port);
        o.tcp = p.value(tcpTarget);
        if (p.isSet(settings)) o.settings = p.value(settings);
        o.command = p.value(command);
        o.params = p.value(params);
        o.count = p.value(count);
        if (p.isSet(interval)) o.interval = p.value(interval);
        o.address = p.value(address);
        o.verbose = p.isSet(verbose);
        QTextStream out(stdout), err(stderr);
        return bench::RunHeadless(o, out, err);
    }
    QCoreApplication::setApplicationName(QCoreApplication::translate("bench::Main", "低端调试工具"));

    ui::QtPrompts prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    // A device that restarts is connected to again without "打开端口".
    tcp.SetReconnect(links::TcpLink::kReconnectAttempts, links::TcpLink::kReconnectPauseMs);
    ui::QtTimer timer;
    bench::BenchDeps deps;
    deps.prompts = &prompts;
    deps.serial = &serial;
    deps.tcp = &tcp;
    deps.timer = &timer;
    const QStringList seedErrors = ui::PrepareUserFolder();
    for (const QString &e : seedErrors) std::fprintf(stderr, "dllbench: %s\n", qPrintable(e));
    deps.appDir = ui::Folders().user;
    deps.libraryDir = ui::Folders().libraries;
    deps.dvrSdk = std::make_unique<bench::THikSDKProxy>(p.value(sdk));
    deps.startProgram = [](const QString &program) { return QProcess::startDetached(program, {}); };
    bench::TFormTest logic(std::move(deps));
    bench::TFormTestWindow window(&logic, &prompts);
    prompts.SetParent(&window);
    if (p.isSet(interval)) {
        logic.in.interval = p.value(interval);
        window.intervalEdit->setText(p.value(interval));
    }
    window.show();
    if (p.isSet(capture) && !window.StartCapture(p.value(capture))) return 2;
    // Armed before the start-up work: a message box it raises (a port that
    // does not open) runs its own loop, and the picture must still be taken.
    bool shotTaken = false;
    if (p.isSet(shot)) {
        const QString file = p.value(shot);
        QTimer::singleShot(p.value(after).toInt(), &window, [&window, file, &shotTaken] {
            QWidget *target = &window;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w != &window && w->isVisible() && qobject_cast<QDialog *>(w)) target = w;
            target->grab().save(file);
            shotTaken = true;
            // exit(), not quit(): it ends the message box's own loop too.
            QApplication::exit(0);
        });
    }
    window.ApplyStart(p.value(dll), p.value(port), p.value(settings),
                      p.isSet(command) ? p.value(command).toInt() : (p.isSet(dll) ? 0 : -1));
    if (shotTaken) {
        logic.Shutdown();
        return 0;
    }
    if (p.isSet(timed)) logic.StartTimed();
    if (p.isSet(control)) window.OpenControlTest(false);

    const int rc = QCoreApplication::exec();
    logic.Shutdown();
    return rc;
}

int main(int argc, char **argv) {
    // Kept before QApplication takes its own options out.
    const std::vector<std::string> args(argv, argv + argc);
    const int rc = RunProgram(argc, argv);
    // A language chosen in the menu with "restart now": the window and the
    // application are gone, the port is free and the settings saved.
    return ui::RestartIfRequested(rc, args);
}
