// A grid's live plot: the channel rows to tick beside the chart. Owns the
// store and the sampler; the grid outlives it.
#pragma once
#include <QWidget>
#include <memory>

#include "plot/gridsampler.h"
#include "plotview.h"

class QListWidget;

namespace plot {

class PlotPanel : public QWidget {
    Q_OBJECT
public:
    PlotPanel(ui::TextGrid &grid, GridColumns columns, ui::IPrompts &prompts, std::unique_ptr<ui::ITimer> timer,
              QWidget *parent = nullptr);

    SeriesStore &Store() { return store_; }
    GridSampler &Sampler() { return sampler_; }
    PlotView &View() { return *view_; }
    QListWidget *ChannelList() const { return list_; }
    // Ticks channel rows now, and those not there yet once they appear.
    void Tick(const QList<int> &channels);

private:
    void ShowChannels();
    void Ticked();

    SeriesStore store_;
    GridSampler sampler_;
    QListWidget *list_ = nullptr;
    PlotView *view_ = nullptr;
    QList<int> wanted_;
};

}  // namespace plot
