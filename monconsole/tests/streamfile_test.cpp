// The stream-file viewer on small files: a structure workbook written per
// test, records as bytes, the grid and labels as the tab shows them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <cstring>

#include "streamfile.h"
#include "kit/filesizelimit.h"
#include "ui/textgrid.h"
#include "workbook/workbook.h"

using namespace console::stream;

namespace {

// One row of the structure sheet: name, type name and power, written as text into columns 1 to 3.
struct Spec {
    const char *name, *type, *power;
};

// uchar, int, uint / 10, uchar check byte: six bytes a record.
const std::vector<Spec> kSix = {{"A", "uchar", "1"}, {"B", "int", "1"}, {"C", "uint", "10"}, {"Sum", "uchar", "1"}};
// A dated layout: year .. second, a value, a check byte.
const std::vector<Spec> kDated = {{"年", "uchar", "1"}, {"月", "uchar", "1"}, {"日", "uchar", "1"}, {"时", "uchar", "1"},
                                  {"分", "uchar", "1"}, {"秒", "uchar", "1"}, {"V", "uint", "10"}, {"Sum", "uchar", "1"}};

// Each Dir has its own temporary directory, which is both the configuration directory where the
// structure workbook is looked up and the place where the data files go.
struct Dir {
    QTemporaryDir tmp;
    QString Config() const { return tmp.path(); }
    QString Path(const QString &name) const { return tmp.filePath(name); }
    // Writes the header in row 1 and one row per Spec from row 2 under the fixed workbook name,
    // replacing any earlier structure; with withVisible every field gets "1" in the IsVisible
    // column.
    void Structure(const std::vector<Spec> &rows, bool withVisible = false, const char *sheet = "S") {
        wb::Workbook book;
        wb::Sheet &sh = *book.SheetAt(0);
        sh.SetName(sheet);
        sh.SetCell(1, 1, "ChannelName");
        sh.SetCell(1, 2, "DataType");
        sh.SetCell(1, 3, "Power");
        if (withVisible) sh.SetCell(1, 4, "IsVisible");
        int r = 2;
        for (const Spec &s : rows) {
            sh.SetCell(r, 1, s.name);
            sh.SetCell(r, 2, s.type);
            sh.SetCell(r, 3, s.power);
            if (withVisible) sh.SetCell(r, 4, "1");
            ++r;
        }
        std::string err;
        // An ASSERT inside a void helper only leaves the helper on failure; the calling test goes
        // on running.
        ASSERT_TRUE(book.Save(Path(QStringLiteral("流文件结构.xlsx")).toStdString(), &err)) << err;
    }
    QString Write(const QString &name, const QByteArray &bytes) const {
        QFile f(Path(name));
        // The file name is returned even when open fails; the EXPECT records that failure.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QByteArray Read(const QString &name) const {
        QFile f(Path(name));
        // A missing file reads as an empty array, so comparisons against expected bytes fail
        // instead of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Little-endian record: A, B low then high, C low then high, then the sum of those five bytes kept
// to 8 bits by uint8_t. Six(5, -1, 100) gives 05 FF FF 64 00 and a sum of 5+255+255+100 = 615,
// which wraps to 103, the record several tests use.
QByteArray Six(uint8_t a, int16_t b, uint16_t c) {
    QByteArray r;
    r += char(a);
    r += char(b & 0xFF);
    r += char((b >> 8) & 0xFF);
    r += char(c & 0xFF);
    r += char(c >> 8);
    uint8_t sum = 0;
    for (char x : r) sum += uint8_t(x);
    r += char(sum);
    return r;
}

// n records whose field A is the record number (mod 256).
QByteArray Records(int n) {
    QByteArray all;
    // uint8_t(k) wraps, so record 256 would have A = 0.
    for (int k = 1; k <= n; ++k) all += Six(uint8_t(k), 0, 0);
    return all;
}

// Six one-byte date parts (two-digit year), the value little-endian, then the 8-bit sum of those
// eight bytes.
QByteArray Dated(int y, int mo, int d, int h, int mi, int s, uint16_t v) {
    QByteArray r;
    for (int x : {y, mo, d, h, mi, s}) r += char(x);
    r += char(v & 0xFF);
    r += char(v >> 8);
    uint8_t sum = 0;
    for (char x : r) sum += uint8_t(x);
    r += char(sum);
    return r;
}

// Reads the layout of sheet "S" from the Dir's configuration directory; tests call it as Read(d),
// apart from Dir::Read.
LayoutResult Read(const Dir &d) { return ReadLayout(d.Config(), QStringLiteral("S")); }

}  // namespace

TEST(StreamFile, SixByteRecordDecodesByTypeAndDivisor) {
    Dir d;
    d.Structure(kSix);
    ui::TextGrid grid;
    StreamViewer v(grid, d.Config());
    v.sheet = QStringLiteral("S");
    QString err;
    // Eight bytes: one six-byte record and two bytes that do not make a whole record.
    ASSERT_TRUE(v.Load(d.Write("a.HIS", QByteArray::fromHex("05FFFF640067") + QByteArray("\x01\x02", 2)), err))
        << err.toStdString();
    EXPECT_EQ(v.CurrentLayout().recordSize, 6);
    EXPECT_EQ(grid.Row(0), (QStringList{"序号", "A", "B", "C", "Sum"}));
    // Row 1 traced: A = 5, B's FF FF as a signed 16-bit value is -1, C's 0x0064 = 100 divided by
    // its power 10 is 10, and the check byte is 103; each is printed with three decimals.
    EXPECT_EQ(grid.Row(1), (QStringList{"1", "5.000", "-1.000", "10.000", "103.000"}));
    EXPECT_EQ(v.totalLabel, QStringLiteral("总记录条数:1")) << "the two spare bytes are no record";
    EXPECT_EQ(v.pageLabel, QStringLiteral("页数:1/1"));
}

TEST(StreamFile, PagingAt100And101Records) {
    Dir d;
    d.Structure(kSix);
    for (int n : {100, 101}) {
        SCOPED_TRACE(n);
        ui::TextGrid grid;
        StreamViewer v(grid, d.Config());
        v.sheet = QStringLiteral("S");
        v.rowsPerPage = 10;
        QString err;
        ASSERT_TRUE(v.Load(d.Write(QStringLiteral("p.HIS"), Records(n)), err)) << err.toStdString();
        v.End();
        // With 10 rows a page, End on 100 records starts at 91; on 101 the last page holds record
        // 101 alone.
        EXPECT_EQ(v.FirstShown(), n == 100 ? 91 : 101);
        v.Home();
        // JumpRow places that record first, so rows 91 to 100 fill the grid of header plus ten.
        v.JumpRow(QStringLiteral("91"));
        EXPECT_EQ(v.LastShown(), 100);
        EXPECT_EQ(grid.RowCount(), 11);
        // Cell takes the column first: column 1 (field A) of data row 10 holds record 100's A.
        EXPECT_EQ(grid.Cell(1, 10), QStringLiteral("100.000"));
        v.Down();
        if (n == 100) {
            EXPECT_EQ(v.FirstShown(), 91) << ">> on the last page does nothing";
            EXPECT_EQ(v.pageLabel, QStringLiteral("页数:10/10"));
        } else {
            EXPECT_EQ(v.FirstShown(), 101);
            EXPECT_EQ(v.LastShown(), 101);
            EXPECT_EQ(grid.RowCount(), 2);
            EXPECT_EQ(v.pageLabel, QStringLiteral("页数:11/11"));
        }
        v.Up();
        // Up moves one page back: from 91 to 81, or from 101 to 91.
        EXPECT_EQ(v.FirstShown(), n == 100 ? 81 : 91);
        v.Up();
        v.JumpRow(QStringLiteral("3"));
        // Up from row 3 stops at row 1 instead of going to -7.
        v.Up();
        EXPECT_EQ(v.FirstShown(), 1);
        // Page 3 starts at (3 - 1) * 10 + 1 = 21.
        EXPECT_TRUE(v.JumpPage(QStringLiteral("3")));
        EXPECT_EQ(v.FirstShown(), 21);
        EXPECT_TRUE(v.JumpPage(QStringLiteral("99")));
        EXPECT_EQ(v.FirstShown(), 1) << "beyond the end starts over";
        EXPECT_FALSE(v.JumpPage(QStringLiteral("abc")));
        // A negative row is still a number, so it is taken, and it lands on row 1.
        EXPECT_TRUE(v.JumpRow(QStringLiteral("-4")));
        EXPECT_EQ(v.FirstShown(), 1);
    }
}

TEST(StreamFile, ConversionBackAndForthWithTheCheckByte) {
    Dir d;
    d.Structure(kSix);
    const Layout l = Read(d).layout;
    ASSERT_EQ(l.fields.size(), 4u);

    // Text: header skipped, the last column (the check byte) ignored and recomputed.
    d.Write(QStringLiteral("in.txt"), "A\tB\tC\tSum\t\r\n5.000\t-1.000\t10.000\t0.000\t\r\n2\t-300\t2.3\t9\t");
    // Record 1's check column says 0.000 and record 2's says 9, yet both come out with the
    // computed check byte.
    JobResult r = ConvertBack(l, d.Path(QStringLiteral("in.txt")), d.Path(QStringLiteral("out.HIS")));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.message, QStringLiteral("转换成功！"));
    // Second record: C's text 2.3 times the power 10 gives 23.
    const QByteArray expected = QByteArray::fromHex("05FFFF640067") + Six(2, -300, 23);
    EXPECT_EQ(d.Read(QStringLiteral("out.HIS")).toHex(), expected.toHex()) << "2.3 x 10 is 23, not 22";

