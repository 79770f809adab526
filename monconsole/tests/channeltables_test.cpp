// The channel ID/name page: composing IDs, the lookup key, the channel-ID
// workbook into the source grid, filter, insertion and deletion in the
// target, ChannelName writing and lookup, and the target through parameter
// files and workbooks. Every workbook written is read back by openpyxl.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "channelnames.h"
#include "channeltables.h"
#include "fixture.h"
#include "kit/textcodec.h"
#include "tools/fileoperate.h"
#include "workbook/workbook.h"

using namespace console;
using Result = ChannelTableFiles::Result;

// Lets googletest print a QString in a failed expectation as quoted UTF-8 text. googletest finds a
// PrintTo overload by argument-dependent lookup, so this one must sit beside QString in the global
// namespace, not inside the anonymous namespace.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The shipped channel files and templates are copied from here. If MON_BINARY_DIR is unset,
// qgetenv gives an empty value and the path becomes just "/bin".
QString BinDir() { return QString::fromLocal8Bit(qgetenv("MON_BINARY_DIR")) + QStringLiteral("/bin"); }

// A file that can't be opened reads as empty bytes. An expectation such as ReadFile(file) ==
// "earlier work" then fails instead of crashing.
QByteArray ReadFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are created first, so paths like "Config/..." work in a bare temporary folder.
// The ASSERT only leaves this helper on failure; the calling test goes on, but it is marked
// failed.
void WriteFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every sheet of a workbook as openpyxl sees it: {sheet: [[cell, ...], ...]},
// None as "".
QJsonObject ReadBack(const QString &path) {
    // Runs openpyxl in a separate python3 process. Every cell comes back through str(), so a
    // number stored as 0 compares equal to the string "0".
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import json,sys,openpyxl\n"
                            "wb=openpyxl.load_workbook(sys.argv[1])\n"
                            "print(json.dumps({ws.title:[['' if v is None else str(v) for v in r]"
                            " for r in ws.iter_rows(values_only=True)] for ws in wb.worksheets}))"),
             path});
    // Waits at most 60 seconds. A hung interpreter then gives empty output rather than blocking
    // the test run.
    p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    // A nonzero exit is reported together with the script's stderr, but the function still
    // returns. Unparsable or empty output becomes an empty object, so later size checks fail
    // visibly.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).object();
}

// Row and column are 1-based, like the sheet itself. For example, At(book, s, 2, 1) is the first
// cell of the first row below the caption row.
QString At(const QJsonObject &book, const QString &sheet, int row, int col) {
    return book[sheet].toArray()[row - 1].toArray()[col - 1].toString();
}

// Columns of row 1 by caption.
int Col(const QJsonObject &book, const QString &sheet, const QString &caption) {
    // Only the first row is searched, because the workbooks under test keep their captions there.
    const QJsonArray head = book[sheet].toArray()[0].toArray();
    for (int c = 0; c < head.size(); ++c)
        if (head[c].toString() == caption) return c + 1;
    // 0 means the caption is absent. Every real column is at least 1, so the result works as a
    // truth value in ASSERT_TRUE(name && id ...).
    return 0;
}

// A program folder with the shipped channel files and parameter template.
struct Page {
    // Members are constructed in declaration order. dir and c must come before store, which is
    // built from dir.path() and c.prompts.
    QTemporaryDir dir;
    contest::Console c{false};
    TFileOperate store{dir.path(), c.prompts};
    // Points to the page after it is handed to the console core. Tests reach the page through this
    // pointer.
    ChannelTablesPage *page = nullptr;

    // With shipped false, only the empty Config, Templet and mdb folders exist. Tests then write
    // their own workbook or ini, or check how a missing file is handled.
    explicit Page(bool shipped = true) {
        const QDir bin(BinDir());
        QDir(dir.path()).mkpath("Config");
        QDir(dir.path()).mkpath("Templet");
        QDir(dir.path()).mkpath("mdb");
        if (shipped) {
            // EXPECT rather than ASSERT: a missing source file is reported, but the page is still
            // built so the failure shows up in later checks.
            for (const char *f : {"Config/通道号ID配置表.xlsx", "Config/Config.ini", "Templet/Templet2.xlsx",
                                  "Templet/Templet3.xlsx", "mdb/ParameterConfig.mdb"})
                EXPECT_TRUE(QFile::copy(bin.filePath(QString::fromUtf8(f)), Path(QString::fromUtf8(f)))) << f;
        }
        // The raw pointer is taken before the move, because the unique_ptr is empty once AddPage
        // owns the page.
        auto p = std::make_unique<ChannelTablesPage>(dir.path(), store);
        page = p.get();
        EXPECT_TRUE(c.core->AddPage(std::move(p)));
    }
    QString Path(const QString &rel) const { return dir.filePath(rel); }
    // Source is the grid loaded from the channel-ID workbook. Its columns 0 to 3 are sequence,
    // name, ID and unit.
    ui::TextGrid &in() { return page->Source(); }
    // Target is the channel table being built. Column 0 holds the "序号 n" label, and columns 1 to 3
    // hold name, ID and unit.
    ui::TextGrid &out() { return page->Target(); }
    ui::ScriptedPrompts &prompts() { return c.prompts; }
    // Each triple fills target columns 1 to 3 as name, ID and unit, one row per triple, starting
    // at row from. For example, Fill({{"e","5","V"}}, 5) fills only row 5.
    void Fill(std::initializer_list<std::array<const char *, 3>> rows, int from = 1) {
        for (const auto &r : rows) {
            for (int c = 0; c < 3; ++c) out().SetCell(c + 1, from, QString::fromUtf8(r[c]));
            ++from;
        }
    }
    // Drops column 0, so comparisons see only name, ID and unit, not the row-number label.
    QStringList Row(int r) { return out().Row(r).mid(1, 3); }
};

}  // namespace

