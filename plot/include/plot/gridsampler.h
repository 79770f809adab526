// Feeds a SeriesStore from a grid of live values, one row per channel: the
// rows ticked become series (named, with their unit, analog or switch). The
// owner calls Sample once a reply was decoded into the grid (every reply,
// as a value that did not change writes no cell) and Rejected when a poll
// got no accepted reply. A cell that is not a number is a gap too.
#pragma once
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

#include "plot/seriesstore.h"
#include "ui/textgrid.h"

namespace plot {

struct GridColumns {
    int name = 1;       // the channel's name
    int altName = -1;   // a name that wins when filled (e.g. the name from the channel table)
    int value = 2;
    int unit = -1;
    int type = -1;      // a data type text, read by KindOf
    int firstRow = 1;   // the first channel row
    // Only rows up to the last that had a value are channels (a grid of
    // fixed length that a reply fills from the top).
    bool filledOnly = false;
};

class GridSampler : public QObject {
    Q_OBJECT
public:
    GridSampler(SeriesStore &store, ui::TextGrid &grid, GridColumns columns, std::function<double()> nowMs);

    // The label of every channel row from firstRow: "name(unit)" or the row's number.
    QStringList Channels() const;
    // Ticked grid rows (from firstRow, counted from 0); the store's series are replaced.
    void Choose(const QList<int> &channels);
    const QList<int> &Chosen() const { return chosen_; }
    // Names, units and kinds of the ticked rows read again (a reply named
    // them after they were ticked); their points stay. True when one changed.
    bool Relabel();

    // A sample now: the ticked values, or gaps.
    void Sample();
    void Rejected();

    // Switches: a type or name that speaks of a state, a switch or an alarm.
    static Kind KindOf(const QString &name, const QString &type);

signals:
    void sampled();
    void channelsChanged();

private:
    void Take(bool accepted);
    QString NameOf(int row) const;
    int EndRow() const;
    SeriesInfo InfoOf(int row) const;

    SeriesStore &store_;
    ui::TextGrid &grid_;
    GridColumns c_;
    std::function<double()> now_;
    QList<int> chosen_;
    mutable int filledEnd_ = 0;
};

}  // namespace plot