    // Export and convert the export: the same bytes again, appended.
    StreamFile f;
    QString err;
    ASSERT_TRUE(f.Open(d.Path(QStringLiteral("out.HIS")), err));
    // An empty range and an empty index export every record in file order.
    r = ExportText(f, l, d.Path(QStringLiteral("export.txt")), {}, {});
    ASSERT_TRUE(r.ok);
    // expected.at(11) is the second record's computed check byte, written as its unsigned value
    // with three decimals.
    EXPECT_EQ(d.Read(QStringLiteral("export.txt")).toStdString(),
              "A\tB\tC\tSum\t\r\n5.000\t-1.000\t10.000\t103.000\t\r\n2.000\t-300.000\t2.300\t" +
                  std::to_string(uint8_t(expected.at(11))) + ".000\t\r\n");
    f.Close();
    // Converting into the existing out.HIS appends, so the file ends up with both records twice.
    ASSERT_TRUE(ConvertBack(l, d.Path(QStringLiteral("export.txt")), d.Path(QStringLiteral("out.HIS"))).ok);
    EXPECT_EQ(d.Read(QStringLiteral("out.HIS")), expected + expected);

    // Chinese field names go out in GBK; such an export converts back too.
    Layout named = l;
    // Only the copy's first field is renamed; the layout on disk still says A.
    named.fields[0].name = QStringLiteral("温度");
    ASSERT_TRUE(f.Open(d.Path(QStringLiteral("out.HIS")), err));
    ASSERT_TRUE(ExportText(f, named, d.Path(QStringLiteral("gbk.txt")), {}, {}).ok);
    f.Close();
    EXPECT_TRUE(d.Read(QStringLiteral("gbk.txt")).startsWith(QByteArray("\xCE\xC2\xB6\xC8\tB\tC\tSum\t\r\n")));
    // gbk.txt was exported from the four-record out.HIS, so converting it back yields expected
    // twice.
    ASSERT_TRUE(ConvertBack(named, d.Path(QStringLiteral("gbk.txt")), d.Path(QStringLiteral("gbk.HIS"))).ok);
    EXPECT_EQ(d.Read(QStringLiteral("gbk.HIS")), expected + expected);

