// The bench without a window: a library's command sent N times to a device,
// one line per send and a summary, for scripted regression runs.
#pragma once
#include <QString>
#include <QTextStream>

namespace bench {

struct RunOptions {
    QString dll;
    QString port;      // serial: a number or a device path
    QString tcp;       // or HOST:PORT
    QString settings = QStringLiteral("9600,N,8,1");
    QString command;   // the command code, e.g. 1000
    QString params;    // template values in order, separated by commas; blank keeps the default
    QString count = QStringLiteral("1");
    QString interval = QStringLiteral("1000");
    QString address = QStringLiteral("1");
    bool verbose = false;  // every memo line on standard error, traffic too
};

// Exit codes of a run.
enum RunExit { kRunAllGood = 0, kRunUsage = 2, kRunFailures = 3 };

// Runs in the calling thread's event loop (a QCoreApplication must exist).
int RunHeadless(const RunOptions &o, QTextStream &out, QTextStream &err);

}  // namespace bench
