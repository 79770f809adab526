// The basic-information, parameter, linkage and arming pages against
// devsim over a pseudo-terminal.
#include <QDir>

#include "arming.h"
#include "basicinfo.h"
#include "devsim/calendar.h"
#include "linkage.h"
#include "livefixture.h"
#include "parameters.h"

using namespace contest;
using ui::testloop::App;
using ui::testloop::Until;

namespace {

// The page members are built after the LiveConsole base, so the assembly and store exist when Add
// runs. Open is called in the constructor body, once all four pages are attached.
struct Live : LiveConsole {
    console::BasicInfoPage *basic = Add<console::BasicInfoPage>(bin, store);
    console::ParameterPage *params = Add<console::ParameterPage>(bin, store);
    console::LinkagePage *linkage = Add<console::LinkagePage>(store);
    console::ArmingPage *arming = Add<console::ArmingPage>();
    explicit Live(const std::function<void(devsim::Options &)> &tune = {}) : LiveConsole(tune) {
        EXPECT_TRUE(Open());
    }
    // Runs what the page put into the script until the runner is idle.
    bool RunScript() {
        // The count is taken first and the wait lasts until onIdle fires again, up to 30 s. The
        // page must already have queued its script, or an earlier idle could end the wait.
        const int before = idle;
        return Until([&] { return idle > before; }, 30000);
    }
    bool QueueDone() {
        // The queue is finished only when it is no longer busy and the link has no writes left to
        // send. Waits up to 15 s.
        return Until([&] { return !core->queue->Busy() && !core->link->WritesPending(); }, 15000);
    }
    ui::TextGrid &grid() { return *core->state.Grid(QStringLiteral("rzstrngrdParameterConfigure")); }
    QStringList Values() {
        QStringList v;
        // Values are in column 2 from row 2 downward, and the first empty cell ends them. Row 1
        // holds the table item.
        for (int r = 2; r < grid().RowCount() && !grid().Cell(2, r).isEmpty(); ++r) v << grid().Cell(2, r);
        return v;
    }
    std::vector<std::string> Table(const std::string &name) {
        // Reads the device's stored copy of a table, empty if the device has no table of that
        // name.
        return sim->With<devsim::QelDevice>([&](devsim::QelDevice &q) { return q.State().tables[name]; });
    }
};

}  // namespace

TEST(PagesDevsim, TableByRowsAndBlocksEditedWrittenByBlocksAndReadAgain) {
    Live c;
    ASSERT_TRUE(c.sim);
    std::vector<std::string> table;
    // Gives 1500 hex strings starting at "101": i = 9 gives 0x10A, "10A".
    for (int i = 0; i < 1500; ++i) table.push_back(QString::number(0x101 + i, 16).toUpper().toStdString());
    c.sim->With<devsim::QelDevice>([&](devsim::QelDevice &q) { q.State().tables["40"] = table; });

    c.params->SetTable(QStringLiteral("40"));
    c.params->ReadRows();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    EXPECT_EQ(c.grid().Cell(2, 1), QStringLiteral("40"));
    // After the row read, the grid holds only the table number.
    EXPECT_TRUE(c.Values().isEmpty()) << "too long for a frame: the table item alone";

    c.params->ReadBlocks();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    QStringList expected;
    for (const std::string &v : table) expected << QString::fromStdString(v);
    ASSERT_EQ(c.Values(), expected);
    // Row 2's name is filled in only once the block read has finished.
    EXPECT_EQ(c.grid().Cell(1, 2), QStringLiteral("A相电压")) << "names looked up after the block read";

    // Edit: change one, add three; the 0xF000 bits count apart.
    c.grid().SetCell(2, 11, QStringLiteral("F00A"));
    // Grid row 11 is value index 9, because values start at grid row 2. "10A" becomes "F00A".
    expected[9] = QStringLiteral("F00A");
    for (const char *v : {"201", "1F001", "ABCDEF01"}) {
        // Each appended row grows the grid by one, so the value lands right after the last one and
        // Values() picks it up.
        const int row = c.grid().RowCount();
        c.grid().SetRowCount(row + 1);
        c.grid().SetCell(2, row, QLatin1String(v));
        expected << QLatin1String(v);
    }
    c.params->WriteBlocks();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    EXPECT_TRUE(c.exhausted.isEmpty()) << c.exhausted.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("块下载配置表成功")});
    std::vector<std::string> written;
    for (const QString &v : expected) written.push_back(v.toStdString());
    // The device must hold all 1503 values, in grid order.
    EXPECT_EQ(c.Table("40"), written);

    // Cutting the grid back to the header and table rows makes the second block read fill an empty
    // list.
    c.grid().SetRowCount(2);
    c.params->ReadBlocks();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    EXPECT_EQ(c.Values(), expected);
}

