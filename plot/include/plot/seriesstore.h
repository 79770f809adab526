// The values behind a live plot, without widgets: named series of (time,
// value) points, each bounded in count and age so a week of polling keeps
// flat memory, reduced for drawing (the extremes of every pixel column
// stay), and written out as CSV. A value that was not accepted (bad frame,
// no reply) is a gap, never a zero.
#pragma once
#include <cmath>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace plot {

enum class Kind { Analog, Switch };  // switches are drawn as steps on their own axis

struct SeriesInfo {
    std::string name;
    std::string unit;
    Kind kind = Kind::Analog;
};

struct Point {
    double t;  // ms since the epoch
    double v;  // NaN: a gap
    bool Gap() const { return std::isnan(v); }
};

struct StoreLimits {
    size_t maxPoints = 100000;             // per series
    double maxAgeMs = 24 * 3600 * 1000.0;  // behind the newest point of the series
};

// A CSV cell, quoted where it must be; a number as the exports write it.
std::string CsvCell(const std::string &text);
std::string CsvNumber(double v);

class SeriesStore {
public:
    using Limits = StoreLimits;
    explicit SeriesStore(Limits limits = {}) : limits_(limits) {}

    int Add(SeriesInfo info);  // the new series' index
    void Clear();              // drops every series
    void ClearPoints();        // keeps the series, drops their points
    int Count() const { return static_cast<int>(series_.size()); }
    const SeriesInfo &Info(int i) const { return series_.at(static_cast<size_t>(i)).info; }
    void SetInfo(int i, SeriesInfo info) { series_.at(static_cast<size_t>(i)).info = std::move(info); }
    const std::deque<Point> &Points(int i) const { return series_.at(static_cast<size_t>(i)).points; }
    const Limits &Limit() const { return limits_; }

    // Times go forward per series; an earlier one (a clock set back) starts
    // the series afresh rather than folding the line over itself.
    void Append(int i, double t, double v);
    void Gap(int i, double t) { Append(i, t, std::nan("")); }

    // The span of every point held; {0, 0} when there is none.
    std::pair<double, double> Span() const;

    // The points of series i in [t0, t1] for a plot `columns` wide: per
    // column the first, lowest, highest and last point in time order, a gap
    // kept where it fell; the point just outside each end is kept too, so
    // the line runs to the edges.
    std::vector<Point> Decimated(int i, double t0, double t1, int columns) const;

    // Every series side by side, one row per time: "时间" as local
    // yyyy-MM-dd HH:mm:ss.zzz, then "name(unit)" per series, an empty cell
    // for a gap or no value. UTF-8 with a BOM, CRLF lines.
    std::string Csv() const;

    size_t PointsHeld() const;
    size_t MemoryBytes() const;  // about, for the benchmark

private:
    struct Series {
        SeriesInfo info;
        std::deque<Point> points;
    };
    Limits limits_;
    std::vector<Series> series_;
};

}  // namespace plot
