/*
 * Reads files of fixed-size binary records whose layout comes from a sheet of the "流文件结构"
 * workbook, shows them page by page in a text grid, exports them as tab-separated text and
 * converts text or workbook rows back into records. ReadLayout turns the sheet's DataType, Power,
 * name and IsVisible columns into Fields laid end to end; Decode, AppendValue and the exact
 * thousandths writer turn record bytes into shown text. StreamFile maps the whole file read-only,
 * and BuildIndex, ExportText and StreamViewer read it only through Read, which checks bounds.
 * StreamViewer keeps the layout, date index and visibility choice between calls, and drops the
 * index and reopens the file when it has shrunk.
 */
#include "streamfile.h"

#include "kit/textcodec.h"
#include "kit/mapcopy.h"
#include "kit/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/textgrid.h"
#include "workbook/workbook.h"

namespace console::stream {

namespace {

const QString kStructureName = QStringLiteral("流文件结构");  // the workbook's file name

QString NoWorkbook() {
    return QCoreApplication::translate("console::stream::StreamFile", "找不到“%1”文件").arg(kStructureName);
}

// Both counts are powers of two and kBlockRecords divides kProgressEvery, so BuildIndex, which
// tests progress only at block starts, still reports every 65536 records.
constexpr qint64 kProgressEvery = 1 << 16;
// Records copied out of the mapping at a time; divides kProgressEvery.
constexpr qint64 kBlockRecords = 1 << 12;
// Pieces appended to the file: bounded memory, few system calls.
constexpr size_t kFlushAt = 1 << 20;

std::string S(const QString &s) { return s.toStdString(); }
QString Q(const std::string &s) { return QString::fromStdString(s); }

// Leading spaces or tabs, trailing spaces, tabs or a CR, and one leading '+' (which from_chars
// refuses) are allowed; the rest must parse completely to a finite number. Example: "  +12.5\r"
// gives 12.5, while "12abc" or "inf" give false.
bool ParseDouble(std::string_view s, double &v) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// Headers are in row 1 and matched trimmed and without regard to case; the result is a 1-based
// column, or -1 when absent.
int FindHeader(const wb::Sheet &sh, const char *name) {
    const int cols = sh.UsedColumns();
    for (int c = 1; c <= cols; ++c)
        if (QString::fromStdString(sh.Cell(1, c)).trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

}  // namespace

QStringList Layout::Names() const {
    QStringList n;
    for (const Field &f : fields) n << f.name;
    return n;
}

// Sizes are the stored widths in bytes: int and uint take 2, long, ulong and float take 4. Case
// and surrounding spaces are ignored; an unknown name leaves type and size unchanged.
bool TypeOf(const QString &text, FieldType &type, int &size) {
    static const struct {
        const char *name;
        FieldType type;
        int size;
    } types[] = {{"char", FieldType::Char, 1}, {"uchar", FieldType::UChar, 1}, {"int", FieldType::Int, 2},
                 {"uint", FieldType::UInt, 2}, {"long", FieldType::Long, 4},   {"ulong", FieldType::ULong, 4},
                 {"float", FieldType::Float, 4}};
    const QString t = text.trimmed().toLower();
    for (const auto &k : types)
        if (t == QLatin1String(k.name)) {
            type = k.type;
            size = k.size;
            return true;
        }
    return false;
}

// Returns 0 to 5, the index into Layout::timeField, for either the short or the long name of a
// part; any other name gives -1.
int TimePartOf(const QString &name) {
    static const char *names[6][2] = {{"年", "年份"}, {"月", "月份"}, {"日", "日期"},
                                      {"时", "小时"}, {"分", "分钟"}, {"秒", "秒"}};
    const QString n = name.trimmed();
    for (int p = 0; p < 6; ++p)
        if (n == QString::fromUtf8(names[p][0]) || n == QString::fromUtf8(names[p][1])) return p;
    return -1;
}

// The .xlsx file is preferred over the .xls one; empty when neither exists.
QString StructureWorkbook(const QString &configDir) {
    const QDir dir(configDir);
    for (const char *ext : {".xlsx", ".xls"}) {
        const QString p = dir.filePath(kStructureName + QLatin1String(ext));
        if (QFileInfo(p).isFile()) return p;
    }
    return {};
}

// An empty list when there is no workbook or it cannot be opened; the open error is dropped.
QStringList StructureSheets(const QString &configDir) {
    const QString path = StructureWorkbook(configDir);
    if (path.isEmpty()) return {};
    std::string err;
    auto book = wb::Workbook::Open(S(path), &err);
    QStringList names;
    if (book)
        for (const std::string &n : book->SheetNames()) names << Q(n);
    return names;
}

namespace {
// The file a changed structure workbook is saved to: always .xlsx.
QString SavePath(const QString &path) {
    // Example: "流文件结构.xls" is saved as "流文件结构.xlsx" beside it, and StructureWorkbook finds that
    // .xlsx first from then on.
    return path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) ? path + QLatin1Char('x') : path;
}
}  // namespace

// An empty sheet name means the first sheet. Only DataType is required; data starts at row 2, and
// one unknown type aborts the whole layout. Fields follow each other without gaps, so types int,
// long, uchar give offsets 0, 2 and 6 and a record size of 7.
LayoutResult ReadLayout(const QString &configDir, const QString &sheetName) {
    LayoutResult r;
    const QString path = StructureWorkbook(configDir);
    if (path.isEmpty()) {
        r.error = NoWorkbook();
        return r;
    }
    std::string err;
    auto book = wb::Workbook::Open(S(path), &err);
    if (!book) {
        r.error = QCoreApplication::translate("console::stream::StreamFile", "无法读取“%1”文件：%2").arg(kStructureName, Q(err));
        return r;
    }
    wb::Sheet *sh = sheetName.isEmpty() ? book->SheetAt(0) : book->SheetNamed(S(sheetName));
    if (!sh) {
        r.error = QCoreApplication::translate("console::stream::StreamFile", "找不到配置表：%1").arg(sheetName);
        return r;
    }
    const int cName = FindHeader(*sh, "ChannelName"), cHard = FindHeader(*sh, "HardwareChannelName"),
              cType = FindHeader(*sh, "DataType"), cPower = FindHeader(*sh, "Power");
    const int cVisible = FindHeader(*sh, "IsVisible");
    if (cType < 0) {
        r.error = QCoreApplication::translate("console::stream::StreamFile", "配置表缺少DataType列");
        return r;
    }
    const int rows = sh->UsedRows();
    Layout &l = r.layout;
    for (int row = 2; row <= rows; ++row) {
        Field f;
        f.name = cName > 0 ? Q(sh->Cell(row, cName)).trimmed() : QString();
        // A row with no ChannelName falls back to its HardwareChannelName.
        if (f.name.isEmpty() && cHard > 0) f.name = Q(sh->Cell(row, cHard)).trimmed();
        const QString type = Q(sh->Cell(row, cType));
        if (!TypeOf(type, f.type, f.size)) {
            r.error = QCoreApplication::translate("console::stream::StreamFile", "没有此类型：%1").arg(type);
            return r;
        }
        // Stays 1 when the Power cell is missing, not a number or 0.
        double p = 1;
        // A divisor of 0 or none shows the stored value.
        if (cPower > 0 && ParseDouble(sh->Cell(row, cPower), p) && p != 0) f.power = p;
        // Without the column every field shows; reading never writes it.
        f.visible = cVisible < 0 || Q(sh->Cell(row, cVisible)).trimmed() != QLatin1String("0");
        f.offset = l.recordSize;
        l.recordSize += f.size;
        const int part = TimePartOf(f.name);
        // Only the first field named for each time part is used.
        if (part >= 0 && l.timeField[static_cast<size_t>(part)] < 0)
            l.timeField[static_cast<size_t>(part)] = static_cast<int>(l.fields.size());
        l.fields.push_back(f);
    }
    // A sheet with a header but no data rows has no fields and is refused.
    if (l.fields.empty()) {
        r.error = QCoreApplication::translate("console::stream::StreamFile", "数据结构不正确");
        return r;
    }
    r.ok = true;
    return r;
}

// visible[i] goes to row i + 2, the row ReadLayout built field i from. When the sheet has no
// IsVisible column, one is added after the last used column. The result is always saved as .xlsx.
bool SaveVisibility(const QString &configDir, const QString &sheetName, const std::vector<bool> &visible,
                    QString &error) {
    const QString path = StructureWorkbook(configDir);
    if (path.isEmpty()) {
        error = NoWorkbook();
        return false;
    }
    std::string err;
    auto book = wb::Workbook::Open(S(path), &err);
    wb::Sheet *sh = !book ? nullptr : sheetName.isEmpty() ? book->SheetAt(0) : book->SheetNamed(S(sheetName));
    if (!sh) {
        error = book ? QCoreApplication::translate("console::stream::StreamFile", "找不到配置表：%1").arg(sheetName) : Q(err);
        return false;
    }
    int c = FindHeader(*sh, "IsVisible");
    if (c < 0) {
        c = sh->UsedColumns() + 1;
        sh->SetCell(1, c, "IsVisible");
    }
    for (size_t i = 0; i < visible.size(); ++i) sh->SetCell(static_cast<int>(i) + 2, c, visible[i] ? "1" : "0");
    if (!book->Save(S(SavePath(path)), &err)) {
        error = Q(err);
        return false;
    }
    return true;
}

// Bytes are read little-endian on any host, signed types as two's complement. Example: an int
// stored as 0x18 0xFC is 0xFC18, that is -1000, shown as -100 with power 10.
double Decode(const unsigned char *p, const Field &f) {
    double v = 0;
    switch (f.type) {
    case FieldType::Char:
        v = static_cast<int8_t>(p[0]);
        break;
    case FieldType::UChar:
        v = p[0];
        break;
    case FieldType::Int:
        v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
        break;
    case FieldType::UInt:
        v = static_cast<uint16_t>(p[0] | p[1] << 8);
        break;
    case FieldType::Long:
    case FieldType::ULong:
    case FieldType::Float: {
        const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        // A float is returned as stored, without dividing by the power.
        if (f.type == FieldType::Float) return std::bit_cast<float>(u);
        v = f.type == FieldType::Long ? static_cast<double>(static_cast<int32_t>(u)) : static_cast<double>(u);
        break;
    }
    }
    return v / f.power;
}

// Fixed notation with three decimals; snprintf is used only if to_chars fails. A value that rounds
// to "-0.000", such as -0.0004, is written as "0.000". The 400-byte buffer holds the widest double
// in this format.
void AppendValue(std::string &out, double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    size_t n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf)
                                   : static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.3f", v));
    if (n == 6 && std::memcmp(buf, "-0.000", 6) == 0) {
        out.append("0.000", 5);
        return;
    }
    out.append(buf, n);
}

namespace {

// Thousandths per unit of an integer field whose divisor leaves at most
// three decimals (1, 10, 100, 1000); 0 when the value needs floating point.
int64_t ExactScale(const Field &f) {
    // Example: power 10 gives 100, so a stored 1234 becomes 123400 thousandths and prints as
    // "123.400", the same as 123.4 through "%.3f" but without floating-point rounding. A power
    // such as 2 or 0.5 returns 0 and takes the floating path.
    if (f.type == FieldType::Float) return 0;
    if (f.power == 1) return 1000;
    if (f.power == 10) return 100;
    if (f.power == 100) return 10;
    if (f.power == 1000) return 1;
    return 0;
}

// The same bytes as Decode without the division; Long and ULong take the four-byte path, and Float
// never arrives because ExactScale gives it 0.
int64_t IntegerAt(const unsigned char *p, FieldType type) {
    switch (type) {
    case FieldType::Char: return static_cast<int8_t>(p[0]);
    case FieldType::UChar: return p[0];
    case FieldType::Int: return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    case FieldType::UInt: return static_cast<uint16_t>(p[0] | p[1] << 8);
    default: break;
    }
    const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return type == FieldType::Long ? static_cast<int64_t>(static_cast<int32_t>(u)) : static_cast<int64_t>(u);
}

// An exact decimal with three places, as "%.3f" prints the quotient.
char *WriteThousandths(char *w, int64_t v) {
    // Example: -1500 gives "-1.500" and -5 gives "-0.005"; zero has no sign, so no "-0.000" can
    // appear on this path.
    uint64_t u = static_cast<uint64_t>(v);
    if (v < 0) {
        *w++ = '-';
        u = 0 - u;
    }
    const uint64_t whole = u / 1000;
    const auto frac = static_cast<unsigned>(u % 1000);
    // 24 characters is more than the 20 digits of the largest 64-bit value.
    w = std::to_chars(w, w + 24, whole).ptr;
    w[0] = '.';
    w[1] = static_cast<char>('0' + frac / 100);
    w[2] = static_cast<char>('0' + frac / 10 % 10);
    w[3] = static_cast<char>('0' + frac % 10);
    return w + 4;
}

// At most this many characters a value (AppendValue's own bound).
constexpr size_t kValueRoom = 400;

// Writes the field's shown value at w (kValueRoom free) and returns the end.
char *WriteField(char *w, const unsigned char *record, const Field &f, int64_t scale) {
    // A nonzero scale takes the integer path, avoiding a double and a string per value.
    if (scale) return WriteThousandths(w, IntegerAt(record + f.offset, f.type) * scale);
    std::string s;
    AppendValue(s, Decode(record + f.offset, f));
    std::memcpy(w, s.data(), s.size());
    return w + s.size();
}

}  // namespace

// Chooses the scale per call; ExportText works the scales out once per column instead.
void AppendField(std::string &out, const unsigned char *record, const Field &f) {
    char buf[kValueRoom];
    out.append(buf, static_cast<size_t>(WriteField(buf, record, f, ExactScale(f)) - buf));
}

QString FormatValue(double v) {
    std::string s;
    AppendValue(s, v);
    return Q(s);
}

// Month and day fields are required; a missing year, hour, minute or second counts as 0, so a
// missing year reads as 2000. Two-digit years are moved into this century, e.g. 24 becomes 2024.
// The parts are packed into one number as yyyyMMddhhmmss: 2024-03-05 14:07:09 gives
// 20240305140709.
bool TimeStamp(const unsigned char *rec, const Layout &l, double &stamp) {
    if (l.timeField[kMonth] < 0 || l.timeField[kDay] < 0) return false;
    double part[6] = {};
    for (int p = 0; p < 6; ++p) {
        const int k = l.timeField[static_cast<size_t>(p)];
        if (k >= 0) {
            const Field &f = l.fields[static_cast<size_t>(k)];
            part[p] = Decode(rec + f.offset, f);
        }
    }
    // Collectors store two-digit years.
    if (part[kYear] < 1900) part[kYear] += 2000;
    // Month must lie within 1 to 12 and day within 1 to 31, with a little slack for values that
    // come out of a division.
    if (!(part[kMonth] > 0.9 && part[kMonth] < 12.1 && part[kDay] > 0.9 && part[kDay] < 31.1)) return false;
    // A record whose year is no calendar year (damaged or not a stamp at all).
    if (!(part[kYear] >= 1900 && part[kYear] < 10000)) return false;
    // NaN, infinities and huge parts from damaged records are refused before packing.
    for (double p : part)
        if (!std::isfinite(p) || std::fabs(p) > 1e6) return false;
    stamp = part[kYear] * 1e10 + part[kMonth] * 1e8 + part[kDay] * 1e6 + part[kHour] * 1e4 + part[kMinute] * 100 +
            part[kSecond];
    return true;
}

namespace {
// Undoes the packing: floor(stamp / 1e6) is yyyyMMdd, so 20240305140709 gives 20240305 and then
// 2024, 3, 5. Out-of-range stamps give an invalid QDate.
QDate StampDate(double stamp) {
    if (!std::isfinite(stamp) || stamp < 0 || stamp >= 1e16) return QDate();
    const qint64 d = static_cast<qint64>(std::floor(stamp / 1e6));
    return QDate(static_cast<int>(d / 10000), static_cast<int>(d / 100 % 100), static_cast<int>(d % 100));
}
// Only whole records count: 100 bytes with a record size of 7 is 14 records, and the last 2 bytes
// are never read.
qint64 Records(const StreamFile &f, const Layout &l) { return l.recordSize > 0 ? f.Size() / l.recordSize : 0; }
}  // namespace

// Without any dated record both dates are invalid.
QDate IndexResult::FromDate() const { return anyDated ? StampDate(smallest) : QDate(); }
QDate IndexResult::ToDate() const { return anyDated ? StampDate(largest) : QDate(); }

// Close runs first, so a failed Open leaves no file open. The file is checked for being a regular
// file, with no size limit, and mapped whole; an empty file is opened without a mapping, with size
// 0.
bool StreamFile::Open(const QString &path, QString &error) {
    Close();
    std::string why;
    // A FIFO or a device would block the window or never end.
    if (!kit::CheckRegularFile(S(path), UINT64_MAX, &why)) {
        error = QCoreApplication::translate("console::stream::StreamFile", "无法打开文件：%1").arg(Q(why));
        return false;
    }
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::ReadOnly)) {
        error = QCoreApplication::translate("console::stream::StreamFile", "无法打开文件：%1（%2）").arg(path, f->errorString());
        return false;
    }
    size_ = f->size();
    if (size_ > 0) {
        data_ = f->map(0, size_);
        if (!data_) {
            error = QCoreApplication::translate("console::stream::StreamFile", "无法映射文件：%1").arg(f->errorString());
            size_ = 0;
            return false;
        }
    }
    file_ = std::move(f);
    return true;
}

