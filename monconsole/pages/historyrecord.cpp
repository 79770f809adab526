/*
 * Builds the hex text fields of a history request's INFO and reads the record that a history or
 * power reply carries, then moves that record through two grids. ReadRecord decodes the reply.
 * PutLayout writes its values into column 2 of a layout grid whose column 1 holds names.
 * AppendRecord turns the layout into one row of a record grid whose header row takes those names.
 * ClearGrid resets a record grid to the empty 2 × 2 shape that AppendRecord treats as unused.
 * FindReadableColumns, RecordTime and CopyWithTimeColumn read a finished record grid back and add
 * one joined time column for exports.
 */
#include "historyrecord.h"

#include <cmath>
#include <cstring>

#include "consolestate.h"
#include "replyreader.h"
#include "ui/textgrid.h"

namespace console::history {

namespace {

// Gives upper-case hex, zero-padded to digits; QString::arg does not cut a wider value, so callers
// mask it first.
QString Hex(quint64 v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); }

QString FloatText(double f) {
    if (std::isnan(f)) return QStringLiteral("NAN");
    if (std::isinf(f)) return f > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString text = QString::number(f, 'f', 3);
    // A value that rounds to zero is shown without a sign.
    if (text == QLatin1String("-0.000")) text.remove(0, 1);
    return text;
}

// Marks a partly read record as unreadable but keeps the values already gathered, so the caller
// still sees how far it got.
Record Unreadable(Record r) {
    r.readable = false;
    return r;
}

}  // namespace

QString DeviceNumber(const QString &text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    // Example: "300" gives 300 & 0xFF = 44, shown as "2C"; text that is no number sends "00".
    return Hex(ok ? static_cast<unsigned>(v) & 0xFF : 0, 2);
}

// Both set gives 1 | 2 = 3, shown as "03"; neither set gives "00".
QString Flags(bool correctTime, bool refetch) { return Hex((correctTime ? 1 : 0) | (refetch ? 2 : 0), 2); }

bool PositionCode(const QString &text, QString &code) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    // Wider than the field, the text would shift every field after it.
    if (!ok || v < 0 || v > 0xFFFF) return false;
    // For example "65535" gives "FFFF", the same text as kNewest, while "65536" or "-1" is refused
    // and code is left untouched.
    code = Hex(static_cast<unsigned>(v), 4);
    return true;
}

QString SpanField(const QDate &start, const QDate &end) {
    auto date = [](const QDate &d) {
        // The year is sent as year - 2000, masked to 16 bits so it stays 4 digits; month and day
        // take 2 digits each, so each date is 8 digits and the field is 16.
        return Hex(static_cast<quint64>(d.year() - 2000) & 0xFFFF, 4) + Hex(static_cast<unsigned>(d.month()), 2) +
               Hex(static_cast<unsigned>(d.day()), 2);
    };
    return date(start) + date(end);
}

QString PowerInfo(const QDate &date, int span) {
    // Unlike SpanField, the full year goes out, and month and day take 4 digits each; span keeps
    // only its low byte, so the field is 14 digits.
    return Hex(static_cast<unsigned>(date.year()) & 0xFFFF, 4) + Hex(static_cast<unsigned>(date.month()), 4) +
           Hex(static_cast<unsigned>(date.day()), 4) + Hex(static_cast<unsigned>(span) & 0xFF, 2);
}

Record ReadRecord(const QByteArray &infoHex) {
    Record r;
    ReplyReader info = ReplyReader::FromInfo(infoHex);
    // The flag byte is read before anything else: when it is missing or not hex, a default Record
    // goes back with readable false.
    const int flag = info.Byte(2);
    if (info.Failed()) return r;
    r.readable = true;
    r.remaining = info.Word(0);
    // remaining is only a hint. When bytes 0-1 do not read, a fresh reader replaces the one that
    // failed, so that failure does not count against the reads below, and remaining stays -1.
    if (info.Failed()) {
        info = ReplyReader::FromInfo(infoHex);
        r.remaining = -1;
    }
    r.present = (flag & 1) != 0;
    if (!r.present) return r;
    // Counts are trusted as far as the text reaches: a record cut short is
    // read, but not complete.
    if (!info.Has(3)) return r;
    // Layout example: flag 01 and N = 2 put the floats at bytes 4-7 and 8-11, M at byte 12 and the
    // state bytes from byte 13 on; at advances by 4 per float and by 1 per state byte.
    const int n = info.Byte(3);
    if (info.Failed()) return Unreadable(r);
    r.values.reserve(n);
    int at = 4;
    for (int i = 0; i < n; ++i, at += 4) {
        if (!info.Has(at, 4)) return r;
        const double v = info.Float(at);
        if (info.Failed()) return Unreadable(r);
        r.values << FloatText(v);
    }
    if (!info.Has(at)) return r;
    const int m = info.Byte(at++);
    if (info.Failed()) return Unreadable(r);
    for (int i = 0; i < m; ++i, ++at) {
        if (!info.Has(at)) return r;
        // The byte is read only to check that it is hex. The value kept is its two characters from
        // the text at 2 * at, since INFO byte k occupies characters 2k and 2k+1.
        info.Byte(at);
        if (info.Failed()) return Unreadable(r);
        r.values << QString::fromLatin1(infoHex.constData() + 2 * at, 2);
    }
    // complete is set only when every announced float and state byte was present and read.
    r.complete = true;
    return r;
}

