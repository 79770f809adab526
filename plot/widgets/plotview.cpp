/*
 * Draws a SeriesStore on a Qt chart with a shared time axis, a left axis for analog series and a
 * right 0/1 axis for switches. Each timer tick calls Refresh. While following, Refresh moves the
 * time range to the newest span, has Draw split each series at gaps into reused QLineSeries
 * segments, and fits the analog axis to what was drawn. segments_ keeps one vector per store
 * series and must match store_.Count(); SeriesChanged rebuilds it. SetTimeRange raises
 * settingRange_ so the axis handler can tell ranges set in code from user drags, which stop
 * following.
 */
#include "plotview.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/files.h"

namespace plot {

namespace {

const QColor kPalette[] = {QColor(0x1f77b4), QColor(0xd62728), QColor(0x2ca02c), QColor(0xff7f0e),
                           QColor(0x9467bd), QColor(0x8c564b), QColor(0xe377c2), QColor(0x17becf)};

// Gives "name(unit)", or just the name when the unit is empty; it becomes the legend text.
QString Title(const SeriesInfo &info) {
    const QString name = QString::fromStdString(info.name);
    return info.unit.empty() ? name : name + QStringLiteral("(") + QString::fromStdString(info.unit) + QStringLiteral(")");
}

}  // namespace

PlotView::PlotView(SeriesStore &store, ui::IPrompts &prompts, std::unique_ptr<ui::ITimer> timer, QWidget *parent)
    : QWidget(parent), store_(store), prompts_(prompts), timer_(std::move(timer)) {
    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->setMargins(QMargins(2, 2, 2, 2));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    chart_->setBackgroundRoundness(0);
    time_ = new QDateTimeAxis;
    time_->setFormat(QStringLiteral("HH:mm:ss"));
    analog_ = new QValueAxis;
    analog_->setTitleText(tr("模拟量"));
    switches_ = new QValueAxis;
    switches_->setTitleText(tr("开关量"));
    // Qt Charts cuts a Chinese title on the right axis to "…"; its 0 and 1
    // say what it is.
    switches_->setTitleVisible(false);
    // The 0 and 1 steps sit 0.2 inside the axis ends, so they don't lie on the plot border.
    switches_->setRange(-0.2, 1.2);
    switches_->setTickCount(2);
    switches_->setLabelFormat(QStringLiteral("%d"));
    chart_->addAxis(time_, Qt::AlignBottom);
    chart_->addAxis(analog_, Qt::AlignLeft);
    chart_->addAxis(switches_, Qt::AlignRight);
    connect(time_, &QDateTimeAxis::rangeChanged, this, [this](const QDateTime &from, const QDateTime &to) {
        // Ranges set by SetTimeRange pass through here too; the flag keeps them from turning
        // following off.
        if (settingRange_) return;
        // A drag on the chart: show that span, drawn from the store.
        following_ = false;
        shown_ = {static_cast<double>(from.toMSecsSinceEpoch()), static_cast<double>(to.toMSecsSinceEpoch())};
    });

    chartView_ = new QChartView(chart_);
    chartView_->setRubberBand(QChartView::HorizontalRubberBand);
    chartView_->setRenderHint(QPainter::Antialiasing, false);

    pause_ = new QPushButton(tr("暂停"));
    pause_->setObjectName(QStringLiteral("btnPlotPause"));
    auto *reset = new QPushButton(tr("复位"));
    auto *png = new QPushButton(tr("导出图片"));
    auto *csv = new QPushButton(tr("导出数据"));
    connect(pause_, &QPushButton::clicked, this, [this] { SetPaused(!paused_); });
    connect(reset, &QPushButton::clicked, this, &PlotView::ResetZoom);
    connect(png, &QPushButton::clicked, this, &PlotView::ExportPng);
    connect(csv, &QPushButton::clicked, this, &PlotView::ExportCsv);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {pause_, reset, png, csv}) buttons->addWidget(b);
    buttons->addStretch();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(buttons);
    v->addWidget(chartView_, 1);

