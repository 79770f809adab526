/*
 * Parses the targets file line by line into Target records. Each bad line adds an error and
 * parsing goes on, so every mistake is shown at once. Names must work as file names and be unique,
 * and every device address is 0 to 255.
 */
#include "targets.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

namespace console::batch {

namespace {

// A base-10 integer within [low, high] inclusive; "0x10" and empty text fail.
bool Number(const QString &text, int low, int high) {
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok && n >= low && n <= high;
}

// Why a field cannot be used, or empty.
QString NameProblem(const QString &name) {
    // The name becomes NAME.log and NAME.pcapng beside the report.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')))
        return QCoreApplication::translate("console::batch::Targets", "名称“%1”不能用作文件名").arg(name);
    return {};
}

QString HostPortProblem(const QString &hp) {
    const qsizetype colon = hp.lastIndexOf(QLatin1Char(':'));
    // The last colon splits host from port, and a colon at position 0 means no host: ":502" fails,
    // "plc:502" passes.
    if (colon <= 0 || !Number(hp.mid(colon + 1), 1, 65535))
        return QCoreApplication::translate("console::batch::Targets", "地址“%1”应为 主机:端口（端口 1～65535）").arg(hp);
    return {};
}

}  // namespace

TargetList ParseTargets(const QString &text) {
    TargetList out;
    QSet<QString> names;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // \r counts as a blank, so files with CRLF endings parse the same.
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r]+"));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        // A # anywhere ends the line, so a name cannot contain one.
        if (hash >= 0) line.truncate(hash);
        const QStringList f = line.split(blanks, Qt::SkipEmptyParts);
        if (f.isEmpty()) continue;
        auto bad = [&](const QString &why) { out.errors << QCoreApplication::translate("console::batch::Targets", "第 %1 行：%2").arg(QString::number(i + 1), why); };
        Target t;
        t.line = i + 1;
        t.name = f[0];
        // Kind is case-insensitive, and value() gives empty text for a missing field.
        const QString kind = f.value(1).toLower();
        QString why = NameProblem(t.name);
        if (why.isEmpty()) {
            if (kind == QLatin1String("tcp")) {
                if (f.size() != 4) why = QCoreApplication::translate("console::batch::Targets", "应为“名称 tcp 主机:端口 地址”，有 %1 个字段").arg(f.size());
                else why = HostPortProblem(f[2]);
                t.tcp = true;
                t.where = f.value(2);
                t.address = f.value(3);
            } else if (kind == QLatin1String("serial")) {
                if (f.size() != 5) why = QCoreApplication::translate("console::batch::Targets", "应为“名称 serial 串口 波特率 地址”，有 %1 个字段").arg(f.size());
                else if (!Number(f[3], 1, 4000000)) why = QCoreApplication::translate("console::batch::Targets", "波特率“%1”不是正整数").arg(f[3]);
                t.where = f.value(2);
                t.baud = f.value(3);
                t.address = f.value(4);
            } else {
                why = QCoreApplication::translate("console::batch::Targets", "连接方式“%1”应为 tcp 或 serial").arg(f.value(1));
            }
        }
        // The address is checked only when all else passed, so each line reports one problem.
        if (why.isEmpty() && !Number(t.address, 0, 255)) why = QCoreApplication::translate("console::batch::Targets", "设备地址“%1”应为 0～255 的整数").arg(t.address);
        // Only accepted lines enter names, so a bad line never makes a later line's name a
        // duplicate.
        if (why.isEmpty() && names.contains(t.name)) why = QCoreApplication::translate("console::batch::Targets", "名称“%1”重复").arg(t.name);
        if (!why.isEmpty()) {
            bad(why);
            continue;
        }
        names.insert(t.name);
        out.targets.push_back(t);
    }
    // An empty or comment-only file gets one error, so Ok() is false.
    if (out.targets.empty() && out.errors.isEmpty()) out.errors << QCoreApplication::translate("console::batch::Targets", "目标文件中没有设备");
    return out;
}

}  // namespace console::batch
