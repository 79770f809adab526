// portprobe: the serial port terminal.
//   portprobe [--port PATH|COMn] [--capture FILE] [--lang en|zh] [--screenshot FILE [--after MS]]
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDialog>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/formportprobe.h"
#include "ui/language.h"

namespace {

// --help and --version answer without a display.
bool InfoOnly(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h" || a == "-?" || a == "--help-all" || a == "--version" || a == "-v") return true;
    }
    return false;
}

}  // namespace

static int RunProgram(int argc, char **argv) {
    std::unique_ptr<QCoreApplication> app;
    if (InfoOnly(argc, argv))
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("portprobe"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.41"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("串行口调试程序[Ver2.41]: serial port terminal."));
    p.addHelpOption();
    p.addVersionOption();
    QCommandLineOption port("port", "Port to choose at start (COMn or a device path).", "port");
    p.addOption(port);
    QCommandLineOption capture("capture", "Record the line's traffic (and PPP frames) into a pcapng file.", "file");
    p.addOption(capture);
    QCommandLineOption lang("lang", "Interface language (remembered choice when not given).", "en|zh");
    p.addOption(lang);
    QCommandLineOption shot("screenshot", "Save a picture of the window and quit.", "file");
    QCommandLineOption after("after", "Milliseconds before the screenshot.", "ms", "1000");
    QCommandLineOption page("page", "With --screenshot: the left page to show (0 port, 1 send, 2 PPP).", "n");
    p.addOptions({shot, after, page});
    p.process(*app);
    // After the parser: --help and its errors read as they always did.
    for (const QString &problem : ui::InstallLanguage(*app, ui::ChooseLanguage(argc, argv, "portprobe"), ui::TranslationsFolder()))
        std::fprintf(stderr, "portprobe: %s\n", qPrintable(problem));
    QCoreApplication::setApplicationName(QCoreApplication::translate("TFormportprobe", "串行口调试程序[Ver2.41]"));

    TFormportprobe w;
    if (p.isSet(port)) w.cbbPort->setCurrentText(p.value(port));
    if (p.isSet(capture) && !w.Logic().StartCapture(p.value(capture))) return 2;
    if (p.isSet(page)) w.pgcLeft->setCurrentIndex(p.value(page).toInt());
    if (p.isSet(shot)) {
        // A fixed size: the picture does not depend on the screen.
        w.resize(1280, 860);
        w.show();
        const QString file = p.value(shot);
        QTimer::singleShot(p.value(after).toInt(), &w, [&w, file] {
            QWidget *target = &w;
            for (QWidget *t : QApplication::topLevelWidgets())
                if (t != &w && t->isVisible() && qobject_cast<QDialog *>(t)) target = t;
            const bool saved = target->grab().save(file);
            if (!saved) std::fprintf(stderr, "portprobe: cannot write %s\n", qPrintable(file));
            // exit(), not quit(): it ends a message box's own loop too.
            QApplication::exit(saved ? 0 : 2);
        });
    } else {
        w.showMaximized();
    }
    return QCoreApplication::exec();
}

int main(int argc, char **argv) {
    // Kept before QApplication takes its own options out.
    const std::vector<std::string> args(argv, argv + argc);
    const int rc = RunProgram(argc, argv);
    // A language chosen in the menu with "restart now": the window and the
    // application are gone, the port is free and the settings saved.
    return ui::RestartIfRequested(rc, args);
}