TEST(PagesDevsim, ScaledTableByRowsBothWays) {
    Live c;
    ASSERT_TRUE(c.sim);
    c.sim->With<devsim::QelDevice>([](devsim::QelDevice &q) { q.State().tables["39"] = {"1250", "7"}; });
    c.params->SetTable(QStringLiteral("39"));
    c.params->ReadRows();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    // Table 39 is shown scaled by 100 with two decimals: 1250 is shown as "12.50" and 7 as "0.07".
    // Writing "13.5" stores 1350.
    EXPECT_EQ(c.Values(), (QStringList{"12.50", "0.07"}));
    c.grid().SetCell(2, 2, QStringLiteral("13.5"));
    c.params->WriteRows();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    EXPECT_TRUE(c.exhausted.isEmpty());
    EXPECT_EQ(c.Table("39"), (std::vector<std::string>{"1350", "7"}));
}

TEST(PagesDevsim, BasicInformationThroughTheQueue) {
    Live c;
    ASSERT_TRUE(c.sim);
    c.sim->With<devsim::QelDevice>([&](devsim::QelDevice &q) {
        q.State().info.remark = "机房A";
        // The operation log is built from the program's Config.ini and stamped from this clock,
        // set to 2014-12-02 08:05:09.
        q.SetClock(devsim::ToSeconds({2014, 12, 2, 8, 5, 9, 0, 1}));
        devsim::LoadOperationLog(q.State(), (c.bin + QStringLiteral("/Config/Config.ini")).toStdString(),
                                 q.ClockSeconds());
    });
    c.basic->DeviceInfo();
    ASSERT_TRUE(c.QueueDone());
    EXPECT_EQ(c.basic->lblRemark, QStringLiteral("备注：机房A") + QString(15, QLatin1Char(' ')));
    EXPECT_EQ(c.basic->lblSerial, QStringLiteral("序列号：000007DE000004B200000008"));

    c.basic->ReadClock();
    ASSERT_TRUE(c.QueueDone());
    EXPECT_EQ(c.basic->DateTimePDate.date(), QDate(2014, 12, 2));

    c.basic->cbbSetCheckNum = 5;
    // For check mode index 5, the device records 6 and the console's parity box switches to odd.
    c.basic->SetCheckMode();
    ASSERT_TRUE(c.QueueDone());
    EXPECT_EQ(c.core->state.boxes.parity, QStringLiteral("O（奇数）"));
    EXPECT_EQ(c.sim->With<devsim::QelDevice>([](devsim::QelDevice &q) { return q.State().checkChoice; }), 6);

    c.basic->DeviceChanged(0);
    c.basic->QueryAll();
    // The list is complete at one header row plus five entries.
    ASSERT_TRUE(Until([&] { return c.basic->lvCvDevice->RowCount() == 1 + 5; }, 15000)) << c.Memo().toStdString();
    EXPECT_EQ(c.basic->lvCvDevice->Row(1).mid(1, 3),
              (QStringList{"有日志", "2014-12-2 7:5:9", "登录记录"}));
    EXPECT_TRUE(c.basic->lvCvDevice->Cell(4, 1).startsWith(QStringLiteral("登录时间  2014-12-2 8:4:9;用户编号  102;")))
        << c.basic->lvCvDevice->Cell(4, 1).toStdString();
    EXPECT_EQ(c.basic->lvCvDevice->Cell(1, 5), QStringLiteral("无日志")) << "device 1, operation 3";
}