// Compares the size on disk with the mapped size: a grown file still counts as whole, and with no
// file open the answer is true. Callers test this before reading, since the mapping may cover
// bytes the file no longer has.
bool StreamFile::StillWhole() const {
    return !file_ || QFileInfo(file_->fileName()).size() >= size_;
}

// The path is copied into a local first, because Open begins by closing the current file.
bool StreamFile::Reopen(QString &error) {
    const QString path = Path();
    return Open(path, error);
}

// The check is written as n > size_ - offset so that offset + n cannot overflow; the copy's own
// result is passed through.
bool StreamFile::Read(qint64 offset, qint64 n, unsigned char *out) const {
    if (offset < 0 || n < 0 || offset > size_ || n > size_ - offset) return false;
    return kit::CopyFromMapping(out, data_ + offset, static_cast<size_t>(n));
}

void StreamFile::Close() {
    // QFile::unmap takes a non-const pointer.
    if (file_ && data_) file_->unmap(const_cast<uchar *>(data_));
    data_ = nullptr;
    size_ = 0;
    file_.reset();
}

// Reads 4096 records per block. earliest is the 1-based number of the record with the smallest
// stamp, and a later record with an equal stamp does not replace it. done is set only after a full
// pass: a cancel returns it false, a failed read also sets shortened.
IndexResult BuildIndex(const StreamFile &f, const Layout &l, const Progress &progress) {
    IndexResult r;
    const qint64 n = Records(f, l);
    std::vector<unsigned char> block;
    for (qint64 first = 0; first < n; first += kBlockRecords) {
        // first is always a multiple of 4096, so progress is asked once every 16 blocks.
        if (progress && first % kProgressEvery == 0 && !progress(first, n)) return r;
        const qint64 count = std::min(kBlockRecords, n - first);
        block.resize(static_cast<size_t>(count * l.recordSize));
        if (!f.Read(first * l.recordSize, count * l.recordSize, block.data())) {
            r.shortened = true;
            return r;
        }
        for (qint64 i = 0; i < count; ++i) {
            double s = 0;
            if (!TimeStamp(block.data() + i * l.recordSize, l, s)) continue;
            r.anyDated = true;
            if (s > r.largest) r.largest = s;
            if (s < r.smallest) {
                r.smallest = s;
                r.earliest = first + i + 1;
            }
        }
    }
    // The last report shows completion even when n is not a multiple of the reporting step.
    if (progress) progress(n, n);
    r.done = true;
    return r;
}

