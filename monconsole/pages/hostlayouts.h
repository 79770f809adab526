// The data sets of an integrated host (command words 0x4800, 0x5100/0x5300/
// 0x6100 and 0x5200/0x5400/0x6200) decoded into the special grid of the page
// "专用或特殊型命令", named by the host's naming template, and the record
// grid that keeps one row per reply while "保存数据" is ticked.
//
// The acquisition page attaches this; the special-command page only asks
// for the data (its read steps) and shows the two grids, which it gets
// through SpecialGrid() / SpecialRecordGrid() (made on first use, whoever
// asks first) and the tick through schckbxrzstrngrdSpecial.
#pragma once
#include <QByteArray>
#include <QString>

#include "ui/textgrid.h"

namespace console {

class ConsoleCore;
class ConsoleState;

class HostLayouts {
public:
    // "保存数据": each decoded reply adds a row to the record grid.
    bool schckbxrzstrngrdSpecial = false;

    static inline const QString kSpecialGrid = QStringLiteral("rzstrngrdSpecial");
    static inline const QString kRecordGrid = QStringLiteral("rzstrngrdSpecialS");
    // Column 0 row number, column 1 name, column 2 value.
    static ui::TextGrid *SpecialGrid(ConsoleState &state);
    // Row 0 "序号" and the names; rows 1.. the values of each reply.
    static ui::TextGrid *SpecialRecordGrid(ConsoleState &state);

    // Registers the decoders of the seven words; false when one was taken.
    bool Attach(ConsoleCore &core);

    // The layouts, frame text in (reply "~" .. CR). Each returns true when
    // the reply was read (a short frame still is: it stops where it ends).
    // Integrated data: values by their counts first, names laid over them.
    static bool DecodeIntegrated(ui::TextGrid &grid, const QByteArray &frame);
    // AC data: header, mains and generators; names and values together.
    static bool DecodeAc(ui::TextGrid &grid, const QByteArray &frame);
    // DC and environment data: header, DC, environment and the switch part.
    static bool DecodeDc(ui::TextGrid &grid, const QByteArray &frame);

    // One record row from the special grid (captions first when empty).
    static void Record(const ui::TextGrid &special, ui::TextGrid &record);

    // Most circuits, lines and sensors a count may name; above it the
    // count names nothing of its group.
    static constexpr int kFloatLimit = 30;
    static constexpr int kSwitchLimit = 60;

private:
    bool Decoded(ui::TextGrid &grid, bool read, ConsoleState &state) const;
};

// A float value as the grids show it: "0.000".
QString FloatText(double v);

}  // namespace console