    // Workbook source: exactly N columns, the values of columns 1 .. N-1.
    wb::Workbook book;
    wb::Sheet &sh = *book.SheetAt(0);
    // An empty string skips SetCell, leaving row 2's check column blank; row 3 has "x" in column
    // 2.
    const char *cells[3][4] = {{"A", "B", "C", "Sum"}, {"5", "-1", "10", ""}, {"2", "x", "1", "0"}};
    for (int r0 = 0; r0 < 3; ++r0)
        for (int c = 0; c < 4; ++c)
            if (*cells[r0][c]) sh.SetCell(r0 + 1, c + 1, cells[r0][c]);
    std::string e;
    ASSERT_TRUE(book.Save(d.Path(QStringLiteral("in.xlsx")).toStdString(), &e));
    r = ConvertBack(l, d.Path(QStringLiteral("in.xlsx")), d.Path(QStringLiteral("x.HIS")));
    // The message names row 3, column 2, the "x", counting the header as row 1.
    EXPECT_EQ(r.message, QStringLiteral("3行2列，数据不合法！请检查"));
    EXPECT_EQ(d.Read(QStringLiteral("x.HIS")).toHex(), QByteArray("05ffff640067")) << "rows before the bad one are kept";
    // With the "x" replaced, every value is a number; the fifth header cell makes the sheet wider
    // than the four fields, and that alone fails.
    sh.SetCell(3, 2, "7");
    sh.SetCell(1, 5, "extra");
    ASSERT_TRUE(book.Save(d.Path(QStringLiteral("in.xlsx")).toStdString(), &e));
    EXPECT_EQ(ConvertBack(l, d.Path(QStringLiteral("in.xlsx")), d.Path(QStringLiteral("y.HIS"))).message,
              QStringLiteral("文件列数不够！"));