// The sub-device box becomes two hex digits in front of an ID padded to six digits. For example, "
// 12 " becomes "0C" and "1F001" becomes "01F001", giving "0C01F001". A value that doesn't fit one
// byte, such as 256 or -1, or one that isn't a number, gives nullopt.
TEST(ChannelId, SubDeviceNumberAndPadding) {
    struct Case {
        const char *box, *id;
        std::optional<QString> full;
    } cases[] = {
        {"3", "10101", "03010101"},    // five digits: a "0" goes in
        {"3", "110101", "03110101"},   // six: none
        {"", "10101", "10101"},        // no sub-device: the ID alone
        {"", " 1F001 ", "1F001"},
        {" 12 ", "1F001", "0C01F001"},
        {"255", "10101", "FF010101"},
        {"  ", "10101", "00010101"},   // blank but not empty reads as 0
        {"1", "101", "01000101"},      // shorter IDs still fill six digits
        {"abc", "10101", std::nullopt},
        {"256", "10101", std::nullopt},
        {"-1", "10101", std::nullopt},
    };
    // The box and the ID are passed along in every failure message, so a failing case is named
    // directly.
    for (const Case &c : cases)
        EXPECT_EQ(ChannelTablesPage::FullChannelId(QString::fromUtf8(c.box), QString::fromUtf8(c.id)), c.full)
            << c.box << " " << c.id;
}

