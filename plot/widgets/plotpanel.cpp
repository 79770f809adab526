#include "plotpanel.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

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
    const QStringList labels = sampler_.Channels();
    const QSignalBlocker block(list_);
    for (int i = 0; i < labels.size(); ++i) {
        QListWidgetItem *item = list_->item(i);
        if (!item) {
            item = new QListWidgetItem(list_);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        }
        item->setCheckState(wanted_.contains(i) ? Qt::Checked : Qt::Unchecked);
        item->setText(labels[i]);
    }
    while (list_->count() > labels.size()) delete list_->takeItem(list_->count() - 1);
    // Rows come and go while a reply is decoded: the choice stays, only
    // names are read again.
    if (sampler_.Relabel()) view_->SeriesChanged();
}

void PlotPanel::Tick(const QList<int> &channels) {
    wanted_ = channels;
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    sampler_.Choose(wanted_);
    view_->SeriesChanged();
    ShowChannels();
}

void PlotPanel::Ticked() {
    // Only what the user ticks changes the choice; rows not shown keep theirs.
    QList<int> chosen;
    for (int i : wanted_)
        if (i >= list_->count()) chosen << i;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) chosen << i;
    std::sort(chosen.begin(), chosen.end());
    if (chosen == wanted_) return;
    Tick(chosen);
}

}  // namespace plot
