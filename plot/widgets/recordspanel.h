// Records read back from a device, plotted by their own time: lines of the
// ticked channels, or their sums as bars per hour, day or month. The owner
// hands the records as a table and says when they changed; a burst of
// changes (a record at a time) is read once it settles.
#pragma once
#include <QWidget>
#include <cmath>
#include <functional>
#include <memory>

#include "barview.h"
#include "plot/records.h"
#include "plotview.h"
#include "ui/timer.h"

class QComboBox;
class QLabel;
class QListWidget;

namespace plot {

class RecordsPanel : public QWidget {
    Q_OBJECT
public:
    enum class Style { Lines, Bars };
    RecordsPanel(Style style, std::function<RecordTable()> source, ui::IPrompts &prompts, const ui::TimerFactory &timers,
                 QWidget *parent = nullptr);

    static constexpr int kSettleMs = 300;

    void Changed();  // read again once the settle timer fires
    void Reload();   // now
    void Tick(const QList<int> &channels);
    const QList<int> &Ticked() const { return wanted_; }
    void SetBucket(Bucket bucket);
    Bucket CurrentBucket() const { return bucket_; }

    QListWidget *ChannelList() const { return list_; }
    QLabel *Note() const { return note_; }
    QComboBox *BucketBox() const { return bucketBox_; }
    PlotView *Lines() const { return lines_; }  // null for bars
    BarView *BarChart() const { return bars_; }  // null for lines
    const SeriesStore &Store() const { return store_; }
    const Bars &Sums() const { return sums_; }

private:
    void ShowChannels();
    void UserTicked();
    void Draw();

    Style style_;
    std::function<RecordTable()> source_;
    RecordTable table_;
    // Records span days or months: no age limit, the table bounds them.
    SeriesStore store_{StoreLimits{100000, INFINITY}};
    Bars sums_;
    Bucket bucket_ = Bucket::Hour;
    std::unique_ptr<ui::ITimer> settle_;
    QListWidget *list_ = nullptr;
    QLabel *note_ = nullptr;
    QComboBox *bucketBox_ = nullptr;
    PlotView *lines_ = nullptr;
    BarView *bars_ = nullptr;
    QList<int> wanted_;
    bool userChose_ = false;
};

}  // namespace plot
