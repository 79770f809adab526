// Records read back from a device (history, power consumption), plotted
// against the time each record carries rather than the order it came in,
// and summed into bars per hour, day or month. No widgets.
#pragma once
#include <QList>
#include <QString>
#include <string>
#include <vector>

#include "plot/seriesstore.h"

namespace plot {

// One table of records: a time per row (ms since the epoch, NaN when the
// row's time could not be read) and a value per channel (NaN: no number).
struct RecordTable {
    std::vector<SeriesInfo> channels;
    std::vector<double> times;
    std::vector<std::vector<double>> values;  // [row][channel]
    int Rows() const { return static_cast<int>(times.size()); }
};

// The store gets one series per chosen channel, its points in time order.
// Records of equal time keep the order they were read in, both drawn (the
// line goes straight up between them) and both exported. Rows without a
// time are left out and counted.
struct Placed {
    int rows = 0;       // records drawn
    int untimed = 0;    // records without a readable time
};
Placed FillByTime(SeriesStore &store, const RecordTable &table, const QList<int> &chosen);

enum class Bucket { Hour, Day, Month };

// Local calendar time: the start of the bucket that holds t.
double BucketStart(double t, Bucket b);
// "2026-03-01 14时", "2026-03-01", "2026-03": the bucket as shown and exported.
QString BucketLabel(double start, Bucket b);

// Sums per bucket and chosen channel, every bucket from the first record's
// to the last one's. A bucket no record fell in is NaN (no bar: unknown is
// not zero), as is a channel with no number in any of the bucket's records.
struct Bars {
    Bucket bucket = Bucket::Hour;
    std::vector<SeriesInfo> series;
    std::vector<double> starts;
    std::vector<std::vector<double>> sums;  // [series][bucket]
    bool cut = false;  // the oldest buckets were left out, past kMaxBuckets
    static constexpr int kMaxBuckets = 2000;
};
Bars SumPerBucket(const RecordTable &table, const QList<int> &chosen, Bucket bucket);

// "时段" and a column per series; an empty cell where there is no sum.
// UTF-8 with a BOM, CRLF lines, as the store's export.
std::string BarsCsv(const Bars &bars);

}  // namespace plot