    // Text lines with the wrong number of values, or a value that is no number.
    struct Bad {
        const char *line;
        const char *message;
    } bad[] = {{"1\t2\t3\t4\t5\t", "转换失败！数据列数不正确"},
               {"1\t2\t", "转换失败！数据列数不正确"},
               {"1\tabc\t3\t0\t", "转换失败！"},
               {"1\t2\t1e30\t0\t", "转换失败！"}};
    // Each bad line follows one header line: five or two values fail on the count, "abc" is no
    // number, and 1e30 lies far outside C's 16-bit unsigned range.
    for (const Bad &b : bad) {
        d.Write(QStringLiteral("bad.txt"), QByteArray("h\r\n") + b.line + "\r\n");
        EXPECT_EQ(ConvertBack(l, d.Path(QStringLiteral("bad.txt")), d.Path(QStringLiteral("z.HIS"))).message,
                  QString::fromUtf8(b.message))
            << b.line;
    }
}

TEST(StreamFile, TextLinesAcrossChunkBoundariesConvertWhole) {
    Dir d;
    d.Structure(kSix);
    const Layout l = Read(d).layout;
    QByteArray text = "header line\r\n";
    QByteArray expected;
    for (int k = 0; k < 5000; ++k) {  // about 100 KiB: several 0x8000 chunks
        // Each line: A = k % 200, B = -k (at least -4999, within int16), C with ".5" so times 10
        // it gives (k % 6000) * 10 + 5, and a check value that is replaced.
        text += QByteArray::number(k % 200) + "\t" + QByteArray::number(-k) + ".000\t" + QByteArray::number(k % 6000) +
                ".5\t0.000\t\r\n";
        expected += Six(uint8_t(k % 200), int16_t(-k), uint16_t((k % 6000) * 10 + 5));
    }
    d.Write(QStringLiteral("big.txt"), text);
    const JobResult r = ConvertBack(l, d.Path(QStringLiteral("big.txt")), d.Path(QStringLiteral("big.HIS")));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // records counts the converted lines, header excluded.
    EXPECT_EQ(r.records, 5000);
    EXPECT_EQ(d.Read(QStringLiteral("big.HIS")), expected);
}

TEST(StreamFile, TheDateIndexLeavesOutMonth13AndSavesInRingOrder) {
    Dir d;
    d.Structure(kDated);
    const Layout l = Read(d).layout;
    // A ring that wrapped: the oldest record is the third.
    QByteArray bytes = Dated(24, 3, 2, 8, 0, 0, 30) + Dated(24, 3, 3, 8, 0, 0, 40) + Dated(24, 2, 28, 23, 59, 59, 10) +
                       Dated(24, 13, 1, 0, 0, 0, 99) + Dated(24, 3, 1, 0, 0, 0, 20);
    d.Write(QStringLiteral("d.HIS"), bytes);
    ui::TextGrid grid;
    StreamViewer v(grid, d.Config());
    v.sheet = QStringLiteral("S");
    v.dateMode = true;
    QString err;
    ASSERT_TRUE(v.Load(d.Path(QStringLiteral("d.HIS")), err)) << err.toStdString();
    // earliest is 1-based: record 3, 28 February, is the oldest valid date.
    EXPECT_EQ(v.Index().earliest, 3);
    EXPECT_EQ(v.startLabel, QStringLiteral("起始行：3"));
    EXPECT_EQ(v.dateFrom, QDate(2024, 2, 28)) << "a two-digit year is this century's";
    EXPECT_EQ(v.dateTo, QDate(2024, 3, 3)) << "month 13 is no date";

    // The range 28 February to 2 March, inclusive, walked from record 3 round the ring: 3 (1.0), 4
    // skipped, 5 (2.0), 1 (3.0, 2 March 08:00), and record 2 on 3 March left out.
    SaveRange range{true, QDate(2024, 2, 28), QDate(2024, 3, 2)};
    const JobResult r = ExportText(v.File(), l, d.Path(QStringLiteral("d.txt")), range, v.Index());
    ASSERT_TRUE(r.ok);
    // Splitting on '\n' keeps the '\r' in each line and leaves one empty piece after the final
    // "\r\n".
    const QList<QByteArray> lines = d.Read(QStringLiteral("d.txt")).split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, three records, the empty rest
    EXPECT_TRUE(lines[1].contains("\t1.000\t")) << "from the earliest record, 23:59:59 of the first day";
    EXPECT_TRUE(lines[2].contains("\t2.000\t")) << "then the fifth";
    EXPECT_TRUE(lines[3].contains("\t3.000\t")) << "then round to the first; the fourth (month 13) and the 3rd of March left out";
}

TEST(StreamFile, AFloatFieldRoundTripsUnchanged) {
    Dir d;
    // Two four-byte floats and a one-byte check: nine bytes a record.
    d.Structure({{"F", "float", "1"}, {"G", "float", "10"}, {"Sum", "uchar", "1"}});
    const Layout l = Read(d).layout;
    // Each test value is exact in a float, so equality can be tested without tolerance.
    for (double x : {1.5, -0.25, 1234.5, 0.0, -70000.125}) {
        std::string bin;
        // EncodeRecord gets one value per field except the check byte, which it adds itself.
        ASSERT_TRUE(EncodeRecord(l, {x, x}, bin));
        ASSERT_EQ(bin.size(), 9u);
        const auto *p = reinterpret_cast<const unsigned char *>(bin.data());
        EXPECT_EQ(Decode(p, l.fields[0]), x);
        // G's power is 10, yet the stored float decodes to x itself.
        EXPECT_EQ(Decode(p + 4, l.fields[1]), x) << "a float is shown as stored, so it is stored as given";
        EXPECT_EQ(FormatValue(Decode(p, l.fields[0])), FormatValue(x));
    }
}

TEST(StreamFile, LayoutFailuresAndTheVisibleColumn) {
    Dir d;
    ui::TextGrid grid;
    StreamViewer v(grid, d.Config());
    v.sheet = QStringLiteral("S");
    QString err;
    // No workbook has been written yet, so the layout file is missing.
    EXPECT_FALSE(v.Refresh(err));
    EXPECT_EQ(err, QStringLiteral("找不到“流文件结构”文件"));

    // double is not among the accepted type names, so the whole layout fails.
    d.Structure({{"A", "uchar", "1"}, {"B", "double", "1"}});
    EXPECT_FALSE(v.Refresh(err));
    EXPECT_EQ(err, QStringLiteral("没有此类型：double"));

    // Reading never writes: without an IsVisible column every field shows
    // and the workbook keeps its bytes.
    d.Structure(kSix);
    // The workbook bytes are saved before any Refresh so the check below can prove nothing was
    // written back.
    const QByteArray structure = d.Read(QStringLiteral("流文件结构.xlsx"));
    ASSERT_TRUE(v.Refresh(err)) << err.toStdString();
    for (const Field &f : v.CurrentLayout().fields) EXPECT_TRUE(f.visible);

    // The channel dialog hides B: left out of the export, kept while the
    // layout is read again, and written to the sheet only when asked.
    ASSERT_TRUE(v.ApplyVisibility({true, false, true, true}, false, err));
    ASSERT_TRUE(v.Load(d.Write(QStringLiteral("v.HIS"), QByteArray::fromHex("05FFFF640067")), err));
    ASSERT_TRUE(ExportText(v.File(), v.CurrentLayout(), d.Path(QStringLiteral("v.txt")), {}, {}).ok);
    // Column B is left out of both the header and the values.
    EXPECT_EQ(d.Read(QStringLiteral("v.txt")), QByteArray("A\tC\tSum\t\r\n5.000\t10.000\t103.000\t\r\n"));
    ASSERT_TRUE(v.Refresh(err));
    EXPECT_FALSE(v.CurrentLayout().fields[1].visible);
    EXPECT_EQ(d.Read(QStringLiteral("流文件结构.xlsx")), structure);
    // With true the flags go into the workbook, and a fresh ReadLayout sees B hidden.
    ASSERT_TRUE(v.ApplyVisibility({true, false, true, true}, true, err)) << err.toStdString();
    EXPECT_EQ(Read(d).layout.fields[1].visible, false);

    // "清除" empties the grid; the next page reads the layout again.
    v.Clear();
    EXPECT_EQ(grid.ColCount(), 2);
    v.Home();
    EXPECT_EQ(grid.Cell(0, 0), QStringLiteral("序号"));
    // Five columns: the row-number column and the four fields.
    EXPECT_EQ(grid.ColCount(), 5);
}

TEST(StreamFile, EmptyAndMissingFilesAndAStoppedExport) {
    Dir d;
    d.Structure(kSix);
    ui::TextGrid grid;
    StreamViewer v(grid, d.Config());
    v.sheet = QStringLiteral("S");
    QString err;
    EXPECT_FALSE(v.Load(d.Path(QStringLiteral("none.HIS")), err));
    EXPECT_TRUE(err.startsWith(QStringLiteral("无法打开文件："))) << err.toStdString();
    // A FIFO would block the window for ever: refused at once.
    const QString fifo = d.Path(QStringLiteral("fifo.HIS"));
    // A named pipe with owner read/write; opening a FIFO for reading blocks until a writer
    // appears, so Load has to reject it by file type first.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(v.Load(fifo, err));
    EXPECT_TRUE(err.contains(QStringLiteral("不是普通文件"))) << err.toStdString();
    // An empty file loads with zero records and a header-only grid; End and Down on it must
    // neither move nor fail.
    ASSERT_TRUE(v.Load(d.Write(QStringLiteral("empty.HIS"), {}), err));
    EXPECT_EQ(v.totalLabel, QStringLiteral("总记录条数:0"));
    EXPECT_EQ(grid.RowCount(), 1);
    v.End();
    v.Down();

    // Another program cuts the file short while it is shown: mapped again, not a crash.
    ASSERT_TRUE(v.Load(d.Write(QStringLiteral("cut.HIS"), Records(5000)), err));
    v.End();
    // The file now holds 10 of its 5000 records while the viewer still has it open.
    ASSERT_TRUE(QFile::resize(d.Path(QStringLiteral("cut.HIS")), 6 * 10));
    EXPECT_FALSE(ExportText(v.File(), v.CurrentLayout(), d.Path(QStringLiteral("c.txt")), {}, {}).ok);
    // End maps the file again and counts the 10 records left.
    v.End();
    EXPECT_EQ(v.totalLabel, QStringLiteral("总记录条数:10"));

    ASSERT_TRUE(v.Load(d.Write(QStringLiteral("many.HIS"), Records(200000)), err));
    int calls = 0;
    const JobResult r = ExportText(v.File(), v.CurrentLayout(), d.Path(QStringLiteral("m.txt")), {}, {},
                                   [&](qint64, qint64) { return ++calls < 2; });
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("保存已取消"));
    EXPECT_FALSE(QFile::exists(d.Path(QStringLiteral("m.txt")))) << "no part of a cancelled export";

