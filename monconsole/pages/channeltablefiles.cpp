/*
 * Reads and writes channel tables as workbooks. Free helpers open a workbook and turn a failure
 * into translated text, list its sheets into a SheetBox, and copy a sheet's rows into a TextGrid.
 * ChannelTableFiles builds on them for the save and load buttons, and shows every dialog and
 * warning through the prompts it holds. Each save follows the same order: it checks the grid, asks
 * for the target path, opens a template from programDir_, patterns and captions its first sheet
 * with PrepareChannelSheet, fills sheet rows 2.. from grid rows 1.., and writes the file once. The
 * load finds its four columns by caption in row 1 and copies sheet rows 2.. into grid rows 1...
 */
#include "channeltablefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "channelnames.h"
#include "ui/textgrid.h"
#include "workbook/workbook.h"
#include "ui/programfolders.h"

namespace console {

namespace {

std::string S(const QString &s) { return s.toStdString(); }
QString Q(const std::string &s) { return QString::fromStdString(s); }

// Returns the sheet column (from 1) whose row-1 text equals caption. A result of 0 or less from
// FindColumn means the caption is absent; it is then written into the column after the last used
// one. For example, a template with 5 used columns and no "DataType" gets "DataType" in column 6.
int FindOrAppend(wb::Sheet &s, const QString &caption) {
    const int c = s.FindColumn(1, S(caption));
    if (c > 0) return c;
    const int added = s.UsedColumns() + 1;
    s.SetCell(1, added, S(caption));
    return added;
}

// Sheet columns (from 1) of the seven kHeaders captions, each either found in the template or
// appended to it.
struct Columns {
    int name, id, no, unit, type, field, channel;
};

// Pattern row 2 into rows 3 .. lastRow (before captions are appended, so
// appended columns get no pattern), then the seven captions.
Columns PrepareChannelSheet(wb::Sheet &s, int lastRow) {
    // The lastRow passed in is n from FirstBlankRow. Grid rows 1 .. n-1 land on sheet rows 2 .. n,
    // so this covers exactly the data rows. For n = 4, rows 3 and 4 take row 2's pattern; for n =
    // 2 nothing is copied.
    for (int r = 3; r <= lastRow; ++r) s.CopyRow(2, r);
    const QStringList &h = ChannelTableFiles::kHeaders;
    Columns c{};
    c.name = FindOrAppend(s, h[0]);
    c.id = FindOrAppend(s, h[1]);
    c.no = FindOrAppend(s, h[2]);
    c.unit = FindOrAppend(s, h[3]);
    c.type = FindOrAppend(s, h[4]);
    c.field = FindOrAppend(s, h[5]);
    c.channel = FindOrAppend(s, h[6]);
    return c;
}

// Rows 1 .. n-1 hold data: n is the first row whose column col is blank.
int FirstBlankRow(const ui::TextGrid &grid, int col) {
    // Starts at 1 because row 0 is the header. A cell holding only spaces counts as blank. IDs in
    // rows 1 and 2 with row 3 blank give n = 3. A grid filled to its last row gives n =
    // RowCount().
    int n = 1;
    while (n < grid.RowCount() && !grid.Cell(col, n).trimmed().isEmpty()) ++n;
    return n;
}

}  // namespace

// Only regular files count, so a directory with a candidate's name is skipped.
QString FirstExisting(const QStringList &paths) {
    for (const QString &p : paths)
        if (QFileInfo(p).isFile()) return p;
    return {};
}

// On failure error, when it is not null, gets the path in native separators and the workbook
// layer's reason. The caller tells failure only by the null result.
std::unique_ptr<wb::Workbook> OpenWorkbook(const QString &path, QString *error) {
    std::string why;
    auto book = wb::Workbook::Open(S(path), &why);
    if (!book && error) *error = QCoreApplication::translate("console::ChannelTableFiles", "无法读取工作簿：%1（%2）")
            .arg(QDir::toNativeSeparators(path), Q(why));
    return book;
}

// box is touched only after the workbook opens. With one sheet the box stays hidden but still
// selects it; with none, current is -1.
bool ListSheets(const QString &path, SheetBox &box, QString *error) {
    auto book = OpenWorkbook(path, error);
    if (!book) return false;
    box.items.clear();
    for (const std::string &n : book->SheetNames()) box.items << Q(n);
    box.visible = box.items.size() >= 2;
    box.current = box.items.isEmpty() ? -1 : 0;
    return true;
}

bool LoadSheetIntoGrid(const QString &path, int sheet, int firstRow, const QVector<int> &sheetCols,
                       ui::TextGrid &grid, QString *error) {
    auto book = OpenWorkbook(path, error);
    if (!book) return false;
    // sheet counts from 1 and SheetAt from 0, so sheet 1 is SheetAt(0).
    const wb::Sheet *s = book->SheetAt(sheet - 1);
    if (!s) {
        if (error) *error = QCoreApplication::translate("console::ChannelTableFiles", "工作簿没有第%1张表：%2")
                .arg(sheet).arg(QDir::toNativeSeparators(path));
        return false;
    }
    const int last = s->UsedRows();
    // For example, firstRow 4 and 10 used rows fill grid rows 1..7. A sheet whose last used row is
    // above firstRow gives 0 rows, so the grid is only cleared.
    const int count = std::max(0, last - firstRow + 1);
    grid.BeginUpdate();
    // Every cell below the header is emptied, column 0 included, so rows beyond the new data do
    // not keep old text.
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c) grid.SetCell(c, r, QString());
    // Room for the header plus count rows; the grid never shrinks here.
    grid.SetRowCount(std::max(grid.RowCount(), count + 1));
    // sheetCols entries beyond the grid's width are ignored, and so are grid columns beyond
    // sheetCols.
    const int cols = std::min<int>(grid.ColCount(), static_cast<int>(sheetCols.size()));
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < cols; ++c)
            if (sheetCols[c] > 0) grid.SetCell(c, i + 1, Q(s->Cell(firstRow + i, sheetCols[c])));
    grid.EndUpdate();
    return true;
}

