#include "plotpanel.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "channellist.h"

namespace plot {

PlotPanel::PlotPanel(ui::TextGrid &grid, GridColumns columns, ui::IPrompts &prompts,
                     std::unique_ptr<ui::ITimer> timer, QWidget *parent)
    : QWidget(parent),
      sampler_(store_, grid, columns, [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()); }) {
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("plotChannels"));
    list_->setMaximumWidth(200);
    setMinimumHeight(260);
    view_ = new PlotView(store_, prompts, std::move(timer));
    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(tr("曲线通道（勾选）：")));
    side->addWidget(list_, 1);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addLayout(side);
    h->addWidget(view_, 1);
    connect(list_, &QListWidget::itemChanged, this, &PlotPanel::Ticked);
    connect(&sampler_, &GridSampler::channelsChanged, this, &PlotPanel::ShowChannels);
    ShowChannels();
}

void PlotPanel::ShowChannels() {
    FillChannelList(*list_, sampler_.Channels(), wanted_);
    // Rows come and go while a reply is decoded: the choice stays, only
    // names are read again.
    if (sampler_.Relabel()) view_->SeriesChanged();
}

void PlotPanel::Tick(const QList<int> &channels) {
    wanted_ = Normalized(channels);
    sampler_.Choose(wanted_);
    view_->SeriesChanged();
    ShowChannels();
}

void PlotPanel::Ticked() {
    // Only what the user ticks changes the choice; rows not shown keep theirs.
    const QList<int> chosen = TickedChannels(*list_, wanted_);
    if (chosen == wanted_) return;
    Tick(chosen);
}

}  // namespace plot
