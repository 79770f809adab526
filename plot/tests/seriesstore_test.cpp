/*
 * Unit tests for SeriesStore. They cover trimming by count and by age, gaps and clock resets in
 * Append, thinning and edge widening in Decimated, and the CSV layout and the span.
 */
#include "plot/seriesstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using plot::Kind;
using plot::Point;
using plot::SeriesStore;

namespace {

double Nan() { return std::nan(""); }

}  // namespace

TEST(SeriesStore, HoldsAtMostTheLimitInCountAndAge) {
    // Count case: 1000 points against a limit of 100 leaves times 900 to 999. Age case: a 100 ms
    // step with a 10000 ms limit leaves times 89900 to 99900, 101 points, because a point exactly
    // 10 s older is kept.
    const struct {
        SeriesStore::Limits limits;
        int appended;
        double stepMs;
        size_t held;
        double firstT;
    } cases[] = {
        {{100, 1e12}, 1000, 1, 100, 900},        // count
        {{100000, 10000}, 1000, 100, 101, 89900},  // age: 10 s behind the newest
        {{5, 1e12}, 3, 1, 3, 0},                   // under both
    };
    for (const auto &c : cases) {
        SeriesStore s(c.limits);
        const int a = s.Add({"A相电压", "V", Kind::Analog});
        // Each value is its index k, and each time is k*stepMs.
        for (int k = 0; k < c.appended; ++k) s.Append(a, k * c.stepMs, k);
        EXPECT_EQ(s.Points(a).size(), c.held);
        EXPECT_EQ(s.Points(a).front().t, c.firstT);
        EXPECT_EQ(s.Points(a).back().t, (c.appended - 1) * c.stepMs);
    }
}

TEST(SeriesStore, GapsStayGapsAndAClockSetBackStartsAfresh) {
    SeriesStore s;
    const int a = s.Add({"温度", "℃", Kind::Analog});
    s.Append(a, 0, 20);
    s.Gap(a, 1000);
    s.Gap(a, 2000);  // says no more than the first
    s.Append(a, 3000, 21);
    ASSERT_EQ(s.Points(a).size(), 3u);
    EXPECT_TRUE(s.Points(a)[1].Gap());
    EXPECT_EQ(s.Points(a)[1].t, 1000);

    s.Append(a, 500, 22);  // earlier than the last point
    // Going back in time drops the whole history, leaving only this point.
    ASSERT_EQ(s.Points(a).size(), 1u);
    EXPECT_EQ(s.Points(a)[0].v, 22);
}

TEST(SeriesStore, DecimatedKeepsExtremesGapsAndEnds) {
    SeriesStore s;
    const int a = s.Add({"电流", "A", Kind::Analog});
    // 100 000 points of a slow wave, one spike up, one down, one gap.
    for (int k = 0; k < 100000; ++k) {
        double v = std::sin(k / 5000.0);
        if (k == 31234) v = 50;
        if (k == 77777) v = -50;
        // Point 60000 is the single gap.
        s.Append(a, k, k == 60000 ? Nan() : v);
    }
    const int columns = 500;
    const std::vector<Point> d = s.Decimated(a, 0, 99999, columns);
    EXPECT_LE(d.size(), static_cast<size_t>(columns) * 4 + 4);
    EXPECT_TRUE(std::is_sorted(d.begin(), d.end(), [](const Point &x, const Point &y) { return x.t < y.t; }));
    auto at = [&d](double t) { return std::find_if(d.begin(), d.end(), [t](const Point &p) { return p.t == t; }); };
    ASSERT_NE(at(31234), d.end());
    EXPECT_EQ(at(31234)->v, 50);
    ASSERT_NE(at(77777), d.end());
    EXPECT_EQ(at(77777)->v, -50);
    ASSERT_NE(at(60000), d.end());
    EXPECT_TRUE(at(60000)->Gap());
    EXPECT_EQ(std::count_if(d.begin(), d.end(), [](const Point &p) { return p.Gap(); }), 1);
    // The only real zero allowed is sin(0) at t=0.
    EXPECT_EQ(std::count_if(d.begin(), d.end(), [](const Point &p) { return !p.Gap() && p.v == 0 && p.t != 0; }), 0);

    // A window inside the data reaches one point past each edge.
    const std::vector<Point> w = s.Decimated(a, 1000.5, 1010.5, columns);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.front().t, 1000);
    EXPECT_EQ(w.back().t, 1011);
    // Points 1001 to 1010 lie inside the window, and 1000 and 1011 lie just beyond its edges. That
    // makes 12 points, few enough to be returned whole.
    EXPECT_EQ(w.size(), 12u);  // few points: all of them
    // A reversed window returns nothing.
    EXPECT_TRUE(s.Decimated(a, 5, 4, columns).empty());
}

TEST(SeriesStore, CsvPutsTheSeriesSideBySide) {
    // UTC makes the expected timestamps independent of the machine's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    SeriesStore s;
    const int a = s.Add({"A相电压", "V", Kind::Analog});
    const int b = s.Add({"门磁,前门", "", Kind::Switch});
    const double t0 = 1796083200000.0;  // 2026-12-01 00:00:00 UTC
    s.Append(a, t0, 220.5);
    s.Append(b, t0, 1);
    s.Gap(a, t0 + 1500);
    s.Append(b, t0 + 1500, 0);
    // The CSV truncates 3000.25 ms to .000, while Span reports the exact value.
    s.Append(a, t0 + 3000.25, 221);
    // The second series' name is quoted because it contains a comma. The gap leaves an empty volts
    // cell, and the last row has no door value.
    EXPECT_EQ(s.Csv(),
              "\xEF\xBB\xBF"
              "时间,A相电压(V),\"门磁,前门\"\r\n"
              "2026-12-01 00:00:00.000,220.5,1\r\n"
              "2026-12-01 00:00:01.500,,0\r\n"
              "2026-12-01 00:00:03.000,221,\r\n");
    EXPECT_EQ(s.PointsHeld(), 5u);
    EXPECT_EQ(s.Span(), std::make_pair(t0, t0 + 3000.25));
}
