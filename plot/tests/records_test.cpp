#include "plot/records.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <cmath>
#include <ctime>

#include "plot/histogram.h"

using plot::Bucket;
using plot::RecordTable;
using plot::SeriesStore;

namespace {

// A zone with clock changes, so the hour buckets meet them.
const bool zone = [] {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return true;
}();

int argc = 1;
char name[] = "plot_records_test";
char *argv[] = {name, nullptr};
QCoreApplication app(argc, argv);

double At(const char *local) {
    return static_cast<double>(QDateTime::fromString(QString::fromLatin1(local), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                   .toMSecsSinceEpoch());
}

const double kNan = std::nan("");

RecordTable Table(std::vector<std::pair<double, std::vector<double>>> rows) {
    RecordTable t;
    t.channels = {{"电压", "V", plot::Kind::Analog}, {"电量", "kWh", plot::Kind::Analog}};
    for (auto &[time, values] : rows) {
        t.times.push_back(time);
        t.values.push_back(values);
    }
    return t;
}

}  // namespace

TEST(Records, PlacedByTheirTimeNotTheirOrder) {
    // Read newest first, one pair stamped alike, one row without a time,
    // one value that is no number.
    const RecordTable t = Table({{At("2026-03-02 10:00:00"), {3, 30}},
                                 {At("2026-03-01 10:00:00"), {1, 10}},
                                 {kNan, {9, 90}},
                                 {At("2026-03-01 12:00:00"), {2, kNan}},
                                 {At("2026-03-01 12:00:00"), {5, 50}}});
    SeriesStore store;
    const plot::Placed placed = plot::FillByTime(store, t, {1, 0, 7});
    EXPECT_EQ(placed.rows, 4);
    EXPECT_EQ(placed.untimed, 1);
    ASSERT_EQ(store.Count(), 2);  // channel 7 does not exist
    EXPECT_EQ(store.Info(0).name, "电量");
    std::vector<std::pair<double, double>> volts, energy;
    for (const plot::Point &p : store.Points(1)) volts.push_back({p.t, p.v});
    // Equal times: both kept, in the order they were read.
    const std::vector<std::pair<double, double>> want = {
        {At("2026-03-01 10:00:00"), 1}, {At("2026-03-01 12:00:00"), 2}, {At("2026-03-01 12:00:00"), 5},
        {At("2026-03-02 10:00:00"), 3}};
    EXPECT_EQ(volts, want);
    EXPECT_TRUE(store.Points(0)[1].Gap());
    // The export keeps both records of one time, a row each.
    EXPECT_EQ(store.Csv(),
              "\xEF\xBB\xBF时间,电量(kWh),电压(V)\r\n"
              "2026-03-01 10:00:00.000,10,1\r\n"
              "2026-03-01 12:00:00.000,,2\r\n"
              "2026-03-01 12:00:00.000,50,5\r\n"
              "2026-03-02 10:00:00.000,30,3\r\n");
}

TEST(Records, SumsPerBucket) {
    // Month ends (31 January, 29 February of a leap year), a record exactly
    // on a boundary, and buckets no record fell in.
    const RecordTable t = Table({{At("2028-01-31 23:00:00"), {0, 1.5}},
                                 {At("2028-01-31 23:59:59"), {0, 2}},
                                 {At("2028-02-01 00:00:00"), {0, 4}},
                                 {At("2028-02-29 22:00:00"), {0, 8}},
                                 {At("2028-04-01 00:00:00"), {0, 16}},
                                 {kNan, {0, 100}}});
    struct Case {
        Bucket bucket;
        size_t count;                                  // buckets from the first record's to the last's
        std::vector<std::pair<const char *, double>> some;  // a bucket's label and sum; NaN: no bar
        const char *first;
    };
    const Case cases[] = {
        {Bucket::Month, 4, {{"2028-01", 3.5}, {"2028-02", 12}, {"2028-03", kNan}, {"2028-04", 16}}, "2028-01"},
        {Bucket::Day, 62, {{"2028-01-31", 3.5}, {"2028-02-01", 4}, {"2028-02-02", kNan}, {"2028-02-29", 8},
                           {"2028-03-01", kNan}, {"2028-04-01", 16}}, "2028-01-31"},
        // The spring clock change (26 March 2028) has one hour less.
        {Bucket::Hour, 60 * 24 + 2 - 1, {{"2028-01-31 23:00", 3.5}, {"2028-02-01 00:00", 4}, {"2028-02-01 01:00", kNan}},
         "2028-01-31 23:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bucket));
        const plot::Bars bars = plot::SumPerBucket(t, {1}, c.bucket);
        ASSERT_EQ(bars.starts.size(), c.count);
        EXPECT_EQ(plot::BucketLabel(bars.starts.front(), c.bucket), QString::fromUtf8(c.first));
        for (size_t k = 1; k < bars.starts.size(); ++k)
            EXPECT_EQ(plot::BucketStart(bars.starts[k], c.bucket), bars.starts[k]) << k;
        for (const auto &[label, sum] : c.some) {
            size_t k = 0;
            while (k < bars.starts.size() && plot::BucketLabel(bars.starts[k], c.bucket) != QString::fromUtf8(label)) ++k;
            ASSERT_LT(k, bars.starts.size()) << label;
            if (std::isnan(sum)) EXPECT_TRUE(std::isnan(bars.sums[0][k])) << label;
            else EXPECT_DOUBLE_EQ(bars.sums[0][k], sum) << label;
        }
    }
    const plot::Bars months = plot::SumPerBucket(t, {1}, Bucket::Month);
    EXPECT_EQ(plot::BarsCsv(months),
              "\xEF\xBB\xBF时段,电量(kWh)\r\n2028-01,3.5\r\n2028-02,12\r\n2028-03,\r\n2028-04,16\r\n");
}

TEST(Records, LongSpansKeepTheNewestBuckets) {
    const RecordTable t = Table({{At("2020-01-01 00:00:00"), {0, 1}}, {At("2028-01-01 05:00:00"), {0, 2}}});
    const plot::Bars hours = plot::SumPerBucket(t, {1}, Bucket::Hour);
    ASSERT_EQ(hours.starts.size(), static_cast<size_t>(plot::Bars::kMaxBuckets));
    EXPECT_TRUE(hours.cut);
    EXPECT_EQ(plot::BucketLabel(hours.starts.back(), Bucket::Hour), QStringLiteral("2028-01-01 05:00"));
    EXPECT_DOUBLE_EQ(hours.sums[0].back(), 2);
    // Nothing read: no bars, no failure.
    EXPECT_TRUE(plot::SumPerBucket(Table({}), {0}, Bucket::Day).starts.empty());
}

TEST(Histogram, RoundBinsKeepEmptyOnesInside) {
    plot::Histogram h;
    for (double ms : {12.0, 12.9, 14.0, 47.0, -1.0, kNan}) h.Add(ms);
    EXPECT_EQ(h.Total(), 4);
    struct Case {
        int maxBins;
        int64_t width;
        size_t count;
    };
    for (const Case &c : {Case{100, 1, 36}, Case{30, 2, 18}, Case{10, 5, 8}, Case{4, 10, 4}, Case{1, 50, 1}}) {
        const auto bins = h.Bins(c.maxBins);
        ASSERT_EQ(bins.size(), c.count) << c.maxBins;
        int64_t sum = 0;
        for (const auto &b : bins) {
            EXPECT_EQ(b.to - b.from, c.width);
            EXPECT_EQ(b.from % c.width, 0);
            sum += b.count;
        }
        EXPECT_EQ(sum, 4);
        EXPECT_LE(bins.front().from, 12);
        EXPECT_GT(bins.back().to, 47);
    }
    EXPECT_EQ(h.Csv(4), "\xEF\xBB\xBF响应时间(ms),次数\r\n10-20,3\r\n20-30,0\r\n30-40,0\r\n40-50,1\r\n");
}

TEST(Records, HourBucketsAcrossClockChanges) {
    // A record every real hour through the spring change (02:00 does not
    // exist) and the autumn one (02:00 to 03:00 comes twice).
    for (const char *from : {"2026-03-29 00:30:00", "2026-10-25 00:30:00"}) {
        SCOPED_TRACE(from);
        std::vector<std::pair<double, std::vector<double>>> rows;
        for (int k = 0; k < 6; ++k) rows.push_back({At(from) + k * 3600000.0, {0, 1}});
        const plot::Bars hours = plot::SumPerBucket(Table(rows), {1}, Bucket::Hour);
        // An hour of the clock each: the missing one is no bucket, the
        // repeated one two.
        ASSERT_EQ(hours.starts.size(), 6u);
        for (size_t k = 0; k < hours.starts.size(); ++k) {
            if (k > 0) EXPECT_LT(hours.starts[k - 1], hours.starts[k]);
            EXPECT_EQ(hours.sums[0][k], 1) << k;
        }
        const plot::Bars days = plot::SumPerBucket(Table(rows), {1}, Bucket::Day);
        ASSERT_EQ(days.starts.size(), 1u);
        EXPECT_EQ(days.sums[0][0], 6);
    }
}
