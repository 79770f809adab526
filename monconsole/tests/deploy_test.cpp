// The deployment page: the steps a list builds, the run's re-send period,
// editing the list file (renames in the file's text, import, export) and
// what a rewrite keeps or, when it fails, leaves alone.
#include <QDir>
#include <QFile>

#include "deploy.h"
#include "kit/filesizelimit.h"
#include "kit/textcodec.h"
#include "pagesfixture.h"

using namespace contest;
using console::DeployList;
using console::DeployPage;

namespace {

// GBK, as the Windows tools write it; with what the console does not know:
// a comment, a foreign section and a foreign key.
const char *kLists = R"(; kept by hand
[ProductType]
Count=2
1=A
2=采集器
Visible=1
[Order]
Count=3
1=0x5000--获取主机地址--
2=0xE300--设置主机地址--1--
3=0xFB00--配置表--Table\a.mdb--
[A]
Count=2
1=1
2=2
[A*1]
RepeatTime=3000
Note=配置人：王\r\n项目：一号楼\r\n
Count=2
1=500--0x5000--读地址--
2=500--0xE300--N--12--
Custom=keep me
[A*2]
RepeatTime=1500
Count=1
1=0--0x4E01--对时--
[采集器]
Count=1
1=V1
[采集器*V1]
RepeatTime=1000
Count=0
[Foreign]
Key=值
)";

// Converts a UTF-8 literal to GBK bytes, the encoding the list file uses.
QByteArray Gbk(const char *utf8) { return ui::ToGbk(QString::fromUtf8(utf8)); }

struct DeployConsole : PagesConsole {
    DeployPage *deploy = nullptr;
    // With a null list, no DeployConfig.ini is written, so the page starts without its file.
    explicit DeployConsole(const char *lists = kLists) {
        if (lists) {
            QFile f(Ini());
            f.open(QIODevice::WriteOnly);
            f.write(Gbk(lists));
        }
        // The clock lambda returns the console's now each time it is called, so tests see whatever
        // time is set.
        auto d = std::make_unique<DeployPage>(dir.path(), [this] { return now; });
        deploy = d.get();
        EXPECT_TRUE(core->AddPage(std::move(d)));
    }
    QString Ini() const { return Path(QStringLiteral("Config/DeployConfig.ini")); }
    QByteArray Bytes() const {
        QFile f(Ini());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // The file is stored as GBK and decoded for text comparisons.
    QString Text() const { return ui::FromGbk(Bytes()); }
    // The editing group on equipment e, version v.
    void Edit(int e, int v) {
        deploy->EditEquipmentChosen(e);
        deploy->EditVersionChosen(v);
    }
};

// Builds the steps for one line, with /p-1/Config as the configuration directory and 2014-06-01
// 08:05:09 as the clock. The result is either the steps or "error: " plus the message.
QString Script(const QString &line, const QDateTime &now = QDateTime(QDate(2014, 6, 1), QTime(8, 5, 9))) {
    const console::DeployScript s = console::BuildDeployScript({line}, QStringLiteral("/p-1/Config"), now);
    return s.error.isEmpty() ? s.steps : QStringLiteral("error: ") + s.error;
}

}  // namespace

