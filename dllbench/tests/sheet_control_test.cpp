// Parameter export/import through a workbook, and the control test on the
// embedded SQLite database through ODBC.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>

#include "ui/testloop.h"
#include "nosdk.h"
#include "controltest.h"
#include "formtest.h"
#include "paramsheet.h"
#include "workbook/workbook.h"
#include "link/fakeserialcontrol.h"
#include "ui/scriptedprompts.h"
#include "ui/manualtimer.h"

using namespace bench;

using ui::testloop::App;

namespace {

// A fresh bench for each test: its own temporary appDir, scripted prompts, a fake serial port and
// a manual timer. form is declared last, so it is destroyed first, while everything it points to
// still exists.
struct Bench {
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    ui::ManualTimer timer;
    std::unique_ptr<TFormTest> form;
    Bench() {
        App();
        BenchDeps d;
        d.prompts = &prompts;
        d.serial = &serial;
        d.timer = &timer;
        // NoSdk reports no DVR SDK, so the form never tries to load one.
        d.dvrSdk = std::make_unique<NoSdk>();
        d.appDir = dir.path();
        d.writeLog = false;
        form = std::make_unique<TFormTest>(std::move(d));
    }
    TFormTest &f() { return *form; }
};

// Runs a shell command and returns its standard output. status is pclose's raw wait status, so it
// is 0 only when the command ran and exited with code 0.
std::string Shell(const std::string &cmd, int *status) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    *status = pclose(p);
    return out;
}

}  // namespace

TEST(ParamSheet, ExportThenImportRoundTripsAndAnotherReaderAgrees) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    ExportParameterSheet(b.f(), b.prompts);
    // With no command selected, the export only shows this message and writes no file.
    EXPECT_EQ(b.prompts.Messages(), QStringList({"请先选择命令！"}));

    b.f().SelectCommand(2);  // 3000: a=1, b=(blank), c=3
    // params cells are (column, row): column 1 holds the values, column 0 the names, and row 0 the
    // header. The value " 7 " checks that the export trims it.
    b.f().params.SetCell(1, 2, "2.5");
    b.f().params.SetCell(1, 3, " 7 ");
    const QString file = b.dir.path() + "/params.xlsx";
    // The queued file name answers the save dialog that the export opens.
    b.prompts.files.push_back(file);
    ExportParameterSheet(b.f(), b.prompts);
    ASSERT_TRUE(QFile::exists(file));

    const std::string py = (b.dir.path() + "/check.py").toStdString();
    std::ofstream(py) << "import openpyxl,sys\n"
                         "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                         "print(ws.title)\n"
                         "for r in ws.iter_rows(values_only=True): print(r)\n"
                         "print(sorted(str(m) for m in ws.merged_cells.ranges))\n"
                         "print(ws['A1'].font.name, ws['A1'].alignment.horizontal, ws['A1'].fill.fill_type)\n"
                         "print(ws.column_dimensions['A'].width, ws.column_dimensions['B'].width)\n";
    int st = 0;
    // openpyxl serves as a second reader of the file. If python3 or openpyxl is missing, or the
    // file cannot be read, status is non-zero and 2>&1 puts the error text in the failure.
    const std::string out = Shell("/usr/bin/python3 " + py + " " + file.toStdString() + " 2>&1", &st);
    if (st == 0) {
        // The expected layout: row 1 is the library, row 2 is "command--name", row 3 holds the
        // headers, and the parameters start at row 4. Values are written as text, and " 7 "
        // arrives trimmed as '7'.
        EXPECT_NE(out.find("参数列表\n('fakeproto.so', None, None)\n('3000--special', None, None)\n"
                           "('序号', '参数通道名词', '参数值')\n('1', '1-a', '1')\n('2', '2-b', '2.5')\n"
                           "('3', '3-c', '7')\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("['A1:C1', 'A2:C2']"), std::string::npos) << out;
        EXPECT_NE(out.find("华文中宋 center solid"), std::string::npos) << out;
    } else {
        ADD_FAILURE() << "openpyxl could not read the export: " << out;
    }

    // Import into a grid changed meanwhile.
    b.f().params.SetCell(1, 1, "x");
    b.f().params.SetCell(1, 2, "");
    b.prompts.files.push_back(file);
    ImportParameterSheet(b.f(), b.prompts);
    EXPECT_EQ(b.f().params.Cell(1, 1), "1");
    EXPECT_EQ(b.f().params.Cell(1, 2), "2.5");
    EXPECT_EQ(b.f().params.Cell(0, 3), "3-c");
    EXPECT_EQ(b.f().params.RowCount(), 4);
    // The only message is the earlier "choose a command first". Both the export and the import
    // finished without prompting.
    EXPECT_EQ(b.prompts.Messages().size(), 1);
}

TEST(ParamSheet, ExportStopsAtTheFirstEmptyValue) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(2);
    b.f().params.SetCell(1, 2, "");  // row 2 blank, row 3 has a value
    wb::Workbook book;
    // Workbook cells are (row, column), the reverse of params. The four used rows are library,
    // command, header and parameter a. Row 5 stays empty even though c has 3, because b is blank.
    ASSERT_TRUE(BuildParameterSheet(b.f(), book, nullptr));
    EXPECT_EQ(book.Active().UsedRows(), 4);
    EXPECT_EQ(book.Active().Cell(4, 3), "1");
    EXPECT_EQ(book.Active().Cell(5, 3), "");
}