// Writes the visible fields of each record as tab-separated text with CRLF line ends. The file
// must not have shrunk since it was mapped; a cancel or a failed read removes the partial output,
// while a date range limits the records to those with a valid stamp inside it.
JobResult ExportText(const StreamFile &f, const Layout &l, const QString &path, const SaveRange &range,
                     const IndexResult &index, const Progress &progress) {
    JobResult r;
    if (!f.StillWhole()) {
        r.message = QCoreApplication::translate("console::stream::StreamFile", "文件已被改短，请重新载入");
        return r;
    }
    // Written beside the chosen file and renamed over it at the end: a
    // cancel or a failure leaves no part of an export under its name.
    kit::SafeWriter out(S(path));
    if (!out.Open()) {
        r.message = QCoreApplication::translate("console::stream::StreamFile", "保存失败：%1").arg(Q(out.Error()));
        return r;
    }
    std::vector<const Field *> shown;
    std::vector<int64_t> scales;
    for (const Field &fd : l.fields)
        if (fd.visible) shown.push_back(&fd), scales.push_back(ExactScale(fd));
    // Lines are written straight into one large buffer, written out whole.
    const size_t lineRoom = shown.size() * (kValueRoom + 1) + 2;
    // The header is one GBK-encoded name per visible field, each followed by a tab, the last one
    // included, then CRLF.
    std::string header;
    // The header in GBK, as every text file of the toolset; values are ASCII.
    for (const Field *fd : shown) header += kit::Utf8ToGbk(S(fd->name)) + '\t';
    header += "\r\n";
    // A flush happens as soon as the buffer holds kFlushAt bytes, so at most kFlushAt - 1 bytes
    // are waiting when a new line starts; the extra lineRoom (each value's kValueRoom plus its
    // tab, and the CRLF) always leaves space for one more line. The header is copied in first and
    // goes out with the first flush.
    std::vector<char> buffer(std::max(kFlushAt, header.size()) + lineRoom);
    char *const begin = buffer.data();
    char *w = std::copy(header.begin(), header.end(), begin);
    auto flush = [&] {
        const bool ok = w == begin || out.Write(std::string_view(begin, static_cast<size_t>(w - begin)));
        w = begin;
        return ok;
    };

    const qint64 n = Records(f, l);
    // Both bounds are in stamp units: from 2024-03-05 gives 20240305000000 and to 2024-03-07 gives
    // 20240307235959, so the whole last day is included.
    const double lo = range.from.isValid() ? (range.from.year() * 10000.0 + range.from.month() * 100 + range.from.day()) * 1e6 : 0;
    const double hi =
        range.to.isValid() ? (range.to.year() * 10000.0 + range.to.month() * 100 + range.to.day()) * 1e6 + 235959 : 0;
    // In date mode the walk starts at the earliest record and wraps around; otherwise it is file
    // order. Example: n = 10 and earliest = 7 visit records 6, 7, 8, 9, 0, 1, ..., 5.
    const qint64 start = range.byDate && index.earliest > 0 ? index.earliest - 1 : 0;
    // Date mode with no dated record writes the header alone.
    const bool none = range.byDate && !index.anyDated;
    std::vector<unsigned char> block;
    qint64 blockFirst = 0, blockCount = 0;
    for (qint64 i = 0; i < n && !none; ++i) {
        if (progress && i % kProgressEvery == 0 && !progress(i, n)) {
            out.Cancel();
            r.stopped = true;
            r.message = QCoreApplication::translate("console::stream::StreamFile", "保存已取消");
            return r;
        }
        const qint64 k = (start + i) % n;  // ring order from the earliest record
        // A block is loaded only when k leaves the current one; each block starts at k, so after
        // wrapping to 0 a new block is read from there.
        if (k < blockFirst || k >= blockFirst + blockCount) {
            blockFirst = k;
            blockCount = std::min(kBlockRecords, n - k);
            block.resize(static_cast<size_t>(blockCount * l.recordSize));
            if (!f.Read(k * l.recordSize, blockCount * l.recordSize, block.data())) {
                // Half a file is no export: the user would take it for whole.
                out.Cancel();
                r.message = QCoreApplication::translate("console::stream::StreamFile", "文件已被改短，请重新载入");
                return r;
            }
        }
        const unsigned char *rec = block.data() + (k - blockFirst) * l.recordSize;
        if (range.byDate) {
            double s = 0;
            // In date mode a record without a valid stamp is skipped like one outside the range.
            if (!TimeStamp(rec, l, s) || s < lo || s > hi) continue;
        }
        for (size_t c = 0; c < shown.size(); ++c) {
            w = WriteField(w, rec, *shown[c], scales[c]);
            *w++ = '\t';
        }
        *w++ = '\r';
        *w++ = '\n';
        ++r.records;
        // The buffer goes out once it holds kFlushAt bytes, keeping memory bounded for files of
        // any size.
        if (static_cast<size_t>(w - begin) >= kFlushAt && !flush()) {
            r.message = QCoreApplication::translate("console::stream::StreamFile", "保存失败：%1").arg(Q(out.Error()));
            return r;
        }
    }
    // Commit puts the finished file under the chosen name; until then nothing under that name
    // changes.
    if (!flush() || !out.Commit()) {
        r.message = QCoreApplication::translate("console::stream::StreamFile", "保存失败：%1").arg(Q(out.Error()));
        return r;
    }
    if (progress) progress(n, n);
    r.ok = true;
    r.message = QCoreApplication::translate("console::stream::StreamFile", "保存成功");
    return r;
}

