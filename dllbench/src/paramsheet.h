// "导出参数" / "导入参数": the parameter grid of the selected command to and
// from a workbook sheet "参数列表".
#pragma once
#include <QString>

#include "ui/prompts.h"

namespace wb {
class Workbook;
}

namespace bench {

class TFormTest;

// Builds the formatted sheet; false with the message when no command is
// selected.
bool BuildParameterSheet(const TFormTest &form, wb::Workbook &book, QString *message);
// Asks where to save and writes it (.xlsx).
void ExportParameterSheet(const TFormTest &form, ui::IPrompts &prompts);
// Fills the grid from a sheet; the message to show on a mismatch or a
// failure, empty on success.
QString ApplyParameterSheet(TFormTest &form, wb::Workbook &book);
// Asks for a workbook (.xls or .xlsx) and applies it.
void ImportParameterSheet(TFormTest &form, ui::IPrompts &prompts);

}  // namespace bench
