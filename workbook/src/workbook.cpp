#include "workbook/workbook.h"

#include "kit/readerrun.h"
#include "kit/safefile.h"
#include "xlsrecords.h"

#include <freexl.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>

namespace wb {

std::string ColumnLetters(int col) {
    std::string s;
    while (col > 0) {
        const int r = (col - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + r));
        col = (col - 1) / 26;
    }
    return s;
}

std::string CellName(int row, int col) { return ColumnLetters(col) + std::to_string(row); }

// --- sheet ------------------------------------------------------------------------

std::string Sheet::Cell(int row, int col) const {
    auto it = cells_.find({row, col});
    return it == cells_.end() ? std::string() : it->second;
}

void Sheet::SetCell(int row, int col, const std::string &text) {
    if (row < 1 || col < 1) return;
    cells_[{row, col}] = text;
}

int Sheet::UsedRows() const {
    int n = 0;
    for (const auto &c : cells_) n = std::max(n, c.first.first);
    return n;
}

int Sheet::UsedColumns() const {
    int n = 0;
    for (const auto &c : cells_) n = std::max(n, c.first.second);
    return n;
}

int Sheet::FindColumn(int row, const std::string &text) const {
    for (const auto &c : cells_)
        if (c.first.first == row && c.second == text) return c.first.second;
    return 0;
}

void Sheet::CopyRow(int from, int to) {
    if (from == to) return;
    for (auto it = cells_.begin(); it != cells_.end();)
        it = it->first.first == to ? cells_.erase(it) : std::next(it);
    std::vector<std::pair<int, std::string>> row;
    for (const auto &c : cells_)
        if (c.first.first == from) row.emplace_back(c.first.second, c.second);
    for (auto &c : row) cells_[{to, c.first}] = c.second;
    std::vector<std::pair<int, Style>> styles;
    for (const auto &s : styles_)
        if (s.first.first == from) styles.emplace_back(s.first.second, s.second);
    for (auto &s : styles) styles_[{to, s.first}] = s.second;
}

void Sheet::ApplyStyle(const Range &r, const Style &s) {
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col) {
            Style &t = styles_[{row, col}];
            if (!s.font.empty()) t.font = s.font;
            if (s.size > 0) t.size = s.size;
            if (s.center) t.center = true;
            if (s.fill) t.fill = s.fill;
            if (s.border) t.border = true;
        }
}

Style Sheet::StyleAt(int row, int col) const {
    auto it = styles_.find({row, col});
    return it == styles_.end() ? Style() : it->second;
}

// --- workbook ----------------------------------------------------------------------

Workbook::Workbook() { AddSheet("Sheet1"); }

std::vector<std::string> Workbook::SheetNames() const {
    std::vector<std::string> n;
    for (const auto &s : sheets_) n.push_back(s->Name());
    return n;
}

Sheet &Workbook::AddSheet(const std::string &name) {
    sheets_.push_back(std::make_unique<Sheet>(name));
    return *sheets_.back();
}

Sheet *Workbook::SheetAt(int index) {
    return index >= 0 && index < SheetCount() ? sheets_[static_cast<size_t>(index)].get() : nullptr;
}

Sheet *Workbook::SheetNamed(const std::string &name) {
    for (auto &s : sheets_)
        if (s->Name() == name) return s.get();
    return nullptr;
}

void Workbook::SetActive(int index) {
    if (index >= 0 && index < SheetCount()) active_ = index;
}

