// portprobe: the serial port terminal.
//   portprobe [--port PATH|COMn]
#include <QApplication>
#include <QComboBox>

#include "app/formportprobe.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("串行口调试程序[Ver2.41]"));
    TFormportprobe w;
    QStringList args = QApplication::arguments();
    int at = static_cast<int>(args.indexOf(QStringLiteral("--port")));
    if (at > 0 && at + 1 < args.size()) w.cbbPort->setCurrentText(args[at + 1]);
    w.showMaximized();
    return QApplication::exec();
}
