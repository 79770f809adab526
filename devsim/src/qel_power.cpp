// The power-consumption unit's records (0xF7): a day as 24 hourly records,
// a month as one record a day, a year as one a month. The same request
// again hands out the next record, until a reply without one ends the set.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "devsim/calendar.h"
#include "devsim/qel.h"
#include "kit/frame.h"

namespace devsim {

namespace {

unsigned U8(const std::string &s, size_t i) { return static_cast<unsigned char>(s[i]); }
unsigned U16(const std::string &s, size_t i) { return U8(s, i) << 8 | U8(s, i + 1); }
void Put8(std::string &o, unsigned v) { o += static_cast<char>(v & 0xFF); }
void PutFloat(std::string &o, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) Put8(o, bits >> (8 * i));  // lowest byte first
}

int DaysIn(int year, int month) {
    return static_cast<int>(DaysFromCivil(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) -
                            DaysFromCivil(year, month, 1));
}

// Consumption of one meter in one hour: its rate, shaped by the hour of the
// day and the day, so neighbouring records differ.
double Hourly(const PowerLog &p, size_t meter, int day, int hour) {
    return p.hourly[meter] * (1.0 + ((day + hour) % 5) * 0.1);
}

}  // namespace

std::vector<std::vector<float>> PowerRecords(const PowerLog &p, int year, int month, int day, int span) {
    std::vector<std::vector<float>> out;
    const size_t meters = std::min<size_t>(p.hourly.size(), 250);
    auto record = [&](int m, int d, int h, const std::vector<double> &sums) {
        std::vector<float> r = {float(year), float(m), float(d), float(h)};
        for (double v : sums) r.push_back(static_cast<float>(std::round(v * 1000) / 1000));
        out.push_back(std::move(r));
    };
    auto dayTotal = [&](int d, std::vector<double> &sums) {
        for (int h = 0; h < 24; ++h)
            for (size_t k = 0; k < meters; ++k) sums[k] += Hourly(p, k, d, h);
    };
    if (span == 1) {
        for (int h = 0; h < 24; ++h) {
            std::vector<double> v(meters);
            for (size_t k = 0; k < meters; ++k) v[k] = Hourly(p, k, day, h);
            record(month, day, h, v);
        }
    } else if (span == 2) {
        for (int d = 1; d <= DaysIn(year, month); ++d) {
            std::vector<double> v(meters);
            dayTotal(d, v);
            record(month, d, 0, v);
        }
    } else {
        for (int m = 1; m <= 12; ++m) {
            std::vector<double> v(meters);
            for (int d = 1; d <= DaysIn(year, m); ++d) dayTotal(d, v);
            record(m, 0, 0, v);
        }
    }
    return out;
}

QelDevice::Reply QelDevice::PowerHistory(const Request &r) {
    if (r.info.size() < 7) return {kit::kRtnFormat, {}, -1, false};
    const int year = static_cast<int>(U16(r.info, 0)), month = static_cast<int>(U16(r.info, 2));
    const int day = static_cast<int>(U16(r.info, 4)), span = static_cast<int>(U8(r.info, 6));
    const bool valid = span >= 1 && span <= 3 &&
                       ValidDateTime(year, span == 3 ? 1 : month, span == 1 ? day : 1, 0, 0, 0);
    if (!valid) return {kit::kRtnData, {}, -1, false};
    PowerLog &p = state_.power;
    const std::string request = r.info.substr(0, 7);
    if (request != p.request) {
        p.request = request;
        p.next = 0;
    }
    const auto all = PowerRecords(p, year, month, day, span);
    std::string o;
    if (p.next >= all.size()) {
        // The set is done; the same request starts it again.
        p.request.clear();
        p.next = 0;
        Put8(o, 0);
        Put8(o, 0);
        Put8(o, 0);
        return {0, o, -1, false};
    }
    const std::vector<float> &rec = all[p.next++];
    const size_t left = all.size() - p.next;
    Put8(o, static_cast<unsigned>(left >> 8));
    Put8(o, static_cast<unsigned>(left));
    Put8(o, 1);
    Put8(o, static_cast<unsigned>(rec.size()));
    for (float f : rec) PutFloat(o, f);
    Put8(o, 0);
    return {0, o, -1, false};
}

}  // namespace devsim
