/*
 * Places device records by their own timestamps into a SeriesStore and sums them into calendar
 * buckets of local time through QDateTime. FillByTime and SumPerBucket both skip chosen indices
 * outside the table and rows whose time is not finite. A row shorter than the channel list reads
 * NaN for the missing channels. BucketStart and PreviousBucket drive the walk over buckets, and
 * BucketLabel and BarsCsv turn the result into text.
 */
#include "plot/records.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace plot {

namespace {

// Converts to local time after flooring to a whole millisecond.
QDateTime Local(double t) { return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(t))); }
double Ms(const QDateTime &d) { return static_cast<double>(d.toMSecsSinceEpoch()); }

}  // namespace

Placed FillByTime(SeriesStore &store, const RecordTable &table, const QList<int> &chosen) {
    // Series i stands for columns[i], not chosen[i], because invalid entries are dropped: chosen
    // {0, 5, 2} on three channels gives two series, for channels 0 and 2.
    store.Clear();
    QList<int> columns;
    for (int c : chosen)
        if (c >= 0 && c < static_cast<int>(table.channels.size())) {
            store.Add(table.channels[static_cast<size_t>(c)]);
            columns << c;
        }
    Placed placed;
    std::vector<int> order;
    for (int r = 0; r < table.Rows(); ++r) {
        // NaN or infinite times are counted as untimed and not drawn.
        if (std::isfinite(table.times[static_cast<size_t>(r)])) order.push_back(r);
        else ++placed.untimed;
    }
    // Stable: records of one time stay in the order they were read.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return table.times[static_cast<size_t>(a)] < table.times[static_cast<size_t>(b)]; });
    for (int r : order) {
        const std::vector<double> &row = table.values[static_cast<size_t>(r)];
        for (int i = 0; i < columns.size(); ++i) {
            const auto c = static_cast<size_t>(columns[i]);
            // A missing or NaN value is appended as a gap at that record's time.
            store.Append(i, table.times[static_cast<size_t>(r)], c < row.size() ? row[c] : std::nan(""));
        }
    }
    placed.rows = static_cast<int>(order.size());
    return placed;
}

double BucketStart(double t, Bucket b) {
    const QDateTime d = Local(t);
    switch (b) {
    // Each case truncates the local time to its start: 14:37 on 2026-03-05 becomes 14:00 (Hour),
    // 00:00 (Day) or 00:00 on 2026-03-01 (Month).
    case Bucket::Hour: return Ms(QDateTime(d.date(), QTime(d.time().hour(), 0)));
    case Bucket::Day: return Ms(QDateTime(d.date(), QTime(0, 0)));
    case Bucket::Month: return Ms(QDateTime(QDate(d.date().year(), d.date().month(), 1), QTime(0, 0)));
    }
    // This is reached only for a value outside the enum.
    return t;
}

namespace {

// The start of the bucket before the one starting at start.
double PreviousBucket(double start, Bucket b) {
    // One millisecond before a bucket's start lies inside the previous bucket.
    const double before = BucketStart(start - 1, b);
    // An hour a clock change repeats reads as its first: step back a real hour.
    return before < start ? before : start - 3600 * 1000.0;
}

}  // namespace

QString BucketLabel(double start, Bucket b) {
    static const QString formats[] = {QStringLiteral("yyyy-MM-dd HH:00"), QStringLiteral("yyyy-MM-dd"),
                                      QStringLiteral("yyyy-MM")};
    // The format is picked by the enum's order: Hour, Day, Month.
    return Local(start).toString(formats[static_cast<int>(b)]);
}

Bars SumPerBucket(const RecordTable &table, const QList<int> &chosen, Bucket bucket) {
    Bars bars;
    bars.bucket = bucket;
    QList<int> columns;
    for (int c : chosen)
        if (c >= 0 && c < static_cast<int>(table.channels.size())) {
            bars.series.push_back(table.channels[static_cast<size_t>(c)]);
            columns << c;
        }
    double lo = INFINITY, hi = -INFINITY;
    for (double t : table.times)
        if (std::isfinite(t)) {
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
    bars.sums.resize(bars.series.size());
    // When no row has a finite time, the result keeps its series but has no starts and empty sums.
    if (lo > hi) return bars;
    // The newest buckets are the ones wanted; a span too long for its
    // bucket (years by the hour) loses its oldest end.
    // Walked back from the newest, so a long span costs no more than kMaxBuckets.
    const double first = BucketStart(lo, bucket);
    std::vector<double> starts;
    // For example, with Day buckets and records from Mar 1 10:00 to Mar 3 08:00, starts are
    // collected as Mar 3, Mar 2, Mar 1 and then reversed.
    for (double s = BucketStart(hi, bucket); s >= first; s = PreviousBucket(s, bucket)) {
        // The size is checked before each push, so at most kMaxBuckets are kept. cut is set only
        // when an older bucket was still due.
        if (starts.size() == static_cast<size_t>(Bars::kMaxBuckets)) {
            bars.cut = true;
            break;
        }
        starts.push_back(s);
    }
    std::reverse(starts.begin(), starts.end());
    bars.starts = starts;
    for (auto &s : bars.sums) s.assign(starts.size(), std::nan(""));
    for (int r = 0; r < table.Rows(); ++r) {
        const double t = table.times[static_cast<size_t>(r)];
        // After a cut, records older than the oldest kept bucket are skipped.
        if (!std::isfinite(t) || t < starts.front()) continue;
        // The last bucket starting at or before t.
        const auto k = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), t) - starts.begin() - 1);
        const std::vector<double> &row = table.values[static_cast<size_t>(r)];
        for (int i = 0; i < columns.size(); ++i) {
            const auto c = static_cast<size_t>(columns[i]);
            const double v = c < row.size() ? row[c] : std::nan("");
            if (!std::isfinite(v)) continue;
            double &sum = bars.sums[static_cast<size_t>(i)][k];
            // The first number replaces the NaN, so a bucket whose values are all NaN stays NaN.
            sum = std::isnan(sum) ? v : sum + v;
        }
    }
    return bars;
}

std::string BarsCsv(const Bars &bars) {
    std::string out = "\xEF\xBB\xBF";
    out += "时段";
    for (const SeriesInfo &s : bars.series) out += "," + CsvCell(s.unit.empty() ? s.name : s.name + "(" + s.unit + ")");
    out += "\r\n";
    for (size_t k = 0; k < bars.starts.size(); ++k) {
        // The label formats contain no commas, so labels are written without CsvCell.
        out += BucketLabel(bars.starts[k], bars.bucket).toStdString();
        for (const auto &sums : bars.sums) {
            out += ",";
            // A NaN sum is written as an empty cell.
            if (!std::isnan(sums[k])) out += CsvNumber(sums[k]);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace plot
