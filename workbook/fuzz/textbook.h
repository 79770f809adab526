// A workbook from a text the fuzzer can shape: sheets split by form feeds,
// rows by line feeds, cells by tabs; a row "@r1 c1 r2 c2" merges a range
// and "#r c" shades a cell. Bounded, so one input stays one small workbook.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "workbook/workbook.h"

namespace textbook {

constexpr int kMaxSheets = 4, kMaxRows = 300, kMaxCols = 40;

inline void Fill(wb::Workbook &book, std::string_view text) {
    int sheetNo = 0, row = 0;
    wb::Sheet *sheet = book.SheetAt(0);
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find_first_of("\n\f", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line[0] == '@') {
            int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
            if (std::sscanf(std::string(line.substr(1)).c_str(), "%d %d %d %d", &r1, &c1, &r2, &c2) == 4)
                sheet->Merge({r1, c1, r2, c2});
        } else if (!line.empty() && line[0] == '#') {
            int r = 0, c = 0;
            if (std::sscanf(std::string(line.substr(1)).c_str(), "%d %d", &r, &c) == 2 && r > 0 && c > 0 && r <= kMaxRows &&
                c <= kMaxCols)
                sheet->ApplyStyle({r, c, r, c}, wb::Style{"", 0, true, 0xFFFF99, true});
        } else if (++row <= kMaxRows) {
            int col = 0;
            size_t from = 0;
            while (from <= line.size() && ++col <= kMaxCols) {
                size_t tab = line.find('\t', from);
                if (tab == std::string_view::npos) tab = line.size();
                if (tab > from) sheet->SetCell(row, col, std::string(line.substr(from, tab - from)));
                from = tab + 1;
            }
        }
        if (end < text.size() && text[end] == '\f' && ++sheetNo < kMaxSheets) {
            sheet = &book.AddSheet("S" + std::to_string(sheetNo + 1));
            row = 0;
        }
        at = end + 1;
    }
}

}  // namespace textbook
