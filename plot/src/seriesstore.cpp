/*
 * Holds one time-ordered deque of points per series, trims each deque by count and age on append,
 * and serves the points either thinned for drawing or as a side-by-side CSV. Add hands out indices
 * that Append, Decimated and Csv use; Clear invalidates them, while ClearPoints keeps them. Append
 * keeps each deque sorted by time, and Decimated depends on that order for its binary searches. A
 * NaN value marks a gap, which Decimated and Csv both carry through as a break rather than as a
 * number.
 */
#include "plot/seriesstore.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>

namespace plot {

// The returned index is the new series' position in series_ and stays valid until Clear; the
// series starts with no points.
int SeriesStore::Add(SeriesInfo info) {
    series_.push_back({std::move(info), {}});
    return Count() - 1;
}

void SeriesStore::Clear() { series_.clear(); }

// Keeps every series and its index, dropping only the points.
void SeriesStore::ClearPoints() {
    for (Series &s : series_) s.points.clear();
}

void SeriesStore::Append(int i, double t, double v) {
    std::deque<Point> &p = series_.at(static_cast<size_t>(i)).points;
    // A time earlier than the newest point means the clock went back, so the whole history is
    // dropped to keep the deque sorted. Equal times are kept.
    if (!p.empty() && t < p.back().t) p.clear();
    // Two gaps in a row say no more than one.
    if (std::isnan(v) && !p.empty() && p.back().Gap()) return;
    // After the push, points leave from the front while there are more than maxPoints, or while
    // they are older than maxAgeMs behind the point just added. With a 10000 ms limit and a newest
    // time of 99900, the point at 89900 is still kept.
    p.push_back({t, v});
    while (p.size() > limits_.maxPoints || (p.size() > 1 && t - p.front().t > limits_.maxAgeMs)) p.pop_front();
}

std::pair<double, double> SeriesStore::Span() const {
    // Starting at +inf and -inf lets the first non-empty series set both ends. If every series is
    // empty, lo stays above hi and (0,0) is returned.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Series &s : series_) {
        if (s.points.empty()) continue;
        lo = std::min(lo, s.points.front().t);
        hi = std::max(hi, s.points.back().t);
    }
    return lo <= hi ? std::make_pair(lo, hi) : std::make_pair(0.0, 0.0);
}

// Returns the points covering [t0,t1], thinned to about four per column when there are more than
// that.
std::vector<Point> SeriesStore::Decimated(int i, double t0, double t1, int columns) const {
    const std::deque<Point> &p = Points(i);
    std::vector<Point> out;
    if (p.empty() || t1 < t0) return out;
    // first is the first point at or after t0, and last is one past the final point at or before
    // t1.
    auto first = std::lower_bound(p.begin(), p.end(), t0, [](const Point &a, double t) { return a.t < t; });
    auto last = std::upper_bound(first, p.end(), t1, [](double t, const Point &a) { return t < a.t; });
    // Each end is widened by one point so lines run off the window's edges. A window from 1000.5
    // to 1010.5 over integer times yields the points 1000 through 1011.
    if (first != p.begin()) --first;
    if (last != p.end()) ++last;
    const size_t n = static_cast<size_t>(last - first);
    columns = std::max(columns, 1);
    // At most four points per column are returned whole, without thinning.
    if (n <= static_cast<size_t>(columns) * 4) return {first, last};

    out.reserve(static_cast<size_t>(columns) * 4 + 8);
    const double width = (t1 - t0) / columns;
    // One column's run of values between gaps: first, lowest, highest, last.
    const Point *runFirst = nullptr, *lo = nullptr, *hi = nullptr, *runLast = nullptr;
    auto flush = [&] {
        if (!runFirst) return;
        // First stays first and last stays last; only lo and hi are put in time order, so the
        // output stays sorted. A point that fills several roles, such as first and lowest, is
        // written once, because equal consecutive points are skipped.
        const Point *pick[4] = {runFirst, lo, hi, runLast};
        std::sort(pick + 1, pick + 3, [](const Point *a, const Point *b) { return a->t < b->t; });
        for (int k = 0; k < 4; ++k)
            if (out.empty() || out.back().t != pick[k]->t || out.back().v != pick[k]->v) out.push_back(*pick[k]);
        runFirst = lo = hi = runLast = nullptr;
    };
    // No point gives this column index, so the first point always opens a run.
    long column = std::numeric_limits<long>::min();
    for (auto it = first; it != last; ++it) {
        // The edge points added by widening fall in column -1 or in column columns. A zero width
        // (t0 == t1) puts every point in column 0.
        const long c = width > 0 ? static_cast<long>(std::floor((it->t - t0) / width)) : 0;
        if (c != column) {
            flush();
            column = c;
        }
        // A gap closes the current run and is copied through, so the line breaks where the data
        // did.
        if (it->Gap()) {
            flush();
            out.push_back(*it);
            continue;
        }
        const Point *q = &*it;
        if (!runFirst) runFirst = lo = hi = q;
        if (q->v < lo->v) lo = q;
        if (q->v > hi->v) hi = q;
        runLast = q;
    }
    flush();
    return out;
}

