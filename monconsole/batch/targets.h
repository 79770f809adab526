// The devices of a batch run, one a line, fields separated by blanks:
//   NAME tcp HOST:PORT ADDRESS
//   NAME serial PATH BAUD ADDRESS
// "#" starts a comment; blank lines are skipped. Every bad line, and a name
// used twice, is reported with its line number, and nothing runs.
#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace console::batch {

struct Target {
    int line = 0;
    QString name;   // also the name of its log and capture files
    bool tcp = false;
    QString where;  // HOST:PORT, or the serial device path
    QString baud;   // serial only
    QString address;
};

struct TargetList {
    std::vector<Target> targets;
    QStringList errors;  // "第 3 行：…", in line order
    bool Ok() const { return errors.isEmpty() && !targets.empty(); }
};

TargetList ParseTargets(const QString &text);

}  // namespace console::batch