// Encodes every field except the last from values, then appends a check byte: the sum of this
// record's bytes modulo 256. Example: bytes 0x10, 0x20, 0xF0 sum to 0x120, so the check byte is
// 0x20. The layout needs at least two fields and exactly one value fewer than its fields.
bool EncodeRecord(const Layout &l, const std::vector<double> &values, std::string &out) {
    const size_t n = l.fields.size();
    if (n < 2 || values.size() != n - 1) return false;
    const size_t begin = out.size();
    for (size_t k = 0; k + 1 < n; ++k) {
        const Field &f = l.fields[k];
        if (f.type == FieldType::Float) {
            // Shown as stored, so stored as given.
            const uint32_t u = std::bit_cast<uint32_t>(static_cast<float>(values[k]));
            for (int b = 0; b < 4; ++b) out += static_cast<char>(u >> (8 * b));
            continue;
        }
        // Multiplying by the power undoes Decode's division; the tiny push away from zero,
        // relative to the value's size, makes truncation land on the intended integer.
        const double x = values[k] * f.power;
        // 2.3 x 10 is 22.999999999999996 in binary: truncate what is meant.
        const double t = std::trunc(x + std::copysign(1e-9 * std::max(1.0, std::fabs(x)), x));
        // The bound keeps the following conversion to a 64-bit integer defined.
        if (!std::isfinite(t) || std::fabs(t) > 9.2e18) return false;
        const auto v = static_cast<uint64_t>(static_cast<int64_t>(t));
        // The low f.size bytes are written little-endian in two's complement: -1 in a two-byte int
        // gives 0xFF 0xFF, and higher bytes of a value too large for the field are dropped.
        for (int b = 0; b < f.size; ++b) out += static_cast<char>(v >> (8 * b));
    }
    unsigned sum = 0;
    for (size_t i = begin; i < out.size(); ++i) sum += static_cast<unsigned char>(out[i]);
    out += static_cast<char>(sum & 0xFF);
    return true;
}