namespace {

// Formats epoch milliseconds as local time to the millisecond. floor keeps negative times on the
// correct second, and the clamp holds the field to three digits.
std::string Stamp(double ms) {
    const auto whole = static_cast<time_t>(std::floor(ms / 1000));
    const int milli = static_cast<int>(ms - static_cast<double>(whole) * 1000);
    std::tm tm{};
    localtime_r(&whole, &tm);
    char b[40];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, std::clamp(milli, 0, 999));
    return b;
}

}  // namespace

std::string CsvCell(const std::string &text) {
    // Text without a comma, quote or line break is written as it is. Otherwise it is wrapped in
    // quotes and each inner quote is doubled.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string CsvNumber(double v) {
    char b[32];
    // %.10g gives up to ten significant digits without trailing zeros, so 220.5 prints as 220.5
    // and 221 prints as 221.
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}

std::string SeriesStore::Csv() const {
    std::string out = "\xEF\xBB\xBF";  // spreadsheets read UTF-8 only with it
    out += "时间";
    for (const Series &s : series_) out += "," + CsvCell(s.info.unit.empty() ? s.info.name : s.info.name + "(" + s.info.unit + ")");
    out += "\r\n";
    // Rows by time; a series with two points of one time (records stamped
    // alike) fills a second row of that time rather than overwriting.
    std::map<std::pair<double, int>, std::vector<std::string>> rows;
    for (size_t i = 0; i < series_.size(); ++i) {
        // NaN equals no time, so the first point always gets repeat 0.
        double last = std::nan("");
        int repeat = 0;
        for (const Point &p : series_[i].points) {
            // repeat counts the earlier points of this series at the same time, so each one gets
            // its own row keyed (time, repeat). Points of different series with the same key share
            // a line.
            repeat = p.t == last ? repeat + 1 : 0;
            last = p.t;
            std::vector<std::string> &row = rows[{p.t, repeat}];
            // Each row has one cell per series. Cells for series with no point there, and cells
            // for gaps, stay empty.
            row.resize(series_.size());
            if (!p.Gap()) row[i] = CsvNumber(p.v);
        }
    }
    for (auto &[at, row] : rows) {
        out += Stamp(at.first);
        row.resize(series_.size());
        for (const std::string &c : row) out += "," + c;
        out += "\r\n";
    }
    return out;
}

size_t SeriesStore::PointsHeld() const {
    size_t n = 0;
    for (const Series &s : series_) n += s.points.size();
    return n;
}

// An estimate that counts only the Point and Series objects, not the bookkeeping inside the deques
// or the vector.
size_t SeriesStore::MemoryBytes() const { return PointsHeld() * sizeof(Point) + series_.size() * sizeof(Series); }

}  // namespace plot
