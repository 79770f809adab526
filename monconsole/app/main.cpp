// monconsole: the monitoring console.
//   monconsole [--port PATH [--baud N]] [--address N] [--steps SCRIPT]
//              [--page N] [--press ACTIONS] [--screenshot FILE [--after MS]]
//   monconsole --run FILE|- (--port PATH | --tcp HOST:PORT) [--baud N]
//              [--address N] [--interval MS] [--dump-grids DIR]
// --run runs a step script without a window (no display needed): memo lines
// and message texts go to stdout; exit 0 when every command step was
// answered, 3 when one ran out of attempts, 2 for usage or link errors.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSerialPortInfo>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "acquisition.h"
#include "basicinfo.h"
#include "pageviews.h"
#include "parameters.h"
#include "tools/fileoperate.h"
#include "consoleconfig.h"
#include "consolecore.h"
#include "headless.h"
#include "kit/textcodec.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "tform1.h"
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
    const QString appDir = QCoreApplication::applicationDirPath();
    console::TFileOperate store(appDir, prompts);
    core.AddPage(std::make_unique<console::BasicInfoPage>(appDir, &store));
    core.AddPage(std::make_unique<console::ParameterPage>(appDir, &store));
    console::HeadlessRun run(core, out, err);
    run.onFinished = [](int code) { QTimer::singleShot(0, [code] { QCoreApplication::exit(code); }); };
    if (!run.Start(o, script)) return run.Finished() ? run.ExitCode() : 2;
    return app.exec();
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--run") == 0) return RunHeadless(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(console::kConsoleTitle);
    QCommandLineParser p;
    p.addHelpOption();
    QCommandLineOption shot("screenshot", "Save a picture of the window and quit.", "file");
    QCommandLineOption after("after", "Milliseconds before the screenshot.", "ms", "1500");
    QCommandLineOption page("page", "Task page to show first.", "index", "0");
    QCommandLineOption port("port", "Serial port to open at start (device path or number).", "port");
    QCommandLineOption baud("baud", "Baud rate of that port.", "n");
    QCommandLineOption address("address", "Device address.", "n");
    QCommandLineOption steps("steps", "Step script to run once the window is up.", "script");
    QCommandLineOption press("press",
                             "Buttons of the shown page to click one after another, 1500 ms apart, separated by "
                             "\";\"; NAME=TEXT sets the combo box NAME first.",
                             "actions");
    p.addOptions({shot, after, page, port, baud, address, steps, press});
    p.process(app);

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
    auto basic = std::make_unique<console::BasicInfoPage>(appDir, &store);
    auto params = std::make_unique<console::ParameterPage>(appDir, &store);
    console::BasicInfoPage &basicPage = *basic;
    console::ParameterPage &paramPage = *params;
    core.AddPage(std::move(basic));
    core.AddPage(std::move(params));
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
    hooks.pageContent = [&](const QString &page) -> QWidget * {
        if (page == QStringLiteral("基本信息")) return console::MakeBasicInfoView(basicPage, core);
        if (page == QStringLiteral("参数配置")) return console::MakeParametersView(paramPage, core);
        return nullptr;
    };
    console::TForm1 window(core, config, hooks);
    prompts.SetParent(&window);
    window.PageAll->setCurrentIndex(p.value(page).toInt());
    if (p.isSet(baud)) core.state.boxes.baud = p.value(baud);
    if (p.isSet(address)) core.state.boxes.address = p.value(address);
    if (p.isSet(port)) core.state.boxes.port = p.value(port);
    core.state.NotifyBoxes();
    core.AddressChanged();
    window.show();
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
                for (QPushButton *b : shown->findChildren<QPushButton *>())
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