    // A write that fails (here a file-size limit) keeps the old file whole
    // and says why; nothing is left beside it.
    d.Write(QStringLiteral("m.txt"), "old export");
    {
        // The limit object lasts until the closing brace, and 100000 bytes is far less than 200000
        // exported lines.
        kit::FileSizeLimit limit(100000);
        const JobResult full = ExportText(v.File(), v.CurrentLayout(), d.Path(QStringLiteral("m.txt")), {}, {});
        EXPECT_FALSE(full.ok);
        EXPECT_TRUE(full.message.startsWith(QStringLiteral("保存失败："))) << full.message.toStdString();
        EXPECT_TRUE(full.message.contains(QStringLiteral("超出文件大小限制"))) << full.message.toStdString();
    }
    // The old content survives the failed write unchanged.
    EXPECT_EQ(d.Read(QStringLiteral("m.txt")), QByteArray("old export"));

    // A cancelled conversion back leaves the target as it was.
    const Layout six = Read(d).layout;
    const QByteArray before = Records(3);
    d.Write(QStringLiteral("back.HIS"), before);
    // The callback refuses at once; the source here is the "old export" file.
    const JobResult back = ConvertBack(six, d.Path(QStringLiteral("m.txt")), d.Path(QStringLiteral("back.HIS")),
                                       [](qint64, qint64) { return false; });
    EXPECT_TRUE(back.stopped);
    EXPECT_EQ(d.Read(QStringLiteral("back.HIS")), before);
    // A header and 50 records, 300 bytes once converted.
    d.Write(QStringLiteral("many.txt"), QByteArray("A\tB\tC\tSum\t\r\n") + QByteArray("5\t-1\t10\t103\t\r\n").repeated(50));
    {
        kit::FileSizeLimit limit(before.size() + 6);  // room for one record more, not all
        // Appending to the 18-byte back.HIS would need 318 bytes, against a limit of 24.
        const JobResult full = ConvertBack(six, d.Path(QStringLiteral("many.txt")), d.Path(QStringLiteral("back.HIS")));
        EXPECT_FALSE(full.ok);
        EXPECT_TRUE(full.message.contains(QStringLiteral("超出文件大小限制"))) << full.message.toStdString();
    }
    // Not even the one record that would have fitted is added.
    EXPECT_EQ(d.Read(QStringLiteral("back.HIS")), before);
    // Only m.txt matches m.txt*, so no side file from the failed export remains.
    EXPECT_EQ(QDir(d.Config()).entryList({QStringLiteral("m.txt*")}, QDir::Files), QStringList{QStringLiteral("m.txt")});

