// Workbook access, grid and list exports, channel tables and the two small
// dialogs. Every workbook written is read back by openpyxl, a reader we
// did not write.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "kit/filesizelimit.h"
#include "kit/textcodec.h"
#include "tools/channelsheet.h"
#include "tools/dialogs.h"
#include "tools/exports.h"
#include "tools/fileoperate.h"
#include "tools/workbookaccess.h"
#include "ui/files.h"
#include "ui/scriptedprompts.h"
#include "ui/text.h"
#include "workbook/workbook.h"

using namespace console;

namespace {

// Gives each test its own folder holding copies of the shipped templates, with a TFileOperate
// rooted there whose prompts are scripted. A failed copy is not reported here; tests that need a
// template check its bytes themselves.
struct Store {
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    std::unique_ptr<TFileOperate> store;
    Store() {
        const QString bin = qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin/");
        QDir(dir.path()).mkpath(QStringLiteral("Templet"));
        for (const char *t : {"Templet1.txt", "Templet1.xlsx", "Templet2.xlsx", "Templet3.xlsx", "Templet4.xlsx"})
            QFile::copy(bin + QStringLiteral("Templet/") + QLatin1String(t), Path(QStringLiteral("Templet/") + QLatin1String(t)));
        store = std::make_unique<TFileOperate>(dir.path(), prompts);
    }
    QString Path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // Returns an empty array when the file cannot be opened.
    QByteArray Read(const QString &name) const {
        QFile f(Path(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

// Sheets by name, each a list of rows of texts from A1; empty when the
// workbook cannot be read. Sets skip when openpyxl is missing.
QJsonObject ReadBack(const QString &path, bool *skip) {
    // The script prints NO-OPENPYXL and exits with 0 when the module is missing. Otherwise it
    // prints one JSON object mapping each sheet title to its rows of cell texts, with empty cells
    // as "".
    static const char *script = R"(import sys, json
try:
    import openpyxl
except ImportError:
    print("NO-OPENPYXL"); sys.exit(0)
wb = openpyxl.load_workbook(sys.argv[1])
print(json.dumps({ws.title: [["" if c.value is None else str(c.value) for c in row] for row in ws.iter_rows()]
                  for ws in wb.worksheets}))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    *skip = false;
    // A time-out of 60 s or a non-zero exit counts as a failure, and the reader's standard error
    // is attached to it.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl could not read " << path.toStdString() << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    const QByteArray out = p.readAllStandardOutput().trimmed();
    if (out == "NO-OPENPYXL") {
        *skip = true;
        return {};
    }
    // Output that is not a JSON object yields an empty object, so later lookups find nothing.
    return QJsonDocument::fromJson(out).object();
}
// Row and column are 1-based, as in the workbook. A missing sheet, row or column gives an empty
// string, because QJsonArray returns Undefined for an index that is out of range.
QString At(const QJsonObject &book, const QString &sheet, int row, int col) {
    return book[sheet].toArray()[row - 1].toArray()[col - 1].toString();
}

// Fills each cell with its column letter and row number: column 1 of row 2 holds "b2".
std::unique_ptr<ui::TextGrid> Grid(int cols, int rows) {
    auto p = std::make_unique<ui::TextGrid>(cols, rows, 1);
    ui::TextGrid &g = *p;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) g.SetCell(c, r, QStringLiteral("%1%2").arg(QChar(u'a' + c)).arg(r));
    return p;
}

}  // namespace

TEST(Exports, GridIntoAWorkbookFromTheFirstRowAsked) {
    // With first = 3 the five grid rows land on sheet rows 3 to 7, so the sheet has first + 4 = 7
    // rows, and the rows above stay empty.
    for (int first : {1, 3}) {
        SCOPED_TRACE(first);
        Store s;
        const QString out = s.Path(QStringLiteral("grid.xlsx"));
        // Queues the path the scripted save dialog will return. When nothing is queued, as in the
        // last case below, the export counts as cancelled.
        s.prompts.files.push_back(out);
        auto grid = Grid(3, 5);
        ui::TextGrid &g = *grid;
        g.SetCell(1, 2, QStringLiteral("通道"));
        ASSERT_TRUE(ExportGridToWorkbook(*s.store, s.prompts, g, first, 1, true));
        EXPECT_EQ(s.prompts.Messages(), QStringList{QStringLiteral("保存成功")});
        bool skip = false;
        const QJsonObject book = ReadBack(out, &skip);
        if (skip) GTEST_SKIP() << "python3-openpyxl is not installed";
        const QJsonArray rows = book[QStringLiteral("Sheet1")].toArray();
        ASSERT_EQ(rows.size(), first + 4);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(At(book, "Sheet1", r + first, c + 1), g.Cell(c, r));
        if (first == 3) {
            EXPECT_EQ(At(book, "Sheet1", 1, 1), QString());
        }
    }
    Store s;  // cancelled: nothing, and no message
    EXPECT_FALSE(ExportGridToWorkbook(*s.store, s.prompts, *Grid(2, 2), 1, 1, true));
    EXPECT_TRUE(s.prompts.Messages().isEmpty());
}

TEST(Exports, FindColumnAppendsMissingCaptionsSideBySide) {
    Store s;
    {
        wb::Workbook book;
        for (int c = 1; c <= 5; ++c) book.Active().SetCell(1, c, "h" + std::to_string(c));
        std::string error;
        ASSERT_TRUE(book.Save(s.Path(QStringLiteral("five.xlsx")).toStdString(), &error)) << error;
    }
    s.store->SetFileName(s.Path(QStringLiteral("five.xlsx")));
    TWorkbookAccess book(*s.store);
    ASSERT_TRUE(book.OpenWorkbook(1));
    // Columns are 1-based, so column 0 is refused for writing and reads back empty.
    EXPECT_FALSE(book.WriteCell(0, 1, QStringLiteral("x")));
    EXPECT_EQ(book.ReadCell(1, 0), QString());
    // With a last argument of 1, a caption that is missing is appended after the last used column:
    // Unit goes to 6, then DataType to 7. With 0, a caption not found gives 0.
    EXPECT_EQ(book.FindColumn(1, QStringLiteral("h3"), 1), 3);
    EXPECT_EQ(book.FindColumn(1, QStringLiteral("H3"), 0), 0) << "exact, case-sensitive";
    EXPECT_EQ(book.FindColumn(1, QStringLiteral("Unit"), 1), 6);
    EXPECT_EQ(book.FindColumn(1, QStringLiteral("DataType"), 1), 7);
    EXPECT_EQ(book.FindColumn(1, QStringLiteral("Unit"), 1), 6) << "found now, not appended again";
    EXPECT_TRUE(book.WriteCell(7, 2, QStringLiteral("float")));
    // Closing writes the workbook, which is why openpyxl sees the two appended captions and the
    // cell written in column 7.
    ASSERT_TRUE(book.CloseWorkbook());
    EXPECT_FALSE(book.OpenWorkbook(2)) << "no second sheet";
    bool skip = false;
    const QJsonObject read = ReadBack(s.Path(QStringLiteral("five.xlsx")), &skip);
    if (skip) GTEST_SKIP() << "python3-openpyxl is not installed";
    const QJsonArray header = read[QStringLiteral("Sheet1")].toArray()[0].toArray();
    ASSERT_EQ(header.size(), 7);
    EXPECT_EQ(header[5].toString(), QStringLiteral("Unit"));
    EXPECT_EQ(header[6].toString(), QStringLiteral("DataType"));
    EXPECT_EQ(At(read, "Sheet1", 2, 7), QStringLiteral("float"));
}

TEST(Exports, ChannelTableThroughItsTemplateAndBack) {
    Store s;
    ui::TextGrid g(5, 1000, 1);
    // Row 0 of the grid is left for headers; the three channels fill rows 1 to 3, in columns 1 to
    // 4.
    const QStringList names{"A相电压", "门磁", "温度"}, ids{"10101", "1F001", "0101"}, units{"V", "", "℃"};
    for (int i = 0; i < 3; ++i) {
        g.SetCell(1, i + 1, names[i]);
        g.SetCell(2, i + 1, ids[i]);
        g.SetCell(3, i + 1, units[i]);
        g.SetCell(4, i + 1, QStringLiteral("实际%1").arg(i));
    }
    const QString out = s.Path(QStringLiteral("channels.xlsx"));
    s.prompts.files.push_back(out);
    ASSERT_TRUE(SaveChannelTable(*s.store, s.prompts, g, 3, 4));
    bool skip = false;
    const QJsonObject book = ReadBack(out, &skip);
    if (skip) GTEST_SKIP() << "python3-openpyxl is not installed";
    ASSERT_TRUE(book.contains(QStringLiteral("站点信息"))) << "the template's second sheet stays";
    QStringList header;
    for (const QJsonValue &v : book[QStringLiteral("通道表")].toArray()[0].toArray()) header << v.toString();
    EXPECT_EQ(header, kChannelTableCaptions);
    // The exported type column is expected to read char for the second channel and float for the
    // other two.
    const QStringList types{"float", "char", "float"};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(At(book, "通道表", k + 1, 1), names[k - 1]);
        EXPECT_EQ(At(book, "通道表", k + 1, 2), ids[k - 1]);
        // Column 3 holds each channel's 0-based position: 0, 1 and 2.
        EXPECT_EQ(At(book, "通道表", k + 1, 3), QString::number(k - 1));
        EXPECT_EQ(At(book, "通道表", k + 1, 5), types[k - 1]);
        EXPECT_EQ(At(book, "通道表", k + 1, 6), names[k - 1]);
        EXPECT_EQ(At(book, "通道表", k + 1, 7), QStringLiteral("实际%1").arg(k - 1));
    }

    // The target grid starts with two rows; loading is expected to grow it to 1000.
    ui::TextGrid back(5, 2, 1);
    s.prompts.files.push_back(out);
    ASSERT_TRUE(LoadChannelTable(*s.store, s.prompts, back));
    EXPECT_EQ(back.RowCount(), 1000);
    // Loading fills column 0 with a row label. A row past the loaded channels has only that label,
    // and its other four cells are empty.
    EXPECT_EQ(back.Row(2), (QStringList{"序号 2", "门磁", "1F001", "", "实际1"}));
    EXPECT_EQ(back.Row(4).mid(1), (QStringList{"", "", "", ""}));

    g.SetCell(2, 2, QStringLiteral("1G001"));
    // The changed ID makes the save fail, and the last message names the value that was refused.
    EXPECT_FALSE(SaveChannelTable(*s.store, s.prompts, g, 3, 4));
    EXPECT_TRUE(s.prompts.Messages().last().contains(QStringLiteral("1G001")));
}

TEST(Exports, TextOfA2x2GridFollowsTheTemplate) {
    Store s;
    const QByteArray templ = s.Read(QStringLiteral("Templet/Templet1.txt"));
    ASSERT_FALSE(templ.isEmpty());
    ui::TextGrid g(2, 2, 1);
    g.SetCell(0, 0, QStringLiteral("a"));
    g.SetCell(1, 0, QStringLiteral("b"));
    g.SetCell(0, 1, QStringLiteral("c"));
    g.SetCell(1, 1, QStringLiteral("d"));
    s.prompts.files.push_back(s.Path(QStringLiteral("out.txt")));
    int appends = 0;
    ASSERT_TRUE(ExportGridToText(*s.store, s.prompts, g, &appends));
    // The output is the template's bytes followed by the rows: each cell is followed by a tab and
    // each row ends in CR LF. Two rows fit in a single append.
    EXPECT_EQ(s.Read(QStringLiteral("out.txt")), templ + "a\tb\t\r\nc\td\t\r\n");
    EXPECT_EQ(appends, 1);
    EXPECT_EQ(s.prompts.Messages(), QStringList{QStringLiteral("保存成功")});

    // Whatever the template's encoding, the export is GBK: the shipped one
    // is, a UTF-8 one is converted; read back either way it says the same.
    const QString head = QStringLiteral("导出数据\r\n");
    // The template is rewritten once in GBK and once in UTF-8. Either way the export must be GBK,
    // and decoding it with kit's any-encoding converter must agree with a plain GBK decode.
    for (const QByteArray &bytes : {ui::ToGbk(head), head.toUtf8()}) {
        ASSERT_TRUE(ui::SaveFileSafely(s.Path(QStringLiteral("Templet/Templet1.txt")), bytes));
        g.SetCell(0, 1, QStringLiteral("通道"));
        s.prompts.files.push_back(s.Path(QStringLiteral("gbk.txt")));
        ASSERT_TRUE(ExportGridToText(*s.store, s.prompts, g));
        const QByteArray out = s.Read(QStringLiteral("gbk.txt"));
        EXPECT_EQ(out, ui::ToGbk(head + QStringLiteral("a\tb\t\r\n通道\td\t\r\n")));
        EXPECT_EQ(QString::fromStdString(kit::AnyToUtf8(out.toStdString())), ui::FromGbk(out));
    }
    g.SetCell(0, 1, QStringLiteral("c"));

    // No template: the chosen file holds the text alone, over what it had.
    QFile::remove(s.Path(QStringLiteral("Templet/Templet1.txt")));
    s.prompts.files.push_back(s.Path(QStringLiteral("out.txt")));
    ASSERT_TRUE(ExportListToText(*s.store, s.prompts, g));
    EXPECT_EQ(s.Read(QStringLiteral("out.txt")), "a\tb\t\r\nc\td\t\r\n");
}

TEST(Exports, LongTextGoesInSeveralAppendsInOrder) {
    Store s;
    // 3000 rows of three cells is enough text to need more than two appends. expected is built in
    // the same order and encoding, so any reordering between appends shows.
    ui::TextGrid g(3, 3000, 1);
    QByteArray expected = s.Read(QStringLiteral("Templet/Templet1.txt"));
    for (int r = 0; r < g.RowCount(); ++r) {
        for (int c = 0; c < 3; ++c) {
            g.SetCell(c, r, QStringLiteral("行%1列%2").arg(r).arg(c));
            expected += ui::ToGbk(g.Cell(c, r) + QLatin1Char('\t'));
        }
        expected += "\r\n";
    }
    s.prompts.files.push_back(s.Path(QStringLiteral("long.txt")));
    int appends = 0;
    ASSERT_TRUE(ExportGridToText(*s.store, s.prompts, g, &appends));
    EXPECT_GT(appends, 2);
    EXPECT_EQ(s.Read(QStringLiteral("long.txt")), expected);

    s.prompts.files.push_back(s.Path(QStringLiteral("no/such/dir/x.txt")));
    // A path inside a folder that does not exist fails, and the message starts with the failure
    // prefix.
    EXPECT_FALSE(ExportGridToText(*s.store, s.prompts, g));
    EXPECT_TRUE(s.prompts.Messages().last().startsWith(QStringLiteral("保存失败："))) << s.prompts.Messages().last().toStdString();
}

TEST(Exports, AWriteThatFailsLeavesTheChosenFileAsItWas) {
    // Every way the store writes a chosen file, under a file-size limit (a
    // full disk acts the same): the old bytes stay, nothing is left beside
    // them, and the message says why.
    ui::TextGrid g(3, 300, 1);
    // 300 rows of three cells is more than the 1024-byte limit set below, so every case's write is
    // cut short.
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < 3; ++c) g.SetCell(c, r, QStringLiteral("行%1列%2").arg(r).arg(c));
    struct Case {
        const char *what;
        std::function<bool(Store &)> run;
        std::function<QString(Store &)> message;
    };
    // value() yields an empty string when no message was shown, instead of reading out of range.
    auto lastMessage = [](Store &s) { return s.prompts.Messages().value(s.prompts.Messages().size() - 1); };
    auto lastError = [](Store &s) { return s.store->LastError(); };
    const Case cases[] = {
        {"text export", [&](Store &s) { return ExportGridToText(*s.store, s.prompts, g); }, lastMessage},
        {"workbook export", [&](Store &s) { return ExportGridToWorkbook(*s.store, s.prompts, g, 1, 1, true); },
         lastMessage},
        {"template copy", [](Store &s) { return s.store->CopyTemplate(1, 1); }, lastError},
        {"parameter file", [](Store &s) { return s.store->SaveParameterFileAs(); }, lastError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store s;
        const QString bin = qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin/");
        QDir(s.dir.path()).mkpath(QStringLiteral("mdb"));
        // Each case gets the shipped parameter database and one added parameter, so the
        // parameter-file case has an entry to save.
        QFile::copy(bin + QStringLiteral("mdb/ParameterConfig.mdb"), s.Path(QStringLiteral("mdb/ParameterConfig.mdb")));
        s.store->Parameters().Add()->Parameter1 = QStringLiteral("值");
        QDir(s.dir.path()).mkpath(QStringLiteral("out"));
        const QString target = s.Path(QStringLiteral("out/chosen"));
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the user's old file");
        }
        s.prompts.files.push_back(target);
        {
            // The limit lasts only for this block, so the checks below can read files normally.
            kit::FileSizeLimit limit(1024);
            EXPECT_FALSE(c.run(s));
        }
        EXPECT_EQ(s.Read(QStringLiteral("out/chosen")), QByteArray("the user's old file"));
        // Hidden files are listed too, so a leftover temporary file beside the chosen one would be
        // caught.
        EXPECT_EQ(QDir(s.Path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{"chosen"});
        EXPECT_TRUE(c.message(s).contains(QStringLiteral("超出文件大小限制"))) << c.message(s).toStdString();
    }
}

TEST(Dialogs, PickerListsTheControlChannelsAndReturnsTheDoubleClickedOne) {
    QTemporaryDir dir;
    const QString ini = QDir(dir.path()).filePath(QStringLiteral("Config.ini"));
    {
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        // The second entry has no "--" part, so its meaning cell is left empty.
        f.write("[rzstrngrdControl]\nCount=2\n1=5--空调开关\n2=7\n");
    }
    TFormExcelList picker(ini);
    picker.result = QStringLiteral("无效");
    picker.mode = 2001;
    int shown = 0, closed = 0;
    // A replacement for the modal loop: it stands in for the user by double-clicking row 1 while
    // the picker is "open".
    picker.showModal = [&] {
        ++shown;
        picker.GridDoubleClick(1);
    };
    picker.close = [&] { ++closed; };
    picker.Show(100, 50);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(picker.result, QStringLiteral("5"));
    EXPECT_EQ(picker.caption, QStringLiteral("遥控选择"));
    EXPECT_EQ(QList<int>({picker.left, picker.top, picker.width, picker.height}), QList<int>({500, 270, 400, 300}));
    EXPECT_EQ(picker.grid.Row(0), (QStringList{"通道", "含义"}));
    EXPECT_EQ(picker.grid.Row(1), (QStringList{"5", "空调开关"}));
    EXPECT_EQ(picker.grid.Row(2), (QStringList{"7", ""}));
    EXPECT_EQ(picker.columnWidths, (QVector<int>{30, 300}));

    // With no ini file, the grid still has its header row and one empty row. Closing without a
    // pick leaves result untouched, while double-clicking that empty row sets result to an empty
    // string.
    TFormExcelList bare(QDir(dir.path()).filePath(QStringLiteral("missing.ini")));
    bare.mode = 2001;
    bare.result = QStringLiteral("无效");
    bare.Show(0, 0);
    EXPECT_EQ(bare.result, QStringLiteral("无效")) << "closed without a pick";
    EXPECT_EQ(bare.grid.RowCount(), 2);
    bare.GridDoubleClick(1);
    EXPECT_EQ(bare.result, QString());
}

TEST(Dialogs, ChannelDialogFlagsFollowTheTicks) {
    std::vector<uint8_t> flags{0, 1, 0, 1};
    TfrmChannel d;
    // The three items take their ticks from flags[1] to flags[3]; flags[0] is not shown as an
    // item.
    for (int i = 1; i <= 3; ++i) d.AddItem(QStringLiteral("字段%1").arg(i), flags[i] > 0);
    d.SetFlags(&flags);
    // Confirming with no ticks changed leaves every flag as it was.
    d.Confirm();
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1, 0, 1})) << "nothing changed";
    d.SelectAll();
    d.Confirm();
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 1, 1, 1}));
    flags[0] = 0;
    d.ClearAll();
    d.ticks[2] = true;
    // After clearing all ticks and ticking index 2, confirming is expected to give {1, 0, 0, 1}.
    d.Confirm();
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 0, 1}));
}