    // The timeout calls Refresh on this view, so the destructor stops the timer.
    timer_->SetTimeout([this] { Refresh(); });
    timer_->Start(kRedrawMs);
    SeriesChanged();
}

PlotView::~PlotView() { timer_->Stop(); }

void PlotView::SeriesChanged() {
    for (auto &segs : segments_)
        for (QLineSeries *s : segs) {
            chart_->removeSeries(s);
            delete s;
        }
    segments_.assign(static_cast<size_t>(store_.Count()), {});
    // An axis with nothing on it would only take room.
    bool analog = false, switches = false;
    for (int i = 0; i < store_.Count(); ++i) (store_.Info(i).kind == Kind::Analog ? analog : switches) = true;
    // The analog axis also shows when there are no series at all, so the chart keeps a value axis;
    // only a store of switches alone hides it.
    analog_->setVisible(analog || !switches);
    switches_->setVisible(switches);
    Refresh();
}

std::vector<QLineSeries *> PlotView::Segments(int i) const {
    std::vector<QLineSeries *> drawn;
    // at throws for an index outside the store's series; empty segments, kept for later reuse, are
    // left out.
    for (QLineSeries *s : segments_.at(static_cast<size_t>(i)))
        if (s->count() > 0) drawn.push_back(s);
    return drawn;
}

void PlotView::SetTimeRange(double t0, double t1) {
    settingRange_ = true;
    // The axis gets at least one second, so t0 == t1 still draws, while shown_ keeps the span that
    // was asked for.
    time_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(t0)),
                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::max(t1, t0 + 1000))));
    settingRange_ = false;
    shown_ = {t0, t1};
}

void PlotView::Refresh() {
    // The store gained or lost series: SeriesChanged rebuilds segments_ and calls Refresh again,
    // now with matching sizes.
    if (static_cast<int>(segments_.size()) != store_.Count()) return SeriesChanged();
    double t0 = shown_.first, t1 = shown_.second;
    if (following_) {
        const auto [first, last] = store_.Span();
        t1 = last;
        // A store span of 0 .. 900000 ms with spanMs_ 600000 shows 300000 .. 900000; an infinite
        // span shows everything from the first point.
        t0 = std::max(first, last - spanMs_);
        SetTimeRange(t0, t1);
    }
    double lo = INFINITY, hi = -INFINITY;
    for (int i = 0; i < store_.Count(); ++i) {
        Draw(i, t0, t1);
        if (store_.Info(i).kind != Kind::Analog) continue;
        for (QLineSeries *s : Segments(i))
            for (const QPointF &p : s->points()) {
                lo = std::min(lo, p.y());
                hi = std::max(hi, p.y());
            }
    }
    // lo <= hi holds only when at least one analog point was drawn; otherwise the analog range
    // stays as it was.
    if (lo <= hi) {
        // A spread of 0 .. 100 pads 5, giving -5 .. 105; a flat line at 10 pads max(1, 0.5) = 1,
        // giving 9 .. 11.
        const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::abs(hi) * 0.05);
        analog_->setRange(lo - pad, hi + pad);
    }
}

