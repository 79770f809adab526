#include "plotview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QFile>
#include <QListWidget>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QValueAxis>
#include <cmath>

#include "plotpanel.h"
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
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

struct Rig {
    QApplication &gui = Gui();
    SeriesStore store;
    ui::ScriptedPrompts prompts;
    ui::ManualTimer *timer = new ui::ManualTimer;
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
    ASSERT_TRUE(r.timer->Fire());
    const auto volts = r.view.Segments(r.volts);
    ASSERT_EQ(volts.size(), 2u);
    EXPECT_EQ(volts[0]->points(), (QList<QPointF>{{t0, 220}, {t0 + 1000, 221}}));
    EXPECT_EQ(volts[1]->points(), (QList<QPointF>{{t0 + 3000, 222}}));
    const auto door = r.view.Segments(r.door);
    ASSERT_EQ(door.size(), 1u);
    EXPECT_EQ(door[0]->points(), (QList<QPointF>{{t0, 0}, {t0 + 1000, 0}, {t0 + 1000, 1}, {t0 + 2000, 1},
                                                 {t0 + 2000, 1}, {t0 + 3000, 1}, {t0 + 3000, 0}}));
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
    for (int k = 0; k < 30; ++k) r.Poll(t0 + k * 1000, 220 + k, k % 2);
    r.timer->Fire();
    EXPECT_EQ(r.view.ShownSpan(), std::make_pair(t0 + 19000, t0 + 29000));

    r.view.SetPaused(true);
    EXPECT_FALSE(r.timer->Fire());
    r.Poll(t0 + 30000, 300, 0);
    EXPECT_EQ(r.view.Segments(r.volts)[0]->points().last().x(), t0 + 29000);  // the picture stays
    r.view.SetPaused(false);
    EXPECT_EQ(r.view.Segments(r.volts)[0]->points().last().x(), t0 + 30000);

    r.view.ZoomTo(t0 + 5000, t0 + 8000);
    r.Poll(t0 + 31000, 301, 1);
    r.timer->Fire();
    EXPECT_FALSE(r.view.Following());
    EXPECT_EQ(r.view.ShownSpan(), std::make_pair(t0 + 5000, t0 + 8000));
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
    EXPECT_EQ(png.read(8), QByteArray("\x89PNG\r\n\x1a\n"));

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
    plot::PlotPanel panel(grid, {1, -1, 2, 3, -1, 1}, prompts, std::make_unique<ui::ManualTimer>());
    panel.Tick({2, 0});  // the rows are not there yet
    EXPECT_EQ(panel.Sampler().Chosen(), (QList<int>{0, 2}));
    auto reply = [&grid, &panel](int rows, double v) {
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
    EXPECT_TRUE(panel.Store().Points(1)[1].Gap());
    EXPECT_EQ(panel.ChannelList()->item(2)->checkState(), Qt::Checked);

    panel.ChannelList()->item(1)->setCheckState(Qt::Checked);  // the user ticks another
    EXPECT_EQ(panel.Sampler().Chosen(), (QList<int>{0, 1, 2}));
}
