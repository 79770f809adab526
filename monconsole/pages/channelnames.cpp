/*
 * Maps channel IDs to the names and units in Config.ini's ChannelName section, where each value
 * reads "name:(unit)". ChannelNameKey turns an ID into its key and SplitChannelValue parses the
 * value. The lookup opens the file anew on each call.
 */
#include "channelnames.h"

#include <QDir>
#include <QFileInfo>

#include "kit/inifile.h"
#include "ui/textgrid.h"

namespace console {

// Returns empty for blank or non-hex IDs. "0x01000A2F" keeps "000A2F", then drops leading zeros to
// give "A2F"; "0x000000" gives "0".
QString ChannelNameKey(const QString &id) {
    QString t = id.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
    if (t.isEmpty()) return {};
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) return {};
    }
    // The lower 24 bits are the last six digits, whatever the length.
    QString key = t.right(6).toUpper();
    while (key.size() > 1 && key.startsWith(QLatin1Char('0'))) key.remove(0, 1);
    return key;
}

ChannelLabel SplitChannelValue(const QString &value) {
    const qsizetype open = value.indexOf(QLatin1String(":("));
    // Without ":(" the label is empty.
    if (open < 0) return {};
    ChannelLabel l;
    l.name = value.left(open);
    // The last ")" closes the unit: a unit may itself hold brackets.
    const qsizetype close = value.lastIndexOf(QLatin1Char(')'));
    // "T:(m(s))" gives unit "m(s)", while "T:()" leaves the unit empty.
    if (close > open + 1) l.unit = value.mid(open + 2, close - open - 2);
    return l;
}

QString JoinChannelValue(const QString &name, const QString &unit) {
    return name + QStringLiteral(":(") + unit + QLatin1Char(')');
}

ChannelNameLookup::ChannelNameLookup(QString programDir) : programDir_(std::move(programDir)) {}

QString ChannelNameLookup::ConfigPath() const { return QDir(programDir_).filePath(QStringLiteral("Config/Config.ini")); }

bool ChannelNameLookup::ConfigExists() const { return QFileInfo(ConfigPath()).isFile(); }

// nullopt means there is no Config.ini; an empty label means an unusable ID or no entry.
std::optional<ChannelLabel> ChannelNameLookup::Find(const QString &id) const {
    kit::IniFile ini(ConfigPath().toStdString());
    if (!ini.Exists()) return std::nullopt;
    const QString key = ChannelNameKey(id);
    if (key.isEmpty()) return ChannelLabel{};
    return SplitChannelValue(QString::fromStdString(ini.Read("ChannelName", key.toStdString())));
}

bool ChannelNameLookup::FillGrid(ui::TextGrid &grid, int idCol, int nameCol, int unitCol) const {
    kit::IniFile ini(ConfigPath().toStdString());
    if (!ini.Exists()) return false;
    grid.BeginUpdate();
    // Starts at row 1 to skip the header. Blank or non-hex IDs leave their row unchanged, and a
    // negative column is not written.
    for (int r = 1; r < grid.RowCount(); ++r) {
        const QString id = grid.Cell(idCol, r);
        if (id.trimmed().isEmpty()) continue;
        const QString key = ChannelNameKey(id);
        if (key.isEmpty()) continue;
        const ChannelLabel l = SplitChannelValue(QString::fromStdString(ini.Read("ChannelName", key.toStdString())));
        if (nameCol >= 0) grid.SetCell(nameCol, r, l.name);
        if (unitCol >= 0) grid.SetCell(unitCol, r, l.unit);
    }
    grid.EndUpdate();
    return true;
}

}  // namespace console