namespace {

// What one workbook may inflate and hold. Our sheets are parameter lists and
// layouts; a file past these is hostile or not ours, and reading it whole
// would exhaust memory (many sheets may name the same huge part).
constexpr zip_uint64_t kMaxInflated = 256u << 20;
// The parsed tree of a part (parsed in place) takes about 8 times its text
// for cells and up to 15 times for the smallest elements, so a part's text
// is bounded rather than the tree: at 24 MB the tree of one part stays
// under about 360 MB (200 MB for cells), the parser stays pugixml's, and an
// oversized part is refused from the zip directory before a byte of it is
// inflated. (Streaming the sheet would bound memory without this limit but
// needs an XML reader of our own.)
constexpr zip_uint64_t kMaxPartText = 24u << 20;
constexpr size_t kMaxCells = 1u << 20;
constexpr const char *kTooLarge = "文件过大";
constexpr uint64_t kMaxFileBytes = 256u << 20;

bool ReadZipEntry(zip_t *z, const std::string &name, std::string &out, zip_uint64_t &budget, bool &tooLarge) {
    zip_stat_t st;
    if (zip_stat(z, name.c_str(), 0, &st) != 0) return false;
    if (!(st.valid & ZIP_STAT_SIZE)) return false;
    if (st.size > budget || st.size > kMaxPartText) {
        tooLarge = true;
        return false;
    }
    budget -= st.size;
    zip_file_t *f = zip_fopen(z, name.c_str(), 0);
    if (!f) return false;
    out.resize(st.size);
    zip_int64_t n = st.size ? zip_fread(f, out.data(), st.size) : 0;
    zip_fclose(f);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return false;
    return true;
}

// "B12" -> row 12, col 2.
bool ParseRef(const char *ref, int &row, int &col) {
    row = col = 0;
    const char *p = ref;
    while (*p >= 'A' && *p <= 'Z') {
        col = col * 26 + (*p - 'A' + 1);
        if (col > 16384) return false;
        ++p;
    }
    while (*p >= '0' && *p <= '9') {
        row = row * 10 + (*p - '0');
        if (row > 1048576) return false;
        ++p;
    }
    return *p == 0 && row > 0 && col > 0;
}

std::string Text(const pugi::xml_node &si) {
    // Plain <t>, or rich text runs <r><t>.
    std::string s;
    for (pugi::xml_node n : si.children()) {
        if (std::strcmp(n.name(), "t") == 0) s += n.text().get();
        else if (std::strcmp(n.name(), "r") == 0) s += n.child("t").text().get();
    }
    return s;
}

std::string Number(double v) {
    if (std::floor(v) == v && std::fabs(v) < 1e15) {
        char b[32];
        std::snprintf(b, sizeof b, "%.0f", v);
        return b;
    }
    char b[40];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

std::string JoinPath(const std::string &base, const std::string &target) {
    if (!target.empty() && target[0] == '/') return target.substr(1);
    return base + target;
}

std::unique_ptr<Workbook> OpenXlsx(const std::string &path, std::string *error) {
    int err = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) {
        if (error) *error = "不是 xlsx 工作簿";
        return nullptr;
    }
    std::unique_ptr<zip_t, int (*)(zip_t *)> hold(z, zip_close);
    zip_uint64_t budget = kMaxInflated;
    bool tooLarge = false;
    size_t cells = 0;
    auto fail = [&](const char *why) -> std::unique_ptr<Workbook> {
        if (error) *error = tooLarge ? kTooLarge : why;
        return nullptr;
    };
    std::string wbXml, relsXml, sstXml;
    if (!ReadZipEntry(z, "xl/workbook.xml", wbXml, budget, tooLarge)) return fail("工作簿缺少 xl/workbook.xml");
    ReadZipEntry(z, "xl/_rels/workbook.xml.rels", relsXml, budget, tooLarge);
    std::vector<std::string> shared;
    const bool haveShared = ReadZipEntry(z, "xl/sharedStrings.xml", sstXml, budget, tooLarge);
    if (tooLarge) return fail(kTooLarge);
    if (haveShared) {
        pugi::xml_document d;
        if (d.load_buffer_inplace(sstXml.data(), sstXml.size()))
            for (pugi::xml_node si : d.child("sst").children("si")) shared.push_back(Text(si));
    }
    std::map<std::string, std::string> rels;
    {
        pugi::xml_document d;
        if (d.load_buffer(relsXml.data(), relsXml.size()))
            for (pugi::xml_node r : d.child("Relationships").children("Relationship"))
                rels[r.attribute("Id").value()] = r.attribute("Target").value();
    }
    pugi::xml_document wd;
    if (!wd.load_buffer(wbXml.data(), wbXml.size())) {
        if (error) *error = "工作簿内容无法读取";
        return nullptr;
    }
    auto book = std::make_unique<Workbook>();
    std::vector<std::pair<std::string, std::string>> sheets;
    for (pugi::xml_node s : wd.child("workbook").child("sheets").children("sheet")) {
        const std::string rid = s.attribute("r:id").value();
        auto it = rels.find(rid);
        sheets.emplace_back(s.attribute("name").value(),
                            it != rels.end() ? JoinPath("xl/", it->second) : std::string());
    }
    if (sheets.empty()) {
        if (error) *error = "工作簿中没有工作表";
        return nullptr;
    }
    int activeTab = wd.child("workbook").child("bookViews").child("workbookView").attribute("activeTab").as_int(0);
    bool first = true;
    for (const auto &s : sheets) {
        Sheet *sheet;
        if (first) {
            sheet = book->SheetAt(0);
            sheet->SetName(s.first);
            first = false;
        } else {
            sheet = &book->AddSheet(s.first);
        }
        std::string xml;
        if (s.second.empty() || !ReadZipEntry(z, s.second, xml, budget, tooLarge)) {
            if (tooLarge) return fail(kTooLarge);
            continue;
        }
        pugi::xml_document sd;
        // In place: the text is the tree's strings, not copied beside it.
        if (!sd.load_buffer_inplace(xml.data(), xml.size())) continue;
        for (pugi::xml_node row : sd.child("worksheet").child("sheetData").children("row")) {
            for (pugi::xml_node c : row.children("c")) {
                int r = 0, col = 0;
                if (!ParseRef(c.attribute("r").value(), r, col)) continue;
                const std::string t = c.attribute("t").value();
                std::string v;
                if (t == "s") {
                    const long i = c.child("v").text().as_llong(-1);
                    if (i >= 0 && static_cast<size_t>(i) < shared.size()) v = shared[static_cast<size_t>(i)];
                } else if (t == "inlineStr") {
                    v = Text(c.child("is"));
                } else if (t == "str" || t == "e") {
                    v = c.child("v").text().get();
                } else if (t == "b") {
                    v = c.child("v").text().as_int() ? "TRUE" : "FALSE";
                } else if (c.child("v")) {
                    char *end = nullptr;
                    const char *raw = c.child("v").text().get();
                    double d = std::strtod(raw, &end);
                    v = (end && *end == 0 && *raw) ? Number(d) : raw;
                }
                if (c.child("v") || c.child("is")) {
                    if (++cells > kMaxCells) {
                        tooLarge = true;
                        return fail(kTooLarge);
                    }
                    sheet->SetCell(r, col, v);
                }
            }
        }
        for (pugi::xml_node m : sd.child("worksheet").child("mergeCells").children("mergeCell")) {
            std::string ref = m.attribute("ref").value();
            size_t colon = ref.find(':');
            Range rg;
            if (colon != std::string::npos && ParseRef(ref.substr(0, colon).c_str(), rg.row1, rg.col1) &&
                ParseRef(ref.substr(colon + 1).c_str(), rg.row2, rg.col2))
                sheet->Merge(rg);
        }
    }
    book->SetActive(activeTab);
    return book;
}

// FreeXL is not safe against every malformed file (a fuzzed one corrupts
// its stack), so .xls files are read in a child process that hands the
// cells back through a pipe; a child that dies is a file we cannot read.
void PutU32(std::string &out, uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); }

