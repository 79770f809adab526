/*
 * Widget tests for PlotView, PlotPanel and RecordsPanel. They run on a real QApplication, with
 * manual timers and scripted prompts in place of dialogs. Each test feeds a SeriesStore, a grid or
 * a RecordTable, fires timers by hand, and then checks the chart series, the shown span, the
 * legend, the list check states and the exported files. Since no timer runs by itself, each redraw
 * or read happens at a point the test chooses.
 */
#include "plotview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QBarSeries>
#include <QBarSet>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QValueAxis>
#include <cmath>

#include "plotpanel.h"
#include "recordspanel.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"

using plot::Kind;
using plot::PlotView;
using plot::SeriesStore;

namespace {

// Never destroyed: the chart's scene may outlive a static application.
QApplication &Gui() {
    static int argc = 1;
    static char name[] = "plot_view_test";
    static char *argv[] = {name, nullptr};
    // Created with new on the first call and never deleted. The static argc and argv outlive it,
    // as QApplication requires.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

struct Rig {
    // Declared first, so the application exists before any widget member below is built.
    QApplication &gui = Gui();
    SeriesStore store;
    ui::ScriptedPrompts prompts;
    // The raw pointer is kept so the test can fire the timer. Ownership passes to the view through
    // the unique_ptr below.
    ui::ManualTimer *timer = new ui::ManualTimer;
    // Both series exist before the view is built: volts is index 0 and door is index 1.
    int volts = store.Add({"A相电压", "V", Kind::Analog});
    int door = store.Add({"门磁", "", Kind::Switch});
    PlotView view{store, prompts, std::unique_ptr<ui::ITimer>(timer)};
    Rig() {
        view.resize(800, 400);
        view.show();
    }
    // One poll every second from t0: volts (NaN: rejected), door.
    void Poll(double t, double v, double d) {
        if (std::isnan(v)) store.Gap(volts, t);
        else store.Append(volts, t, v);
        store.Append(door, t, d);
    }
};

constexpr double t0 = 1796083200000.0;

}  // namespace

TEST(PlotView, GapsSplitTheLineAndSwitchesStepOnTheirAxis) {
    Rig r;
    r.Poll(t0, 220, 0);
    r.Poll(t0 + 1000, 221, 1);
    r.Poll(t0 + 2000, NAN, 1);
    r.Poll(t0 + 3000, 222, 0);
    // New points reach the chart only on this fire.
    ASSERT_TRUE(r.timer->Fire());
    const auto volts = r.view.Segments(r.volts);
    // The gap at t0+2000 splits volts into two line series, one before it and one after.
    ASSERT_EQ(volts.size(), 2u);
    EXPECT_EQ(volts[0]->points(), (QList<QPointF>{{t0, 220}, {t0 + 1000, 221}}));
    EXPECT_EQ(volts[1]->points(), (QList<QPointF>{{t0 + 3000, 222}}));
    const auto door = r.view.Segments(r.door);
    ASSERT_EQ(door.size(), 1u);
    // Switch values are drawn as steps. At each later time the line first continues at the old
    // level, then jumps to the new one: 0 at t0 and then 1 at t0+1000 give (t0+1000,0) followed by
    // (t0+1000,1). An unchanged value still repeats its point.
    EXPECT_EQ(door[0]->points(), (QList<QPointF>{{t0, 0}, {t0 + 1000, 0}, {t0 + 1000, 1}, {t0 + 2000, 1},
                                                 {t0 + 2000, 1}, {t0 + 3000, 1}, {t0 + 3000, 0}}));
    // Returns the title of the vertical axis the series is attached to, or an empty string when
    // there is none.
    auto axisOf = [](QLineSeries *s) {
        for (QAbstractAxis *a : s->attachedAxes())
            if (a->orientation() == Qt::Vertical) return static_cast<QValueAxis *>(a)->titleText();
        return QString();
    };
    EXPECT_EQ(axisOf(volts[0]), QStringLiteral("模拟量"));
    EXPECT_EQ(axisOf(door[0]), QStringLiteral("开关量"));
    // One legend entry per channel, not per stretch.
    int shown = 0;
    QCoreApplication::processEvents();  // the legend lays itself out
    for (QLegendMarker *m : r.view.Chart()->legend()->markers()) shown += m->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 2);
}