    // Cut short during the export and the index: a message, no half file, no SIGBUS.
    ASSERT_TRUE(v.Load(d.Write(QStringLiteral("mid.HIS"), Records(200000)), err));
    // Builds a progress callback that truncates mid.HIS to 10 records when a call reports exactly
    // that many done and never asks to stop; it holds d by reference, which outlives every call.
    auto cutAt = [&](qint64 when) {
        return [&d, when](qint64 done, qint64) {
            if (done == when) QFile::resize(d.Path(QStringLiteral("mid.HIS")), 6 * 10);
            return true;
        };
    };
    const JobResult cut = ExportText(v.File(), v.CurrentLayout(), d.Path(QStringLiteral("mid.txt")), {}, {}, cutAt(65536));
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.message, QStringLiteral("文件已被改短，请重新载入"));
    EXPECT_FALSE(QFile::exists(d.Path(QStringLiteral("mid.txt"))));
    // The first cut left 10 records, so the full file is written again before the index run.
    ASSERT_TRUE(v.Load(d.Write(QStringLiteral("mid.HIS"), Records(200000)), err));
    const IndexResult idx = BuildIndex(v.File(), v.CurrentLayout(), cutAt(65536));
    EXPECT_FALSE(idx.done);
    EXPECT_TRUE(idx.shortened);
}

