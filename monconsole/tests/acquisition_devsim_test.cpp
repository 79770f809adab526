// The acquisition page against devsim over a pseudo-terminal, with the
// parameter page for the channel table and the shipped Config.ini for the
// names: real serial control, real timers; only answered exchanges are
// waited for.
#include "acquisition.h"
#include "livefixture.h"
#include "parameters.h"

using namespace contest;
using console::HostLayouts;
using ui::testloop::App;
using ui::testloop::Until;

namespace {

// Both pages are added to the same console, so the acquisition page's steps run with the parameter
// page present; the tests below only drive acq.
struct Live : LiveConsole {
    console::ParameterPage *params = Add<console::ParameterPage>(bin, store);
    console::AcquisitionPage *acq = Add<console::AcquisitionPage>(bin, store);
    Live() { EXPECT_TRUE(Open()); }
    // Waits for one more idle. before is read at the call, so the script started by the preceding
    // action must still be running then, and an idle reached earlier is not counted. The wait
    // gives up after 30000 ms and returns false.
    bool RunScript() {
        const int before = idle;
        return Until([&] { return idle > before; }, 30000);
    }
    // Looked up by name in the shared state on each call, so it sees whatever the page's decoders
    // last wrote there.
    ui::TextGrid &grid() { return *core->state.Grid(QStringLiteral("rzstrngrdcollection")); }
};

// Floats are shown with three decimals, so 1.5 compares as "1.500".
QString Float3(double v) { return QString::number(v, 'f', 3); }

}  // namespace

TEST(AcquisitionDevsim, IntegratedDataNamesEveryChannel) {
    Live c;
    ASSERT_TRUE(c.sim);
    // Channels the shipped Config.ini names: eight analog, ten switches.
    std::vector<double> analog;
    std::vector<uint8_t> switches;
    // Device runs the lambda against the simulator's state. The 18 IDs of table 41 give eight
    // analog and ten switch channels, matching the names below, and the analog values are copied
    // out as they are, to be compared later.
    c.Device([&](devsim::QelDevice &q) {
        auto &s = q.State();
        s.switches = {0, 1, 0, 0, 1, 0, 0, 0, 1, 1};
        s.tables["41"] = {"0101", "0102", "0103", "0104", "0105", "0106", "0107", "0108", "0201", "0202",
                          "0203", "0204", "0205", "0206", "0207", "0208", "0209", "0210"};
        s.alarms = {1, 0};
        analog = s.analog;
        switches = s.switches;
    });
    // GetIntegrated fetches the configuration table first and then the 0x4100 data, so the rows
    // come back named.
    c.acq->GetIntegrated();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    EXPECT_TRUE(c.exhausted.isEmpty()) << c.exhausted.join(QLatin1Char('|')).toStdString();
    const ui::TextGrid &g = c.grid();
    // Rows 0 and 1 come first, row 1 being the collector state; then there is one row per analog
    // channel and one per switch channel.
    ASSERT_EQ(g.RowCount(), 2 + 8 + 10);
    EXPECT_EQ(g.Row(1).mid(0, 3), (QStringList{"0", "采集器状态", "1"}));
    const QStringList names{"A相电压", "B相电压", "C相电压", "频率",     "直流电压", "负载电流", "机房温度",
                            "机房湿度", "门磁开关", "烟感开关", "水浸开关", "红外开关", "空调1运行", "空调2运行",
                            "油机运行", "市电开关", "防雷告警", "电池熔丝"};
    for (int r = 2; r < g.RowCount(); ++r) {
        SCOPED_TRACE(r);
        // Column 0 numbers each row one below its index, so row 2 shows 1.
        EXPECT_EQ(g.Cell(0, r), QString::number(r - 1));
        EXPECT_EQ(g.Cell(1, r), names[r - 2]);
        const int i = r - 2;
        // The first eight rows carry analog floats in three decimals, and the next ten carry the
        // switch bytes as plain integers.
        EXPECT_EQ(g.Cell(2, r), i < 8 ? Float3(analog[i]) : QString::number(switches[i - 8]));
        EXPECT_EQ(g.Cell(5, r), QStringLiteral("float")) << "IDs without the bits 0x1000";
    }
    EXPECT_EQ(g.Cell(3, 2), QStringLiteral("V"));
}

TEST(AcquisitionDevsim, ContinuousIntegratedDataPollsUntilStopped) {
    Live c;
    ASSERT_TRUE(c.sim);
    // Values move on each poll, which the distinct-value check below depends on.
    c.Device([](devsim::QelDevice &q) { q.State().movePerPoll = true; });
    QStringList seen;
    // Only accepted replies with return code 0 whose last word is 0x4100 are sampled, so the
    // configuration-table exchanges before the polling add nothing to seen.
    c.core->dispatcher->onReply = [&](int rtn, bool accepted) {
        if (rtn == 0 && accepted && c.core->state.LastWord() == 0x4100) seen << c.grid().Cell(2, 2);
    };
    c.acq->PollIntegrated();
    ASSERT_TRUE(Until([&] { return seen.size() >= 6; }, 30000)) << c.Memo().toStdString();
    EXPECT_TRUE(c.core->state.stopVisible) << "终止 shown while the polling runs";
    // More than one distinct value in row 2 shows that later polls refill the grid rather than
    // leaving the first reply in place.
    EXPECT_GT(QSet<QString>(seen.begin(), seen.end()).size(), 1) << seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(c.grid().Cell(1, 2), QStringLiteral("A相电压"));

    // Terminate ends the running script; the runner then goes idle, which RunScript waits for.
    c.core->runner->Terminate();  // "终止"
    ASSERT_TRUE(c.RunScript());
    EXPECT_FALSE(c.core->state.stopVisible);
    EXPECT_FALSE(c.core->runner->Timer().IsActive()) << "nothing more is asked";
    EXPECT_TRUE(c.core->state.StepScript.isEmpty());
}

