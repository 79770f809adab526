// The history request's INFO pieces and the record a history or power
// reply carries. Pure functions: the page builds steps and fills grids
// from them.
#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ui {
class TextGrid;
}

namespace console::history {

// Position codes.
inline const QString kNext = QStringLiteral("0000");
inline const QString kNewest = QStringLiteral("FFFF");
inline const QString kOldest = QStringLiteral("FFF1");
inline const QString kSetSpan = QStringLiteral("FFF2");
inline const QString kInSpan = QStringLiteral("FFF3");

// "设备序号" as 2 hex digits: decimal, low byte; unreadable counts as 0.
QString DeviceNumber(const QString &text);
// Bit 0 "是否校正时间", bit 1 "是否重取".
QString Flags(bool correctTime, bool refetch);
// A fixed position as 4 hex digits; false when the text is no integer
// or does not fit the field.
bool PositionCode(const QString &text, QString &code);
// Start and end date, each year - 2000 (4 hex), month, day.
QString SpanField(const QDate &start, const QDate &end);
// The power-consumption request: year, month and day (4 hex each), then
// 01 day, 02 month, 03 year.
QString PowerInfo(const QDate &date, int span);

// What one reply carries, read from its INFO (hex text): byte 2 bit 0 says
// whether there is a record; byte 3 is N, then N floats (lowest byte
// first, shown "0.000"), then M and M state bytes (their two hex
// characters). A value there but not hex makes the reply unreadable.
struct Record {
    bool readable = false;  // the flag byte was there, and hex like every value read
    bool present = false;   // bit 0 of the flag
    bool complete = false;  // every announced value was there
    // INFO bytes 0-1 as a number: the devices we know put the count of
    // records still unread there. A hint for the progress only.
    int remaining = -1;
    QStringList values;     // as many as were read
};
Record ReadRecord(const QByteArray &infoHex);

// The decoded values into column 2 of the layout rows 1, 2, ...; complete
// records also get their row numbers and the layout its row count.
void PutLayout(ui::TextGrid &layout, const Record &record);
// One record row: the layout's column 2 into a new row of target (row 1
// when target holds only an empty first row), the layout's names as its
// header.
void AppendRecord(const ui::TextGrid &layout, ui::TextGrid &target);
// "清除": no cells, 2 columns, 2 rows.
void ClearGrid(ui::TextGrid &grid);

// A record grid as people read it: the columns named 年 月 日 (and 时 分 秒
// where they follow) shown as one column "时间"; every other column stays.
struct ReadableColumns {
    QVector<int> source;  // per shown column: the grid's column, or -1 for "时间"
    int timeFirst = -1;   // the grid column of 年; -1: no time columns
    int timeCount = 0;    // 3 to 6
};
ReadableColumns FindReadableColumns(const QStringList &header);
// Shown through PageText.
inline const QString kTimeCaption = QStringLiteral(QT_TRANSLATE_NOOP("console::PageText", "时间"));
// "YYYY-MM-DD hh:mm:ss" from the time columns of a row (missing parts 00);
// the cells as they stand, joined by " ", when one is not a number.
QString RecordTime(const ui::TextGrid &grid, int row, const ReadableColumns &columns);
// The grid with "时间" added as its last column, for exports: nothing of
// the grid is left out or moved. A grid without time columns as it is.
void CopyWithTimeColumn(const ui::TextGrid &grid, ui::TextGrid &out);

}  // namespace console::history