TEST(StreamFile, EveryShippedLayoutReadsAndEndsInACheckByte) {
    // Lists the sheets of the workbook at SHIPPED_CONFIG; at least four are expected.
    const QStringList sheets = StructureSheets(QStringLiteral(SHIPPED_CONFIG));
    ASSERT_GE(sheets.size(), 4);
    for (const QString &s : sheets) {
        const LayoutResult r = ReadLayout(QStringLiteral(SHIPPED_CONFIG), s);
        ASSERT_TRUE(r.ok) << s.toStdString() << ": " << r.error.toStdString();
        // Every shipped layout ends in a one-byte field, the check byte.
        EXPECT_EQ(r.layout.fields.back().size, 1) << s.toStdString();
        for (const Field &f : r.layout.fields) EXPECT_FALSE(f.name.isEmpty()) << s.toStdString();
    }
    EXPECT_EQ(ReadLayout(QStringLiteral(SHIPPED_CONFIG), QStringLiteral("示例6字节")).layout.recordSize, 6);
}

TEST(StreamFile, PageAndRowBoxesTakeAnyNumber) {
    Dir d;
    d.Structure(kSix);
    ui::TextGrid grid;
    StreamViewer v(grid, d.Config());
    v.sheet = QStringLiteral("S");
    v.rowsPerPage = 10;
    QString err;
    // 25 records at 10 a page make three pages.
    ASSERT_TRUE(v.Load(d.Write(QStringLiteral("p.HIS"), Records(25)), err)) << err.toStdString();
    // The page of a far number used to be worked out before it was checked.
    for (const char *text : {"9223372036854775807", "-9223372036854775808", "9223372036854775808", "922337203685477580",
                             "-922337203685477581", "2147483647", "-2147483648", "0", "-1", "3", "4", " 2 ", "",
                             "1e308", "abc"}) {
        for (bool page : {true, false}) {
            // Every text is tried both as a page and as a row on the same viewer.
            const bool taken = page ? v.JumpPage(QLatin1String(text)) : v.JumpRow(QLatin1String(text));
            bool number = false;
            // A text is expected to be taken exactly when, trimmed, it parses as a qint64: " 2 "
            // is taken, while "", "abc", "1e308" and 9223372036854775808 are refused.
            const qint64 n = QString::fromLatin1(text).trimmed().toLongLong(&number);
            EXPECT_EQ(taken, number) << text;
            if (!number) continue;
            // Pages 1 to 3 start at (n - 1) * 10 + 1, rows 1 to 25 show that row first, and any
            // other number, 0 and negatives included, lands on 1; page 3 gives 21, row 4 gives 4.
            const qint64 expected = page ? (n >= 1 && n <= 3 ? (n - 1) * 10 + 1 : 1) : (n >= 1 && n <= 25 ? n : 1);
            EXPECT_EQ(v.FirstShown(), expected) << (page ? "page " : "row ") << text;
        }
    }
}