namespace {

JobResult Fail(const QString &message) {
    JobResult r;
    r.message = message;
    return r;
}

}  // namespace

// The layout's last field must be one byte wide, the check byte EncodeRecord appends. The source
// is read as text when its path contains ".txt" anywhere, otherwise as a workbook. New records
// follow whatever the target already holds.
JobResult ConvertBack(const Layout &l, const QString &source, const QString &target, const Progress &progress) {
    const size_t n = l.fields.size();
    if (n < 2 || l.fields.back().size != 1) return Fail(QCoreApplication::translate("console::stream::StreamFile", "转换失败！"));
    // Appended to what target holds, through a copy renamed over it at the
    // end: a cancel or a failed write leaves target as it was. Rows before
    // a bad one are kept, as the converted part of the source.
    kit::SafeWriter out(S(target));
    // The existing target is copied into the new file first, so the converted records are appended
    // after it.
    if (!out.Open() || (QFileInfo::exists(target) && !out.WriteFrom(S(target), UINT64_MAX)))
        return Fail(QCoreApplication::translate("console::stream::StreamFile", "转换失败！%1").arg(Q(out.Error())));
    std::string bin;
    auto flush = [&] {
        const bool ok = bin.empty() || out.Write(bin);
        bin.clear();
        return ok;
    };
    // Bad data: what came before it stays.
    auto keep = [&](const QString &message) {
        // Commits everything converted so far, then still reports the message as a failure: the
        // target then ends with the rows before the bad one.
        if (!flush() || !out.Commit()) return Fail(QCoreApplication::translate("console::stream::StreamFile", "转换失败！%1").arg(Q(out.Error())));
        return Fail(message);
    };
    JobResult r;
    std::vector<double> values;
    values.reserve(n);

    if (source.contains(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        std::string why;
        if (!kit::CheckRegularFile(S(source), UINT64_MAX, &why)) return Fail(QCoreApplication::translate("console::stream::StreamFile", "转换失败！%1").arg(Q(why)));
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) return Fail(QCoreApplication::translate("console::stream::StreamFile", "转换失败！%1").arg(in.errorString()));
        const qint64 total = in.size();
        std::string carry;
        bool header = true;
        // The first line is the header and is skipped; blank lines are skipped too. Example for a
        // layout of three fields: "1.5\t2\t7\t" splits into "1.5", "2", "7", ""; the empty tail
        // and then the check byte's column "7" are dropped, leaving the two values encoded.
        auto line = [&](std::string_view s) -> int {  // 0 a record, -1 none, 1 columns, 2 value
            if (header) {
                header = false;
                return -1;
            }
            if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
            if (s.find_first_not_of(" \t") == std::string_view::npos) return -1;
            values.clear();
            std::vector<std::string_view> parts;
            size_t at = 0;
            for (;;) {
                const size_t tab = s.find('\t', at);
                parts.push_back(s.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
                if (tab == std::string_view::npos) break;
                at = tab + 1;
            }
            if (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // after the last tab
            parts.pop_back();                                                // the check byte's column
            // A count that does not match gives code 1, reported as a wrong number of columns.
            if (parts.size() != n - 1) return 1;
            for (std::string_view p : parts) {
                double v = 0;
                if (!ParseDouble(p, v)) return 2;
                values.push_back(v);
            }
            return EncodeRecord(l, values, bin) ? 0 : 2;
        };
        // The text is read in 32 KiB pieces; a line split across two pieces waits in carry until
        // its newline arrives.
        std::vector<char> chunk(0x8000);
        qint64 read = 0;
        for (;;) {
            const qint64 got = in.read(chunk.data(), static_cast<qint64>(chunk.size()));
            if (got < 0) return Fail(QCoreApplication::translate("console::stream::StreamFile", "转换失败！%1").arg(in.errorString()));
            read += got;
            carry.append(chunk.data(), static_cast<size_t>(got));
            size_t from = 0;
            for (size_t nl; (nl = carry.find('\n', from)) != std::string::npos; from = nl + 1) {
                const int e = line(std::string_view(carry).substr(from, nl - from));
                if (e > 0) return keep(e == 1 ? QCoreApplication::translate("console::stream::StreamFile", "转换失败！数据列数不正确") : QCoreApplication::translate("console::stream::StreamFile", "转换失败！"));
                // Only encoded records are counted; skipped header and blank lines are not.
                r.records += e == 0;
            }
            carry.erase(0, from);  // a partial line waits for the next chunk
            if (!flush()) return Fail(QCoreApplication::translate("console::stream::StreamFile", "转换失败！%1").arg(Q(out.Error())));
            if (progress && !progress(read, total)) {
                out.Cancel();
                r.stopped = true;
                r.message = QCoreApplication::translate("console::stream::StreamFile", "转换已取消");
                return r;
            }
            // The break comes after the flush and the progress call, so the last piece is written
            // and reported before the loop ends.
            if (got == 0) break;
        }
        // A last line without a newline is still converted.
        if (!carry.empty()) {
            const int e = line(carry);
            r.records += e == 0;
            if (e > 0) return keep(e == 1 ? QCoreApplication::translate("console::stream::StreamFile", "转换失败！数据列数不正确") : QCoreApplication::translate("console::stream::StreamFile", "转换失败！"));
        }
    } else {
        std::string err;
        auto book = wb::Workbook::Open(S(source), &err);
        wb::Sheet *sh = book ? book->SheetAt(0) : nullptr;
        if (!sh) return Fail(QCoreApplication::translate("console::stream::StreamFile", "转换失败！%1").arg(Q(err)));
        // The sheet must have exactly as many columns as the layout has fields; the last column,
        // for the check byte, is never read.
        if (sh->UsedColumns() != static_cast<int>(n)) return Fail(QCoreApplication::translate("console::stream::StreamFile", "文件列数不够！"));
        const int rows = sh->UsedRows();
        // Row 1 is the header. Encoded bytes are written out every 10 KiB and progress is asked
        // every 4096 rows.
        for (int row = 2; row <= rows; ++row) {
            values.clear();
            for (int c = 1; c < static_cast<int>(n); ++c) {
                double v = 0;
                if (!ParseDouble(sh->Cell(row, c), v))
                    return keep(QCoreApplication::translate("console::stream::StreamFile", "%1行%2列，数据不合法！请检查").arg(row).arg(c));
                values.push_back(v);
            }
            if (!EncodeRecord(l, values, bin)) return keep(QCoreApplication::translate("console::stream::StreamFile", "转换失败！"));
            ++r.records;
            if (bin.size() > 10240 && !flush()) return Fail(QCoreApplication::translate("console::stream::StreamFile", "转换失败！%1").arg(Q(out.Error())));
            if (progress && row % 4096 == 0 && !progress(row, rows)) {
                out.Cancel();
                r.stopped = true;
                r.message = QCoreApplication::translate("console::stream::StreamFile", "转换已取消");
                return r;
            }
        }
    }
    if (!flush() || !out.Commit()) return Fail(QCoreApplication::translate("console::stream::StreamFile", "转换失败！%1").arg(Q(out.Error())));
    r.ok = true;
    r.message = QCoreApplication::translate("console::stream::StreamFile", "转换成功！");
    return r;
}

// ---- the tab --------------------------------------------------------------

StreamViewer::StreamViewer(ui::TextGrid &grid, QString configDir) : grid_(grid), configDir_(std::move(configDir)) {}

// Whole records of the open file under the current layout; 0 without a layout.
qint64 StreamViewer::Count() const { return Records(file_, layout_); }

bool StreamViewer::EnsureLayout(QString &error) {
    // The cached layout is reused only while it has fields and the grid still shows its header
    // cell; Clear empties that cell, so the next call reads the sheet again.
    if (!layout_.Empty() && !grid_.Cell(0, 0).isEmpty()) return true;
    LayoutResult r = ReadLayout(configDir_, sheet);
    if (!r.ok) {
        error = r.error;
        layout_ = Layout{};
        return false;
    }
    layout_ = std::move(r.layout);
    // A visibility choice is put back only when it was made for this sheet and has one flag per
    // field.
    if (chosenSheet_ == sheet && chosen_.size() == layout_.fields.size())
        for (size_t i = 0; i < chosen_.size(); ++i) layout_.fields[i].visible = chosen_[i];
    grid_.BeginUpdate();
    // Column 0 holds record numbers and columns 1 onward the fields; SetCell takes the column
    // first. Every field gets a column here, whatever its visible flag: the flags only choose what
    // ExportText writes.
    grid_.SetColCount(static_cast<int>(layout_.fields.size()) + 1);
    grid_.SetRowCount(2);
    grid_.SetCell(0, 0, QCoreApplication::translate("console::stream::StreamFile", "序号"));
    for (size_t i = 0; i < layout_.fields.size(); ++i) grid_.SetCell(static_cast<int>(i) + 1, 0, layout_.fields[i].name);
    grid_.EndUpdate();
    return true;
}

// A new file invalidates the old index; in date mode the index is built at once, without progress.
bool StreamViewer::Load(const QString &path, QString &error) {
    if (!file_.Open(path, error)) return false;
    index_ = IndexResult{};
    indexBuilt_ = false;
    if (!ShowPage(1, error)) return false;
    if (dateMode) EnsureIndex();
    return true;
}

// The layout is dropped and read again, and the index with it, since record size and offsets may
// have changed.
bool StreamViewer::Refresh(QString &error) {
    ForgetLayout();
    index_ = IndexResult{};
    indexBuilt_ = false;
    if (!EnsureLayout(error)) return false;
    return ShowPage(1, error);
}

// A cancelled or cut-short pass leaves indexBuilt_ false, so the next call starts over.
bool StreamViewer::EnsureIndex(const Progress &progress) {
    if (indexBuilt_) return true;
    QString error;
    if (!EnsureLayout(error)) return false;
    IndexResult r = BuildIndex(file_, layout_, progress);
    if (!r.done) return false;
    AdoptIndex(r);
    return true;
}

// Only an index with dated records sets the date range and the label, which names the 1-based
// earliest record.
void StreamViewer::AdoptIndex(const IndexResult &r) {
    index_ = r;
    indexBuilt_ = true;
    if (index_.anyDated) {
        dateFrom = index_.FromDate();
        dateTo = index_.ToDate();
        startLabel = QCoreApplication::translate("console::stream::StreamFile", "起始行：%1").arg(QString::number(index_.earliest));
    }
}

// Shows up to rowsPerPage records starting at record n (1-based); an n outside 1..count starts at
// 1. Example: 25 records, 10 per page, n = 21 shows records 21 to 25 and the label "页数:3/3".
bool StreamViewer::ShowPage(qint64 n, QString &error) {
    if (!EnsureLayout(error)) return false;
    if (!file_.StillWhole()) {
        // Cut short by another program while shown: the index no longer fits either.
        index_ = IndexResult{};
        indexBuilt_ = false;
        if (!file_.Reopen(error)) return false;
    }
    if (layout_.recordSize <= 0) {
        error = QCoreApplication::translate("console::stream::StreamFile", "数据结构不正确");
        return false;
    }
    const qint64 count = Count();
    if (n < 1 || n > count) n = 1;
    // A rowsPerPage of 0 or less is treated as 1.
    const qint64 r = std::max(1, rowsPerPage);
    const qint64 last = std::min(n + r - 1, count);
    const int rows = count > 0 ? static_cast<int>(last - n + 1) : 0;
    std::vector<unsigned char> page(static_cast<size_t>(rows) * layout_.recordSize);
    if (rows > 0 && !file_.Read((n - 1) * layout_.recordSize, rows * layout_.recordSize, page.data())) {
        index_ = IndexResult{};
        indexBuilt_ = false;
        QString ignored;
        // The shorter file is mapped again so that the next page reads what is left; a failure of
        // that reopen is not reported here.
        file_.Reopen(ignored);  // the next page reads what is left
        error = QCoreApplication::translate("console::stream::StreamFile", "文件已被改短，请重新载入");
        return false;
    }
    grid_.BeginUpdate();
    grid_.SetRowCount(rows + 1);
    std::string cell;
    for (int i = 0; i < rows; ++i) {
        const qint64 k = n + i;
        const unsigned char *rec = page.data() + i * layout_.recordSize;
        grid_.SetCell(0, i + 1, QString::number(k));
        for (size_t c = 0; c < layout_.fields.size(); ++c) {
            cell.clear();
            AppendValue(cell, Decode(rec + layout_.fields[c].offset, layout_.fields[c]));
            grid_.SetCell(static_cast<int>(c) + 1, i + 1, QString::fromLatin1(cell.data(), static_cast<qsizetype>(cell.size())));
        }
    }
    grid_.EndUpdate();
    first_ = count > 0 ? n : 0;
    last_ = count > 0 ? last : 0;
    totalLabel = QCoreApplication::translate("console::stream::StreamFile", "总记录条数:%1").arg(QString::number(count));
    pageLabel = QCoreApplication::translate("console::stream::StreamFile", "页数:%1/%2").arg((n + r - 1) / r).arg((count + r - 1) / r);
    return true;
}

void StreamViewer::Home() {
    QString e;
    ShowPage(1, e);
}

void StreamViewer::Up() {
    QString e;
    // Goes back one page from the first row shown, never before record 1: with 10 rows per page,
    // first row 5 goes to 1.
    ShowPage(std::max<qint64>(1, first_ - std::max(1, rowsPerPage)), e);
}

void StreamViewer::Down() {
    QString e;
    // On the last page nothing changes.
    if (last_ + 1 <= Count()) ShowPage(last_ + 1, e);
}

void StreamViewer::End() {
    QString e;
    const qint64 r = std::max(1, rowsPerPage);
    const qint64 count = Count();
    // The first row of the last page: 25 records with 10 per page give 10 × 2 + 1 = 21.
    ShowPage(count > 0 ? r * ((count - 1) / r) + 1 : 1, e);
}

// Text that is not a number gives false without redrawing. Example: with 25 records and 10 per
// page, page 3 starts at row 21, while page 0 or 4 shows page 1.
bool StreamViewer::JumpPage(const QString &text) {
    bool ok = false;
    const qint64 p = text.trimmed().toLongLong(&ok);
    if (!ok) return false;
    // A page that is not there starts over at the first; the first row is
    // only worked out for pages that are (a far page would not fit in a number).
    const qint64 r = std::max(1, rowsPerPage);
    const qint64 pages = (Count() + r - 1) / r;
    QString e;
    return ShowPage(p >= 1 && p <= pages ? (p - 1) * r + 1 : 1, e);
}

// The page starts at the given record; 0 or less becomes 1, and a row beyond the end starts over
// at 1 in ShowPage.
bool StreamViewer::JumpRow(const QString &text) {
    bool ok = false;
    const qint64 k = text.trimmed().toLongLong(&ok);
    if (!ok) return false;
    QString e;
    return ShowPage(std::max<qint64>(1, k), e);
}

// Emptying cell (0, 0) also makes EnsureLayout read the sheet again on the next page.
void StreamViewer::Clear() {
    grid_.BeginUpdate();
    grid_.SetColCount(2);
    grid_.SetRowCount(2);
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r) grid_.SetCell(c, r, QString());
    grid_.EndUpdate();
}

// When saving fails, the in-memory flags and the remembered choice stay as they were. The choice
// is kept per sheet, so EnsureLayout puts it back after rereading the layout; flags beyond the
// field count are ignored.
bool StreamViewer::ApplyVisibility(const std::vector<bool> &visible, bool save, QString &error) {
    if (save && !SaveVisibility(configDir_, sheet, visible, error)) return false;
    chosenSheet_ = sheet;
    chosen_ = visible;
    for (size_t i = 0; i < visible.size() && i < layout_.fields.size(); ++i) layout_.fields[i].visible = visible[i];
    return true;
}

}  // namespace console::stream