// A duplicated operation-log reply answers nothing: every operation is
// asked once, in order, and each row is decoded with its own catalogue.
TEST(PagesDevsim, ADuplicateQueueReplyAnswersNoOtherEntry) {
    // Runs one whole console, with a devsim fault when one is given. It returns the log rows shown
    // and, for each 0xE2 frame the device received, the four characters at offset 13.
    auto rows = [](const char *fault) {
        Live c(fault ? std::function<void(devsim::Options &)>(
                           [fault](devsim::Options &o) {
                               std::string err;
                               o.faults.push_back(*devsim::ParseFault(fault, &err));
                           })
                     : nullptr);
        std::pair<std::vector<QStringList>, std::vector<std::string>> out;
        // With no simulator, empty lists come back and the comparisons below fail.
        if (!c.sim) return out;
        c.Device([&](devsim::QelDevice &q) {
            q.SetClock(devsim::ToSeconds({2014, 12, 2, 8, 5, 9, 0, 1}));
            devsim::LoadOperationLog(q.State(), (c.bin + QStringLiteral("/Config/Config.ini")).toStdString(),
                                     q.ClockSeconds());
        });
        c.basic->DeviceChanged(0);
        c.basic->QueryAll();
        EXPECT_TRUE(c.QueueDone()) << c.Memo().toStdString();
        for (int r = 1; r < c.basic->lvCvDevice->RowCount(); ++r) out.first.push_back(c.basic->lvCvDevice->Row(r));
        for (const auto &f : c.sim->ReceivedFrames())
            if (f.raw.substr(7, 2) == "E2") out.second.push_back(f.raw.substr(13, 4));
        if (fault) {
            EXPECT_TRUE(c.Memo().contains(QStringLiteral("不是本条命令的应答，已忽略"))) << c.Memo().toStdString();
        }
        return out;
    };
    const auto clean = rows(nullptr);
    // The first 0xE2 reply is sent twice, once.
    const auto dup = rows("duplicate cmd=0xE2 times=1");
    ASSERT_EQ(clean.first.size(), 5u);
    EXPECT_EQ(dup.first, clean.first);
    EXPECT_EQ(dup.second, clean.second) << "each operation asked exactly once, in order";
    EXPECT_EQ(dup.second.size(), 5u);
}

TEST(PagesDevsim, LinkageTableWrittenAndReadBackEqual) {
    Live c;
    ASSERT_TRUE(c.sim);
    c.linkage->SetTable(QStringLiteral("6"));
    c.linkage->Read();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    EXPECT_EQ(c.linkage->lvListViewOut->Cell(5, 1), QStringLiteral("00")) << "a fresh table";

    ui::TextGrid &in = *c.linkage->lvListViewIn;
    ui::TextGrid &out = *c.linkage->lvListViewOut;
    // Only the number before the colon is sent and read back: "105".
    in.SetCell(1, 1, QStringLiteral("105:常开布防，常闭撤防(撤布防状态)"));
    in.SetCell(1, 2, QStringLiteral("50"));  // not offered: sent and kept as it is
    in.SetCell(2, 3, QStringLiteral("300"));
    in.SetCell(3, 24, QStringLiteral("2:密码撤布防关联"));
    out.SetCell(1, 2, QStringLiteral("动作"));
    console::ExpressionEditor &e = *c.linkage->editor;
    e.Select(2);
    e.Add(QStringLiteral("101--温度过高告警"));
    e.SetOperator(QStringLiteral("&"));
    for (size_t i = 0; i < e.lvChooseIn.size(); ++i)
        if (e.lvChooseIn[i].number == 2 || e.lvChooseIn[i].number == 5 || e.lvChooseIn[i].number == 101)
            e.SetChecked(static_cast<int>(i), true);
    // The expression is the count of checked inputs, the operator, then each input as two hex
    // digits: 3, "&", then 02, 05 and 65 (101 is 0x65).
    ASSERT_EQ(out.Cell(5, 2), QStringLiteral("03&020565"));
    QStringList sent;
    QString why;
    // BuildItems fills sent with the items a write would send. On failure, why gives the reason.
    ASSERT_TRUE(c.linkage->BuildItems(sent, why)) << why.toStdString();

    c.linkage->Write();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    EXPECT_TRUE(c.exhausted.isEmpty()) << c.exhausted.join(QLatin1Char('|')).toStdString();
    std::vector<std::string> kept;
    // The device's linkage table 6 is compared with every item but sent's first.
    for (int i = 1; i < sent.size(); ++i) kept.push_back(sent[i].toStdString());
    EXPECT_EQ(c.sim->With<devsim::QelDevice>([](devsim::QelDevice &q) { return q.State().linkage[6]; }), kept);

    c.linkage->Read();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    QStringList read;
    ASSERT_TRUE(c.linkage->BuildItems(read, why)) << why.toStdString();
    // A read after the write must rebuild exactly the items that were sent.
    EXPECT_EQ(read, sent);
    EXPECT_EQ(in.Cell(1, 1), QStringLiteral("105"));
    EXPECT_EQ(in.Cell(1, 2), QStringLiteral("50"));
    EXPECT_EQ(out.Row(2).mid(1), (QStringList{"动作", "3", "&", "020565", "03&020565"}));
    EXPECT_TRUE(c.prompts.Messages().isEmpty()) << c.prompts.Messages().join(QLatin1Char('|')).toStdString();
}

