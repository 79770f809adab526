// Channel tables in workbooks and channel names from Config.ini, shared by
// the parameter page, the acquisition page and the channel-table page.
//
// A channel table: row 1 holds the captions HardwareChannelName,
// HardwareID, ChannelNo, Unit, DataType, FieldName, ChannelName (looked up,
// appended when missing); row 2 of the template is a pattern row copied
// into every data row. Grid rows 1.. hold name (column 1), ID (column 2,
// hex) and unit (column 3).
#pragma once
#include <QString>
#include <QStringList>

#include "ui/prompts.h"
#include "ui/textgrid.h"

namespace console {

class TFileOperate;

inline const QStringList kChannelTableCaptions{
    QStringLiteral("HardwareChannelName"), QStringLiteral("HardwareID"), QStringLiteral("ChannelNo"),
    QStringLiteral("Unit"),  QStringLiteral("DataType"), QStringLiteral("FieldName"), QStringLiteral("ChannelName")};

// "char" when the hex ID has any of the bits 0xF000, else "float".
QString DataTypeOfId(quint32 id);

// Rows 1 .. up to the first empty ID into a copy of
// Templet/Templet<templateNumber>.xlsx; ChannelName from grid column
// channelNameCol (-1: left empty). A non-hex ID stops before any file is
// touched, with a message naming its row. False when nothing was saved.
bool SaveChannelTable(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &grid, int templateNumber,
                      int channelNameCol);

// A workbook the user picks: HardwareChannelName, HardwareID, Unit and
// ChannelName of sheet rows 2 .. into grid columns 1-4 of rows 1 ..; the
// grid is emptied in those columns first, keeps 1000 rows at least and
// column 0 reads "序号 " + (row + numberOffset). False when cancelled or
// unreadable (the grid is then unchanged).
bool LoadChannelTable(TFileOperate &store, ui::IPrompts &prompts, ui::TextGrid &grid, int numberOffset = 0);

// Names and units of the IDs in column 2 (rows from 1) from the section
// ChannelName of configIni: key = the ID's lower 24 bits in upper-case hex
// without leading zeros, value "name:(unit)". A missing key or a non-hex ID
// leaves name and unit empty. False with "缺少Config.ini文件" when the file
// is missing.
bool LookupChannelNames(const QString &configIni, ui::IPrompts &prompts, ui::TextGrid &grid);

}  // namespace console
