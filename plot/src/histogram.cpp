/*
 * Counts response times under whole-millisecond keys in an ordered map and regroups them on
 * request into bins of a round width, for display or CSV export.
 */
#include "plot/histogram.h"

#include <cmath>

#include "plot/seriesstore.h"

namespace plot {

void Histogram::Add(double ms) {
    // NaN fails ms >= 0 and is dropped here too.
    if (!(ms >= 0) || !std::isfinite(ms)) return;
    // The key is floored, but the sum keeps the exact time, so Mean is not rounded.
    ++counts_[static_cast<int64_t>(std::floor(ms))];
    ++total_;
    sum_ += ms;
}

std::vector<Histogram::Bin> Histogram::Bins(int maxBins) const {
    std::vector<Bin> bins;
    if (counts_.empty()) return bins;
    maxBins = std::max(maxBins, 1);
    const int64_t lo = counts_.begin()->first, hi = counts_.rbegin()->first;
    int64_t width = 1;
    // Widths are tried in the order 1, 2, 5, 10, 20, 50 and so on. For lo 3, hi 250 and 30 bins,
    // width 5 gives 51 bins and width 10 gives 25 - 0 + 1 = 26, so 10 is used.
    for (int64_t decade = 1;; decade *= 10) {
        bool found = false;
        for (int64_t f : {1, 2, 5}) {
            width = f * decade;
            if (hi / width - lo / width + 1 <= maxBins) {
                found = true;
                break;
            }
        }
        if (found) break;
    }
    // The first bin starts at a multiple of the width: 0 for lo 3 and width 10.
    const int64_t first = lo / width * width;
    for (int64_t from = first; from <= hi; from += width) bins.push_back({from, from + width, 0});
    for (const auto &[ms, n] : counts_) bins[static_cast<size_t>((ms - first) / width)].count += n;
    return bins;
}

std::string Histogram::Csv(int maxBins) const {
    std::string out = "\xEF\xBB\xBF";
    out += "响应时间(ms),次数\r\n";
    for (const Bin &b : Bins(maxBins))
        out += CsvCell(std::to_string(b.from) + "-" + std::to_string(b.to)) + "," + std::to_string(b.count) + "\r\n";
    return out;
}

}  // namespace plot