TEST(Deploy, EachCommandKindBuildsItsSteps) {
    const QString done = QStringLiteral("5-一键配置成功-;");
    const struct {
        const char *line, *steps;
    } cases[] = {
        {"500--0xE300--N--12--", "1-200-502-0xE300-N-0C-;"},
        {"500--0xE300--N--abc--", "1-200-502-0xE300-N-6E-;"},  // not a number: 110
        {"1000--0x3000--S--AB--CD--", "1-200-1002-0x3000-S-41422C434400-;"},
        {"1000--0x3000--S--3--机房--", "1-200-1002-0x3000-S-332CBBFAB7BF00-;"},
        {"0--0x5000--读地址--", "1-200-2-0x5000-读地址-;"},
        {"1000--0xFB00--T--Table\\a.mdb--", "6-1-/p-1/Config/Table/a.mdb-;1-200-1002-0xFB00-T-;"},
        {"1000--0xFE00--B--Table\\b.mdb--", "6-1-/p-1/Config/Table/b.mdb-;1-1-1002-0xFE00-B-;"},
        // Sunday: day 7; whatever the name, the step says "设置时间".
        {"500--0x4E01--任意名--", "1-200-502-0x4E00-设置时间-07DE060107080509-;"},
        {"500--0x1234--X--", ""},
        {"500--20480--十进制--", "1-200-502-0x5000-十进制-;"},
        // A hyphen in a name would shift the step's fields.
        {"500--0xE300--设-址--7--", "1-200-502-0xE300-设－址-07-;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Script(QString::fromUtf8(c.line)), QString::fromUtf8(c.steps) + done) << c.line;

    // The bad lines are a delay that is not a number, a command that is not a number, 300 (more
    // than one byte holds), and an empty delay. Each error names the line by its number.
    for (const char *bad : {"abc--0x5000--N--", "500--zz--N--", "500--0xE300--N--300--", "--0x5000--N--"})
        EXPECT_TRUE(Script(QString::fromUtf8(bad)).startsWith(QStringLiteral("error: 第1条命令"))) << bad;
}

TEST(Deploy, RunRaisesTheIntervalToRepeatTimeAndStartsTheScript) {
    const struct {
        const char *box, *after;
    } cases[] = {{"5000", "5000"}, {"1000", "3000"}, {"abc", "3000"}, {"3000", "3000"}};
    for (const auto &c : cases) {
        DeployConsole con;
        con.st().boxes.interval = QLatin1String(c.box);
        con.deploy->EquipmentChosen(0);
        con.deploy->VersionChosen(0);
        EXPECT_EQ(con.deploy->edtDeployListNum, QStringLiteral("2"));
        // The Note's literal \r\n sequences split it into memo lines.
        EXPECT_EQ(con.deploy->mmoDeployNote, (QStringList{"配置人：王", "项目：一号楼"}));
        con.deploy->Run();
        EXPECT_EQ(con.st().boxes.interval, QLatin1String(c.after)) << c.box;
        EXPECT_EQ(con.st().StepScript,
                  QStringLiteral("1-200-502-0x5000-读地址-;1-200-502-0xE300-N-0C-;5-一键配置成功-;"));
        EXPECT_EQ(con.tmrTime().Interval(), 2);
        EXPECT_TRUE(con.tmrTime().IsActive());
    }
}

TEST(Deploy, RunRefusesWithoutChoiceOrFileAndStopEndsIt) {
    DeployConsole c;
    c.deploy->Run();
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("请正确选择！")});
    EXPECT_TRUE(c.st().StepScript.isEmpty());

    c.deploy->EquipmentChosen(0);
    c.deploy->VersionChosen(0);
    c.deploy->Run();
    // Steps done of the list's three, counted as they are answered.
    console::ProgressModel &p = c.st().progress;
    EXPECT_TRUE(p.Active() && p.Owns(QStringLiteral("下载配置表")));
    // Total counts A*1's two lines plus the closing step.
    EXPECT_EQ(p.Total(), 3);
    c.Tick();
    EXPECT_EQ(c.st().LastWord(), 0x5000);
    c.Receive(ReplyFrame(0, "01"));
    EXPECT_EQ(p.Done(), 1);
    c.Tick();
    // "终止" of the progress is the page's "停止操作".
    p.Stop();
    EXPECT_TRUE(p.Stopped());
    EXPECT_EQ(p.Done(), 1);
    EXPECT_TRUE(c.st().StepScript.isEmpty());
    EXPECT_EQ(c.st().LastWord(), 0);
    EXPECT_FALSE(c.tmrTime().IsActive());
    // The page's own Stop clears the script and timer just as stopping the progress does.
    c.deploy->Run();
    c.Tick();
    c.deploy->Stop();
    EXPECT_TRUE(c.st().StepScript.isEmpty());
    EXPECT_EQ(c.st().LastWord(), 0);
    EXPECT_FALSE(c.tmrTime().IsActive());

    QFile::remove(c.Ini());
    c.prompts.shown.clear();
    c.deploy->VersionChosen(0);
    c.deploy->Run();
    // Once the file is gone, both VersionChosen and Run show the missing-file message, hence two.
    EXPECT_EQ(c.prompts.Messages(), (QStringList{"缺少DeployConfig.ini文件", "缺少DeployConfig.ini文件"}));
    EXPECT_TRUE(c.st().StepScript.isEmpty());
}

