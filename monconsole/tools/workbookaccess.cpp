/*
 * Implements one open sheet of a workbook at a time, addressed by 1-based columns and rows.
 * OpenTemplate resets all state, loads either the store's file or a template, and caches the used
 * range. ReadCell, WriteCell, FindColumn and CopyPatternRow then work on that sheet and mark it
 * changed. CloseWorkbook writes the result and resets everything, so changes are kept only if the
 * open is followed by a close.
 */
#include "tools/workbookaccess.h"

#include <QFileInfo>

#include "tools/fileoperate.h"
#include "ui/files.h"
#include "workbook/workbook.h"

namespace console {

TWorkbookAccess::TWorkbookAccess(TFileOperate &store) : store_(store) {}
TWorkbookAccess::~TWorkbookAccess() = default;

bool TWorkbookAccess::OpenWorkbook(int sheet) { return OpenTemplate(sheet, QString()); }

// State is cleared first, so a failed open leaves IsOpen false and drops the previous error. The
// target path is read from the store again on every open.
bool TWorkbookAccess::OpenTemplate(int sheet, const QString &from) {
    book_.reset();
    sheet_ = nullptr;
    dirty_ = false;
    error_.clear();
    path_ = store_.FileName();
    from_ = from;
    if (path_.isEmpty()) {
        error_ = tr("没有指定文件");
        return false;
    }
    const QString source = from.isEmpty() ? path_ : from;
    // A template must exist as a regular file. The store's own file is only checked by
    // Workbook::Open.
    if (!from.isEmpty() && !QFileInfo(from).isFile()) {
        error_ = tr("找不到模板文件：%1").arg(from);
        return false;
    }
    std::string why;
    book_ = wb::Workbook::Open(source.toStdString(), &why);
    if (!book_) {
        error_ = tr("无法打开：%1（%2）").arg(source, QString::fromStdString(why));
        return false;
    }
    // The sheet argument is 1-based. When no such sheet exists, the book is dropped as well, so
    // nothing stays half open.
    sheet_ = book_->SheetAt(sheet - 1);
    if (!sheet_) {
        error_ = tr("没有第%1个工作表：%2").arg(sheet).arg(path_);
        book_.reset();
        return false;
    }
    book_->SetActive(sheet - 1);
    // These are cached once per open. FindColumn raises usedCols_ when it appends, but nothing
    // here raises usedRows_.
    usedRows_ = sheet_->UsedRows();
    usedCols_ = sheet_->UsedColumns();
    return true;
}

int TWorkbookAccess::SheetCount() const { return book_ ? book_->SheetCount() : 0; }

QString TWorkbookAccess::ReadCell(int col, int row) const {
    if (!sheet_ || col <= 0 || row <= 0) return {};
    return QString::fromStdString(sheet_->Cell(row, col));
}

bool TWorkbookAccess::WriteCell(int col, int row, const QString &text) {
    if (!sheet_ || col <= 0 || row <= 0) return false;
    sheet_->SetCell(row, col, text.toStdString());
    dirty_ = true;
    return true;
}

int TWorkbookAccess::FindColumn(int headerRow, const QString &caption, int append) {
    if (!sheet_) return 0;
    // Only the cached used columns are searched. For example, with usedCols_ 4, a missing caption
    // and append 1, the caption goes to column 5 and usedCols_ becomes 5, so the next lookup finds
    // it.
    for (int c = 1; c <= usedCols_; ++c)
        if (ReadCell(c, headerRow) == caption) return c;
    if (append <= 0) return 0;
    const int col = usedCols_ + 1;
    if (!WriteCell(col, headerRow, caption)) return 0;
    usedCols_ = col;
    return col;
}

bool TWorkbookAccess::CopyPatternRow(int sourceRow, int firstRow, int count) {
    if (!sheet_ || sourceRow <= 0 || firstRow <= 0) return false;
    // A count of 0 or less copies nothing yet still returns true. The sheet counts as changed only
    // when rows were copied.
    for (int r = firstRow; r < firstRow + count; ++r) sheet_->CopyRow(sourceRow, r);
    if (count > 0) dirty_ = true;
    return true;
}

bool TWorkbookAccess::CloseWorkbook() {
    bool ok = true;
    savedAs_.clear();
    // There are three cases. An unchanged template is copied byte for byte to path_, and a changed
    // workbook is saved. An unchanged non-template is not written at all: ok stays true and
    // SavedAs stays empty.
    if (book_ && !dirty_ && !from_.isEmpty()) {
        // An unchanged template goes out as its very bytes.
        QString why;
        ok = ui::CopyFileSafely(from_, path_, &why);
        if (ok) savedAs_ = path_;
        else error_ = tr("无法保存：%1").arg(why);
    } else if (book_ && dirty_) {
        // An unchanged workbook is left as it is: saving it again would only
        // drop what this layer does not keep (styles of a file it read).
        QString target = path_;
        // The suffix test ignores case and left() drops its three letters, so "data.XLS" is saved
        // as "data.xlsx".
        if (QFileInfo(target).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
            target = target.left(target.size() - 3) + QStringLiteral("xlsx");
        std::string why;
        ok = book_->Save(target.toStdString(), &why);
        if (ok) savedAs_ = target;
        else error_ = tr("无法保存：%1（%2）").arg(target, QString::fromStdString(why));
    }
    // The workbook is dropped even when saving failed; only error_ survives for LastError.
    book_.reset();
    sheet_ = nullptr;
    dirty_ = false;
    from_.clear();
    usedRows_ = usedCols_ = 0;
    return ok;
}

}  // namespace console
