/*
 * Draws a few bar series over named categories on a Qt chart and exports them as PNG or CSV. Show
 * copies the data into data_, builds one QBarSet per series and sets both axis ranges. Relabel
 * labels every step-th category; it reruns on resize and on plot-area changes, and rebuilds only
 * when the step or the label count has moved. CSV export uses the owner's function when one was
 * set, else ShownCsv.
 */
#include "barview.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "plot/seriesstore.h"
#include "ui/files.h"

namespace plot {

namespace {

const QColor kPalette[] = {QColor(0x1f77b4), QColor(0xd62728), QColor(0x2ca02c), QColor(0xff7f0e),
                           QColor(0x9467bd), QColor(0x8c564b), QColor(0xe377c2), QColor(0x17becf)};

}  // namespace

BarView::BarView(ui::IPrompts &prompts, QWidget *parent) : QWidget(parent), prompts_(prompts) {
    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->setMargins(QMargins(2, 2, 2, 2));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    chart_->setBackgroundRoundness(0);
    bars_ = new QBarSeries;
    chart_->addSeries(bars_);
    // Bars stand at 0, 1, 2 ... along a value axis, so only every so many
    // get a label and a long span stays readable.
    along_ = new QCategoryAxis;
    along_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    up_ = new QValueAxis;
    chart_->addAxis(along_, Qt::AlignBottom);
    chart_->addAxis(up_, Qt::AlignLeft);
    bars_->attachAxis(along_);
    bars_->attachAxis(up_);
    view_ = new QChartView(chart_);
    // The plot width changes with the chart's own layout, not only with the widget, so the labels
    // are refitted then too.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { Relabel(); });
    view_->setRenderHint(QPainter::Antialiasing, false);

    auto *png = new QPushButton(tr("导出图片"));
    auto *csv = new QPushButton(tr("导出数据"));
    connect(png, &QPushButton::clicked, this, &BarView::ExportPng);
    connect(csv, &QPushButton::clicked, this, &BarView::ExportCsv);
    controls_ = new QHBoxLayout;
    auto *buttons = new QHBoxLayout;
    buttons->addLayout(controls_);
    buttons->addWidget(png);
    buttons->addWidget(csv);
    buttons->addStretch();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(buttons);
    v->addWidget(view_, 1);
    // Relabel reads view_, so this first, empty Show must come after view_ is made.
    Show({});
}

void BarView::Show(const BarData &data) {
    data_ = data;
    // No real step is zero, so the Relabel below always rebuilds the labels for the new
    // categories.
    step_ = 0;
    bars_->clear();
    const auto n = static_cast<int>(data.categories.size());
    double hi = 0, lo = 0;
    for (size_t s = 0; s < data.values.size(); ++s) {
        auto *set = new QBarSet(data.names.value(static_cast<qsizetype>(s)));
        set->setColor(kPalette[s % std::size(kPalette)]);
        set->setBorderColor(kPalette[s % std::size(kPalette)]);
        for (int k = 0; k < n; ++k) {
            // A series shorter than the categories reads NaN past its end; like any non-finite
            // value it draws a zero bar and is left out of the range.
            const double v = k < static_cast<int>(data.values[s].size()) ? data.values[s][static_cast<size_t>(k)] : NAN;
            // A bar of nothing: the bucket had no record.
            set->append(std::isfinite(v) ? v : 0.0);
            if (std::isfinite(v)) {
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
        }
        bars_->append(set);
    }
    // One series names itself by the axis title.
    chart_->legend()->setVisible(data.values.size() > 1);
    bars_->setBarWidth(data.values.size() > 1 ? 0.8 : 0.7);
    Relabel();
    // Bar k is centred on k: five categories give -0.5 .. 4.5, and none still give -0.5 .. 0.5.
    along_->setRange(-0.5, std::max(0.5, n - 0.5));
    along_->setTitleText(data.categoryTitle);
    up_->setTitleText(data.valueTitle);
    // hi and lo start at 0, so zero is always on the axis: values 10 and 40 give 0 .. 42 before
    // nice numbers, and no values or all zeros give 0 .. 1.
    up_->setRange(lo, hi > lo ? hi * 1.05 : lo + 1);
    up_->applyNiceNumbers();
}

void BarView::Relabel() {
    const auto n = static_cast<int>(data_.categories.size());
    // As many labels as fit the width unclipped, at most kMaxLabels.
    const qreal width = chart_->plotArea().width() > 0 ? chart_->plotArea().width() : view_->width() - 200.0;
    // Every label is taken to be as wide as the first category plus 24 px; before the chart has a
    // plot area, the view width less 200 px is used as the width.
    const int label = QFontMetrics(along_->labelsFont()).horizontalAdvance(data_.categories.value(0)) + 24;
    const int fit = std::clamp(static_cast<int>(width) / label, 2, kMaxLabels);
    // Width 600 and label 60 fit 10, so 30 categories give step (30 + 9) / 10 = 3, with labels at
    // 0, 3 ... 27.
    const int step = std::max(1, (n + fit - 1) / fit);
    if (step == step_ && along_->count() == (n + step - 1) / step) return;
    step_ = step;
    for (const QString &l : along_->categoriesLabels()) along_->remove(l);
    for (int k = 0; k < n; k += step) along_->append(data_.categories[k], k);
}

void BarView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    Relabel();
}

QStringList BarView::AxisLabels() const { return along_->categoriesLabels(); }

// The header is an empty cell, then one cell per series name. Each row is a category and one cell
// per series, empty where the value is missing or not finite; lines end in CRLF.
std::string BarView::ShownCsv() const {
    std::string out = "\xEF\xBB\xBF";
    for (const QString &name : data_.names) out += "," + CsvCell(name.toStdString());
    out += "\r\n";
    for (int k = 0; k < data_.categories.size(); ++k) {
        out += CsvCell(data_.categories[k].toStdString());
        for (const auto &values : data_.values) {
            out += ",";
            const double v = static_cast<size_t>(k) < values.size() ? values[static_cast<size_t>(k)] : NAN;
            if (std::isfinite(v)) out += CsvNumber(v);
        }
        out += "\r\n";
    }
    return out;
}

bool BarView::SavePng(const QString &path, QString *error) { return SaveWidgetPng(view_, path, error); }

bool BarView::SaveCsv(const QString &path, QString *error) {
    const std::string csv = csv_ ? csv_() : ShownCsv();
    return ui::SaveFileSafely(path, QByteArray(csv.data(), static_cast<qsizetype>(csv.size())), error);
}

void BarView::ExportPng() {
    ExportTo(prompts_, QStringLiteral("png"), [this](const QString &p, QString *e) { return SavePng(p, e); });
}

void BarView::ExportCsv() {
    ExportTo(prompts_, QStringLiteral("csv"), [this](const QString &p, QString *e) { return SaveCsv(p, e); });
}

}  // namespace plot