TEST(Deploy, BadLineAbortsTheRunBeforeAnyStep) {
    DeployConsole c;
    // The appended line becomes the third of A*1, and its delay "x1" is rejected while the whole
    // script is built, so nothing starts.
    ASSERT_TRUE(c.deploy->List().AddLine(QStringLiteral("A*1"), QStringLiteral("x1--0x5000--坏--")));
    c.deploy->EquipmentChosen(0);
    c.deploy->VersionChosen(0);
    c.deploy->Run();
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("第3条命令：“x1”不是有效的数字")});
    EXPECT_TRUE(c.st().StepScript.isEmpty());
    EXPECT_FALSE(c.tmrTime().IsActive());
}

TEST(Deploy, LinesAreAddedOnceAlteredAndDeletedThroughTheEditors) {
    DeployConsole c;
    c.Edit(0, 0);
    // Index 4 of the time combo stands for 3000 ms. Row 2 of the grid holds the second line, so
    // row 0 is a header.
    EXPECT_EQ(c.deploy->cbbDeployTime, 4) << "3000 ms";
    EXPECT_EQ(c.deploy->rzstrngrdDeploy->Row(2), (QStringList{"2", "500--0xE300--N--12--"}));

    // Order 2 is the table entry of [Order], so the file button appears and the name and parameter
    // come from that entry.
    c.deploy->OrderChosen(2);
    EXPECT_TRUE(c.deploy->fileButtonVisible);
    EXPECT_EQ(c.deploy->edtDeployName, QStringLiteral("配置表"));
    EXPECT_EQ(c.deploy->edtDeployPam, QStringLiteral("Table\\a.mdb--"));
    c.deploy->AddLine();
    // The second AddLine of the same line adds nothing.
    c.deploy->AddLine();
    EXPECT_EQ(c.deploy->List().Lines(QStringLiteral("A*1")),
              (QStringList{"500--0x5000--读地址--", "500--0xE300--N--12--", "1000--0xFB00--配置表--Table\\a.mdb--"}));

    // Clicking a line loads it into the editors: order index 1 (0xE300), its delay index, and its
    // parameter.
    c.deploy->LineClicked(2);
    EXPECT_EQ(c.deploy->cbbDeployOrder, 1);
    EXPECT_EQ(c.deploy->cbbDeployNextTime, 1);
    EXPECT_EQ(c.deploy->edtDeployPam, QStringLiteral("12--"));
    c.deploy->edtDeployPam = QStringLiteral("9--");
    c.deploy->AlterLine();
    // The queued confirmation answers DeleteLine's question.
    c.prompts.confirms.push_back(true);
    c.deploy->LineClicked(1);
    c.deploy->DeleteLine();
    EXPECT_EQ(c.deploy->List().Lines(QStringLiteral("A*1")),
              (QStringList{"500--0xE300--N--9--", "1000--0xFB00--配置表--Table\\a.mdb--"}));
    EXPECT_EQ(c.deploy->rzstrngrdDeploy->RowCount(), 3);

    c.deploy->cbbDeployOrder = -1;
    c.deploy->AddLine();
    EXPECT_EQ(c.prompts.Messages().last(), QStringLiteral("请选择命令"));
}

