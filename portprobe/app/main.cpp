// portprobe: the serial port terminal.
//   portprobe [--port PATH|COMn] [--capture FILE]
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <memory>

#include "app/formportprobe.h"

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

int main(int argc, char **argv) {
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
    p.process(*app);
    QCoreApplication::setApplicationName(QStringLiteral("串行口调试程序[Ver2.41]"));

    TFormportprobe w;
    if (p.isSet(port)) w.cbbPort->setCurrentText(p.value(port));
    if (p.isSet(capture) && !w.Logic().StartCapture(p.value(capture))) return 2;
    w.showMaximized();
    return QCoreApplication::exec();
}
