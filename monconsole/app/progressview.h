// View parts of the console's long work and of whose data a grid shows:
// the progress strip of a page, the caption over a grid of sample or stale
// values, and the record grids with one readable time column.
#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include "historyrecord.h"

class QLabel;
class QWidget;

namespace ui {
class TextGrid;
}

namespace console {

class ConsoleState;
class ProgressModel;

namespace views {

// A bar, the counts, elapsed time and estimate, and "终止"; shown while a
// job of `owner` runs, and with its outcome once it ended.
QWidget *ProgressStrip(ProgressModel &model, const QString &owner);

// A caption over the grids of `markName`, shown while they hold sample or
// stale values, which are then greyed.
QLabel *MarkCaption(ConsoleState &state, const QString &markName, const QList<QWidget *> &grids);

}  // namespace views

// A record grid as people read it (history::FindReadableColumns): the
// columns 年 ... 秒 shown as one "时间" column. Read-only.
class ReadableRecords : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReadableRecords(ui::TextGrid &grid, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    const history::ReadableColumns &Columns() const { return columns_; }

private:
    void Refresh();
    ui::TextGrid &grid_;
    history::ReadableColumns columns_;
};

}  // namespace console