TEST(PlotView, FollowsPausesZoomsAndResets) {
    Rig r;
    r.view.SetSpanMs(10000);
    // Thirty polls one second apart with a 10 s span: following the newest point, the view shows
    // t0+19000 to t0+29000.
    for (int k = 0; k < 30; ++k) r.Poll(t0 + k * 1000, 220 + k, k % 2);
    r.timer->Fire();
    EXPECT_EQ(r.view.ShownSpan(), std::make_pair(t0 + 19000, t0 + 29000));

    r.view.SetPaused(true);
    // While paused the timer is stopped, so Fire does nothing and returns false.
    EXPECT_FALSE(r.timer->Fire());
    r.Poll(t0 + 30000, 300, 0);
    EXPECT_EQ(r.view.Segments(r.volts)[0]->points().last().x(), t0 + 29000);  // the picture stays
    r.view.SetPaused(false);
    // Unpausing redraws at once and picks up the point added during the pause.
    EXPECT_EQ(r.view.Segments(r.volts)[0]->points().last().x(), t0 + 30000);

    // A zoom stops following, so later data and fires leave the chosen window in place.
    r.view.ZoomTo(t0 + 5000, t0 + 8000);
    r.Poll(t0 + 31000, 301, 1);
    r.timer->Fire();
    EXPECT_FALSE(r.view.Following());
    EXPECT_EQ(r.view.ShownSpan(), std::make_pair(t0 + 5000, t0 + 8000));
    // Resetting resumes following, and the window is again the 10 s ending at the newest point,
    // t0+31000.
    r.view.ResetZoom();
    EXPECT_TRUE(r.view.Following());
    EXPECT_EQ(r.view.ShownSpan(), std::make_pair(t0 + 21000, t0 + 31000));
}