bool GetU32(const std::string &in, size_t &pos, uint32_t &v) {
    if (in.size() - pos < 4 || pos > in.size()) return false;
    std::memcpy(&v, in.data() + pos, 4);
    pos += 4;
    return true;
}

void PutText(std::string &out, const std::string &t) {
    PutU32(out, static_cast<uint32_t>(t.size()));
    out += t;
}

// Runs in the child: the whole workbook as records.
std::string ReadXlsRecords(const std::string &path) {
    std::string out;
    const void *h = nullptr;
    if (freexl_open(path.c_str(), &h) != FREEXL_OK) {
        if (h) freexl_close(h);
        return out;
    }
    unsigned int count = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned int i = 0; i < count && i < 4096; ++i) {
        const char *name = nullptr;
        freexl_get_worksheet_name(h, static_cast<unsigned short>(i), &name);
        out += 'S';
        PutText(out, name ? name : "");
        if (freexl_select_active_worksheet(h, static_cast<unsigned short>(i)) != FREEXL_OK) continue;
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) continue;
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) continue;
                std::string text;
                switch (v.type) {
                case FREEXL_CELL_INT: text = std::to_string(v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: text = Number(v.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: text = v.value.text_value ? v.value.text_value : ""; break;
                default: continue;
                }
                out += 'C';
                PutU32(out, r + 1);
                PutU32(out, c + 1u);
                PutText(out, text);
            }
    }
    freexl_close(h);
    out += 'E';
    return out;
}

