// Bars of a few series over named categories (time buckets, ranges of
// response times), with picture and data export like the live plot. The
// owner computes the bars and the CSV; a category without a value gets no
// bar.
#pragma once
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "plotview.h"

class QBarSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QHBoxLayout;
class QValueAxis;

namespace plot {

struct BarData {
    QStringList categories;
    QStringList names;                       // per series
    std::vector<std::vector<double>> values;  // [series][category]; NaN: no bar
    QString valueTitle;
    QString categoryTitle;
};

class BarView : public QWidget {
    Q_OBJECT
public:
    explicit BarView(ui::IPrompts &prompts, QWidget *parent = nullptr);

    // At most this many category labels along the bottom; the rest unnamed.
    static constexpr int kMaxLabels = 12;

    void Show(const BarData &data);
    const BarData &Shown() const { return data_; }
    // The export's text; the bars as they are shown when not set.
    void SetCsv(std::function<std::string()> csv) { csv_ = std::move(csv); }
    // Room for the owner's controls, left of the export buttons.
    QHBoxLayout *Controls() const { return controls_; }

    bool SavePng(const QString &path, QString *error = nullptr);
    bool SaveCsv(const QString &path, QString *error = nullptr);
    void ExportPng();
    void ExportCsv();

    QChart *Chart() const { return chart_; }
    QBarSeries *Series() const { return bars_; }
    // The labels along the bottom.
    QStringList AxisLabels() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::string ShownCsv() const;
    void Relabel();

    ui::IPrompts &prompts_;
    QChart *chart_ = nullptr;
    QChartView *view_ = nullptr;
    QBarSeries *bars_ = nullptr;
    QCategoryAxis *along_ = nullptr;
    QValueAxis *up_ = nullptr;
    QHBoxLayout *controls_ = nullptr;
    BarData data_;
    int step_ = 0;  // labels on every step-th category
    std::function<std::string()> csv_;
};

}  // namespace plot