// Cell A1 must contain part of the library's path, ignoring case and surrounding spaces. A2, once
// trimmed, must equal the selected command's "number--name". On any mismatch the grid keeps its
// "20" and the message is returned.
TEST(ParamSheet, ImportMatchesTheLibraryByPartOfItsPathAndTheCommandByName) {
    Bench b;
    b.f().ConnectDll(FAKEPROTO_PATH);
    b.f().SelectCommand(0);
    struct Case {
        const char *a1, *a2;
        bool ok;
    } cases[] = {
        {"FAKEPROTO.SO", "1000--读取", true},  // letter case
        {"fakepro", "1000--读取", true},       // any part of the path
        {"  fakeproto.so ", " 1000--读取 ", true},
        {"qelproto.so", "1000--读取", false},
        {"fakeproto.so", "1001--read-two", false},
    };
    for (const Case &c : cases) {
        wb::Workbook book;
        book.Active().SetCell(1, 1, c.a1);
        book.Active().SetCell(2, 1, c.a2);
        book.Active().SetCell(4, 2, "名");
        // Row 4, column 3 of the sheet is the first parameter's value, so a match puts "42" into
        // params (1, 1).
        book.Active().SetCell(4, 3, "42");
        b.f().params.SetCell(1, 1, "20");
        const QString msg = ApplyParameterSheet(b.f(), book);
        EXPECT_EQ(msg.isEmpty(), c.ok) << c.a1 << " " << c.a2;
        EXPECT_EQ(b.f().params.Cell(1, 1), c.ok ? "42" : "20") << c.a1;
        if (!c.ok) {
            EXPECT_EQ(msg, "所选DLL或命令不匹配,请选择对应得命令！");
        }
    }
    // Not a workbook at all.
    const QString bad = b.dir.path() + "/bad.xlsx";
    // A file holding just "no" is not a workbook, so the import reports that the conversion
    // failed.
    std::ofstream(bad.toStdString()) << "no";
    b.prompts.files.push_back(bad);
    ImportParameterSheet(b.f(), b.prompts);
    EXPECT_EQ(b.prompts.Messages().last(), "转换失败！");
}

