// Redraw time and memory of a live plot against the points it holds: four
// channels (three analog, one switch) polled once a second, with a rejected
// poll now and then. The store's memory is flat past its limit; a redraw
// costs about the same at every size, as only a plot's width of points is
// drawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineSeries>
#include <cmath>
#include <fstream>
#include <string>

#include "plot/histogram.h"
#include "plot/records.h"
#include "plotview.h"
#include "ui/timer.h"

namespace {

class NoPrompts : public ui::IPrompts {
public:
    void Message(const QString &, const QString &, ui::Icon) override {}
    bool Confirm(const QString &, const QString &) override { return false; }
    QString OpenFile(const QString &, const QString &) override { return {}; }
    QString SaveFile(const QString &, const QString &, const QString &) override { return {}; }
    bool Input(const QString &, const QString &, QString &) override { return false; }
};

// The process's resident memory, for the whole picture (Qt included).
double RssMiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            in >> kb;
            return kb / 1024;
        }
        in.ignore(1 << 10, '\n');
    }
    return 0;
}

void Fill(plot::SeriesStore &store, int64_t polls) {
    store.Clear();
    for (const char *n : {"A相电压", "B相电压", "温度"}) store.Add({n, "V", plot::Kind::Analog});
    store.Add({"门磁", "", plot::Kind::Switch});
    for (int64_t k = 0; k < polls; ++k) {
        const double t = 1.7e12 + static_cast<double>(k) * 1000;
        const bool rejected = k % 97 == 0;
        for (int i = 0; i < 3; ++i)
            rejected ? store.Gap(i, t) : store.Append(i, t, 220 + 10 * std::sin(static_cast<double>(k) / 300 + i));
        store.Append(3, t, (k / 60) % 2);
    }
}

// Appending a poll: the cost of keeping the bound.
void BM_Append(benchmark::State &state) {
    plot::SeriesStore store;
    Fill(store, state.range(0));
    int64_t k = state.range(0);
    for (auto _ : state) {
        const double t = 1.7e12 + static_cast<double>(k++) * 1000;
        for (int i = 0; i < 4; ++i) store.Append(i, t, 1);
    }
    state.counters["points"] = static_cast<double>(store.PointsHeld());
    state.counters["MiB"] = static_cast<double>(store.MemoryBytes()) / (1 << 20);
}
BENCHMARK(BM_Append)->Arg(1000)->Arg(100000)->Arg(604800);  // up to a week at 1 Hz

// A full redraw of the whole span held, as after "复位" on a long run.
void BM_Redraw(benchmark::State &state) {
    plot::SeriesStore store;
    Fill(store, state.range(0));
    NoPrompts prompts;
    plot::PlotView view(store, prompts, ui::QtTimerFactory()());
    view.resize(1200, 500);
    view.SetSpanMs(1e12);
    view.SetPaused(true);
    for (auto _ : state) view.Refresh();
    size_t drawn = 0;
    for (int i = 0; i < store.Count(); ++i)
        for (auto *s : view.Segments(i)) drawn += static_cast<size_t>(s->count());
    state.counters["points"] = static_cast<double>(store.PointsHeld());
    state.counters["drawn"] = static_cast<double>(drawn);
    state.counters["MiB"] = static_cast<double>(store.MemoryBytes()) / (1 << 20);
    state.counters["rssMiB"] = RssMiB();
}
BENCHMARK(BM_Redraw)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(604800)->Unit(benchmark::kMillisecond);

// Records read back (history, power): a table of hourly records in the
// order a device hands them (newest first), placed by their time for the
// lines and summed per day for the bars. Redone whole after each read.
plot::RecordTable Hourly(int64_t rows) {
    plot::RecordTable t;
    for (const char *n : {"A相电压", "B相电压", "电量"}) t.channels.push_back({n, "", plot::Kind::Analog});
    for (int64_t k = rows - 1; k >= 0; --k) {
        t.times.push_back(1.7e12 + static_cast<double>(k) * 3600 * 1000);
        t.values.push_back({220 + std::sin(static_cast<double>(k)), 221, static_cast<double>(k % 7)});
    }
    return t;
}

void BM_RecordsByTime(benchmark::State &state) {
    const plot::RecordTable t = Hourly(state.range(0));
    plot::SeriesStore store(plot::StoreLimits{100000, INFINITY});
    for (auto _ : state) plot::FillByTime(store, t, {0, 1, 2});
    state.counters["points"] = static_cast<double>(store.PointsHeld());
    state.counters["MiB"] = static_cast<double>(store.MemoryBytes()) / (1 << 20);
}
BENCHMARK(BM_RecordsByTime)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SumPerDay(benchmark::State &state) {
    const plot::RecordTable t = Hourly(state.range(0));
    size_t buckets = 0;
    for (auto _ : state) buckets = plot::SumPerBucket(t, {0, 1, 2}, plot::Bucket::Day).starts.size();
    state.counters["buckets"] = static_cast<double>(buckets);
}
BENCHMARK(BM_SumPerDay)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A week of sends at 10 ms: the histogram's memory is its spread, not its count.
void BM_HistogramAdd(benchmark::State &state) {
    plot::Histogram h;
    int64_t k = 0;
    for (auto _ : state) h.Add(static_cast<double>(k++ % state.range(0)));
    state.counters["bins"] = static_cast<double>(h.Bins().size());
}
BENCHMARK(BM_HistogramAdd)->Arg(100)->Arg(10000);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