void PutLayout(ui::TextGrid &layout, const Record &record) {
    const int k = static_cast<int>(record.values.size());
    layout.BeginUpdate();
    // Rows only grow here, so an incomplete record leaves rows and row numbers from an earlier,
    // longer layout in place.
    if (layout.RowCount() < k + 1) layout.SetRowCount(k + 1);
    for (int i = 0; i < k; ++i) layout.SetCell(2, i + 1, record.values[i]);
    // A complete record numbers rows 1..k in column 0 and then cuts the grid to exactly k + 1
    // rows.
    if (record.complete) {
        for (int r = 1; r <= k; ++r) layout.SetCell(0, r, QString::number(r));
        layout.SetRowCount(k + 1);
    }
    layout.EndUpdate();
}

void AppendRecord(const ui::TextGrid &layout, ui::TextGrid &g) {
    const int rows = layout.RowCount();
    g.BeginUpdate();
    // The layout is transposed: layout row r becomes target column r, so the target needs as many
    // columns as the layout has rows.
    if (g.ColCount() < rows) g.SetColCount(rows);
    // The first row is free until a record number stands in it; a record of
    // one value has no column 2 to tell.
    int row = 1;
    // A target of exactly two rows with an empty number cell in row 1 is the shape ClearGrid
    // leaves, and that row is reused. Any other target gets a new row at its end, numbered by its
    // index.
    if (!(g.RowCount() == 2 && g.Cell(0, 1).isEmpty())) {
        row = g.RowCount();
        g.SetRowCount(row + 1);
    }
    g.SetCell(0, row, QString::number(row));
    for (int r = 1; r < rows; ++r) g.SetCell(r, row, layout.Cell(2, r));
    // The header row is rewritten on every append from layout column 1, so it follows the latest
    // layout's names.
    g.SetCell(0, 0, QStringLiteral("序号"));
    for (int r = 1; r < rows; ++r) g.SetCell(r, 0, layout.Cell(1, r));
    g.EndUpdate();
}

void ClearGrid(ui::TextGrid &g) {
    g.BeginUpdate();
    g.SetColCount(2);
    g.SetRowCount(2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) g.SetCell(c, r, QString());
    g.EndUpdate();
}

ReadableColumns FindReadableColumns(const QStringList &header) {
    static const QStringList kParts{QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日"),
                                    QStringLiteral("时"), QStringLiteral("分"), QStringLiteral("秒")};
    ReadableColumns c;
    // Scans from column 1 (column 0 is the record number) for the first run of at least three
    // headers matching 年 月 日 时 分 秒 in that order. Example: a header of 序号 版本号 年 月 日 时 分 秒 X gives
    // timeFirst 2, timeCount 6 and source 0, 1, -1, 8.
    for (int col = 1; col + 2 < header.size() && c.timeFirst < 0; ++col) {
        int n = 0;
        while (n < kParts.size() && col + n < header.size() && header[col + n].trimmed() == kParts[n]) ++n;
        if (n >= 3) {
            c.timeFirst = col;
            c.timeCount = n;
        }
    }
    // The first time column becomes -1 and the rest of the run is dropped; without a run, every
    // column maps to itself.
    for (int col = 0; col < header.size(); ++col) {
        if (col == c.timeFirst) c.source << -1;
        else if (c.timeFirst < 0 || col < c.timeFirst || col >= c.timeFirst + c.timeCount) c.source << col;
    }
    return c;
}

QString RecordTime(const ui::TextGrid &g, int row, const ReadableColumns &c) {
    if (c.timeFirst < 0) return {};
    QStringList cells;
    int parts[6] = {0, 0, 0, 0, 0, 0};
    bool numbers = true;
    for (int i = 0; i < c.timeCount; ++i) {
        const QString cell = g.Cell(c.timeFirst + i, row).trimmed();
        cells << cell;
        bool ok = false;
        const double v = cell.toDouble(&ok);
        // Each part must be a whole number from 0 to 99999; any other cell makes the row fall back
        // to its raw text.
        if (!ok || v < 0 || v > 99999 || v != std::floor(v)) numbers = false;
        else parts[i] = static_cast<int>(v);
    }
    // When all cells are empty, the time is empty rather than zeros.
    if (cells.join(QString()).isEmpty()) return {};
    if (!numbers) return cells.join(QLatin1Char(' '));
    // Parts beyond timeCount stay 0, so a run of only 年 月 日 ends in "00:00:00"; the year is padded
    // to 4 digits and the others to 2.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(parts[0], 4, 10, QLatin1Char('0'))
        .arg(parts[1], 2, 10, QLatin1Char('0'))
        .arg(parts[2], 2, 10, QLatin1Char('0'))
        .arg(parts[3], 2, 10, QLatin1Char('0'))
        .arg(parts[4], 2, 10, QLatin1Char('0'))
        .arg(parts[5], 2, 10, QLatin1Char('0'));
}

void CopyWithTimeColumn(const ui::TextGrid &g, ui::TextGrid &out) {
    const ReadableColumns c = FindReadableColumns(g.Row(0));
    // Only timeFirst and timeCount are used here: the grid's own columns are copied unchanged and
    // the joined time goes after them.
    const int cols = g.ColCount() + (c.timeFirst >= 0 ? 1 : 0);
    out.BeginUpdate();
    out.SetColCount(cols);
    out.SetRowCount(g.RowCount());
    for (int r = 0; r < g.RowCount(); ++r) {
        for (int col = 0; col < g.ColCount(); ++col) out.SetCell(col, r, g.Cell(col, r));
        if (c.timeFirst >= 0) out.SetCell(cols - 1, r, r == 0 ? kTimeCaption : RecordTime(g, r, c));
    }
    out.EndUpdate();
}

}  // namespace console::history
