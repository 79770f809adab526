// monconsole --run SCRIPT --targets FILE [--jobs N] [--report FILE]
//            [--capture DIR] [--interval MS]
// The program's entry for a batch run, and the capture option that a
// single run takes too.
#pragma once
#include <QString>
#include <QStringList>

namespace console::batch {

// True when the command line asks for a batch run (it names --targets).
bool WantsBatch(int argc, char **argv);
// Runs the batch on a QCoreApplication of its own; the exit code.
int Main(int argc, char **argv);

// Takes "--capture FILE" out of args; false and a message when it has no value.
bool TakeCaptureArgument(QStringList &args, QString &file, QString &error);

}  // namespace console::batch