TEST(AcquisitionDevsim, SubCommandTableAndData) {
    Live c;
    ASSERT_TRUE(c.sim);
    // The sub-command is chosen as text. The table and the data are two separate scripts, each
    // waited for to its end.
    c.acq->suiComboBox1 = QStringLiteral("0x83");
    c.acq->GetSubTable();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    c.acq->GetSubData();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    EXPECT_TRUE(c.exhausted.isEmpty());
    // The simulator's float set that the reply was built from.
    const devsim::FloatSet set = c.Device([](devsim::QelDevice &q) { return q.State().sub[2]; });
    const ui::TextGrid &g = c.grid();
    // Rows 0 and 1 (the flag), then the set's three floats and two bytes.
    ASSERT_EQ(g.RowCount(), 2 + 3 + 2);
    EXPECT_EQ(g.Cell(2, 1), QString::number(set.flag));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.Cell(2, 2 + i), Float3(set.floats[i]));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(g.Cell(2, 5 + i), QString::number(set.bytes[i]));
    EXPECT_EQ(g.Cell(5, 3), QStringLiteral("float")) << "the sub-command's table was copied in";
}

TEST(AcquisitionDevsim, IntegratedHostLayoutsAreNamedRowByRowAndRecorded) {
    Live c;
    ASSERT_TRUE(c.sim);
    // With this tick set, each host reply is also kept as one row of the record grid.
    c.acq->host.schckbxrzstrngrdSpecial = true;
    // Each case replaces the script with one step. The expected count adds up the named rows of
    // that data set, and the grid holds one row more for row 0.
    const struct {
        const char *step;
        int rows;  // named rows of devsim's built-in data sets
        const char *last;
    } cases[] = {
        {"1-3-2-0x4800-获取综合主机的综合数据-;", 1 + 7 + (1 + 31) + (1 + 32) + 9 + (3 + 4 + 5) + 12, "自定义路数"},
        {"1-3-2-0x5100-获取综合主机的交流数据-;", 7 + 1 + 31 + 1 + 32, "备用5"},
        {"1-3-2-0x6100-获取综合主机的历史交流数据-;", 7 + 1 + 31 + 1 + 32, "备用5"},
        {"1-3-2-0x5200-获取综合主机的直流和环境数据-;", 7 + 9 + (3 + 4 + 5) + 12, "自定义路数"},
        {"1-3-2-0x6200-获取综合主机的直流和环境数据-;", 7 + 9 + (3 + 4 + 5) + 12, "自定义路数"},
    };
    ui::TextGrid &g = *HostLayouts::SpecialGrid(c.core->state);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.step);
        c.core->runner->Replace(QString::fromUtf8(k.step));
        ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
        EXPECT_EQ(g.RowCount(), k.rows + 1);
        // No row is left unnamed, whatever layout the step decoded.
        for (int r = 1; r < g.RowCount(); ++r) EXPECT_FALSE(g.Cell(1, r).isEmpty()) << "row " << r;
        EXPECT_EQ(g.Cell(1, g.RowCount() - 1), QString::fromUtf8(k.last));
    }
    EXPECT_TRUE(c.exhausted.isEmpty());
    const ui::TextGrid &rec = *HostLayouts::SpecialRecordGrid(c.core->state);
    // One header row plus one record for each of the five steps. The header comes from the first
    // reply, the integrated set that opens with 模拟量个数.
    EXPECT_EQ(rec.RowCount(), 1 + 5);
    EXPECT_EQ(rec.Cell(1, 0), QStringLiteral("模拟量个数"));
    EXPECT_EQ(rec.Cell(0, 5), QStringLiteral("5"));
}

TEST(AcquisitionDevsim, SpecialValueThroughTheQueue) {
    Live c;
    ASSERT_TRUE(c.sim);
    // The serial the simulator holds for channel 2, expected back as the value.
    const std::string serial = c.Device([](devsim::QelDevice &q) { return q.State().ds18b20.at(2); });
    for (const char *channel : {"2", "9"}) {
        SCOPED_TRACE(channel);
        c.acq->edtGetDataChannel = QString::fromLatin1(channel);
        c.acq->GetSpecialValue();
        // Waits until the queue is idle and nothing is left to write, because an unknown channel
        // sets no value to wait for.
        ASSERT_TRUE(Until([&] { return !c.core->queue->Busy() && !c.core->link->WritesPending(); }, 15000));
    }
    // Channel 9 came last. Sending clears the value, and its reply leaves it empty.
    EXPECT_TRUE(c.acq->edtGetDataValue.isEmpty()) << "an unknown channel leaves no value";
    EXPECT_TRUE(c.Memo().contains(QStringLiteral("无效数据"))) << c.Memo().toStdString();
    c.acq->edtGetDataChannel = QStringLiteral("2");
    c.acq->GetSpecialValue();
    ASSERT_TRUE(Until([&] { return !c.acq->edtGetDataValue.isEmpty(); }, 15000));
    EXPECT_EQ(c.acq->edtGetDataValue, QString::fromStdString(serial));
}