// The key is the last six hex digits, uppercased, with leading zeros dropped. "03010101" keeps
// "010101" and gives "10101". The 21-digit input keeps "012345" and gives "12345". A "0x" prefix
// is accepted, but a lone "0x" or an embedded space yields an empty key.
TEST(ChannelId, LookupKeyIsTheLower24BitsWithoutLeadingZeros) {
    const std::pair<const char *, const char *> cases[] = {
        {"03010101", "10101"},  {"0310101", "310101"}, {"1f001", "1F001"}, {"0x10101", "10101"},
        {" 10101 ", "10101"},   {"000000", "0"},       {"123456789ABCDEF012345", "12345"},
        {"xyz", ""},            {"", ""},              {"0x", ""}, {"1F 001", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(ChannelNameKey(QString::fromUtf8(c.first)), QString::fromUtf8(c.second)) << c.first;

    // The value is split as "name:(unit)". The unit keeps inner parentheses, as in "m3(h)", and a
    // missing closing bracket still yields an empty unit.
    EXPECT_EQ(SplitChannelValue("市电A相电压:(V)"), (ChannelLabel{"市电A相电压", "V"}));
    EXPECT_EQ(SplitChannelValue("0"), ChannelLabel{});  // a missing key's default names nothing
    EXPECT_EQ(SplitChannelValue("流量:(m3(h))"), (ChannelLabel{"流量", "m3(h)"}));
    EXPECT_EQ(SplitChannelValue("门磁:()"), (ChannelLabel{"门磁", ""}));
    EXPECT_EQ(SplitChannelValue("门磁:("), (ChannelLabel{"门磁", ""}));
}

// Reads names from the shipped GBK Config.ini. Find accepts a full eight-digit ID and a short key
// alike, because both reduce to the same lookup key.
TEST(ChannelLookup, NamesAndUnitsFromTheShippedGbkConfig) {
    Page p;
    ChannelNameLookup names(p.dir.path());
    EXPECT_EQ(names.Find("03010101"), (ChannelLabel{"市电A相电压", "V"}));
    EXPECT_EQ(names.Find("40101"), (ChannelLabel{"回风温度", "℃"}));
    EXPECT_EQ(names.Find("99999"), ChannelLabel{});

    // Four columns by six rows. The loop starts at row 1, so ids[0] is never used and row 0 stays
    // untouched.
    ui::TextGrid g(4, 6);
    const QStringList ids{"", "03010101", "", "not-hex", "99999", "0x1F001"};
    for (int r = 1; r < 6; ++r) {
        g.SetCell(2, r, ids[r]);
        g.SetCell(1, r, "old");
        g.SetCell(3, r, "old");
    }
    // FillGrid reads the ID from column 2 and writes the name to column 1 and the unit to column
    // 3. The rows below show which cases are skipped and which are emptied.
    ASSERT_TRUE(names.FillGrid(g));
    EXPECT_EQ(g.Row(1), (QStringList{"", "市电A相电压", "03010101", "V"}));
    EXPECT_EQ(g.Row(2), (QStringList{"", "old", "", "old"}));         // no ID: left alone
    EXPECT_EQ(g.Row(3), (QStringList{"", "old", "not-hex", "old"}));  // no hex ID: left alone
    EXPECT_EQ(g.Row(4), (QStringList{"", "", "99999", ""}));          // unknown ID: emptied
    EXPECT_EQ(g.Row(5), (QStringList{"", "市电停电告警", "0x1F001", ""}));

    // Once the ini is removed, FillGrid reports failure and leaves the grid alone. Find no longer
    // returns the label it gave earlier.
    QFile::remove(p.Path("Config/Config.ini"));
    g.SetCell(1, 1, "kept");
    EXPECT_FALSE(names.FillGrid(g));
    EXPECT_EQ(g.Cell(1, 1), "kept");
    EXPECT_EQ(names.Find("10101"), std::nullopt);
}

// Sheet row 4 maps to grid row 1. The grid is sized to 1000 rows, and a stale cell far down at row
// 900 is cleared by the load.
TEST(ChannelWorkbook, ShippedWorkbookLoadsFromRow4WithItsSheetList) {
    Page p;
    p.in().SetCell(1, 900, "stale");
    p.page->LoadChannelWorkbook();
    EXPECT_TRUE(p.prompts().Messages().isEmpty()) << p.prompts().Messages().join('|').toStdString();
    EXPECT_TRUE(p.page->sheets.visible);
    EXPECT_EQ(p.page->sheets.items.first(), "交流配电");
    EXPECT_EQ(p.page->sheets.items.size(), 6);
    EXPECT_EQ(p.page->sheets.current, 0);
    // Sheet row 4 is grid row 1: sequence, name, ID, unit from A, C, B, E.
    EXPECT_EQ(p.in().Row(1), (QStringList{"1", "市电A相电压", "10101", "V"}));
    EXPECT_EQ(p.in().Row(9), (QStringList{"9", "市电停电告警", "1F001", ""}));
    EXPECT_EQ(p.in().Row(12), (QStringList{"", "", "", ""}));
    EXPECT_EQ(p.in().Cell(1, 900), "");
    EXPECT_EQ(p.in().RowCount(), 1000);

    // Choosing a sheet reloads the source grid from that sheet. Rows past its data become empty,
    // as row 7 does here.
    p.page->ChooseSheet(5);
    EXPECT_EQ(p.page->sheets.current, 5);
    EXPECT_EQ(p.in().Row(1), (QStringList{"1", "正向有功总电能", "110101", "kWh"}));
    EXPECT_EQ(p.in().Row(7), (QStringList{"", "", "", ""}));
}

// With a single sheet the sheet box is hidden. Rows 1 to 3 are skipped even when they hold text,
// such as the "通道ID" header.
TEST(ChannelWorkbook, OneSheetHidesTheBoxAndXlsComesFirst) {
    Page p(false);
    wb::Workbook one;
    one.SheetAt(0)->SetName("自定义");
    one.SheetAt(0)->SetCell(3, 2, "通道ID");  // header rows are not data
    one.SheetAt(0)->SetCell(4, 1, "1");
    one.SheetAt(0)->SetCell(4, 2, "60101");
    one.SheetAt(0)->SetCell(4, 3, "UPS输出电压");
    one.SheetAt(0)->SetCell(4, 5, "V");
    ASSERT_TRUE(one.Save(p.Path("Config/通道号ID配置表.xlsx").toStdString(), nullptr));
    p.page->LoadChannelWorkbook();
    EXPECT_FALSE(p.page->sheets.visible);
    EXPECT_EQ(p.page->sheets.items, QStringList{"自定义"});
    EXPECT_EQ(p.in().Row(1), (QStringList{"1", "UPS输出电压", "60101", "V"}));

    // A legacy .xls beside it is read instead, numbers as their digits.
    const QString py = p.Path("mk.py");
    // Writes two sheets with xlwt, storing the ID as the number 10101. The load must give back its
    // digits, "10101", not a float form.
    WriteFile(py, "import xlwt,sys\n"
                  "wb=xlwt.Workbook()\n"
                  "for n in ('旧表一','旧表二'):\n"
                  "  ws=wb.add_sheet(n)\n"
                  "  ws.write(3,0,1); ws.write(3,1,10101); ws.write(3,2,n+'电压'); ws.write(3,4,'V')\n"
                  "wb.save(sys.argv[1])\n");
    // QProcess::execute also returns nonzero when python3 can't start. Either way the legacy part
    // of the test is skipped, not failed.
    if (QProcess::execute("/usr/bin/python3", {py, p.Path("Config/通道号ID配置表.xls")}) != 0)
        GTEST_SKIP() << "python3-xlwt missing";
    p.page->LoadChannelWorkbook();
    EXPECT_TRUE(p.page->sheets.visible);
    EXPECT_EQ(p.page->sheets.items, (QStringList{"旧表一", "旧表二"}));
    p.page->ChooseSheet(1);
    EXPECT_EQ(p.in().Row(1), (QStringList{"1", "旧表二电压", "10101", "V"}));
}

// The flag chooses how a missing workbook is reported. false writes one memo line and shows no
// message box; true shows one message.
TEST(ChannelWorkbook, MissingOrJunkWorkbookKeepsGridAndBox) {
    Page p(false);
    p.in().SetCell(1, 1, "kept");
    p.page->LoadChannelWorkbook(false);  // at start: a memo line, no box
    EXPECT_TRUE(p.prompts().Messages().isEmpty());
    EXPECT_EQ(p.c.MemoCount("找不到通道ID配置表"), 1);
    p.page->LoadChannelWorkbook(true);
    EXPECT_EQ(p.prompts().Messages().size(), 1);

    // Seeds a known sheet list. The loop below can then tell that a failed load leaves both the
    // list and the grid as they were.
    p.page->sheets = {{"A", "B"}, 1, true};
    // Three unreadable forms: plain text, a zip-like header followed by garbage, and an empty
    // file. Each must yield exactly one "无法读取工作簿" message.
    for (const QByteArray &junk : {QByteArray("not a workbook"), QByteArray("PK\3\4broken zip", 15), QByteArray()}) {
        WriteFile(p.Path("Config/通道号ID配置表.xlsx"), junk);
        // Clearing shown makes Messages() count only this round's message.
        p.prompts().shown.clear();
        p.page->LoadChannelWorkbook(true);
        ASSERT_EQ(p.prompts().Messages().size(), 1);
        EXPECT_TRUE(p.prompts().Messages()[0].startsWith("无法读取工作簿")) << p.prompts().Messages()[0].toStdString();
        EXPECT_EQ(p.page->sheets.items, (QStringList{"A", "B"}));
        EXPECT_EQ(p.in().Cell(1, 1), "kept");
    }
}

// The filter text is trimmed before matching against source names. " 电压 " therefore finds the
// three mains-voltage rows, each item carrying its name, ID and unit.
TEST(ChannelFilter, MatchesByNameReplacesItemsAndStartsUnchecked) {
    Page p;
    p.page->LoadChannelWorkbook();
    p.page->filterText = " 电压 ";
    p.page->Filter();
    ASSERT_EQ(p.page->Filtered().size(), 3u);
    EXPECT_EQ(p.page->Filtered()[2].name, "市电C相电压");
    EXPECT_EQ(p.page->Filtered()[2].id, "10103");
    EXPECT_EQ(p.page->Filtered()[2].unit, "V");

    // Items are checked here only to show that a new filter replaces them. Every new item starts
    // unchecked, and a source row without an ID is not a channel.
    p.page->CheckAll(true);
    p.in().SetCell(2, 2, "");  // a row without ID is no channel
    p.page->filterText = "电";
    p.page->Filter();
    ASSERT_EQ(p.page->Filtered().size(), 8u);
    for (const auto &i : p.page->Filtered()) EXPECT_FALSE(i.checked) << i.name.toStdString();

    // Narrowing the filter deletes the leftover items. A blank filter is ignored and keeps the
    // previous list of two.
    p.page->filterText = "A相";
    p.page->Filter();
    ASSERT_EQ(p.page->Filtered().size(), 2u);  // leftovers deleted
    p.page->filterText = "  ";
    p.page->Filter();                           // nothing to filter by: list kept
    EXPECT_EQ(p.page->Filtered().size(), 2u);

    // A single click copies that source row's name into the filter box.
    p.page->SourceClicked(9);
    EXPECT_EQ(p.page->filterText, "市电停电告警");
}

// Rows 1 to 3 are filled, row 4 is empty and row 5 is filled. Inserting at row 2 shifts rows 2 and
// 3 down into the empty row 4 and leaves row 5 alone. Name and unit are trimmed, the ID gets
// sub-device 3 composed in, and the target row then advances to 3.
TEST(ChannelTarget, InsertionMovesFilledRowsDownToTheFirstEmptyRow) {
    Page p;
    p.Fill({{"a", "1", "V"}, {"b", "2", "V"}, {"c", "3", "V"}});
    p.Fill({{"e", "5", "V"}}, 5);
    p.page->SetTargetRow(2);
    p.page->subDevice = "3";
    ASSERT_TRUE(p.page->InsertIntoTarget(" 新通道 ", "10101", " A "));
    EXPECT_EQ(p.Row(1), (QStringList{"a", "1", "V"}));
    EXPECT_EQ(p.Row(2), (QStringList{"新通道", "03010101", "A"}));
    EXPECT_EQ(p.Row(3), (QStringList{"b", "2", "V"}));
    EXPECT_EQ(p.Row(4), (QStringList{"c", "3", "V"}));
    EXPECT_EQ(p.Row(5), (QStringList{"e", "5", "V"}));  // past the empty row: untouched
    EXPECT_EQ(p.page->TargetRow(), 3);

    // Into an empty row: nothing moves.
    p.page->SetTargetRow(7);
    p.page->subDevice.clear();
    ASSERT_TRUE(p.page->InsertIntoTarget("g", "7", ""));
    EXPECT_EQ(p.Row(7), (QStringList{"g", "7", ""}));
    EXPECT_EQ(p.Row(8), (QStringList{"", "", ""}));

    // Rows without name or ID, and a wrong sub-device box, insert nothing.
    EXPECT_FALSE(p.page->InsertIntoTarget("", "8", ""));
    EXPECT_FALSE(p.page->InsertIntoTarget("x", " ", ""));
    p.page->subDevice = "3a";
    EXPECT_FALSE(p.page->InsertIntoTarget("x", "8", ""));
    EXPECT_EQ(p.prompts().Messages().size(), 1);
    EXPECT_EQ(p.page->TargetRow(), 8);
}

// Rows 1 to 999 are all filled, so there is no empty row to absorb the shift. The grid grows by
// one, row 999's content moves to the new row 1000, and that row's column 0 is labelled "序号 999",
// one less than its row number.
TEST(ChannelTarget, InsertingIntoAFullGridGrowsIt) {
    Page p;
    for (int r = 1; r < 1000; ++r) p.out().SetCell(1, r, "n"), p.out().SetCell(2, r, QString::number(r));
    p.page->SetTargetRow(998);
    ASSERT_TRUE(p.page->InsertIntoTarget("new", "ABC", ""));
    EXPECT_EQ(p.out().RowCount(), 1001);
    EXPECT_EQ(p.Row(998), (QStringList{"new", "ABC", ""}));
    EXPECT_EQ(p.out().Cell(2, 1000), "999");
    EXPECT_EQ(p.out().Cell(0, 1000), "序号 999");

    // Inserting at the last row still grows the grid by one. The target row then moves past the
    // old end to 1001.
    p.page->SetTargetRow(1000);
    ASSERT_TRUE(p.page->InsertIntoTarget("last", "DEF", ""));  // the next row is past the end
    EXPECT_EQ(p.out().RowCount(), 1002);
    EXPECT_EQ(p.page->TargetRow(), 1001);
}

// Checked items are inserted in list order, so A then C. A double click then inserts the source
// row directly at the current target row. With sub-device "1", "1F001" becomes "0101F001".
TEST(ChannelTarget, CheckedItemsInListOrderDoubleClickDeleteAndClear) {
    Page p;
    p.page->LoadChannelWorkbook();
    p.page->filterText = "相电压";
    p.page->Filter();
    p.page->SetChecked(0, true);
    p.page->SetChecked(2, true);
    p.page->subDevice = "1";
    p.page->InsertChecked();
    p.page->SourceDoubleClicked(9);
    EXPECT_EQ(p.Row(1), (QStringList{"市电A相电压", "01010101", "V"}));
    EXPECT_EQ(p.Row(2), (QStringList{"市电C相电压", "01010103", "V"}));
    EXPECT_EQ(p.Row(3), (QStringList{"市电停电告警", "0101F001", ""}));

    // Deleting moves the rows below up by one and empties the last row. Column 0 labels are not
    // moved, so row 1 still reads "序号 0".
    p.page->SetTargetRow(1);
    p.page->DeleteTargetRow();
    EXPECT_EQ(p.Row(1), (QStringList{"市电C相电压", "01010103", "V"}));
    EXPECT_EQ(p.Row(2), (QStringList{"市电停电告警", "0101F001", ""}));
    EXPECT_EQ(p.Row(3), (QStringList{"", "", ""}));
    EXPECT_EQ(p.out().Cell(0, 1), "序号 0");  // numbering stays with the row

    // Clearing empties columns 1 to 3 and keeps the numbering in column 0.
    p.page->ClearTarget();
    EXPECT_EQ(p.Row(1), (QStringList{"", "", ""}));
    EXPECT_EQ(p.out().Cell(0, 1), "序号 0");
}

// A missing Config.ini gives one message. With Enabled=0 the page says "没有开启" and the file stays
// byte-for-byte unchanged.
TEST(ChannelIni, WritesTheSourceUnderLookupKeysOnlyWhenEnabled) {
    Page p(false);
    p.page->WriteIni();
    EXPECT_EQ(p.prompts().Messages(), QStringList{"缺少Config.ini文件"});

    const QString ini = p.Path("Config/Config.ini");
    WriteFile(ini, QByteArray::fromStdString(kit::Utf8ToGbk("[WXTVER]\r\nWxtToolsUpData=旧\r\n[ChannelName]\r\nEnabled=0\r\n")));
    const QByteArray before = ReadFile(ini);
    p.in().SetCell(1, 1, "机房温度");
    // The stray leading backslash still yields the key 50101. Row 3 has no ID and is not written
    // at all.
    p.in().SetCell(2, 1, "\\50101");
    p.in().SetCell(3, 1, "℃");
    p.in().SetCell(1, 2, "门磁");
    p.in().SetCell(2, 2, "005F003");
    p.in().SetCell(1, 3, "无ID");
    p.page->WriteIni();
    EXPECT_EQ(p.prompts().Messages().last(), "没有开启");
    EXPECT_EQ(ReadFile(ini), before);

    // With Enabled=1 each source row with an ID is written as key=name:(unit). The file stays GBK,
    // and the existing [WXTVER] entry is kept.
    WriteFile(ini, QByteArray::fromStdString(kit::Utf8ToGbk("[WXTVER]\r\nWxtToolsUpData=旧\r\n[ChannelName]\r\nEnabled=1\r\n")));
    p.page->WriteIni();
    EXPECT_EQ(p.prompts().Messages().last(), "完成");
    const QByteArray gbk = ReadFile(ini);
    EXPECT_FALSE(kit::IsValidUtf8(std::string_view(gbk.constData(), gbk.size())));  // still GBK
    const QString text = QString::fromStdString(kit::GbkToUtf8(std::string_view(gbk.constData(), gbk.size())));
    EXPECT_TRUE(text.contains("50101=机房温度:(℃)")) << text.toStdString();
    EXPECT_TRUE(text.contains("5F003=门磁:()")) << text.toStdString();
    EXPECT_TRUE(text.contains("WxtToolsUpData=旧"));
    EXPECT_FALSE(text.contains("无ID"));

    // A fresh lookup reads the written file back. "02050101" reduces to the key 50101, and the
    // lowercase "5f003" matches the uppercased key.
    ChannelNameLookup names(p.dir.path());
    EXPECT_EQ(names.Find("02050101"), (ChannelLabel{"机房温度", "℃"}));
    EXPECT_EQ(names.Find("5f003"), (ChannelLabel{"门磁", ""}));
}

// Rows are saved only up to the first empty row, so row 5, after the gap, is not part of the file.
TEST(ChannelFiles, ParameterFileRoundTripAndRefusals) {
    Page p;
    p.Fill({{"市电A相电压", "03010101", "V"}, {"门磁状态", "035F003", ""}, {"回风温度", "40101", "℃"}});
    p.Fill({{"after gap", "9", ""}}, 5);  // rows stop at the first empty one
    const QString file = p.Path("target.mdb");
    p.prompts().files = {file};
    p.page->SaveDatabase();
    EXPECT_EQ(p.prompts().Messages(), QStringList{"保存成功！"});

    // The stale row 4 is planted to show that a load replaces the whole table, not just the rows
    // it brings.
    p.page->ClearTarget();
    p.Fill({{"stale", "stale", "stale"}}, 4);
    p.prompts().files = {file};
    p.page->LoadDatabase();
    EXPECT_EQ(p.Row(1), (QStringList{"市电A相电压", "03010101", "V"}));
    EXPECT_EQ(p.Row(2), (QStringList{"门磁状态", "035F003", ""}));
    EXPECT_EQ(p.Row(3), (QStringList{"回风温度", "40101", "℃"}));
    EXPECT_EQ(p.Row(4), (QStringList{"", "", ""}));  // a load replaces the whole table
    EXPECT_EQ(p.Row(5), (QStringList{"", "", ""}));

    // A cancelled dialog and a file that is no parameter file change nothing.
    p.page->LoadDatabase();
    WriteFile(p.Path("junk.mdb"), "junk junk junk");
    p.prompts().files = {p.Path("junk.mdb")};
    p.prompts().shown.clear();
    p.page->LoadDatabase();
    EXPECT_EQ(p.prompts().Messages().size(), 1);
    EXPECT_EQ(p.Row(1), (QStringList{"市电A相电压", "03010101", "V"}));
}

// The workbook follows the template's caption row. Columns are therefore found by caption, never
// by position.
TEST(ChannelFiles, WorkbookSaveFollowsTheTemplateAndLoadsBack) {
    Page p;
    p.Fill({{"市电A相电压", "03010101", "V"}, {"市电停电告警", "1F001", ""}, {"回风温度", "40101", "℃"}});
    const QString file = p.Path("out/通道表.xlsx");
    QDir().mkpath(p.Path("out"));
    p.prompts().files = {file};
    p.page->SaveWorkbook();
    EXPECT_TRUE(p.prompts().Messages().isEmpty()) << p.prompts().Messages().join('|').toStdString();

    const QJsonObject book = ReadBack(file);
    const QString s = "通道表";
    ASSERT_EQ(book[s].toArray().size(), 4);
    const int name = Col(book, s, "HardwareChannelName"), id = Col(book, s, "HardwareID"),
              no = Col(book, s, "ChannelNo"), unit = Col(book, s, "Unit"), type = Col(book, s, "DataType"),
              field = Col(book, s, "FieldName"), channel = Col(book, s, "ChannelName");
    ASSERT_TRUE(name && id && no && unit && type && field && channel);
    // ChannelNo counts from 0. DataType is float where the unit is set and char where it is empty.
    // FieldName repeats the name, and ChannelName is left empty.
    const char *expect[3][5] = {{"市电A相电压", "03010101", "0", "V", "float"},
                                {"市电停电告警", "1F001", "1", "", "char"},
                                {"回风温度", "40101", "2", "℃", "float"}};
    for (int k = 0; k < 3; ++k) {
        const int r = k + 2;
        EXPECT_EQ(At(book, s, r, name), expect[k][0]);
        EXPECT_EQ(At(book, s, r, field), expect[k][0]);
        EXPECT_EQ(At(book, s, r, id), expect[k][1]);
        EXPECT_EQ(At(book, s, r, no), expect[k][2]);
        EXPECT_EQ(At(book, s, r, unit), expect[k][3]);
        EXPECT_EQ(At(book, s, r, type), expect[k][4]);
        EXPECT_EQ(At(book, s, r, channel), "");
    }

    p.page->ClearTarget();
    p.prompts().files = {file};
    p.page->LoadWorkbook();
    EXPECT_EQ(p.Row(1), (QStringList{"市电A相电压", "03010101", "V"}));
    EXPECT_EQ(p.Row(2), (QStringList{"市电停电告警", "1F001", ""}));
    EXPECT_EQ(p.Row(3), (QStringList{"回风温度", "40101", "℃"}));
    EXPECT_EQ(p.Row(4), (QStringList{"", "", ""}));
}

// The replacement template has five used columns, with HardwareID, ChannelNo and DataType missing.
// The save must append those three at columns 6 to 8. The Remark cell in template row 2 is a
// pattern that is copied into every data row.
TEST(ChannelFiles, MissingCaptionsAreAppendedAndTheParameterGridGivesChannelName) {
    Page p;
    wb::Workbook t;  // five used columns, three of the captions missing
    const char *head[] = {"HardwareChannelName", "Unit", "Remark", "FieldName", "ChannelName"};
    for (int c = 1; c <= 5; ++c) t.SheetAt(0)->SetCell(1, c, head[c - 1]);
    t.SheetAt(0)->SetCell(2, 3, "pattern");
    QFile::remove(p.Path("Templet/Templet3.xlsx"));
    ASSERT_TRUE(t.Save(p.Path("Templet/Templet3.xlsx").toStdString(), nullptr));

    // Column 4 of parameter row 1 supplies ChannelName. Row 2 leaves it empty, so the output cell
    // stays "".
    ui::TextGrid *param = p.c.st().Grid("rzstrngrdParameterConfigure");
    param->SetCell(1, 1, "温度");
    param->SetCell(2, 1, "50101");
    param->SetCell(4, 1, "1号机房温度");
    param->SetCell(1, 2, "湿度");
    param->SetCell(2, 2, "50102");
    const QString file = p.Path("param.xlsx");
    p.prompts().files = {file};
    ChannelTableFiles files(p.dir.path(), p.prompts());
    ASSERT_EQ(files.SaveGrid(*param, 3, 4), Result::Saved);

    const QJsonObject book = ReadBack(file);
    const QString s = "Sheet1";
    EXPECT_EQ(Col(book, s, "HardwareID"), 6);  // side by side after the used columns
    EXPECT_EQ(Col(book, s, "ChannelNo"), 7);
    EXPECT_EQ(Col(book, s, "DataType"), 8);
    EXPECT_EQ(At(book, s, 2, 5), "1号机房温度");
    EXPECT_EQ(At(book, s, 3, 5), "");
    EXPECT_EQ(At(book, s, 3, 3), "pattern");
    EXPECT_EQ(At(book, s, 3, 6), "50102");
    EXPECT_EQ(At(book, s, 3, 7), "1");
    EXPECT_EQ(At(book, s, 3, 8), "float");
}

// The pre-existing file must survive every refused or cancelled save below.
TEST(ChannelFiles, SavesRefuseBadIdsAndKeepTheFileOnCancel) {
    Page p;
    const QString file = p.Path("keep.xlsx");
    WriteFile(file, "earlier work");

    // With an empty target no dialog opens at all, so shown stays empty.
    p.page->SaveWorkbook();  // nothing in the target: nothing asked
    EXPECT_TRUE(p.prompts().shown.empty());

    // "10G01" is not hex. The save is refused before the dialog with a message naming that ID,
    // which is why the queued file is not consumed.
    p.Fill({{"a", "10101", ""}, {"b", "10G01", ""}});
    p.prompts().files = {file};
    p.page->SaveWorkbook();
    ASSERT_EQ(p.prompts().Messages().size(), 1);
    EXPECT_TRUE(p.prompts().Messages()[0].contains("10G01"));
    EXPECT_EQ(p.prompts().files.size(), 1u);  // refused before the dialog

    p.out().SetCell(2, 2, "1F001");
    p.prompts().files.clear();
    p.page->SaveWorkbook();  // cancelled dialog
    // With the template gone the save fails after the file is chosen. The old file keeps its
    // bytes, and no "keep.xlsx.*" leftover stays in the folder.
    QFile::remove(p.Path("Templet/Templet2.xlsx"));
    p.prompts().files = {file};
    p.prompts().shown.clear();
    p.page->SaveWorkbook();
    ASSERT_EQ(p.prompts().Messages().size(), 1);
    EXPECT_TRUE(p.prompts().Messages()[0].startsWith("找不到模板文件"));
    EXPECT_EQ(ReadFile(file), "earlier work");
    EXPECT_EQ(QDir(p.dir.path()).entryList({"keep.xlsx.*"}, QDir::Files | QDir::Hidden), QStringList{});
}

// Grid columns 0 to 5 are sequence, name, value, unit, channel and data type. Row 3 has no data
// type, so the table ends before it.
TEST(ChannelFiles, AcquisitionTableAsksOperatorAndSiteForSheet2) {
    Page p;
    ui::TextGrid &g = *p.c.st().Grid("rzstrngrdcollection");
    g.SetRowCount(4);
    const QStringList rows[] = {{"1", "回风温度", "23.5", "℃", "", "FLOAT"},
                                {"2", "门磁状态", "1", "状态", "前门", "char"},
                                {"3", "无类型", "", "", "", ""}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) g.SetCell(c, r + 1, rows[r][c]);
    const QString file = p.Path("acq.xlsx");
    p.prompts().files = {file};
    // The first answer is blank, so the page says "请填写：操作人员" and asks again. That makes three
    // questions in all, each captioned "信息".
    p.prompts().inputs = {QString(" "), QString("张工"), QString("XX路基站")};
    ChannelTableFiles files(p.dir.path(), p.prompts());
    ASSERT_EQ(files.SaveAcquisitionGrid(g), Result::Saved);
    EXPECT_EQ(p.prompts().Messages(), (QStringList{"请填写：操作人员", "保存成功"}));
    int asked = 0;
    for (const auto &s : p.prompts().shown)
        if (s.kind == "input") {
            ++asked;
            EXPECT_EQ(s.caption, "信息");
        }
    EXPECT_EQ(asked, 3);

    // Sheet "站点信息" holds the two answers beside their captions in columns 1 and 2.
    const QJsonObject book = ReadBack(file);
    EXPECT_EQ(At(book, "站点信息", 1, 1), "操作人员");
    EXPECT_EQ(At(book, "站点信息", 1, 2), "张工");
    EXPECT_EQ(At(book, "站点信息", 2, 1), "基站地址");
    EXPECT_EQ(At(book, "站点信息", 2, 2), "XX路基站");
    const QString s = "通道表";
    ASSERT_EQ(book[s].toArray().size(), 3);  // rows up to the first without a data type
    const int name = Col(book, s, "HardwareChannelName"), unit = Col(book, s, "Unit"),
              type = Col(book, s, "DataType"), channel = Col(book, s, "ChannelName"), no = Col(book, s, "ChannelNo"),
              id = Col(book, s, "HardwareID");
    EXPECT_EQ(At(book, s, 2, name), "回风温度");
    // The type text is written as given, but "FLOAT" is treated as float regardless of case, so
    // its unit is kept. Only a non-float row loses its unit.
    EXPECT_EQ(At(book, s, 2, unit), "℃");  // "FLOAT" is float in any case
    EXPECT_EQ(At(book, s, 2, channel), "回风温度");
    EXPECT_EQ(At(book, s, 2, type), "FLOAT");
    EXPECT_EQ(At(book, s, 3, unit), "");  // not float: no unit
    // ChannelName comes from the grid's channel column when it is set, "前门" here, and otherwise
    // repeats the name. ChannelNo counts from 0.
    EXPECT_EQ(At(book, s, 3, channel), "前门");
    EXPECT_EQ(At(book, s, 3, no), "1");
    EXPECT_EQ(At(book, s, 3, id), "");  // HardwareID keeps the pattern's cell

    // Cancelling the second question writes nothing.
    WriteFile(file, "earlier work");
    p.prompts().files = {file};
    p.prompts().inputs = {QString("张工"), std::nullopt};
    EXPECT_EQ(files.SaveAcquisitionGrid(g), Result::Cancelled);
    EXPECT_EQ(ReadFile(file), "earlier work");
}

// The junk file and a workbook whose captions are none of the expected ones both fail with exactly
// one message each. The target row planted by Fill stays as it was.
TEST(ChannelFiles, WorkbookLoadRefusesJunkAndTablesWithoutCaptions) {
    Page p;
    p.Fill({{"kept", "1", ""}});
    ChannelTableFiles files(p.dir.path(), p.prompts());
    WriteFile(p.Path("junk.xlsx"), "PK\3\4 not really");
    wb::Workbook other;
    other.SheetAt(0)->SetCell(1, 1, "序号");
    other.SheetAt(0)->SetCell(2, 1, "1");
    ASSERT_TRUE(other.Save(p.Path("other.xlsx").toStdString(), nullptr));
    for (const char *f : {"junk.xlsx", "other.xlsx"}) {
        p.prompts().files = {p.Path(f)};
        p.prompts().shown.clear();
        EXPECT_EQ(files.LoadGrid(p.out(), {}), Result::Failed) << f;
        EXPECT_EQ(p.prompts().Messages().size(), 1) << f;
        EXPECT_EQ(p.Row(1), (QStringList{"kept", "1", ""})) << f;
    }
    // No file is queued any more, so the dialog is cancelled and LoadGrid reports Cancelled, not
    // Failed.
    EXPECT_EQ(files.LoadGrid(p.out(), {}), Result::Cancelled);
}
