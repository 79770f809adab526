// Channel IDs to names and units, from the section ChannelName of
// Config/Config.ini ("ID=name:(unit)"). Any page that shows channel IDs
// names them through this:
//
//   ChannelNameLookup names(programDir);
//   if (!names.FillGrid(grid)) prompts.Message(ChannelNameLookup::MissingConfig());
//   ChannelLabel l = names.Find("0310101");   // key "310101"
//
// The file is read at every call, so "写入Ini文件" is seen at once.
#pragma once
#include <QCoreApplication>
#include <QString>
#include <optional>

namespace ui {
class TextGrid;
}

namespace console {

struct ChannelLabel {
    QString name;
    QString unit;
    bool operator==(const ChannelLabel &) const = default;
};

// The ChannelName key of an ID given as hex text ("0x" allowed): its lower
// 24 bits in upper-case hex without leading zeros ("0310101" -> "310101",
// "0010101" -> "10101"). Empty when the text is not hex.
QString ChannelNameKey(const QString &id);

// "name:(unit)" -> {name, unit}. Text without ":(" names nothing, as the
// default "0" of a missing key must.
ChannelLabel SplitChannelValue(const QString &value);
QString JoinChannelValue(const QString &name, const QString &unit);

class ChannelNameLookup {
public:
    // programDir holds Config/Config.ini.
    explicit ChannelNameLookup(QString programDir);

    static QString MissingConfig() {
        return QCoreApplication::translate("console::ChannelNameLookup", "缺少Config.ini文件");
    }

    QString ConfigPath() const;
    bool ConfigExists() const;

    // One ID; nullopt when Config.ini is missing. A key that is missing or an
    // ID that is not hex gives an empty label.
    std::optional<ChannelLabel> Find(const QString &id) const;

    // For every row from 1 whose idCol is not empty: nameCol := name and
    // unitCol := unit (-1 leaves a column alone). Rows whose ID is not hex
    // are left as they are. False, grid untouched, when Config.ini is missing.
    bool FillGrid(ui::TextGrid &grid, int idCol = 2, int nameCol = 1, int unitCol = 3) const;

private:
    QString programDir_;
};

}  // namespace console