TEST(Deploy, RenamingEquipmentRenamesItsSectionsAndKeepsEverythingElse) {
    DeployConsole c;
    const QString before = c.Text();
    c.deploy->EditEquipmentChosen(0);
    c.deploy->edtDeployEquipment2 = QStringLiteral("B");
    c.prompts.confirms.push_back(true);
    c.deploy->AlterEquipment();
    EXPECT_TRUE(c.prompts.Messages().isEmpty()) << c.prompts.Messages().join(QLatin1Char('|')).toStdString();

    QString expected = before;
    // Both texts are compared with LF endings, so only the renamed headers and the ProductType
    // entry may differ; the comment, foreign section and Custom key stay.
    expected.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    expected.replace(QStringLiteral("1=A\n"), QStringLiteral("1=B\n"));
    expected.replace(QStringLiteral("[A*1]"), QStringLiteral("[B*1]"));
    expected.replace(QStringLiteral("[A*2]"), QStringLiteral("[B*2]"));
    expected.replace(QStringLiteral("[A]"), QStringLiteral("[B]"));
    QString after = c.Text();
    EXPECT_EQ(after.replace(QLatin1String("\r\n"), QLatin1String("\n")), expected);
    EXPECT_TRUE(kit::LooksLikeGbk(c.Bytes().toStdString())) << "written back in GBK";
    EXPECT_EQ(c.deploy->equipments, (QStringList{"B", "采集器"}));
    EXPECT_EQ(c.deploy->List().Lines(QStringLiteral("B*1")).size(), 2);
    EXPECT_EQ(c.deploy->List().Read(QStringLiteral("B*1"), QStringLiteral("Custom")), QStringLiteral("keep me"));

    // A name already taken would hide one of the two lists.
    c.deploy->EditEquipmentChosen(1);
    c.deploy->edtDeployEquipment2 = QStringLiteral("B");
    c.prompts.confirms.push_back(true);
    c.deploy->AlterEquipment();
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("设备已存在")});
    EXPECT_EQ(c.deploy->List().Lines(QStringLiteral("B*1")).size(), 2);
}

TEST(Deploy, VersionsAreAddedRenamedAndDeleted) {
    DeployConsole c;
    c.deploy->EditEquipmentChosen(0);
    c.deploy->edtDeployVersion2 = QStringLiteral("3");
    // One confirmation is queued for each change below: add, delete, rename, delete, rename.
    c.prompts.confirms = {true, true, true, true, true};
    c.deploy->AddVersion();
    EXPECT_EQ(c.deploy->versions1, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(c.deploy->cbbDeployVersion1, 2);

    // Delete 2: its section is emptied, its header stays.
    c.deploy->EditVersionChosen(1);
    c.deploy->DeleteVersion();
    EXPECT_EQ(c.deploy->List().Versions(QStringLiteral("A")), (QStringList{"1", "3"}));
    EXPECT_TRUE(c.Text().contains(QStringLiteral("[A*2]")));
    EXPECT_EQ(c.deploy->List().Read(QStringLiteral("A*2"), QStringLiteral("Count")), QStringLiteral("0"));

    // Rename 1 to the deleted name: the list stays reachable.
    c.deploy->EditVersionChosen(0);
    c.deploy->edtDeployVersion2 = QStringLiteral("2");
    c.deploy->AlterVersion();
    EXPECT_TRUE(c.prompts.Messages().isEmpty()) << c.prompts.Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(c.deploy->List().Versions(QStringLiteral("A")), (QStringList{"2", "3"}));
    EXPECT_EQ(c.deploy->List().Lines(QStringLiteral("A*2")).size(), 2);
    EXPECT_EQ(c.deploy->List().Read(QStringLiteral("A*2"), QStringLiteral("Custom")), QStringLiteral("keep me"));
    EXPECT_EQ(c.deploy->cbbDeployVersion1, 0);
    EXPECT_EQ(c.Text().count(QStringLiteral("[A*2]")), 1);

    // A deleted version whose section still holds keys of its own is not
    // merged into: the rename is refused.
    c.deploy->DeleteVersion();
    c.deploy->EditVersionChosen(0);
    c.deploy->edtDeployVersion2 = QStringLiteral("2");
    c.deploy->AlterVersion();
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("已有同名的段：[A*2]")});
    EXPECT_EQ(c.deploy->List().Versions(QStringLiteral("A")), QStringList{QStringLiteral("3")});
}

