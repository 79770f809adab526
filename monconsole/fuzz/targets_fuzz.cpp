// The targets file of a batch run: any text gives targets or reasons,
// every target kept is usable (a file-safe, unique name, an address that
// fits a byte, a port or a baud rate in range), and written back one a line
// it reads the same.
#include <QSet>
#include <cstdint>

#include "targets.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const console::batch::TargetList list = console::batch::ParseTargets(text);
    Check(!list.errors.isEmpty() || !list.targets.empty());
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    QSet<QString> names;
    int lastLine = 0;
    QString again;
    for (const console::batch::Target &t : list.targets) {
        Check(t.line > lastLine && t.line <= lines);
        lastLine = t.line;
        Check(!t.name.isEmpty() && t.name != QLatin1String(".") && t.name != QLatin1String("..") &&
              !t.name.contains(QLatin1Char('/')) && !t.name.contains(QLatin1Char('\\')) && !t.name.contains(QLatin1Char('#')));
        Check(!names.contains(t.name));
        names.insert(t.name);
        bool ok = false;
        const int address = t.address.toInt(&ok, 10);
        Check(ok && address >= 0 && address <= 255);
        if (t.tcp) {
            const int port = t.where.mid(t.where.lastIndexOf(QLatin1Char(':')) + 1).toInt(&ok, 10);
            Check(ok && port >= 1 && port <= 65535);
            again += QStringLiteral("%1 tcp %2 %3\n").arg(t.name, t.where, t.address);
        } else {
            const int baud = t.baud.toInt(&ok, 10);
            Check(ok && baud >= 1 && baud <= 4000000 && !t.where.isEmpty());
            again += QStringLiteral("%1 serial %2 %3 %4\n").arg(t.name, t.where, t.baud, t.address);
        }
    }
    if (list.targets.empty()) return 0;
    const console::batch::TargetList reread = console::batch::ParseTargets(again);
    Check(reread.errors.isEmpty() && reread.targets.size() == list.targets.size());
    for (size_t i = 0; i < reread.targets.size(); ++i) {
        const console::batch::Target &a = list.targets[i], &b = reread.targets[i];
        Check(a.name == b.name && a.tcp == b.tcp && a.where == b.where && a.baud == b.baud && a.address == b.address);
    }
    return 0;
}