bool SaveWorkbookReplacing(const wb::Workbook &book, const QString &path, QString *error) {
    // The workbook layer writes beside path and renames: readers see the
    // old file or the new one.
    std::string why;
    if (!book.Save(S(path), &why)) {
        if (error) *error = QCoreApplication::translate("console::ChannelTableFiles", "保存失败：%1（%2）")
                .arg(QDir::toNativeSeparators(path), Q(why));
        return false;
    }
    return true;
}

ChannelTableFiles::ChannelTableFiles(QString programDir, ui::IPrompts &prompts)
    : programDir_(std::move(programDir)), prompts_(prompts) {}

// For number 2 this resolves "Templet/Templet2.xlsx" through ui::ShippedFile against programDir_.
QString ChannelTableFiles::TemplatePath(int number) const {
    return ui::ShippedFile(programDir_, QStringLiteral("Templet/Templet%1.xlsx").arg(number));
}

// Shows a warning and returns Failed, so callers can end with return Fail(...).
ChannelTableFiles::Result ChannelTableFiles::Fail(const QString &message) {
    prompts_.Message(message, QString(), ui::Icon::Warning);
    return Result::Failed;
}

// A missing template gets its own message naming the path. Both kinds of failure are shown here,
// so callers only return Failed on null.
std::unique_ptr<wb::Workbook> ChannelTableFiles::OpenTemplate(int number) {
    const QString path = TemplatePath(number);
    if (!QFileInfo(path).isFile()) {
        Fail(tr("找不到模板文件：%1").arg(QDir::toNativeSeparators(path)));
        return nullptr;
    }
    QString error;
    auto book = OpenWorkbook(path, &error);
    if (!book) Fail(error);
    return book;
}

ChannelTableFiles::Result ChannelTableFiles::SaveGrid(const ui::TextGrid &grid, int templateNumber,
                                                      int channelNameCol) {
    // Column 2 holds the ID. A blank ID in row 1 gives Nothing and shows no dialog.
    const int n = FirstBlankRow(grid, 2);
    if (n <= 1) return Result::Nothing;
    QStringList types;
    // Every row's ID is checked before any dialog opens. The data type comes from the key read as
    // hex. Bits 12-15 set give char, otherwise float; key "311000" gives char and "310101" gives
    // float.
    for (int k = 1; k < n; ++k) {
        const QString key = ChannelNameKey(grid.Cell(2, k));
        if (key.isEmpty())
            return Fail(tr("第%1行的通道ID“%2”不是十六进制数，未保存").arg(k).arg(grid.Cell(2, k).trimmed()));
        types << ((key.toUInt(nullptr, 16) & 0xF000u) ? QStringLiteral("char") : QStringLiteral("float"));
    }
    // Cancelling here writes nothing, because the template is opened only afterwards.
    const QString path = prompts_.SaveFile(kSaveFilter, QString(), QStringLiteral(".xlsx"));
    if (path.isEmpty()) return Result::Cancelled;
    auto book = OpenTemplate(templateNumber);
    if (!book) return Result::Failed;
    wb::Sheet &s = *book->SheetAt(0);
    const Columns c = PrepareChannelSheet(s, n);
    for (int k = 1; k < n; ++k) {
        // Grid row k goes to sheet row k+1, below the captions. The name also fills FieldName, and
        // ChannelNo counts from 0.
        const int row = k + 1;
        s.SetCell(row, c.name, S(grid.Cell(1, k)));
        s.SetCell(row, c.field, S(grid.Cell(1, k)));
        s.SetCell(row, c.id, S(grid.Cell(2, k)));
        s.SetCell(row, c.type, S(types[k - 1]));
        s.SetCell(row, c.unit, S(grid.Cell(3, k)));
        // With channelNameCol -1 the ChannelName cell is written empty.
        s.SetCell(row, c.channel, channelNameCol >= 0 ? S(grid.Cell(channelNameCol, k)) : std::string());
        s.SetCell(row, c.no, std::to_string(k - 1));
    }
    QString error;
    if (!SaveWorkbookReplacing(*book, path, &error)) return Fail(error);
    return Result::Saved;
}

