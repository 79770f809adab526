// The stream-file viewer: record layouts from the structure workbook, a
// memory-mapped stream file of fixed-size records decoded only where shown,
// pages, the time-stamp index, text export and conversion back to binary.
// Whole-file work reads the mapping only, so a view may run it on another
// thread; it reports progress and stops when asked.
#pragma once
#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class TextGrid;
}

namespace console::stream {

enum class FieldType { Char, UChar, Int, UInt, Long, ULong, Float };

struct Field {
    QString name;
    FieldType type = FieldType::UChar;
    int size = 1;
    double power = 1;  // divisor
    bool visible = true;
    int offset = 0;
};

// Year, month, day, hour, minute, second: the field of each, or -1.
enum TimePart { kYear, kMonth, kDay, kHour, kMinute, kSecond };

struct Layout {
    std::vector<Field> fields;
    int recordSize = 0;
    std::array<int, 6> timeField{-1, -1, -1, -1, -1, -1};
    bool Empty() const { return fields.empty(); }
    QStringList Names() const;
};

// "char" ... "float" in any case; false for another text.
bool TypeOf(const QString &text, FieldType &type, int &size);
// The time part a trimmed field name stands for, or -1.
int TimePartOf(const QString &name);

// The structure workbook in configDir: 流文件结构.xlsx, else .xls (a
// workbook saved by the console is .xlsx and wins over the old .xls).
QString StructureWorkbook(const QString &configDir);
QStringList StructureSheets(const QString &configDir);
struct LayoutResult {
    bool ok = false;
    Layout layout;
    QString error;  // "找不到“流文件结构”文件", "没有此类型：" + type, ...
};
// Every field shows when the sheet has no IsVisible column; the workbook is
// only read.
LayoutResult ReadLayout(const QString &configDir, const QString &sheet);
// Writes the IsVisible column of sheet; false and a reason on failure.
bool SaveVisibility(const QString &configDir, const QString &sheet, const std::vector<bool> &visible, QString &error);

// A field's shown value: converted by type, divided (floats as stored).
double Decode(const unsigned char *record, const Field &f);
// "0.000"; appends to out.
void AppendValue(std::string &out, double v);
QString FormatValue(double v);
// AppendValue(out, Decode(record + f.offset, f)), the same text; an integer
// field with a divisor of 1, 10, 100 or 1000 without floating point.
void AppendField(std::string &out, const unsigned char *record, const Field &f);
// The record's time stamp yyyymmddhhnnss from its shown values; false when
// the record is not dated (month or day out of range, no time fields).
bool TimeStamp(const unsigned char *record, const Layout &l, double &stamp);

// Reports done of total; returns false to stop.
using Progress = std::function<bool(qint64 done, qint64 total)>;

struct SaveRange {
    bool byDate = false;
    QDate from, to;
};

struct IndexResult {
    bool done = false;  // false when stopped
    bool anyDated = false;
    bool shortened = false;  // the file was cut short while it was read
    double smallest = 21000101235959.0, largest = 0;
    qint64 earliest = 0;  // record number (from 1) of the smallest stamp; 0 none
    QDate FromDate() const;
    QDate ToDate() const;
};

class StreamFile {
public:
    bool Open(const QString &path, QString &error);
    void Close();
    bool IsOpen() const { return data_ != nullptr || (file_ && file_->size() == 0); }
    QString Path() const { return file_ ? file_->fileName() : QString(); }
    qint64 Size() const { return size_; }
    const unsigned char *Data() const { return data_; }
    // False when the file on disk became shorter than the mapping: reading
    // the lost pages would kill the process, so map it again first.
    bool StillWhole() const;
    // Copies bytes [offset, offset + n) into out; false (instead of the
    // process's end) when another program shortened the file meanwhile.
    bool Read(qint64 offset, qint64 n, unsigned char *out) const;
    bool Reopen(QString &error);

private:
    std::unique_ptr<QFile> file_;
    const unsigned char *data_ = nullptr;
    qint64 size_ = 0;
};

// Built once per loaded file: smallest and largest stamp, earliest record.
IndexResult BuildIndex(const StreamFile &f, const Layout &l, const Progress &progress = {});

struct JobResult {
    bool ok = false;
    bool stopped = false;
    QString message;  // "保存成功", "转换成功！", or what went wrong
    qint64 records = 0;
};

// Header line of the visible fields, then one line per record, appended to
// the file in pieces; by date: the dated records in the range, in ring order
// from the earliest record.
JobResult ExportText(const StreamFile &f, const Layout &l, const QString &path, const SaveRange &range,
                     const IndexResult &index, const Progress &progress = {});

// Values of a text (tab-separated, first line skipped) or workbook file back
// to records, each with its check byte, appended to target.
JobResult ConvertBack(const Layout &l, const QString &source, const QString &target, const Progress &progress = {});
// One record from N-1 values; false when a value does not fit.
bool EncodeRecord(const Layout &l, const std::vector<double> &values, std::string &out);

// The tab "查看流文件" without its widgets.
class StreamViewer {
public:
    StreamViewer(ui::TextGrid &grid, QString configDir);

    QString sheet;           // cbbHexFile
    int rowsPerPage = 10;    // grid height / 20 - 1, from the view
    bool dateMode = false;   // "日期保存"
    QDate dateFrom, dateTo;  // the two pickers

    // "载入文件": maps path, shows page 1, resets (and in date mode builds) the index.
    bool Load(const QString &path, QString &error);
    // "刷新": reads the layout again and shows page 1.
    bool Refresh(QString &error);
    bool ShowPage(qint64 first, QString &error);
    void Home();
    void Up();
    void Down();
    void End();
    bool JumpPage(const QString &text);
    bool JumpRow(const QString &text);
    // "清除": the grid back to 2 x 2 cells; the next page re-reads the layout.
    void Clear();
    // Date mode: builds the index when not built; sets the pickers.
    bool EnsureIndex(const Progress &progress = {});
    // An index built elsewhere (a view's worker) for the file loaded now.
    void AdoptIndex(const IndexResult &index);
    bool IndexBuilt() const { return indexBuilt_; }

    qint64 Count() const;
    qint64 FirstShown() const { return first_; }
    qint64 LastShown() const { return last_; }
    QString totalLabel, pageLabel, startLabel;

    const Layout &CurrentLayout() const { return layout_; }
    const StreamFile &File() const { return file_; }
    const IndexResult &Index() const { return index_; }
    bool EnsureLayout(QString &error);
    void ForgetLayout() { layout_ = Layout{}; }
    // The channel dialog's choice: kept for the session (a layout read again
    // keeps it), written to the workbook only when save is set.
    bool ApplyVisibility(const std::vector<bool> &visible, bool save, QString &error);

private:
    ui::TextGrid &grid_;
    QString configDir_;
    StreamFile file_;
    Layout layout_;
    IndexResult index_;
    bool indexBuilt_ = false;
    qint64 first_ = 0, last_ = 0;
    QString chosenSheet_;
    std::vector<bool> chosen_;
};

}  // namespace console::stream