std::unique_ptr<Workbook> OpenXls(const std::string &path, std::string *error) {
    auto fail = [&](const char *why) -> std::unique_ptr<Workbook> {
        if (error) *error = why;
        return nullptr;
    };
    // freexl is not hardened against damaged files: it reads in a child.
    std::string in;
    bool cancelled = false;
    const kit::ChildResult run = kit::RunReader([&path] { return ReadXlsRecords(path); }, {}, &in, &cancelled);
    if (cancelled) return fail("读取 xls 已取消");
    switch (run) {
    case kit::ChildResult::Ok: break;
    case kit::ChildResult::TooLarge: return fail(kTooLarge);
    case kit::ChildResult::NoChild: return fail("无法启动 xls 读取进程");
    case kit::ChildResult::TimedOut:
    case kit::ChildResult::Failed: return fail("xls 工作簿无法读取");
    }
    return BookFromXlsRecords(in, error);
}

}  // namespace

std::unique_ptr<Workbook> BookFromXlsRecords(const std::string &in, std::string *error) {
    auto fail = [&](const char *why) -> std::unique_ptr<Workbook> {
        if (error) *error = why;
        return nullptr;
    };
    if (in.empty() || in.back() != 'E') return fail("不是 xls 工作簿");

    auto book = std::make_unique<Workbook>();
    Sheet *sheet = nullptr;
    size_t pos = 0, cells = 0;
    uint32_t len = 0, r = 0, c = 0;
    while (pos < in.size()) {
        const char tag = in[pos++];
        if (tag == 'E') break;
        if (tag == 'S') {
            if (!GetU32(in, pos, len) || in.size() - pos < len) return fail("xls 读取进程的输出已损坏");
            const std::string name = in.substr(pos, len);
            pos += len;
            if (!sheet) {
                sheet = book->SheetAt(0);
                sheet->SetName(name.empty() ? "Sheet1" : name);
            } else {
                sheet = &book->AddSheet(name);
            }
        } else if (tag == 'C') {
            if (!sheet || !GetU32(in, pos, r) || !GetU32(in, pos, c) || !GetU32(in, pos, len) ||
                in.size() - pos < len)
                return fail("xls 读取进程的输出已损坏");
            if (++cells > kMaxCells) return fail(kTooLarge);
            sheet->SetCell(static_cast<int>(r), static_cast<int>(c), in.substr(pos, len));
            pos += len;
        } else {
            return fail("xls 读取进程的输出已损坏");
        }
    }
    if (!sheet) return fail("xls 工作簿中没有工作表");
    return book;
}

std::unique_ptr<Workbook> Workbook::Open(const std::string &path, std::string *error) {
    // A FIFO or a device would block or never end: regular files only.
    const int fd = kit::OpenRegularFile(path, kMaxFileBytes, error);
    if (fd < 0) return nullptr;
    char magic[4] = {0, 0, 0, 0};
    const ssize_t got = ::read(fd, magic, sizeof magic);
    ::close(fd);
    if (got < 0) {
        if (error) *error = "无法读取 " + path;
        return nullptr;
    }
    // Zip ("PK\3\4") is .xlsx; the compound-document signature is .xls.
    try {
        if (magic[0] == 'P' && magic[1] == 'K') return OpenXlsx(path, error);
        if (static_cast<unsigned char>(magic[0]) == 0xD0 && static_cast<unsigned char>(magic[1]) == 0xCF)
            return OpenXls(path, error);
    } catch (const std::bad_alloc &) {
        // What the bounds let through may still not fit this machine.
        if (error) *error = kTooLarge;
        return nullptr;
    }
    if (error) *error = "不是工作簿（应为 .xlsx 或 .xls）";
    return nullptr;
}

namespace {

// The library writes each part into a temporary file of its own and checks
// none of those writes: a full disk or a file-size limit cuts a part while
// the zip around it is still whole. Every XML part must parse to its end.
bool PartsWhole(const std::string &path, std::string &why) {
    int err = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) {
        why = "保存的文件无法读回";
        return false;
    }
    std::unique_ptr<zip_t, int (*)(zip_t *)> hold(z, zip_close);
    const zip_int64_t n = zip_get_num_entries(z, 0);
    std::string text;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            why = "保存的文件已损坏";
            return false;
        }
        zip_file_t *f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        text.resize(st.size);
        const zip_int64_t got = f && st.size ? zip_fread(f, text.data(), st.size) : 0;
        if (f) zip_fclose(f);
        pugi::xml_document d;
        if (!f || got < 0 || static_cast<zip_uint64_t>(got) != st.size || !d.load_buffer(text.data(), text.size())) {
            why = std::string("保存的文件不完整（") + st.name + "）";
            return false;
        }
    }
    return true;
}

