/*
 * Builds a two-tab widget: a channel plot fed from the logic's channel grid, and a response-time
 * histogram with a clear button and a summary line. The constructor chains onto the logic's
 * onCycleEnd hook, so every ended cycle reaches CycleEnded. A good reply samples the channels and
 * adds its time to the histogram; any other outcome except Late records a rejected sample. A
 * repeating timer redraws the histogram only when dirty_ is set, so a burst of replies costs at
 * most one redraw per kRedrawMs.
 */
#include "benchplots.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "barview.h"
#include "formtest.h"
#include "plotpanel.h"

namespace bench {

BenchPlots::BenchPlots(TFormTest &logic, ui::IPrompts &prompts, const ui::TimerFactory &timers, QWidget *parent)
    : QTabWidget(parent), redraw_(timers()) {
    // Grid column 0 holds the names and column 1 the values, from the first row on, and only
    // filled rows are plotted.
    plot::GridColumns columns;
    columns.name = 0;
    columns.value = 1;
    columns.firstRow = 0;
    columns.filledOnly = true;
    channels_ = new plot::PlotPanel(logic.channels, columns, prompts, timers());
    channels_->setObjectName(QStringLiteral("benchChannelPlot"));
    // The first channels until the user chooses.
    channels_->Tick({0, 1, 2});
    addTab(channels_, tr("通道曲线"));

    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    times_ = new plot::BarView(prompts);
    times_->setObjectName(QStringLiteral("benchResponseTimes"));
    times_->SetCsv([this] { return histogram_.Csv(); });
    auto *clear = new QPushButton(tr("清空"));
    connect(clear, &QPushButton::clicked, this, [this] {
        histogram_.Clear();
        ShowTimes();
    });
    times_->Controls()->addWidget(clear);
    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("benchResponseSummary"));
    v->addWidget(times_, 1);
    v->addWidget(summary_);
    addTab(page, tr("响应时间"));

    // One hook for every watcher: the one before keeps its calls.
    QPointer<BenchPlots> alive(this);
    logic.onCycleEnd = [previous = logic.onCycleEnd, alive](int cycle, Outcome o, qint64 rt) {
        if (previous) previous(cycle, o, rt);
        if (alive) alive->CycleEnded(o, rt);
    };
    // The callback captures this, which is why the destructor stops the timer.
    redraw_->SetTimeout([this] {
        if (dirty_) ShowTimes();
    });
    redraw_->Start(kRedrawMs);
    // The first draw shows the "no good reply yet" summary before any cycle ends.
    ShowTimes();
}

BenchPlots::~BenchPlots() { redraw_->Stop(); }

void BenchPlots::CycleEnded(Outcome o, qint64 responseMs) {
    // A late reply relabels a send already ended as a gap.
    if (o == Outcome::Late) return;
    if (o == Outcome::Good) {
        channels_->Sampler().Sample();
        histogram_.Add(static_cast<double>(responseMs));
        dirty_ = true;
    } else {
        channels_->Sampler().Rejected();
    }
}

void BenchPlots::ShowTimes() {
    // Clearing the flag first means a good reply arriving during the redraw marks the view dirty
    // again.
    dirty_ = false;
    plot::BarData data;
    std::vector<double> counts;
    for (const plot::Histogram::Bin &b : histogram_.Bins()) {
        data.categories << QStringLiteral("%1-%2").arg(b.from).arg(b.to);
        counts.push_back(static_cast<double>(b.count));
    }
    data.names << tr("次数");
    data.values = {counts};
    data.valueTitle = tr("次数");
    data.categoryTitle = tr("响应时间（毫秒）");
    times_->Show(data);
    // With no samples the summary shows a placeholder; otherwise it shows count, minimum, mean to
    // one decimal, and maximum.
    summary_->setText(histogram_.Total() == 0
                          ? tr("响应时间（毫秒）：尚无正常应答")
                          : tr("响应时间（毫秒）：%1次，最短%2，平均%3，最长%4")
                                .arg(histogram_.Total())
                                .arg(histogram_.Min())
                                .arg(histogram_.Mean(), 0, 'f', 1)
                                .arg(histogram_.Max()));
}

}  // namespace bench
