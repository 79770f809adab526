// The history pages' record grids read as tables over time, and the power
// bars following their grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QListWidget>
#include <cmath>

#include "historyplot.h"
#include "historyrecord.h"
#include "recordspanel.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"

namespace {

QApplication &Gui() {
    static int argc = 1;
    static char name[] = "historyplot_test";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return static_cast<double>(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch());
}

// A grid as the page fills it: header row, then one row per record.
void Fill(ui::TextGrid &g, const QList<QStringList> &rows) {
    g.SetColCount(static_cast<int>(rows[0].size()));
    g.SetRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) g.SetCell(c, r, rows[r][c]);
}

}  // namespace

TEST(HistoryPlot, RecordsReadByTheirTimeColumns) {
    ui::TextGrid g(2, 2, 1);
    Fill(g, {{"序号", "年", "月", "日", "时", "分", "秒", "A相电压", "门磁开关", ""},
             {"1", "2026.000", "12.000", "12.000", "13.000", "22.000", "52.000", "220.600", "01", ""},
             {"2", "2026.000", "2.000", "30.000", "0.000", "0.000", "0.000", "221.000", "00", ""},
             {"3", "2026.000", "12.000", "12.000", "14.000", "22.000", "52.000", "NAN", "0A", ""}});
    const plot::RecordTable t = console::RecordsOf(g);
    ASSERT_EQ(t.channels.size(), 2u);  // 序号, the time and the empty column are no channels
    EXPECT_EQ(t.channels[0].name, "A相电压");
    EXPECT_EQ(t.channels[0].kind, plot::Kind::Analog);
    EXPECT_EQ(t.channels[1].kind, plot::Kind::Switch);  // state bytes, read as hex
    ASSERT_EQ(t.Rows(), 3);
    EXPECT_EQ(t.times[0], At(2026, 12, 12, 13, 22, 52));
    EXPECT_TRUE(std::isnan(t.times[1]));  // 30 February
    EXPECT_EQ(t.values[0], (std::vector<double>{220.6, 1}));
    EXPECT_TRUE(std::isnan(t.values[2][0]));
    EXPECT_EQ(t.values[2][1], 10);

    // Power records of a year and of a month: month and day 0 stand for the first.
    Fill(g, {{"序号", "年", "月", "日", "时", "正向有功总电能 (kWh)"},
             {"1", "2026.000", "3.000", "0.000", "0.000", "8000.000"},
             {"2", "2026.000", "3.000", "5.000", "0.000", "362.500"}});
    const plot::RecordTable p = console::RecordsOf(g);
    ASSERT_EQ(p.channels.size(), 1u);
    EXPECT_EQ(p.channels[0].name, "正向有功总电能 (kWh)");
    EXPECT_EQ(p.times, (std::vector<double>{At(2026, 3, 1), At(2026, 3, 5)}));

    // No time columns: every record without a time. Records before their names: named by column.
    Fill(g, {{"序号", "", "电压"}, {"1", "5.000", "6.000"}});
    const plot::RecordTable n = console::RecordsOf(g);
    ASSERT_EQ(n.channels.size(), 2u);
    EXPECT_EQ(n.channels[0].name, "第1列");
    EXPECT_TRUE(std::isnan(n.times[0]));
    // "清除": nothing at all.
    console::history::ClearGrid(g);
    EXPECT_TRUE(console::RecordsOf(g).channels.empty());
    EXPECT_EQ(console::RecordsOf(g).Rows(), 0);
}

TEST(HistoryPlot, PowerBarsFollowTheirGrid) {
    Gui();
    ui::TextGrid g(2, 2, 1);
    ui::ScriptedPrompts prompts;
    std::vector<ui::ManualTimer *> timers;
    std::unique_ptr<plot::RecordsPanel> panel(console::MakePowerPlot(g, prompts, [&timers] {
        auto t = std::make_unique<ui::ManualTimer>();
        timers.push_back(t.get());
        return std::unique_ptr<ui::ITimer>(std::move(t));
    }));
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(panel->ChannelList()->count(), 0);
    panel->SetBucket(plot::Bucket::Day);
    Fill(g, {{"序号", "年", "月", "日", "时", "正向有功总电能 (kWh)", "反向有功总电能 (kWh)"},
             {"1", "2026.000", "12.000", "1.000", "23.000", "10.000", "1.000"},
             {"2", "2026.000", "12.000", "2.000", "0.000", "20.000", "2.000"},
             {"3", "2026.000", "12.000", "2.000", "1.000", "40.000", "4.000"}});
    ASSERT_TRUE(timers[0]->IsActive());  // read once the records settle
    ASSERT_TRUE(timers[0]->Fire());
    ASSERT_EQ(panel->ChannelList()->count(), 2);
    const plot::Bars &sums = panel->Sums();
    ASSERT_EQ(sums.starts.size(), 2u);
    EXPECT_EQ(sums.sums, (std::vector<std::vector<double>>{{10, 60}}));
}
