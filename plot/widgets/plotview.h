// A live plot of a SeriesStore: analog series on the left axis, switches as
// steps on the right one, time along the bottom. While it follows, the
// newest span is shown and redrawn on the view's timer; pausing freezes the
// picture (the store keeps filling); a horizontal drag zooms in and stops
// following, "复位" follows again. Export writes the picture (PNG) or the
// store's points (CSV) through the safe writer.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "plot/seriesstore.h"
#include "ui/prompts.h"
#include "ui/timer.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace plot {

// A picture of a widget as PNG, through the safe writer.
bool SaveWidgetPng(QWidget *widget, const QString &path, QString *error = nullptr);
// Asks for a file with the extension (png, csv) and saves into it; a
// failure is told.
void ExportTo(ui::IPrompts &prompts, const QString &extension,
              const std::function<bool(const QString &, QString *)> &save);

class PlotView : public QWidget {
    Q_OBJECT
public:
    // The store outlives the view; the timer drives the redraws.
    PlotView(SeriesStore &store, ui::IPrompts &prompts, std::unique_ptr<ui::ITimer> timer, QWidget *parent = nullptr);
    ~PlotView() override;

    static constexpr int kRedrawMs = 500;
    static constexpr int kMaxSegments = 64;  // per series: more gaps than that are bridged

    void Refresh();  // redraws from the store now
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    bool Following() const { return following_; }
    void ZoomTo(double t0, double t1);  // stops following
    void ResetZoom();                   // follows the newest span again
    void SetSpanMs(double ms) { spanMs_ = ms; }
    // Rebuilds the chart's series after the store's series changed.
    void SeriesChanged();

    bool SavePng(const QString &path, QString *error = nullptr);
    bool SaveCsv(const QString &path, QString *error = nullptr);
    void ExportPng();  // asks for the file
    void ExportCsv();

    // What is drawn, for tests and the benchmark.
    QChart *Chart() const { return chart_; }
    void SetTimeFormat(const QString &format);
    // The drawn segments of store series i: one per stretch between gaps.
    std::vector<QLineSeries *> Segments(int i) const;
    std::pair<double, double> ShownSpan() const { return shown_; }

private:
    void Draw(int i, double t0, double t1);
    void SetTimeRange(double t0, double t1);

    SeriesStore &store_;
    ui::IPrompts &prompts_;
    std::unique_ptr<ui::ITimer> timer_;
    QChart *chart_ = nullptr;
    QChartView *chartView_ = nullptr;
    QDateTimeAxis *time_ = nullptr;
    QValueAxis *analog_ = nullptr;
    QValueAxis *switches_ = nullptr;
    QPushButton *pause_ = nullptr;
    std::vector<std::vector<QLineSeries *>> segments_;
    std::pair<double, double> shown_{0, 0};
    double spanMs_ = 10 * 60 * 1000.0;
    bool paused_ = false;
    bool following_ = true;
    bool settingRange_ = false;
};

}  // namespace plot
