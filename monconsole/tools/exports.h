// Exports of the console's grids and lists: into a copy of a workbook
// template, or as tab-separated text after a text template's content.
// Each asks for the file through the file store's save dialog; a cancel
// writes nothing and says nothing.
#pragma once
#include <QString>

#include "ui/prompts.h"
#include "ui/textgrid.h"

namespace console {

class TFileOperate;

// Every cell, header row included, into sheet 1 of a copy of
// Templet/Templet<templateNumber>.xlsx from sheet row firstRow on; "保存成功"
// when confirm. True when the workbook was written.
bool ExportGridToWorkbook(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &grid, int firstRow,
                          int templateNumber, bool confirm);

// Tab-separated text after Templet/Templet1.txt's content: each cell and a
// tab, then CR LF per row, header row first. The text goes out in appends
// whenever more than 0x8000 characters wait, in GBK (the template read as
// GBK or UTF-8), into a file
// beside the chosen one renamed over it at the end. "保存成功" or "保存失败："
// and the reason. appends, when given, counts the appends made.
bool ExportGridToText(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &grid, int *appends = nullptr);
// A list with its column captions in row 0: the same text.
bool ExportListToText(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &list, int *appends = nullptr);

inline constexpr int kTextFlushChars = 0x8000;

}  // namespace console
