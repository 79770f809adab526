// The bench's plots: the channel values of every send against time (a
// send without a good reply leaves a gap) and the session's response times
// as a histogram. Watches the logic's cycle ends.
#pragma once
#include <QTabWidget>
#include <memory>

#include "plot/histogram.h"
#include "ui/prompts.h"
#include "ui/timer.h"

class QLabel;

namespace plot {
class BarView;
class PlotPanel;
}  // namespace plot

namespace bench {

class TFormTest;
enum class Outcome;

class BenchPlots : public QTabWidget {
    Q_OBJECT
public:
    // The logic outlives the plots. Timers: the channel plot's redraws and
    // the histogram's.
    BenchPlots(TFormTest &logic, ui::IPrompts &prompts, const ui::TimerFactory &timers, QWidget *parent = nullptr);
    ~BenchPlots() override;

    static constexpr int kRedrawMs = 500;

    plot::PlotPanel &Channels() const { return *channels_; }
    plot::BarView &Times() const { return *times_; }
    const plot::Histogram &Histogram() const { return histogram_; }
    QLabel *Summary() const { return summary_; }
    // The histogram as it stands now (the timer does this when it changed).
    void ShowTimes();

private:
    void CycleEnded(Outcome o, qint64 responseMs);

    plot::PlotPanel *channels_ = nullptr;
    plot::BarView *times_ = nullptr;
    QLabel *summary_ = nullptr;
    plot::Histogram histogram_;
    std::unique_ptr<ui::ITimer> redraw_;
    bool dirty_ = false;
};

}  // namespace bench