void PlotView::Draw(int i, double t0, double t1) {
    const SeriesInfo &info = store_.Info(i);
    // The view width in pixels, at least 100, is passed to Decimated as the column count.
    const int columns = std::max(100, chartView_->width());
    const std::vector<Point> points = store_.Decimated(i, t0, t1, columns);
    // Stretches between gaps; switches hold their state until the next point.
    QList<QList<QPointF>> runs(1);
    for (size_t k = 0; k < points.size(); ++k) {
        const Point &p = points[k];
        if (p.Gap()) {
            // A gap opens a new run only after a non-empty one, so repeated gaps give no empty
            // runs; once there are kMaxSegments runs, later points join the last run and bridge
            // the gaps.
            if (!runs.back().isEmpty() && runs.size() < kMaxSegments) runs.append(QList<QPointF>());
            continue;
        }
        // Switch points (0, 0) then (5, 1) become (0, 0), (5, 0), (5, 1): a step, not a slope.
        if (info.kind == Kind::Switch && !runs.back().isEmpty()) runs.back().append(QPointF(p.t, runs.back().last().y()));
        runs.back().append(QPointF(p.t, p.v));
    }
    std::vector<QLineSeries *> &segs = segments_[static_cast<size_t>(i)];
    const QColor color = kPalette[static_cast<size_t>(i) % std::size(kPalette)];
    // Segments are only added here, never removed; extra ones left from an earlier draw with more
    // gaps get empty lists below.
    while (segs.size() < static_cast<size_t>(runs.size())) {
        auto *s = new QLineSeries;
        QPen pen(color);
        pen.setWidthF(1.5);
        s->setPen(pen);
        s->setName(Title(info));
        s->setUseOpenGL(false);
        chart_->addSeries(s);
        s->attachAxis(time_);
        s->attachAxis(info.kind == Kind::Analog ? analog_ : switches_);
        // One legend entry per channel.
        if (!segs.empty())
            for (QLegendMarker *m : chart_->legend()->markers(s)) m->setVisible(false);
        segs.push_back(s);
    }
    for (size_t k = 0; k < segs.size(); ++k) segs[k]->replace(k < static_cast<size_t>(runs.size()) ? runs[static_cast<qsizetype>(k)] : QList<QPointF>());
}

void PlotView::SetPaused(bool paused) {
    paused_ = paused;
    pause_->setText(paused ? tr("继续") : tr("暂停"));
    if (paused) {
        timer_->Stop();
    } else {
        timer_->Start(kRedrawMs);
        // Draws at once instead of waiting up to kRedrawMs for the first tick.
        Refresh();
    }
}

void PlotView::ZoomTo(double t0, double t1) {
    following_ = false;
    SetTimeRange(t0, t1);
    Refresh();
}

void PlotView::ResetZoom() {
    // zoomReset undoes rubber-band zooms; following then sets the time range on Refresh.
    chart_->zoomReset();
    following_ = true;
    Refresh();
}

bool SaveWidgetPng(QWidget *widget, const QString &path, QString *error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded into memory first, so a failed encoding writes nothing to the path.
    if (!widget->grab().save(&buffer, "PNG")) {
        if (error) *error = QCoreApplication::translate("plot::PlotView", "无法生成图片");
        return false;
    }
    return ui::SaveFileSafely(path, bytes, error);
}

void ExportTo(ui::IPrompts &prompts, const QString &extension,
              const std::function<bool(const QString &, QString *)> &save) {
    // The filter is "ext|*.ext"; an empty path means nothing is saved and nothing is told.
    const QString path = prompts.SaveFile(extension + QStringLiteral("|*.") + extension, QString(), extension);
    QString error;
    if (!path.isEmpty() && !save(path, &error))
        prompts.Message(QCoreApplication::translate("plot::PlotView", "保存失败：") + error);
}

bool PlotView::SavePng(const QString &path, QString *error) { return SaveWidgetPng(chartView_, path, error); }

bool PlotView::SaveCsv(const QString &path, QString *error) {
    // Csv takes no time range, so the span on screen does not limit what is written.
    const std::string csv = store_.Csv();
    return ui::SaveFileSafely(path, QByteArray(csv.data(), static_cast<qsizetype>(csv.size())), error);
}

void PlotView::ExportPng() {
    ExportTo(prompts_, QStringLiteral("png"), [this](const QString &p, QString *e) { return SavePng(p, e); });
}

void PlotView::ExportCsv() {
    ExportTo(prompts_, QStringLiteral("csv"), [this](const QString &p, QString *e) { return SaveCsv(p, e); });
}

void PlotView::SetTimeFormat(const QString &format) { time_->setFormat(format); }

}  // namespace plot
