// Workbook access of the console's pages: open one sheet of the file the
// file store names, read and write cells as text, find (or append) a
// column by its caption, copy a pattern row, close. One workbook per user
// action; nothing stays open between actions.
//
// Rows and columns count from 1 as the sheet shows them; a 0 is refused.
// Outputs are .xlsx: a workbook read from a legacy .xls is written beside
// it as .xlsx when something was changed.
#pragma once
#include <QCoreApplication>
#include <QString>
#include <memory>

#include "ui/prompts.h"

namespace wb {
class Workbook;
class Sheet;
}  // namespace wb

namespace console {

class TFileOperate;

class TWorkbookAccess {
    Q_DECLARE_TR_FUNCTIONS(TWorkbookAccess)

public:
    explicit TWorkbookAccess(TFileOperate &store);
    ~TWorkbookAccess();

    // Sheet s (from 1) of the store's FileName; false (nothing open) when
    // the name is empty, the file cannot be read or has no such sheet.
    bool OpenWorkbook(int sheet);
    // Sheet s of the template file from, to be saved under the store's
    // FileName (even unchanged) at CloseWorkbook: the chosen file is only
    // replaced by the whole result.
    bool OpenTemplate(int sheet, const QString &from);
    bool IsOpen() const { return sheet_ != nullptr; }
    QString ReadCell(int col, int row) const;
    bool WriteCell(int col, int row, const QString &text);
    // The caption's column in the header row; when missing and append > 0
    // it is written right after the used columns, which then count it.
    int FindColumn(int headerRow, const QString &caption, int append);
    bool CopyPatternRow(int sourceRow, int firstRow, int count);
    // Saves what was changed, then closes. False when the save failed.
    bool CloseWorkbook();

    int UsedRows() const { return usedRows_; }
    int UsedColumns() const { return usedCols_; }
    int SheetCount() const;
    // The path the last save wrote (the .xlsx beside a .xls input).
    const QString &SavedAs() const { return savedAs_; }
    // Why the last open or save failed.
    const QString &LastError() const { return error_; }

private:
    TFileOperate &store_;
    std::unique_ptr<wb::Workbook> book_;
    wb::Sheet *sheet_ = nullptr;
    QString path_;
    QString from_;  // the template read, when not path_
    QString savedAs_;
    QString error_;
    int usedRows_ = 0, usedCols_ = 0;
    bool dirty_ = false;
};

}  // namespace console
