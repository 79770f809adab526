/*
 * Shows records from source_ either as time lines in a PlotView or as per-bucket sums in a
 * BarView, chosen once by style, with a tickable channel list and a note beside them. Reload pulls
 * a fresh RecordTable, refreshes the channel rows and calls Draw. Changed delays that reload by
 * kSettleMs, so a burst of changes loads once. Tick and the bucket combo only redraw from the
 * table already held.
 */
#include "recordspanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "channellist.h"

namespace plot {

namespace {

QString Title(const SeriesInfo &info) {
    const QString name = QString::fromStdString(info.name);
    return info.unit.empty() ? name : name + QStringLiteral("(") + QString::fromStdString(info.unit) + QStringLiteral(")");
}

}  // namespace

RecordsPanel::RecordsPanel(Style style, std::function<RecordTable()> source, ui::IPrompts &prompts,
                           const ui::TimerFactory &timers, QWidget *parent)
    : QWidget(parent), style_(style), source_(std::move(source)), settle_(timers()) {
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("plotChannels"));
    list_->setMaximumWidth(200);
    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("plotNote"));
    note_->setWordWrap(true);
    note_->setMaximumWidth(200);
    setMinimumHeight(240);
    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(style == Style::Lines ? tr("曲线通道（勾选）：") : tr("柱状图通道（勾选）：")));
    side->addWidget(list_, 1);
    side->addWidget(note_);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addLayout(side);
    if (style == Style::Lines) {
        // Only one of lines_ and bars_ is made; the other stays null, and Draw picks by style_.
        lines_ = new PlotView(store_, prompts, timers());
        // The whole of what was read, by date and time.
        lines_->SetSpanMs(INFINITY);
        lines_->SetTimeFormat(QStringLiteral("MM-dd HH:mm"));
        h->addWidget(lines_, 1);
    } else {
        bars_ = new BarView(prompts);
        bucketBox_ = new QComboBox;
        bucketBox_->setObjectName(QStringLiteral("plotBucket"));
        bucketBox_->addItems({tr("按小时"), tr("按日"), tr("按月")});
        bars_->Controls()->addWidget(new QLabel(tr("合计：")));
        bars_->Controls()->addWidget(bucketBox_);
        // The bar export writes the last sums_ through BarsCsv instead of the bars as shown.
        bars_->SetCsv([this] { return BarsCsv(sums_); });
        connect(bucketBox_, &QComboBox::currentIndexChanged, this,
                [this](int i) { SetBucket(static_cast<Bucket>(std::clamp(i, 0, 2))); });
        h->addWidget(bars_, 1);
    }
    connect(list_, &QListWidget::itemChanged, this, &RecordsPanel::UserTicked);
    // Stopped first, so even a repeating timer reloads only once per Start.
    settle_->SetTimeout([this] {
        settle_->Stop();
        Reload();
    });
    Reload();
}

void RecordsPanel::Changed() {
    // An active timer is not restarted, so a reload comes at most kSettleMs after the first change
    // of a burst.
    if (!settle_->IsActive()) settle_->Start(kSettleMs);
}

void RecordsPanel::Reload() {
    settle_->Stop();
    // With no source the table is empty, which empties the channel list.
    table_ = source_ ? source_() : RecordTable{};
    // Until the user chooses, the first channel is shown.
    if (!userChose_) wanted_ = table_.channels.empty() ? QList<int>() : QList<int>{0};
    ShowChannels();
    Draw();
}

void RecordsPanel::ShowChannels() {
    QStringList labels;
    for (const auto &channel : table_.channels) labels << Title(channel);
    FillChannelList(*list_, labels, wanted_);
}

void RecordsPanel::Tick(const QList<int> &channels) {
    // From now on Reload keeps this choice instead of falling back to the first channel.
    wanted_ = Normalized(channels);
    userChose_ = true;
    ShowChannels();
    Draw();
}

void RecordsPanel::UserTicked() {
    // Channels not listed now (fewer columns for a while) keep their tick.
    Tick(TickedChannels(*list_, wanted_));
}

void RecordsPanel::SetBucket(Bucket bucket) {
    bucket_ = bucket;
    if (bucketBox_ && bucketBox_->currentIndex() != static_cast<int>(bucket)) {
        // Signals are blocked so setting the index doesn't re-enter SetBucket through the combo.
        const QSignalBlocker block(bucketBox_);
        bucketBox_->setCurrentIndex(static_cast<int>(bucket));
    }
    Draw();
}

void RecordsPanel::Draw() {
    QStringList notes;
    if (style_ == Style::Lines) {
        const Placed placed = FillByTime(store_, table_, wanted_);
        lines_->SeriesChanged();
        // ResetZoom follows again; with the infinite span set in the constructor, that shows every
        // placed record.
        lines_->ResetZoom();
        if (placed.untimed > 0) notes << tr("%1条记录没有可读的时间，未画出").arg(placed.untimed);
    } else {
        sums_ = SumPerBucket(table_, wanted_, bucket_);
        BarData data;
        for (double start : sums_.starts) data.categories << BucketLabel(start, bucket_);
        for (const SeriesInfo &s : sums_.series) data.names << Title(s);
        data.values = sums_.sums;
        data.valueTitle = tr("合计");
        bars_->Show(data);
        int untimed = 0;
        // Untimed records are those whose time is NaN or infinite.
        for (double t : table_.times) untimed += std::isfinite(t) ? 0 : 1;
        if (untimed > 0) notes << tr("%1条记录没有可读的时间，未计入").arg(untimed);
        if (sums_.cut) notes << tr("时段过多，只显示最近的%1个").arg(Bars::kMaxBuckets);
    }
    note_->setText(notes.join(QLatin1Char('\n')));
}

}  // namespace plot
