/*
 * Turns the prompts' pipe-written file filters into Qt's "text (patterns)" form.
 */
#include "ui/prompts.h"

#include <QStringList>

namespace ui {

QString QtFileFilter(const QString &pipeFilter) {
    const QStringList parts = pipeFilter.split('|');
    QStringList out;
    // A text without a pattern after it is dropped; "a|*.x;*.y" gives "a (*.x *.y)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    // Input with no complete pair is handed to Qt unchanged.
    if (out.isEmpty() && !pipeFilter.isEmpty()) out << pipeFilter;
    return out.join(QStringLiteral(";;"));
}

}  // namespace ui
