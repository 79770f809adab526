// Spreadsheet workbooks without a spreadsheet program: .xlsx read through
// libzip + pugixml, legacy .xls read through FreeXL, and .xlsx written
// through libxlsxwriter with the formatting the tools use (merged, centred
// and shaded titles, borders, column widths, row heights, selection).
// Rows and columns count from 1, as the spreadsheet shows them. Texts are
// UTF-8. Styles of a file that was read are not kept when it is saved.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wb {

struct Style {
    std::string font;      // empty: the default font
    double size = 0;       // 0: the default size
    bool center = false;   // horizontally centred
    uint32_t fill = 0;     // 0xRRGGBB background, 0 for none
    bool border = false;   // thin line on all four sides
};

struct Range {
    int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
};

class Sheet {
public:
    explicit Sheet(std::string name) : name_(std::move(name)) {}
    const std::string &Name() const { return name_; }
    void SetName(const std::string &n) { name_ = n; }

    std::string Cell(int row, int col) const;
    void SetCell(int row, int col, const std::string &text);
    // Highest row and column holding a cell (0 when empty).
    int UsedRows() const;
    int UsedColumns() const;
    // First column (from 1) of row whose text equals text; 0 when none.
    int FindColumn(int row, const std::string &text) const;
    // Copies the texts and styles of row from onto row to.
    void CopyRow(int from, int to);

    void Merge(const Range &r) { merges_.push_back(r); }
    // Adds to what the cells of the range already have.
    void ApplyStyle(const Range &r, const Style &s);
    void SetColumnWidth(int col, double width) { widths_[col] = width; }
    void SetRowHeight(int row, double height) { heights_[row] = height; }
    void Select(const Range &r) { selection_ = r; hasSelection_ = true; }

    const std::vector<Range> &Merges() const { return merges_; }
    const std::map<std::pair<int, int>, std::string> &Cells() const { return cells_; }
    Style StyleAt(int row, int col) const;
    const std::map<std::pair<int, int>, Style> &Styles() const { return styles_; }
    const std::map<int, double> &Widths() const { return widths_; }
    const std::map<int, double> &Heights() const { return heights_; }
    bool HasSelection() const { return hasSelection_; }
    const Range &Selection() const { return selection_; }

private:
    std::string name_;
    std::map<std::pair<int, int>, std::string> cells_;  // (row, col)
    std::map<std::pair<int, int>, Style> styles_;
    std::vector<Range> merges_;
    std::map<int, double> widths_;
    std::map<int, double> heights_;
    Range selection_;
    bool hasSelection_ = false;
};

class Workbook {
public:
    // A new workbook with one sheet named "Sheet1".
    Workbook();
    // .xlsx or .xls by content; null and a reason when it cannot be read.
    static std::unique_ptr<Workbook> Open(const std::string &path, std::string *error);

    std::vector<std::string> SheetNames() const;
    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    Sheet &AddSheet(const std::string &name);
    // Null when there is no such sheet.
    Sheet *SheetAt(int index);
    Sheet *SheetNamed(const std::string &name);
    Sheet &Active() { return *sheets_[static_cast<size_t>(active_)]; }
    void SetActive(int index);

    // Always .xlsx; false and a reason on failure.
    bool Save(const std::string &path, std::string *error) const;

private:
    std::vector<std::unique_ptr<Sheet>> sheets_;
    int active_ = 0;
};

// "A1"-style names: column 1 = A, 27 = AA.
std::string ColumnLetters(int col);
std::string CellName(int row, int col);

}  // namespace wb