// A merge of at most this many cells counts towards the sheet's used range
// (a title over empty columns); a larger one is cut to that range.
constexpr long long kSmallMerge = 1 << 16;
// The writer pads every merged cell: the cells all merges may cover.
constexpr long long kMaxMergedCells = 4ll << 20;
constexpr int kSheetRows = 1048576, kSheetCols = 16384;

long long Area(const Range &r) {
    return static_cast<long long>(r.row2 - r.row1 + 1) * static_cast<long long>(r.col2 - r.col1 + 1);
}

bool Valid(const Range &r) { return r.row1 >= 1 && r.col1 >= 1 && r.row2 >= r.row1 && r.col2 >= r.col1; }

// The merges as written: each cut to the sheet's used range, so one over
// the whole sheet costs what the sheet holds, not its 17 billion cells.
// Ranges left as one cell or none are dropped. False when the rest would
// still pad more than kMaxMergedCells.
bool MergesToWrite(const Sheet &s, std::vector<Range> &out) {
    int rows = 0, cols = 0;
    auto reach = [&](int r, int c) {
        rows = std::max(rows, r);
        cols = std::max(cols, c);
    };
    for (const auto &c : s.Cells()) reach(c.first.first, c.first.second);
    for (const auto &c : s.Styles()) reach(c.first.first, c.first.second);
    if (s.HasSelection()) reach(s.Selection().row2, s.Selection().col2);
    for (const Range &m : s.Merges())
        if (Valid(m) && Area(m) <= kSmallMerge) reach(m.row2, m.col2);
    // Nor past the sheet's own end, which the writer refuses.
    rows = std::min(rows, kSheetRows);
    cols = std::min(cols, kSheetCols);
    long long padded = 0;
    for (Range m : s.Merges()) {
        if (!Valid(m)) continue;
        m.row2 = std::min(m.row2, rows);
        m.col2 = std::min(m.col2, cols);
        if (m.row2 < m.row1 || m.col2 < m.col1 || Area(m) < 2) continue;
        padded += Area(m);
        if (padded > kMaxMergedCells) return false;
        out.push_back(m);
    }
    return true;
}

// Answers "is this cell under a merge" for cells asked in row order: a sweep
// that holds the merges open on the current row, keyed by first column.
// Merges do not overlap in a valid sheet; where they do, a cell under one
// may be written too, which the merge then covers.
class MergeCover {
public:
    explicit MergeCover(std::vector<Range> merges) : merges_(std::move(merges)) {
        std::sort(merges_.begin(), merges_.end(), [](const Range &a, const Range &b) { return a.row1 < b.row1; });
    }
    bool Covers(int row, int col) {
        for (; next_ < merges_.size() && merges_[next_].row1 <= row; ++next_) open_.emplace(merges_[next_].col1, next_);
        auto it = open_.upper_bound(col);
        while (it != open_.begin()) {
            --it;
            const Range &m = merges_[it->second];
            if (m.row2 < row) {
                it = open_.erase(it);  // past it: never asked again
                continue;
            }
            return m.col2 >= col;
        }
        return false;
    }

private:
    std::vector<Range> merges_;
    size_t next_ = 0;
    std::multimap<int, size_t> open_;
};

// Texts and styled blanks, in row order, except under merges (their first
// cell comes with the merge). Only cells that hold something are visited.
template <class FormatFor>
void WriteCells(lxw_worksheet *ws, const Sheet &s, const std::vector<Range> &merges, FormatFor &formatFor) {
    MergeCover cover(merges);
    auto cell = s.Cells().begin();
    auto style = s.Styles().begin();
    while (cell != s.Cells().end() || style != s.Styles().end()) {
        std::pair<int, int> at;
        if (style == s.Styles().end() || (cell != s.Cells().end() && cell->first <= style->first))
            at = cell->first;
        else
            at = style->first;
        const bool hasText = cell != s.Cells().end() && cell->first == at;
        const bool hasStyle = style != s.Styles().end() && style->first == at;
        const auto [r, c] = at;
        if (!cover.Covers(r, c)) {
            // Styled cells without text still carry their borders and fill.
            lxw_format *f = hasStyle ? formatFor(style->second) : nullptr;
            if (hasText)
                worksheet_write_string(ws, r - 1, static_cast<lxw_col_t>(c - 1), cell->second.c_str(), f);
            else if (f)
                worksheet_write_blank(ws, r - 1, static_cast<lxw_col_t>(c - 1), f);
        }
        if (hasText) ++cell;
        if (hasStyle) ++style;
    }
}

}  // namespace