// The export writes integer fields with a divisor of 1, 10, 100 or 1000 as
// exact decimals without floating point: the text must be the very text of
// the quotient printed with three places, for every type and the extremes,
// and other divisors keep the quotient.
TEST(StreamFile, ExactDecimalsEqualTheQuotientsText) {
    // A type, its byte size and values at zero, around sign changes, around the exact divisors and
    // at the type's limits.
    struct TypeCase {
        FieldType type;
        int size;
        std::vector<int64_t> values;
    } types[] = {
        {FieldType::Char, 1, {0, 1, -1, 5, -5, 99, -99, 127, -128}},
        {FieldType::UChar, 1, {0, 1, 9, 10, 99, 100, 101, 255}},
        {FieldType::Int, 2, {0, 1, -1, 9, -9, 10, -10, 999, -999, 1000, -1001, 32767, -32768}},
        {FieldType::UInt, 2, {0, 1, 5, 999, 1000, 1001, 2217, 65534, 65535}},
        {FieldType::Long, 4, {0, -1, 1, -999, 1000, 123456789, -123456789, 2147483647, -2147483647 - 1}},
        {FieldType::ULong, 4, {0, 1, 999, 1000, 4294967295LL, 4294967294LL, 2147483648LL}},
    };
    // The four exact divisors, then divisors that must go the quotient way, fractional and
    // negative ones among them.
    const double powers[] = {1, 10, 100, 1000, 3, 0.1, 0.5, 10000, 1e6, -10, 7.5};
    for (const TypeCase &t : types) {
        for (double power : powers) {
            Field f;
            f.type = t.type;
            f.size = t.size;
            f.power = power;
            // AppendField gets the whole record and Decode gets rec + 1, so the 0xEE at rec[0]
            // would show up if the offset were ignored.
            f.offset = 1;  // read at its offset, not the record's start
            for (int64_t v : t.values) {
                unsigned char rec[5] = {0xEE, 0, 0, 0, 0};
                // The value's low bytes, little-endian; negatives give their two's-complement
                // bytes through the uint64_t cast.
                for (int b = 0; b < t.size; ++b) rec[1 + b] = static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * b));
                // got starts with "x" so the check also proves AppendField appends instead of
                // overwriting.
                std::string want, got = "x";
                AppendValue(want, Decode(rec + 1, f));
                AppendField(got, rec, f);
                EXPECT_EQ(got, "x" + want) << "type " << int(t.type) << " power " << power << " value " << v;
            }
        }
    }
}

// A whole file of every integer type with every exact divisor and a few
// others: the export equals the lines made value by value from the quotient.
TEST(StreamFile, ExportTextEqualsTheQuotientLinesOnAWholeFile) {
    const std::vector<Spec> layout = {{"c", "char", "10"},   {"uc", "uchar", "1"}, {"i", "int", "100"},
                                      {"ui", "uint", "1000"}, {"l", "long", "10"},  {"ul", "ulong", "1"},
                                      {"i3", "int", "3"},      {"f", "float", "1"},  {"u7", "uint", "0.1"},
                                      {"Sum", "uchar", "1"}};
    Dir d;
    d.Structure(layout);
    const LayoutResult lr = Read(d);
    ASSERT_TRUE(lr.ok) << lr.error.toStdString();
    const int size = lr.layout.recordSize;
    // 23 bytes a record, in field order.
    ASSERT_EQ(size, 1 + 1 + 2 + 2 + 4 + 4 + 2 + 4 + 2 + 1);
    // Enough records to cross the export's flushes, bytes from a fixed generator.
    const int n = 60000;
    // 60000 records of 23 bytes, 1380000 bytes in all.
    QByteArray bytes(n * size, '\0');
    uint32_t x = 12345;
    for (char &c : bytes) {
        // A fixed-seed linear congruential step, so each run writes the same bytes; each byte is
        // the low 8 bits of x >> 16.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    for (int k = 0; k < n; ++k) {  // a float field holds a plain number, not a NaN's text
        const float fv = static_cast<float>(k) * 0.25f - 3000.f;
        // 16 is the float's offset: 1 + 1 + 2 + 2 + 4 + 4 + 2.
        std::memcpy(bytes.data() + k * size + 16, &fv, 4);
    }
    const QString his = d.Write(QStringLiteral("all.HIS"), bytes);
    StreamFile f;
    QString err;
    ASSERT_TRUE(f.Open(his, err)) << err.toStdString();
    const QString txt = d.Path(QStringLiteral("all.txt"));
    const JobResult r = ExportText(f, lr.layout, txt, {}, {});
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.records, n);

    // The header lists fields in layout order, each followed by a tab, then CRLF.
    std::string want = "c\tuc\ti\tui\tl\tul\ti3\tf\tu7\tSum\t\r\n";
    for (int k = 0; k < n; ++k) {
        const auto *rec = reinterpret_cast<const unsigned char *>(bytes.constData()) + k * size;
        // Every field, the check byte too, is decoded as stored; the export's output must match
        // this text byte for byte.
        for (const Field &fd : lr.layout.fields) {
            AppendValue(want, Decode(rec + fd.offset, fd));
            want += '\t';
        }
        want += "\r\n";
    }
    const QByteArray got = d.Read(QStringLiteral("all.txt"));
    // Sizes are compared first so memcmp never reads past either buffer.
    ASSERT_EQ(static_cast<size_t>(got.size()), want.size());
    EXPECT_TRUE(std::memcmp(got.constData(), want.data(), want.size()) == 0);
}
