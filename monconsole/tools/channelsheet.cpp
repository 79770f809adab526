/*
 * Moves channel tables between a text grid and workbooks, and fills channel names and units in
 * from Config.ini. SaveChannelTable checks every hex ID in grid column 2 before it asks for a
 * target. It then opens a copy of the workbook template through TWorkbookAccess, copies the
 * pattern row and writes each field under the column found for its caption. LoadChannelTable reads
 * four captioned columns back into grid columns 1–4, and LookupChannelNames parses "name:(unit)"
 * values from the ini. The store's "已取消" marks a cancelled dialog, and every function stays silent
 * on it.
 */
#include "tools/channelsheet.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "kit/inifile.h"
#include "tools/fileoperate.h"
#include "tools/workbookaccess.h"

namespace console {

namespace {
// Parses the trimmed text as base 16, so " 1A2B " gives 0x1A2B; the cast keeps the low 32 bits of
// the 64-bit result.
bool HexId(const QString &text, quint32 &out) {
    bool ok = false;
    const QString t = text.trimmed();
    out = static_cast<quint32>(t.toULongLong(&ok, 16));
    return ok && !t.isEmpty();
}
}  // namespace

// For example, 0x2001 & 0xF000 = 0x2000 gives "char", while 0x0123 gives "float".
QString DataTypeOfId(quint32 id) { return (id & 0xF000) ? QStringLiteral("char") : QStringLiteral("float"); }

bool SaveChannelTable(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &grid, int templateNumber,
                      int channelNameCol) {
    // Stops at the first empty ID, at the grid's end or after row 999, so rows 1 .. n-1 are data:
    // with IDs in rows 1–3 and row 4 empty, n = 4.
    int n = 1;
    while (n <= 999 && n < grid.RowCount() && !grid.Cell(2, n).isEmpty()) ++n;
    if (n <= 1) return false;
    // All IDs are parsed before the save dialog opens, so a bad ID ends the save before any file
    // is chosen or written.
    QVector<quint32> ids;
    for (int r = 1; r < n; ++r) {
        quint32 id = 0;
        if (!HexId(grid.Cell(2, r), id)) {
            prompts.Message(QCoreApplication::translate("console::ChannelSheet", "第%1行的通道ID不是十六进制数：%2").arg(r).arg(grid.Cell(2, r)));
            return false;
        }
        ids << id;
    }
    QString templ;
    // A cancelled dialog leaves LastError as "已取消", which is not shown.
    if (!store.ChooseTemplateTarget(1, templateNumber, &templ)) {
        if (store.LastError() != QLatin1String("已取消")) prompts.Message(store.LastError());
        return false;
    }
    TWorkbookAccess book(store);
    if (!book.OpenTemplate(1, templ)) {
        prompts.Message(book.LastError());
        return false;
    }
    // Data goes to sheet rows 2 .. n, and row 2 is the template's pattern row; the n - 2 rows
    // after it start at row 3.
    book.CopyPatternRow(2, 3, n - 2);
    QVector<int> col;
    // col follows the order of kChannelTableCaptions, which the enum below mirrors, so reordering
    // one of them means reordering the other.
    for (const QString &caption : kChannelTableCaptions) col << book.FindColumn(1, caption, 1);
    enum { Name, Id, No, Unit, Type, Field, Channel };
    for (int k = 1; k < n; ++k) {
        // Grid row k goes one row lower in the sheet, under the captions; ChannelNo counts from 0,
        // and FieldName repeats the name.
        const int row = k + 1;
        const QString name = grid.Cell(1, k);
        book.WriteCell(col[Name], row, name);
        book.WriteCell(col[Field], row, name);
        book.WriteCell(col[Id], row, grid.Cell(2, k));
        book.WriteCell(col[Type], row, DataTypeOfId(ids[k - 1]));
        book.WriteCell(col[Unit], row, grid.Cell(3, k));
        book.WriteCell(col[Channel], row, channelNameCol >= 0 ? grid.Cell(channelNameCol, k) : QString());
        book.WriteCell(col[No], row, QString::number(k - 1));
    }
    if (!book.CloseWorkbook()) {
        prompts.Message(book.LastError());
        return false;
    }
    return true;
}

bool LoadChannelTable(TFileOperate &store, ui::IPrompts &prompts, ui::TextGrid &grid, int numberOffset) {
    if (!store.SelectOpenFile(1)) {
        if (store.LastError() != QLatin1String("已取消")) prompts.Message(store.LastError());
        return false;
    }
    TWorkbookAccess book(store);
    if (!book.OpenWorkbook(1)) {
        prompts.Message(book.LastError());
        return false;
    }
    // A column of 0 counts as a missing caption, and the matching grid column is then left empty.
    const int cols[4] = {book.FindColumn(1, QStringLiteral("HardwareChannelName"), 0),
                         book.FindColumn(1, QStringLiteral("HardwareID"), 0),
                         book.FindColumn(1, QStringLiteral("Unit"), 0),
                         book.FindColumn(1, QStringLiteral("ChannelName"), 0)};
    const int last = book.UsedRows();
    grid.BeginUpdate();
    // At least 1000 rows, and enough that sheet rows 2 .. last fit into grid rows 1 .. last-1.
    grid.SetRowCount(std::max(1000, last));
    for (int r = 1; r < grid.RowCount(); ++r) {
        // With numberOffset 0, row 1 reads "序号 1".
        grid.SetCell(0, r, QStringLiteral("序号 %1").arg(r + numberOffset));
        for (int c = 1; c <= 4; ++c) grid.SetCell(c, r, QString());
    }
    for (int sr = 2; sr <= last; ++sr)
        for (int c = 0; c < 4; ++c) grid.SetCell(c + 1, sr - 1, cols[c] ? book.ReadCell(cols[c], sr) : QString());
    grid.EndUpdate();
    book.CloseWorkbook();
    return true;
}

bool LookupChannelNames(const QString &configIni, ui::IPrompts &prompts, ui::TextGrid &grid) {
    kit::IniFile ini(configIni.toStdString());
    if (!ini.Exists()) {
        prompts.Message(QCoreApplication::translate("console::ChannelSheet", "缺少Config.ini文件"));
        return false;
    }
    grid.BeginUpdate();
    for (int r = 1; r < grid.RowCount(); ++r) {
        const QString idText = grid.Cell(2, r);
        if (idText.isEmpty()) continue;
        quint32 id = 0;
        QString value;
        if (HexId(idText, id)) {
            // ID 0x12ABCDEF masks to 0xABCDEF and gives key "ABCDEF"; ID 0x1A0 gives key "1A0".
            const QString key = QString::number(id & 0xFFFFFF, 16).toUpper();
            value = QString::fromStdString(ini.Read("ChannelName", key.toStdString()));
        }
        // "Speed:(rpm)" gives name "Speed" and unit "rpm"; with no ")" the unit is the rest of the
        // text. A missing key or a non-hex ID leaves value empty, so both cells are cleared.
        const qsizetype open = value.indexOf(QStringLiteral(":("));
        if (open < 0) {
            grid.SetCell(1, r, QString());
            grid.SetCell(3, r, QString());
            continue;
        }
        const qsizetype close = value.indexOf(QLatin1Char(')'), open + 2);
        grid.SetCell(1, r, value.left(open));
        grid.SetCell(3, r, value.mid(open + 2, close < 0 ? -1 : close - open - 2));
    }
    grid.EndUpdate();
    return true;
}

}  // namespace console
