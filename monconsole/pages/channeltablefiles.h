// Channel tables as workbooks: the sheet list of a workbook, a sheet read
// into a grid, and the channel-table saves and load that the channel-ID
// page, the parameter page and the acquisition page share.
//
// Saves build the whole workbook from the template in memory and write the
// chosen file once, through a file beside it that is renamed over it: a
// cancel or a failure at any point leaves the chosen file as it was.
#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "ui/prompts.h"

namespace ui {
class TextGrid;
}
namespace wb {
class Workbook;
}

namespace console {

// A sheet choice box: hidden when the workbook has fewer than two sheets.
struct SheetBox {
    QStringList items;
    int current = -1;
    bool visible = false;
};

// An existing file among the candidates, in order; empty when none is.
QString FirstExisting(const QStringList &paths);

// Opens a workbook; null with a message naming the file when it cannot.
std::unique_ptr<wb::Workbook> OpenWorkbook(const QString &path, QString *error);

// Lists the sheets into box (first selected). False, box unchanged, when
// the workbook cannot be read.
bool ListSheets(const QString &path, SheetBox &box, QString *error);

// Sheet `sheet` (from 1), rows firstRow .. last used row, into grid rows
// 1, 2, ...; sheetCols[c] is the sheet column (from 1) shown in grid
// column c, 0 for none. Every grid row below the header is emptied first;
// the grid keeps at least its rows and grows to fit. False, grid
// unchanged, when the file or the sheet cannot be read.
bool LoadSheetIntoGrid(const QString &path, int sheet, int firstRow, const QVector<int> &sheetCols,
                       ui::TextGrid &grid, QString *error);

// Writes wb to path through a sibling file renamed over it.
bool SaveWorkbookReplacing(const wb::Workbook &book, const QString &path, QString *error);

class ChannelTableFiles {
    Q_DECLARE_TR_FUNCTIONS(console::ChannelTableFiles)

public:
    // programDir holds Templet/Templet<N>.xlsx.
    ChannelTableFiles(QString programDir, ui::IPrompts &prompts);

    enum class Result { Saved, Loaded, Cancelled, Nothing, Failed };

    static inline const QString kSaveFilter = QStringLiteral("xlsx|*.xlsx");
    static inline const QString kLoadFilter = QStringLiteral("xlsx|*.xlsx|xls|*.xls|*|*.*");

    // "保存EXCEL": rows 1 .. up to the first row whose ID (column 2) is
    // empty, into a copy of Templet<templateNumber>: name from column 1,
    // unit from column 3, ChannelName from channelNameCol (-1: none).
    // An ID that is not hex refuses the save before any dialog.
    Result SaveGrid(const ui::TextGrid &grid, int templateNumber, int channelNameCol);

    // "保存EXCEL通道表" from the acquisition grid ("通道号", "原始名称",
    // "数值", "单位", "实际名称", "数据类型") into a copy of Templet3, with
    // the operator and the site address asked for sheet 2.
    Result SaveAcquisitionGrid(const ui::TextGrid &grid);

    // "载入EXCEL": the chosen workbook's columns HardwareChannelName,
    // HardwareID, Unit and ChannelName into grid columns 1-4 from row 1;
    // column 0 of rows 1 .. gets rowLabel(row). A workbook without any of
    // those headers is refused and the grid kept.
    Result LoadGrid(ui::TextGrid &grid, const std::function<QString(int row)> &rowLabel);

    QString TemplatePath(int number) const;

    static inline const QStringList kHeaders{QStringLiteral("HardwareChannelName"), QStringLiteral("HardwareID"),
                                             QStringLiteral("ChannelNo"),           QStringLiteral("Unit"),
                                             QStringLiteral("DataType"),            QStringLiteral("FieldName"),
                                             QStringLiteral("ChannelName")};

private:
    std::unique_ptr<wb::Workbook> OpenTemplate(int number);
    Result Fail(const QString &message);
    // Asks until the answer is not empty; false when cancelled.
    bool AskUntilGiven(const QString &prompt, const QString &missing, QString &answer);

    QString programDir_;
    ui::IPrompts &prompts_;
};

}  // namespace console