// answer is cleared each round so the box opens empty. Text of spaces only counts as missing and
// shows missing before asking again. Only a cancel ends the loop with false.
bool ChannelTableFiles::AskUntilGiven(const QString &prompt, const QString &missing, QString &answer) {
    for (;;) {
        answer.clear();
        if (!prompts_.Input(tr("信息"), prompt, answer)) return false;
        answer = answer.trimmed();
        if (!answer.isEmpty()) return true;
        prompts_.Message(missing);
    }
}

ChannelTableFiles::Result ChannelTableFiles::SaveAcquisitionGrid(const ui::TextGrid &grid) {
    // Column 5 is the data type, so rows end at the first blank type.
    const int n = FirstBlankRow(grid, 5);
    if (n <= 1) return Result::Nothing;
    const QString path = prompts_.SaveFile(kSaveFilter, QString(), QStringLiteral(".xlsx"));
    if (path.isEmpty()) return Result::Cancelled;
    auto book = OpenTemplate(3);
    if (!book) return Result::Failed;
    // The operator and site questions are asked only when the template has a second sheet. They
    // come after the file choice, and a cancel at either leaves the file unwritten.
    if (wb::Sheet *info = book->SheetAt(1)) {
        QString who, site;
        if (!AskUntilGiven(tr("操作人员：     "), tr("请填写：操作人员"), who) ||
            !AskUntilGiven(tr("基站地址：     "), tr("请填写：基站地址"), site))
            return Result::Cancelled;
        info->SetCell(1, 1, "操作人员");
        info->SetCell(1, 2, S(who));
        info->SetCell(2, 1, "基站地址");
        info->SetCell(2, 2, S(site));
    }
    wb::Sheet &s = *book->SheetAt(0);
    const Columns c = PrepareChannelSheet(s, n);
    for (int k = 1; k < n; ++k) {
        const int row = k + 1;
        const QString type = grid.Cell(5, k);
        s.SetCell(row, c.name, S(grid.Cell(1, k)));
        s.SetCell(row, c.field, S(grid.Cell(1, k)));
        s.SetCell(row, c.type, S(type));
        // The unit is written only for float rows, compared trimmed and case-insensitively. Other
        // types keep whatever the patterned row holds.
        if (type.trimmed().compare(QLatin1String("float"), Qt::CaseInsensitive) == 0)
            s.SetCell(row, c.unit, S(grid.Cell(3, k)));
        const QString real = grid.Cell(4, k);
        // An empty real name (column 4) falls back to the raw name.
        s.SetCell(row, c.channel, S(real.isEmpty() ? grid.Cell(1, k) : real));
        s.SetCell(row, c.no, std::to_string(k - 1));
    }
    QString error;
    if (!SaveWorkbookReplacing(*book, path, &error)) return Fail(error);
    prompts_.Message(tr("保存成功"));
    return Result::Saved;
}

ChannelTableFiles::Result ChannelTableFiles::LoadGrid(ui::TextGrid &grid,
                                                      const std::function<QString(int row)> &rowLabel) {
    const QString path = prompts_.OpenFile(kLoadFilter);
    if (path.isEmpty()) return Result::Cancelled;
    QString error;
    auto book = OpenWorkbook(path, &error);
    if (!book) return Fail(error);
    const wb::Sheet *s = book->SheetAt(0);
    int cols[4] = {};
    bool any = false;
    const char *captions[4] = {"HardwareChannelName", "HardwareID", "Unit", "ChannelName"};
    for (int i = 0; i < 4; ++i) {
        // A workbook without a sheet gives 0 for every caption, so it is refused below. One
        // matching caption is enough, and a missing one leaves its grid column empty.
        cols[i] = s ? s->FindColumn(1, captions[i]) : 0;
        any = any || cols[i] > 0;
    }
    if (!any)
        return Fail(tr("不是通道表：%1 的第1行没有 HardwareChannelName、HardwareID、Unit、ChannelName")
                        .arg(QDir::toNativeSeparators(path)));
    // s cannot be null here, because any is true only when a sheet was found.
    const int last = s->UsedRows();
    grid.BeginUpdate();
    // The grid is set to max(1000, last) rows, which can also shrink a larger grid. Sheet row r
    // goes to grid row r-1, so 1500 used rows fill grid rows 1..1499.
    grid.SetRowCount(std::max(1000, last));
    // Every data row is relabelled and columns 1-4 are cleared first, so the old contents never
    // mix with the loaded ones.
    for (int r = 1; r < grid.RowCount(); ++r) {
        if (rowLabel) grid.SetCell(0, r, rowLabel(r));
        for (int c = 1; c <= 4; ++c) grid.SetCell(c, r, QString());
    }
    for (int row = 2; row <= last; ++row)
        for (int i = 0; i < 4; ++i)
            if (cols[i] > 0) grid.SetCell(i + 1, row - 1, Q(s->Cell(row, cols[i])));
    grid.EndUpdate();
    return Result::Loaded;
}

}  // namespace console