bool Workbook::Save(const std::string &path, std::string *error) const {
    // Into a temporary file beside path, renamed over it once whole: a
    // failure leaves the old workbook as it was.
    kit::SafeWriter out(path);
    if (!out.Open() || !out.HandOver()) {
        if (error) *error = out.Error();
        return false;
    }
    lxw_workbook *book = workbook_new(out.TempPath().c_str());
    if (!book) {
        if (error) *error = "无法创建文件";
        return false;
    }
    std::map<std::string, lxw_format *> formats;
    auto formatFor = [&](const Style &s) -> lxw_format * {
        if (s.font.empty() && s.size == 0 && !s.center && !s.fill && !s.border) return nullptr;
        const std::string key = s.font + "|" + std::to_string(s.size) + "|" + std::to_string(s.center) + "|" +
                                std::to_string(s.fill) + "|" + std::to_string(s.border);
        auto it = formats.find(key);
        if (it != formats.end()) return it->second;
        lxw_format *f = workbook_add_format(book);
        if (!s.font.empty()) format_set_font_name(f, s.font.c_str());
        if (s.size > 0) format_set_font_size(f, s.size);
        if (s.center) {
            format_set_align(f, LXW_ALIGN_CENTER);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        }
        if (s.fill) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, s.fill);
        }
        if (s.border) format_set_border(f, LXW_BORDER_THIN);
        formats[key] = f;
        return f;
    };
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const Sheet &s = *sheets_[i];
        lxw_worksheet *ws = workbook_add_worksheet(book, s.Name().empty() ? nullptr : s.Name().c_str());
        if (!ws) {
            workbook_close(book);
            if (error) *error = "工作表名称无效：" + s.Name();
            return false;
        }
        if (static_cast<int>(i) == active_) worksheet_activate(ws);
        for (const auto &w : s.Widths()) worksheet_set_column(ws, w.first - 1, w.first - 1, w.second, nullptr);
        for (const auto &h : s.Heights()) worksheet_set_row(ws, h.first - 1, h.second, nullptr);
        std::vector<Range> merges;
        if (!MergesToWrite(s, merges)) {
            workbook_close(book);
            if (error) *error = "合并单元格过大，工作表：" + s.Name();
            return false;
        }
        WriteCells(ws, s, merges, formatFor);
        for (const Range &m : merges) {
            lxw_format *f = formatFor(s.StyleAt(m.row1, m.col1));
            const std::string text = s.Cell(m.row1, m.col1);
            // A merge the writer will not take still leaves its first cell's text.
            if (worksheet_merge_range(ws, m.row1 - 1, static_cast<lxw_col_t>(m.col1 - 1), m.row2 - 1,
                                      static_cast<lxw_col_t>(m.col2 - 1), text.c_str(), f) != LXW_NO_ERROR &&
                !text.empty())
                worksheet_write_string(ws, m.row1 - 1, static_cast<lxw_col_t>(m.col1 - 1), text.c_str(), f);
        }
        if (s.HasSelection()) {
            const Range &r = s.Selection();
            worksheet_set_selection(ws, r.row1 - 1, static_cast<lxw_col_t>(r.col1 - 1), r.row2 - 1,
                                    static_cast<lxw_col_t>(r.col2 - 1));
        }
    }
    errno = 0;
    const lxw_error e = workbook_close(book);
    const int err = errno;  // the library's failed file call, when there was one
    std::string why;
    if (e != LXW_NO_ERROR) out.Fail(std::string(lxw_strerror(e)) + (err ? "（" + kit::ErrnoText(err) + "）" : ""));
    else if (!PartsWhole(out.TempPath(), why)) out.Fail(why);
    if (out.Commit()) return true;
    // Callers name the file themselves.
    if (error) *error = out.Error().compare(0, path.size(), path) == 0 ? out.Error().substr(path.size() + 3) : out.Error();
    return false;
}

}  // namespace wb