TEST(Deploy, ImportAddsOnlyWhatIsMissing) {
    DeployConsole c;
    const QString other = c.Path(QStringLiteral("other.ini"));
    QFile f(other);
    f.open(QIODevice::WriteOnly);
    f.write(Gbk(R"([ProductType]
Count=2
1=A
2=新设备
[A]
Count=2
1=1
2=9
[A*1]
RepeatTime=8000
Count=1
1=0--0x5000--别人的--
[A*9]
RepeatTime=2000
Note=不导入\r\n
Count=1
1=100--0x5000--九--
[新设备]
Count=1
1=X
[新设备*X]
RepeatTime=1000
Count=2
1=0--0x5000--x1--
2=0--0x4E01--x2--
)"));
    f.close();
    c.deploy->edtDeployEquipment2 = QStringLiteral("数据采集组");
    // This name is not added as equipment: it only reveals the import button, without a prompt.
    c.deploy->AddEquipment();
    EXPECT_TRUE(c.deploy->importButtonVisible);
    EXPECT_TRUE(c.prompts.shown.empty()) << "reveals the button, asks nothing";
    c.prompts.files.push_back(other);
    c.deploy->ImportIni();

    const DeployList &l = c.deploy->List();
    EXPECT_EQ(l.Equipments(), (QStringList{"A", "采集器", "新设备"}));
    EXPECT_EQ(l.Versions(QStringLiteral("A")), (QStringList{"1", "2", "9"}));
    // A*1 already existed, so its RepeatTime stays 3000 and its two lines stay, ignoring the other
    // file's values.
    EXPECT_EQ(l.Read(QStringLiteral("A*1"), QStringLiteral("RepeatTime")), QStringLiteral("3000"));
    EXPECT_EQ(l.Lines(QStringLiteral("A*1")).size(), 2);
    EXPECT_EQ(l.Lines(QStringLiteral("A*9")), QStringList{QStringLiteral("100--0x5000--九--")});
    EXPECT_EQ(l.Read(QStringLiteral("A*9"), QStringLiteral("RepeatTime")), QStringLiteral("2000"));
    // Read gives "0" here because the imported A*9 has no Note key.
    EXPECT_EQ(l.Read(QStringLiteral("A*9"), QStringLiteral("Note")), QStringLiteral("0")) << "notes stay behind";
    EXPECT_EQ(l.Versions(QStringLiteral("新设备")), QStringList{QStringLiteral("X")});
    EXPECT_EQ(l.Lines(QStringLiteral("新设备*X")).size(), 2);
    EXPECT_EQ(l.Read(QStringLiteral("Foreign"), QStringLiteral("Key")), QStringLiteral("值"));
    EXPECT_EQ(c.deploy->equipments, l.Equipments()) << "shown at once";

    c.prompts.files.push_back(c.Path(QStringLiteral("gone.ini")));
    // Importing a file that does not exist hides the button again.
    c.deploy->ImportIni();
    EXPECT_FALSE(c.deploy->importButtonVisible);
}

TEST(Deploy, ExportAndBackupNeverOverwriteAndTheExportImportsElsewhere) {
    DeployConsole c;
    // The export is built from Templet/Templet1.ini, whose six orders appear in the exported file.
    QDir(c.dir.path()).mkpath(QStringLiteral("Templet"));
    QFile::copy(qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin/Templet/Templet1.ini"),
                c.Path(QStringLiteral("Templet/Templet1.ini")));
    c.Edit(0, 0);
    const QString out = c.Path(QStringLiteral("A_1.ini"));
    c.prompts.files = {out, out};
    // Both dialogs return the same path. The second export finds the file already present and
    // refuses rather than overwriting.
    c.deploy->ExportList();
    c.deploy->ExportList();
    EXPECT_EQ(c.prompts.Messages(), (QStringList{"完成！", "失败！文件名重复"}));
    const DeployList exported(out);
    EXPECT_EQ(exported.Lines(QStringLiteral("A*1")), c.deploy->List().Lines(QStringLiteral("A*1")));
    EXPECT_EQ(exported.Read(QStringLiteral("A*1"), QStringLiteral("Note")),
              c.deploy->List().Read(QStringLiteral("A*1"), QStringLiteral("Note")));
    EXPECT_EQ(exported.Orders().size(), 6) << "the template's body";

    // Into an empty list file.
    const QString fresh = c.Path(QStringLiteral("fresh.ini"));
    QFile(fresh).open(QIODevice::WriteOnly);
    DeployList target(fresh);
    // Import into a file that exists but is empty adds the whole equipment with its version and
    // lines.
    ASSERT_TRUE(target.Import(out));
    EXPECT_EQ(target.Equipments(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(target.Lines(QStringLiteral("A*1")).size(), 2);

    c.prompts.shown.clear();
    c.prompts.files = {out, c.Path(QStringLiteral("copy.ini"))};
    // The first backup target already exists and is refused. The second writes a byte-for-byte
    // copy of the list file.
    c.deploy->BackupIni();
    c.deploy->BackupIni();
    EXPECT_EQ(c.prompts.Messages(), (QStringList{"有同名文件存在", "保存完成"}));
    QFile copy(c.Path(QStringLiteral("copy.ini")));
    copy.open(QIODevice::ReadOnly);
    EXPECT_EQ(copy.readAll(), c.Bytes());
}

TEST(Deploy, AFailedWriteLeavesTheOldFileWhole) {
    const QString s = QStringLiteral("A*1");
    const struct {
        const char *what;
        std::function<bool(DeployList &, const QString &other)> change;
    } cases[] = {
        {"add line", [&](DeployList &l, const QString &) { return l.AddLine(s, QStringLiteral("1--0x5000--x--")); }},
        {"set line", [&](DeployList &l, const QString &) { return l.SetLine(s, 1, QStringLiteral("1--0x5000--x--")); }},
        {"remove line", [&](DeployList &l, const QString &) { return l.RemoveLine(s, 1); }},
        {"add equipment", [](DeployList &l, const QString &) { return l.AddEquipment(QStringLiteral("C")); }},
        {"add version", [](DeployList &l, const QString &) { return l.AddVersion(QStringLiteral("A"), QStringLiteral("7")); }},
        {"remove version", [](DeployList &l, const QString &) { return l.RemoveVersion(QStringLiteral("A"), 0); }},
        {"settings", [&](DeployList &l, const QString &) { return l.WriteSettings(s, QStringLiteral("2000"), {}); }},
        {"rename equipment", [](DeployList &l, const QString &) { return l.RenameEquipment(0, QStringLiteral("B")); }},
        {"rename version", [](DeployList &l, const QString &) { return l.RenameVersion(QStringLiteral("A"), 0, QStringLiteral("8")); }},
        {"import", [](DeployList &l, const QString &other) { return l.Import(other); }},
    };
    for (const auto &c : cases) {
        DeployConsole con;
        const QString other = con.Path(QStringLiteral("other.ini"));
        QFile f(other);
        f.open(QIODevice::WriteOnly);
        f.write("[ProductType]\r\nCount=1\r\n1=Z\r\n[Z]\r\nCount=1\r\n1=1\r\n[Z*1]\r\nCount=0\r\n");
        f.close();
        const QByteArray before = con.Bytes();
        // No file can grow past a few bytes: the write fails before the rename.
        DeployList &l = con.deploy->List();
        {
            // The limit lasts only for this block, so the later byte comparison reads the file
            // normally.
            kit::FileSizeLimit limit(16);
            EXPECT_FALSE(c.change(l, other)) << c.what;
        }
        EXPECT_TRUE(l.LastError().startsWith(QStringLiteral("写入失败"))) << c.what;
        EXPECT_EQ(con.Bytes(), before) << c.what;
    }
    // Through the page the reason is shown.
    DeployConsole con;
    con.Edit(0, 0);
    {
        kit::FileSizeLimit limit(16);
        // Through the page, the same failure shows as exactly one message starting with the write
        // error.
        con.deploy->WriteSettings();
    }
    EXPECT_EQ(con.prompts.Messages().size(), 1);
    EXPECT_TRUE(con.prompts.Messages().value(0).startsWith(QStringLiteral("写入失败")));
}

TEST(Deploy, WriteStoresRepeatTimeAndNote) {
    DeployConsole c;
    // Version index 1 is A*2, which has no Note key, so the memo keeps kDefaultNote.
    c.Edit(0, 1);
    EXPECT_EQ(c.deploy->mmoDeployNote1, DeployPage::kDefaultNote) << "no note: the memo keeps its lines";
    // Index 14 of the time combo is stored as 8000.
    c.deploy->cbbDeployTime = 14;
    c.deploy->mmoDeployNote1 = {QStringLiteral("配置人：李"), QString(), QStringLiteral("备注：二楼")};
    c.deploy->WriteSettings();
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("成功写入库中")});
    EXPECT_EQ(c.deploy->List().Read(QStringLiteral("A*2"), QStringLiteral("RepeatTime")), QStringLiteral("8000"));
    // The empty memo line is dropped, and each kept line ends with a literal \r\n.
    EXPECT_EQ(c.deploy->List().Read(QStringLiteral("A*2"), QStringLiteral("Note")),
              QStringLiteral("配置人：李\\r\\n备注：二楼\\r\\n"));
}

// A set-address reply lost after the device took the new address: the
// retries ask at the old and the new address in turn.
TEST(Deploy, SetAddressRetriesAlsoAtTheNewAddress) {
    DeployConsole c;
    c.deploy->EquipmentChosen(0);
    c.deploy->VersionChosen(0);
    c.deploy->Run();
    // The first tick sends the read of the address; after its reply the next tick sends the
    // set-address at address 1 with parameter 0C (12).
    c.Tick();
    c.Receive(ReplyFrame(0));
    c.Tick();
    EXPECT_EQ(c.LastWrite(), Request(0xE3, "0C", 1));
    c.Tick();  // unanswered
    // With no reply, the re-send goes to the new address 12, then back to 1. The attempts
    // alternate until one is answered.
    EXPECT_EQ(c.LastWrite(), Request(0xE3, "0C", 12));
    EXPECT_EQ(c.st().boxes.address, QStringLiteral("1")) << "the box follows only a reply";
    c.Tick();
    EXPECT_EQ(c.LastWrite(), Request(0xE3, "0C", 1));
    c.Tick();
    // Only a reply from address 12 moves the box to 12, and the following tick ends the list with
    // the success prompt.
    c.Receive(ReplyFrame(0, {}, 12));
    EXPECT_EQ(c.st().boxes.address, QStringLiteral("12"));
    c.Tick();
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("一键配置成功")});
}

TEST(Deploy, TableFileMustLieUnderConfig) {
    DeployConsole c;
    const struct {
        const char *chosen, *param;
    } cases[] = {
        {"/site/Config/Table/a.mdb", "Table\\a.mdb--"},
        {"/site/tables/a.mdb", ""},
        {"Config/a.mdb", ""},  // must not start the path
    };
    // A path containing /Config/ becomes a parameter relative to Config, with backslashes and a
    // trailing "--". Otherwise the parameter stays empty and the placement message is shown.
    for (const auto &k : cases) {
        c.deploy->edtDeployPam.clear();
        c.prompts.shown.clear();
        c.prompts.files.push_back(QString::fromUtf8(k.chosen));
        c.deploy->ChooseFile();
        EXPECT_EQ(c.deploy->edtDeployPam, QString::fromUtf8(k.param)) << k.chosen;
        // A message is shown exactly when no parameter was set.
        EXPECT_EQ(c.prompts.Messages().isEmpty(), *k.param != 0) << k.chosen;
    }
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("请将文件放在Config下，便于管理")});
}
