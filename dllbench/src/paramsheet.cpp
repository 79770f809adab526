/*
 * Moves the parameter grid of the selected command to and from the active workbook sheet. Export
 * builds the sheet with BuildParameterSheet, then asks for a path and saves it. Import opens a
 * workbook and hands it to ApplyParameterSheet. Both sides share one layout: row 1 holds the
 * library's file name, row 2 the command line's text and row 3 the headers. Parameters begin at
 * row 4, with column 2 as the name and column 3 as the value. Import accepts a sheet only when its
 * first two rows match the bound library and the selected command.
 */
#include "paramsheet.h"

#include <QCoreApplication>

#include "formtest.h"
#include "workbook/workbook.h"

namespace bench {

namespace {
// The classic palette's colour indexes 20 and 24.
constexpr uint32_t kTitleFill = 0xCCFFFF;
constexpr uint32_t kSubtitleFill = 0xCCCCFF;

// toStdString yields UTF-8, which is the text the workbook cells are given.
std::string U8(const QString &s) { return s.toStdString(); }
}  // namespace

bool BuildParameterSheet(const TFormTest &form, wb::Workbook &book, QString *message) {
    wb::Sheet &s = book.Active();
    s.SetName("参数列表");
    // The title rows are merged and styled before the selection check, so a false return still
    // leaves them formatted in the book.
    s.Merge({1, 1, 1, 3});
    s.ApplyStyle({1, 1, 1, 3}, wb::Style{"华文中宋", 28, true, kTitleFill, true});
    s.Merge({2, 1, 2, 3});
    s.ApplyStyle({2, 1, 2, 3}, wb::Style{"华文中宋", 10, true, kSubtitleFill, false});
    if (form.SelectedLine() < 0) {
        if (message) *message = QCoreApplication::translate("bench::ParamSheet", "请先选择命令！");
        return false;
    }
    QString file = form.in.dllPath.trimmed();
    // Keeps only the text after the last backslash or slash; with neither, lastIndexOf gives -1
    // and the whole text stays, e.g. "a\b/proto.dll" gives "proto.dll".
    file = file.mid(std::max(file.lastIndexOf('\\'), file.lastIndexOf('/')) + 1);
    s.SetCell(1, 1, U8(file));
    s.SetCell(2, 1, U8(form.commands.Cell(0, form.SelectedLine())));
    s.SetCell(3, 1, "序号");
    s.SetCell(3, 2, "参数通道名词");
    s.SetCell(3, 3, "参数值");
    int row = 3;
    // Grid row 0 is skipped, and the first blank value ends the list, so rows after a gap are not
    // exported; three filled rows land on sheet rows 4 to 6, numbered 1 to 3.
    for (int r = 1; r < form.params.RowCount(); ++r) {
        const QString value = form.params.Cell(1, r).trimmed();
        if (value.isEmpty()) break;
        ++row;
        s.SetCell(row, 1, std::to_string(r));
        s.SetCell(row, 2, U8(form.params.Cell(0, r).trimmed()));
        s.SetCell(row, 3, U8(value));
    }
    // The border style and the 20-high rows cover row 2 down to the last written row; with no
    // parameters that is row 3.
    s.Select({2, 1, row, 3});
    s.ApplyStyle({2, 1, row, 3}, wb::Style{std::string(), 0, false, 0, true});
    for (int r = 2; r <= row; ++r) s.SetRowHeight(r, 20);
    s.SetColumnWidth(1, 5);
    s.SetColumnWidth(2, 20);
    s.SetColumnWidth(3, 10);
    return true;
}

void ExportParameterSheet(const TFormTest &form, ui::IPrompts &prompts) {
    wb::Workbook book;
    QString message;
    if (!BuildParameterSheet(form, book, &message)) {
        prompts.Message(message);
        return;
    }
    const QString path = prompts.SaveFile(QStringLiteral("xlsx *.xlsx|*.xlsx"), QString(), QStringLiteral("xlsx"));
    if (path.isEmpty()) return;
    std::string err;
    if (!book.Save(path.toStdString(), &err))
        prompts.Message(QCoreApplication::translate("bench::ParamSheet", "保存失败：%1").arg(QString::fromStdString(err)),
                        QCoreApplication::translate("bench::ParamSheet", "出错"), ui::Icon::Error);
}

QString ApplyParameterSheet(TFormTest &form, wb::Workbook &book) {
    wb::Sheet &s = book.Active();
    const QString a1 = QString::fromStdString(s.Cell(1, 1)).trimmed().toLower();
    const QString a2 = QString::fromStdString(s.Cell(2, 1)).trimmed();
    // The bound path, lower-cased, only has to contain the sheet's A1 text, so a bare file name
    // matches in any folder and an empty A1 matches every path.
    const bool dllMatches = form.in.dllPath.trimmed().toLower().contains(a1);
    const bool commandMatches =
        form.SelectedLine() >= 0 && form.commands.Cell(0, form.SelectedLine()) == a2;
    if (!dllMatches || !commandMatches) return QCoreApplication::translate("bench::ParamSheet", "所选DLL或命令不匹配,请选择对应得命令！");
    const int rows = s.UsedRows();
    form.params.BeginUpdate();
    // Sheet row r fills grid row r-3, up to the sheet's used rows; grid rows beyond them keep
    // their old names and values.
    for (int r = 4, k = 1; r <= rows; ++r, ++k) {
        form.params.SetCell(0, k, QString::fromStdString(s.Cell(r, 2)).trimmed());
        form.params.SetCell(1, k, QString::fromStdString(s.Cell(r, 3)).trimmed());
    }
    form.params.EndUpdate();
    return QString();
}

void ImportParameterSheet(TFormTest &form, ui::IPrompts &prompts) {
    const QString path = prompts.OpenFile(QStringLiteral("xls *.xls|*.xls|xlsx *.xlsx|*.xlsx"));
    if (path.isEmpty()) return;
    std::string err;
    std::unique_ptr<wb::Workbook> book = wb::Workbook::Open(path.toStdString(), &err);
    if (!book) {
        prompts.Message(QCoreApplication::translate("bench::ParamSheet", "转换失败！"));
        return;
    }
    const QString message = ApplyParameterSheet(form, *book);
    if (!message.isEmpty()) prompts.Message(message);
}

}  // namespace bench
