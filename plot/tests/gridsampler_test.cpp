/*
 * Tests that GridSampler turns ticked rows of a text grid into named, classified series in a
 * SeriesStore, and appends one point per reply. A value the sampler does not accept becomes a gap.
 * The fixture supplies time through a lambda that reads its own now field, so each test sets the
 * sample times.
 */
#include "plot/gridsampler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using plot::GridSampler;
using plot::Kind;
using plot::SeriesStore;

namespace {

// A single QCoreApplication for the whole test binary, built before any test runs.
int argc = 1;
char name[] = "plot_sampler_test";
char *argv[] = {name, nullptr};
QCoreApplication app(argc, argv);

// The acquisition grid: 通道号, 原始名称, 数值, 单位, 实际名称, 数据类型.
struct Rig {
    ui::TextGrid grid{6, 5, 1};  // row 1: the count, rows 2..: channels
    SeriesStore store;
    double now = 1000;
    // The sampler reads the clock through this lambda, so a test moves time by assigning now.
    GridSampler sampler{store, grid, {1, 4, 2, 3, 5, 2}, [this] { return now; }};
    Rig() {
        const QStringList rows[] = {{"1", "A相电压", "", "V", "", ""},
                                    {"2", "", "", "", "", ""},
                                    {"3", "门磁", "", "", "前门门磁状态", ""}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 6; ++c) grid.SetCell(c, r + 2, rows[r][c]);
    }
    // One decoded reply: every value written, then sampled.
    void Reply(const QStringList &values) {
        for (int r = 0; r < values.size(); ++r) grid.SetCell(2, r + 2, values[r]);
        sampler.Sample();
    }
};

}  // namespace

TEST(GridSampler, TickedRowsBecomeNamedSeries) {
    Rig r;
    // A row without a raw name gets a default name. Row 3's non-empty real-name column is used
    // instead of its raw name.
    EXPECT_EQ(r.sampler.Channels(), (QStringList{"A相电压(V)", "通道2", "前门门磁状态"}));
    r.sampler.Choose({0, 2});
    ASSERT_EQ(r.store.Count(), 2);
    EXPECT_EQ(r.store.Info(0).name, "A相电压");
    EXPECT_EQ(r.store.Info(0).unit, "V");
    EXPECT_EQ(r.store.Info(0).kind, Kind::Analog);
    EXPECT_EQ(r.store.Info(1).name, "前门门磁状态");
    EXPECT_EQ(r.store.Info(1).kind, Kind::Switch);

    const struct {
        const char *name, *type;
        Kind kind;
    } kinds[] = {{"机房温度", "", Kind::Analog}, {"烟感告警", "", Kind::Switch},
                 {"输入1", "开关量", Kind::Switch}, {"整流器状态", "", Kind::Switch}};
    // KindOf decides from the name and type text alone. Each failure is reported with its name.
    for (const auto &k : kinds) EXPECT_EQ(GridSampler::KindOf(k.name, k.type), k.kind) << k.name;
}

TEST(GridSampler, ATickedRowNamedLaterIsRenamedAndKeepsItsPoints) {
    Rig r;
    r.sampler.Choose({1});
    EXPECT_EQ(r.store.Info(0).name, "通道2");
    r.Reply({"1", "5", "0"});
    // Relabel returns false when no name changed and true once it renames.
    EXPECT_FALSE(r.sampler.Relabel());
    r.grid.SetCell(1, 3, "烟感告警");
    EXPECT_TRUE(r.sampler.Relabel());
    EXPECT_EQ(r.store.Info(0).name, "烟感告警");
    EXPECT_EQ(r.store.Info(0).kind, Kind::Switch);
    // The renamed series keeps the point it already had.
    EXPECT_EQ(r.store.Points(0).size(), 1u);
}

TEST(GridSampler, OneSamplePerReplyEvenUnchangedAndGapsForWhatWasNotAccepted) {
    Rig r;
    r.sampler.Choose({0, 2});
    r.Reply({"220.5", "x", "1"});
    r.now = 2000;
    r.Reply({"221", "x", "zz"});  // a cell that is not a number
    r.now = 3000;
    r.sampler.Rejected();               // no reply
    r.now = 4000;
    r.Reply({"222", "x", "0"});
    r.now = 5000;
    r.Reply({"222", "x", "0"});  // the same values: the grid does not change, still a point
    const auto &v = r.store.Points(0);
    const auto &d = r.store.Points(1);
    ASSERT_EQ(v.size(), 5u);
    ASSERT_EQ(d.size(), 4u);  // two gaps in a row are one
    EXPECT_EQ(v[0].v, 220.5);
    EXPECT_EQ(v[1].v, 221);
    EXPECT_TRUE(v[2].Gap());
    EXPECT_EQ(v[3].v, 222);
    EXPECT_EQ(v[3].t, 4000);
    EXPECT_EQ(d[0].v, 1);
    EXPECT_TRUE(d[1].Gap());
    EXPECT_EQ(d[1].t, 2000);
    EXPECT_EQ(d[2].v, 0);

    // Nothing ticked: nothing kept.
    r.sampler.Choose({});
    r.Reply({"1", "2", "3"});
    EXPECT_EQ(r.store.Count(), 0);
}