TEST(PagesDevsim, ArmingPeriodsAndPasswordsWrittenAndReadBack) {
    Live c;
    ASSERT_TRUE(c.sim);
    c.sim->With<devsim::QelDevice>([](devsim::QelDevice &q) {
        // The device starts with no periods and no passwords, so everything read later comes from
        // this test.
        q.State().armingPeriods.clear();
        q.State().disarmPasswords.clear();
        q.State().armPasswords.clear();
    });
    console::ArmingPage &a = *c.arming;
    a.SelectPeriod(0);
    a.SetSlot(0, true);
    a.SetSlot(47, true);
    a.SetWeekDay(0, true);
    a.SetWeekDay(6, true);
    a.SetPeriodChecked(0, true);
    a.SelectPeriod(2);
    // Period 2 gets slots 16 to 23, one whole byte of the mask.
    for (int s = 16; s < 24; ++s) a.SetSlot(s, true);
    a.AllWeekDays();
    a.SetPeriodChecked(2, true);
    // The reply to the first period reports a failure: the next is written all the same.
    devsim::Fault refuse;
    refuse.kind = devsim::FaultKind::ErrorRtn;
    refuse.command = 0xF2;
    // The next 0xF2 reply carries return code 0xE3, only once.
    refuse.rtn = 0xE3;
    refuse.times = 1;
    c.sim->Arm(refuse);
    a.WritePeriods();
    ASSERT_TRUE(c.QueueDone()) << c.Memo().toStdString();
    EXPECT_TRUE(c.Memo().contains(QStringLiteral("修改工作参数不成功")));
    auto periods = [&] { return c.sim->With<devsim::QelDevice>([](devsim::QelDevice &q) { return q.State().armingPeriods; }); };
    ASSERT_EQ(periods().size(), 3u);
    // Six mask bytes, then the week byte: slots 16 to 23 give 0xFF in byte 2, and all seven days
    // give 0x7F.
    EXPECT_EQ(periods()[2], (std::array<uint8_t, 7>{0, 0, 0xFF, 0, 0, 0, 0x7F}));

    // A reply spoilt on the line is asked for again at once.
    devsim::Fault spoil;
    spoil.kind = devsim::FaultKind::BadChecksum;
    spoil.command = 0xF3;
    spoil.times = 1;
    // Spoils the checksum of the next 0xF3 reply, only once.
    c.sim->Arm(spoil);
    a.ReadPeriods();
    ASSERT_TRUE(c.QueueDone()) << c.Memo().toStdString();
    ASSERT_EQ(a.lvTimeList.size(), 3u) << c.Memo().toStdString();
    // Period 0: slot 0 is bit 0 of byte 0 (01), slot 47 is bit 7 of byte 5 (80), and days 0 and 6
    // give 0x41.
    EXPECT_EQ(a.lvTimeList[0].mask + a.lvTimeList[0].week, QStringLiteral("01-00-00-00-00-8041"));
    EXPECT_EQ(a.lvTimeList[1].mask + a.lvTimeList[1].week, QStringLiteral("00-00-00-00-00-0000"))
        << "the period between, kept empty by the device";
    EXPECT_EQ(a.lvTimeList[2].mask + a.lvTimeList[2].week, QStringLiteral("00-00-FF-00-00-007F"));

    a.chkFixDownPassword[0] = true;
    a.edtFixDownPassword[0] = QStringLiteral("20141202");
    a.chkFixDownPassword[1] = true;
    a.edtFixDownPassword[1] = QStringLiteral("7");
    a.WritePasswords();
    const int replies = c.idle;
    // The password write goes through the runner, so the wait is for its next idle.
    ASSERT_TRUE(Until([&] { return c.idle > replies; }, 15000)) << c.Memo().toStdString();
    a.ReadPasswords();
    // The read is done when the second password's checkbox comes back set.
    ASSERT_TRUE(Until([&] { return a.chkFixDownPassword[1]; }, 15000)) << c.Memo().toStdString();
    EXPECT_EQ(a.edtFixDownPassword[0], QStringLiteral("20141202"));
    EXPECT_EQ(a.edtFixDownPassword[1], QStringLiteral("7"));
    // The other password set was cleared on the device at the start and stays unchecked.
    EXPECT_FALSE(a.chkFixUpPassword[0]);
}