// The queue row's CtrlParam begins with channel 101, which leads through code 50 and unit 501 to
// type 1, qelproto.dll. That is the library the agent loads.
TEST(ControlTest, ReadsAndMarksTheQueueOnTheEmbeddedDatabase) {
    App();
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("data");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "ctl");
        db.setDatabaseName(dir.path() + "/data/dgmj.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char *s : {
                 "create table ControlQueue (Number integer primary key, CollectID integer, CtrlParam varchar(255), "
                 "CompleteState integer, CompleteTime timestamp)",
                 "create table CfgSpUnitType (SpUnitTypeID integer, DLLName varchar(64))",
                 "create table CfgSpUnit (SpUnitID integer, SpUnitTypeID integer)",
                 "create table CfgSpCode (SpUnitID integer, CodeID integer)",
                 "create table CfgChannel (CodeID integer, ChannelID integer)",
                 "insert into CfgSpUnitType values (1, 'qelproto.dll')",
                 "insert into CfgSpUnit values (501, 1)",
                 "insert into CfgSpCode values (501, 50)",
                 "insert into CfgChannel values (50, 101)",
                 "insert into ControlQueue values (7, 10001, '101,2000,3,,1,,1,', 0, null)",
             })
            ASSERT_TRUE(q.exec(s)) << s;
        db.close();
    }
    // removeDatabase comes after the block, once no QSqlDatabase copy still holds the connection.
    QSqlDatabase::removeDatabase("ctl");

    TDllAgents agent(QELPROTO_PATH);
    // The work area is requested before the form and destroyed only after the form's block ends.
    // SetLoaded(false) then closes the library.
    SDllWorkArea *area = agent.RequestWorkArea();  // the library logs through it
    ui::ScriptedPrompts prompts;
    {
        TFrmControlTest t(&agent, &prompts, dir.path());
        EXPECT_EQ(t.memo.Lines(), QStringList({"Memo1"}));
        // The database name maps to appDir/data/<name>.db, so "missing" fails and the failure
        // names that file.
        t.database = "missing";
        EXPECT_FALSE(t.TestConnect());
        t.database = "dgmj";
        ASSERT_TRUE(t.TestConnect());
        ASSERT_EQ(prompts.Messages().size(), 2);
        // The fixed text, then the file the bench looked for.
        EXPECT_EQ(prompts.Messages()[0], "连接失败\n数据库文件不存在：" + dir.path() + "/data/missing.db");
        EXPECT_EQ(prompts.Messages()[1], "连接成功");
        EXPECT_EQ(prompts.shown.back().caption, "提示");

        t.ReadControl();
        ASSERT_EQ(t.memo.Count(), 2) << t.memo.Text().toStdString();
        // The fields are unit 501, command 2000, a third field, queue number 7, a frame length and
        // the frame itself. The length must equal the frame's size, and the frame must begin with
        // "~".
        const QStringList f = t.memo.Line(1).split('\t');
        ASSERT_EQ(f.size(), 6);
        EXPECT_EQ(f[0], "501");
        EXPECT_EQ(f[1], "2000");
        EXPECT_EQ(f[3], "7");
        EXPECT_EQ(f[4].toInt(), f[5].size());
        EXPECT_TRUE(f[5].startsWith("~")) << f[5].toStdString();
        t.ReadControl();  // taken once: nothing more pending
        EXPECT_EQ(t.memo.Count(), 2);

        // channelCount carries the queue Number to mark. Row 7 exists, while for 70 the bench
        // checks the queue itself even though the library reports success.
        t.channelCount = "7";
        t.SetReadControl();
        EXPECT_EQ(t.memo.Lines().last(), "设置成功");
        // No queue row with that number: the library says done, the bench does not.
        t.channelCount = "70";
        t.SetReadControl();
        EXPECT_EQ(t.memo.Lines().last(), "设置失败：控制队列中没有编号为70的命令");
        // A unit id that is not a number stops the read with the conversion message shown in a
        // prompt.
        t.spUnitId = "abc";
        t.ReadControl();
        EXPECT_EQ(prompts.Messages().last(), "'abc' is not a valid integer value");
    }
    agent.DestroyWorkArea(area);
    agent.SetLoaded(false);

    // A library without the control exports: -1 records, nothing listed.
    TDllAgents none(NOEXPORTS_PATH);
    // The library is marked loaded without a work area. Before TestConnect the set fails as "not
    // connected"; after it, the set fails plainly because the export is absent.
    none.SetLoaded(true);
    TFrmControlTest t(&none, &prompts, dir.path());
    t.ReadControl();
    t.SetReadControl();
    EXPECT_EQ(t.memo.Lines(), QStringList({"Memo1", "设置失败：数据库未连接，请先测试连接"}));
    ASSERT_TRUE(t.TestConnect());
    t.SetReadControl();
    EXPECT_EQ(t.memo.Lines().last(), "设置失败");
    none.SetLoaded(false);
}

TEST(ControlTest, TheShippedEmptyDatabaseConnectsWithTheDefaults) {
    ui::ScriptedPrompts prompts;
    TDllAgents agent(QELPROTO_PATH);
    SDllWorkArea *area = agent.RequestWorkArea();
    {
        // The shipped runtime folder's empty database and the form's default connection fields are
        // enough to connect.
        TFrmControlTest t(&agent, &prompts, QString::fromUtf8(RUNTIME_DIR));
        ASSERT_TRUE(t.TestConnect()) << prompts.Messages().join('|').toStdString();
        t.ReadControl();  // nothing queued: nothing listed, no failure
        EXPECT_EQ(t.memo.Lines(), QStringList({"Memo1"}));
    }
    agent.DestroyWorkArea(area);
    agent.SetLoaded(false);
}

TEST(ControlTest, RecordWalkStaysInsideTheBufferAndConnectionTexts) {
    unsigned char buf[40] = {};
    TCtrlStruct r{1, 2000, 0, 9, 5};
    std::memcpy(buf, &r, sizeof r);
    std::memcpy(buf + sizeof r, "~ABC\r", 5);
    // The second record claims 500 bytes of frame in a 40-byte buffer. The walk therefore stops
    // after the first record even though the count allows five, and a count of -1 yields no lines.
    TCtrlStruct big{2, 2001, 0, 10, 500};  // claims more than the buffer holds
    std::memcpy(buf + 19, &big, sizeof big);
    const QStringList lines = ControlRecordLines(buf, sizeof buf, 5);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "1\t2000\t0\t9\t5\t~ABC\r");
    EXPECT_TRUE(ControlRecordLines(buf, sizeof buf, -1).isEmpty());

    // Server "." selects the embedded SQLite file under appDir/data. "host,port" is split into
    // Server and Port, and a password holding ';' is wrapped in braces so the connection string
    // still parses.
    EXPECT_TRUE(TFrmControlTest::ConnectionString(".", "dgmj", "sa", "", "/opt/b").contains("Database=/opt/b/data/dgmj.db;"));
    const QString tds = TFrmControlTest::ConnectionString("db.example,1444", "dgmj", "sa", "p;w", "/opt/b");
    EXPECT_TRUE(tds.contains("Server=db.example;Port=1444;Database=dgmj;UID=sa;PWD={p;w};")) << tds.toStdString();
}