TEST(PlotView, ExportsThePictureAndTheData) {
    Rig r;
    r.Poll(t0, 220, 1);
    r.Poll(t0 + 1000, NAN, 0);
    r.timer->Fire();
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(r.view.SavePng(dir.filePath("plot.png"), &error)) << error.toStdString();
    QFile png(dir.filePath("plot.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The first eight bytes must be the standard PNG signature.
    EXPECT_EQ(png.read(8), QByteArray("\x89PNG\r\n\x1a\n"));

    // ScriptedPrompts answers the next save-file request with this queued path.
    r.prompts.files.push_back(dir.filePath("data.csv"));
    r.view.ExportCsv();
    QFile csv(dir.filePath("data.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    EXPECT_TRUE(lines[0].startsWith("\xEF\xBB\xBF时间,A相电压(V),门磁")) << lines[0].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",,0\r")) << lines[2].toStdString();  // the gap is an empty cell

    // A folder that cannot be written: told, nothing else happens.
    r.prompts.files.push_back(dir.filePath("missing/data.csv"));
    r.view.ExportCsv();
    ASSERT_FALSE(r.prompts.shown.empty());
    EXPECT_EQ(r.prompts.shown.back().kind, QStringLiteral("message"));
    EXPECT_TRUE(r.prompts.shown.back().text.startsWith(QStringLiteral("保存失败：")));
}

TEST(PlotPanel, TicksFollowTheUserNotTheGridsRows) {
    Gui();
    ui::TextGrid grid(4, 4, 1);
    ui::ScriptedPrompts prompts;
    // Ticks are given before the grid has the rows they refer to.
    plot::PlotPanel panel(grid, {1, -1, 2, 3, -1, 1}, prompts, std::make_unique<ui::ManualTimer>());
    panel.Tick({2, 0});  // the rows are not there yet
    // {2, 0} comes back in ascending order.
    EXPECT_EQ(panel.Sampler().Chosen(), (QList<int>{0, 2}));
    auto reply = [&grid, &panel](int rows, double v) {
        // Row 0 is left alone. Each later row gets a channel name in column 1 and the value in
        // column 2.
        grid.SetRowCount(rows);
        for (int r = 1; r < rows; ++r) {
            grid.SetCell(1, r, QStringLiteral("通道%1").arg(r));
            grid.SetCell(2, r, QString::number(v));
        }
        panel.Sampler().Sample();
    };
    reply(4, 1);
    ASSERT_EQ(panel.ChannelList()->count(), 3);
    EXPECT_EQ(panel.ChannelList()->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(panel.ChannelList()->item(1)->checkState(), Qt::Unchecked);
    reply(2, 2);  // a reply with fewer rows: the third channel is a gap, nothing is dropped
    reply(4, 3);
    ASSERT_EQ(panel.Store().Count(), 2);
    EXPECT_EQ(panel.Store().Points(0).size(), 3u);
    EXPECT_EQ(panel.Store().Points(1).size(), 3u);
    // The second channel's middle point is the gap left by the two-row reply.
    EXPECT_TRUE(panel.Store().Points(1)[1].Gap());
    EXPECT_EQ(panel.ChannelList()->item(2)->checkState(), Qt::Checked);

    // Ticking an item in the list changes the sampler's choice directly.
    panel.ChannelList()->item(1)->setCheckState(Qt::Checked);  // the user ticks another
    EXPECT_EQ(panel.Sampler().Chosen(), (QList<int>{0, 1, 2}));
}

namespace {

// Timers made for a panel, in the order it asks for them.
struct Timers {
    std::vector<ui::ManualTimer *> made;
    // Each timer is recorded before ownership passes to the panel, so the test can fire it while
    // the panel lives.
    ui::TimerFactory Factory() {
        return [this] {
            auto t = std::make_unique<ui::ManualTimer>();
            made.push_back(t.get());
            return std::unique_ptr<ui::ITimer>(std::move(t));
        };
    }
};

// Builds a two-channel table, one analog and one switch, with each row's time and values pushed
// into parallel vectors.
plot::RecordTable Records(std::vector<std::pair<double, std::vector<double>>> rows) {
    plot::RecordTable t;
    t.channels = {{"A相电压", "", Kind::Analog}, {"门磁开关", "", Kind::Switch}};
    for (auto &[time, values] : rows) {
        t.times.push_back(time);
        t.values.push_back(values);
    }
    return t;
}

}  // namespace

TEST(RecordsPanel, LinesByRecordTimeReadOnceTheChangesSettle) {
    Gui();
    ui::ScriptedPrompts prompts;
    Timers timers;
    plot::RecordTable table;
    int reads = 0;
    // The reader counts its calls, so the test can see when the panel actually reads.
    plot::RecordsPanel panel(plot::RecordsPanel::Style::Lines, [&] {
        ++reads;
        return table;
    }, prompts,
                             timers.Factory());
    panel.resize(800, 300);
    ASSERT_EQ(timers.made.size(), 2u);  // the settle timer, the view's redraws
    ui::ManualTimer *settle = timers.made[0];
    EXPECT_EQ(panel.ChannelList()->count(), 0);

    // Records come one at a time, newest first, one without a time.
    table = Records({{t0 + 7200000, {222, 1}}, {t0, {220, 0}}, {NAN, {1, 1}}, {t0 + 3600000, {221, 0}}});
    const int before = reads;
    // Four changes in a row cause no read; reading waits for the settle timer.
    for (int k = 0; k < 4; ++k) panel.Changed();
    EXPECT_EQ(reads, before);
    // One fire reads exactly once and leaves the settle timer stopped.
    ASSERT_TRUE(settle->Fire());
    EXPECT_EQ(reads, before + 1);
    EXPECT_FALSE(settle->IsActive());
    // The first channel until the user chooses.
    ASSERT_EQ(panel.ChannelList()->count(), 2);
    EXPECT_EQ(panel.ChannelList()->item(0)->checkState(), Qt::Checked);
    ASSERT_EQ(panel.Store().Count(), 1);
    const auto drawn = panel.Lines()->Segments(0);
    ASSERT_EQ(drawn.size(), 1u);
    // The records are drawn sorted by time although they arrived newest first. The untimed one is
    // left out and reported in the note.
    EXPECT_EQ(drawn[0]->points(), (QList<QPointF>{{t0, 220}, {t0 + 3600000, 221}, {t0 + 7200000, 222}}));
    EXPECT_EQ(panel.Lines()->ShownSpan(), std::make_pair(t0, t0 + 7200000));
    EXPECT_TRUE(panel.Note()->text().contains(QStringLiteral("1条记录没有可读的时间")));

    panel.ChannelList()->item(1)->setCheckState(Qt::Checked);  // the user adds the switch
    EXPECT_EQ(panel.Ticked(), (QList<int>{0, 1}));
    ASSERT_EQ(panel.Store().Count(), 2);
    EXPECT_EQ(panel.Store().Info(1).kind, Kind::Switch);
    // A clear empties the list; the choice outlives it.
    table = {};
    panel.Reload();
    EXPECT_EQ(panel.ChannelList()->count(), 0);
    EXPECT_EQ(panel.Ticked(), (QList<int>{0, 1}));
    EXPECT_EQ(panel.Store().PointsHeld(), 0u);
}

TEST(RecordsPanel, BarsPerChosenBucketExportTheirSums) {
    Gui();
    ui::ScriptedPrompts prompts;
    Timers timers;
    const double day = 24 * 3600000.0;
    // The first day has two records, 1.5 and 2, which sum to 3.5. The next day has none, and the
    // one after has 4.
    const plot::RecordTable table = Records({{t0, {1.5, 0}}, {t0 + 3600000, {2, 0}}, {t0 + 2 * day, {4, 0}}});
    plot::RecordsPanel panel(plot::RecordsPanel::Style::Bars, [&] { return table; }, prompts, timers.Factory());
    panel.resize(800, 300);
    panel.show();
    ASSERT_EQ(panel.BucketBox()->count(), 3);
    panel.BucketBox()->setCurrentIndex(1);  // per day, as the user picks it
    EXPECT_EQ(panel.CurrentBucket(), plot::Bucket::Day);
    const plot::BarData &shown = panel.BarChart()->Shown();
    ASSERT_EQ(shown.categories.size(), 3);
    ASSERT_EQ(shown.values.size(), 1u);
    EXPECT_DOUBLE_EQ(shown.values[0][0], 3.5);
    EXPECT_TRUE(std::isnan(shown.values[0][1]));  // a day without a record: no bar
    EXPECT_DOUBLE_EQ(shown.values[0][2], 4);
    ASSERT_EQ(panel.BarChart()->Series()->count(), 1);
    // The missing day's NaN is drawn as a bar of height 0.
    EXPECT_EQ(panel.BarChart()->Series()->barSets()[0]->at(1), 0.0);
    EXPECT_FALSE(panel.BarChart()->AxisLabels().isEmpty());

    QTemporaryDir dir;
    prompts.files.push_back(dir.filePath("bars.csv"));
    panel.BarChart()->ExportCsv();
    QFile csv(dir.filePath("bars.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The written file must match BarsCsv of the panel's sums byte for byte.
    EXPECT_EQ(csv.readAll().toStdString(), plot::BarsCsv(panel.Sums()));
    EXPECT_EQ(panel.Sums().bucket, plot::Bucket::Day);
    QString error;
    ASSERT_TRUE(panel.BarChart()->SavePng(dir.filePath("bars.png"), &error)) << error.toStdString();

    panel.SetBucket(plot::Bucket::Hour);
    EXPECT_EQ(panel.BucketBox()->currentIndex(), 0);
    // One hour bucket for each hour from the first record's hour to the last record's, 48 hours
    // later: 49 buckets.
    EXPECT_EQ(panel.BarChart()->Shown().categories.size(), 49);
}
