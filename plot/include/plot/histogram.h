// Response times of a session, counted per whole millisecond: memory grows
// with the spread of the times (at most the longest wait), not with their
// number, so a week of sends stays small. Shown as bins of a round width.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plot {

class Histogram {
public:
    void Add(double ms);  // negative or not a number: ignored
    void Clear() {
        counts_.clear();
        total_ = 0;
        sum_ = 0;
    }
    int64_t Total() const { return total_; }
    // Of the times added; -1 when there is none.
    double Min() const { return counts_.empty() ? -1 : static_cast<double>(counts_.begin()->first); }
    double Max() const { return counts_.empty() ? -1 : static_cast<double>(counts_.rbegin()->first); }
    double Mean() const { return total_ ? sum_ / static_cast<double>(total_) : -1; }

    struct Bin {
        int64_t from, to;  // ms, from <= t < to
        int64_t count;
    };
    // Bins of width 1, 2 or 5 times a power of ten, from the bin of the
    // shortest time to that of the longest, at most maxBins of them; empty
    // bins inside the span are kept.
    std::vector<Bin> Bins(int maxBins = 30) const;
    // "响应时间(ms)", "次数" per bin; UTF-8 with a BOM, CRLF lines.
    std::string Csv(int maxBins = 30) const;

private:
    std::map<int64_t, int64_t> counts_;
    int64_t total_ = 0;
    double sum_ = 0;
};

}  // namespace plot
