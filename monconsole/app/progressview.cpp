/*
 * Builds widgets and a model that follow shared state: a progress strip driven by a ProgressModel,
 * a caption that follows a ConsoleState data mark and greys its grids, and ReadableRecords, a
 * read-only table over a ui::TextGrid whose columns pass through history::FindReadableColumns.
 * Each widget builder draws its first state with one direct call to its show lambda before
 * returning, and redraws through signals after that. ReadableRecords relays the grid's row signals
 * unchanged. It recomputes its column map whenever the grid's header row or column set changes.
 */
#include "progressview.h"
#include "viewparts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "consolestate.h"
#include "pagedescriptor.h"
#include "progress.h"
#include "ui/textgrid.h"

namespace console {

namespace views {

// The strip is visible only while the model's job belongs to `owner`. `model` is captured by
// reference in lambdas tied to `w`, so it must outlive the strip.
QWidget *ProgressStrip(ProgressModel &model, const QString &owner) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("progress"));
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setMaximumWidth(260);
    bar->setTextVisible(true);
    auto *text = new QLabel;
    text->setObjectName(QStringLiteral("progressText"));
    auto *stop = new QPushButton(views::Text::tr("终止"));
    stop->setObjectName(QStringLiteral("progressStop"));
    h->addWidget(bar);
    h->addWidget(text, 1);
    h->addWidget(stop);
    QObject::connect(stop, &QPushButton::clicked, w, [&model] { model.Stop(); });
    // Elapsed time and estimate move on between replies too.
    auto *tick = new QTimer(w);
    tick->setInterval(1000);
    // One redraw used by the timer, by `changed` and by the first draw; when another owner holds
    // the model it hides the strip and stops ticking.
    auto show = [=, &model] {
        const bool mine = model.Owns(owner);
        w->setVisible(mine);
        if (!mine) {
            tick->stop();
            return;
        }
        const int permille = model.Permille();
        // Examples: permille -1 during a job gives range 0..0, a busy bar; -1 after the job ended
        // shows a full bar, 1000 of 1000; 250 shows a quarter.
        if (permille < 0 && model.Active()) {
            bar->setRange(0, 0);  // busy: nothing tells how many
        } else {
            bar->setRange(0, 1000);
            bar->setValue(permille < 0 ? 1000 : permille);
        }
        text->setText(model.Text());
        stop->setEnabled(model.Active());
        // Started only when idle because QTimer::start restarts the interval, which would hold off
        // ticks if it ran on every `changed`.
        if (model.Active() && !tick->isActive()) tick->start();
        if (!model.Active()) tick->stop();
    };
    QObject::connect(tick, &QTimer::timeout, w, show);
    QObject::connect(&model, &ProgressModel::changed, w, show);
    show();
    return w;
}

// The caption text comes from ConsoleState::MarkCaption. An empty caption hides the label and
// clears each grid's style sheet. Any other caption greys the text of every grid in `grids`.
QLabel *MarkCaption(ConsoleState &state, const QString &markName, const QList<QWidget *> &grids) {
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("markCaption"));
    auto show = [=, &state] {
        const DataMark m = state.Mark(markName);
        const QString caption = ConsoleState::MarkCaption(m);
        label->setText(caption);
        label->setVisible(!caption.isEmpty());
        // Stale marks get a different colour from the other marks.
        label->setStyleSheet(m == DataMark::Stale ? QStringLiteral("color: #b35900; font-weight: bold;")
                                                  : QStringLiteral("color: #666666; font-weight: bold;"));
        for (QWidget *g : grids)
            g->setStyleSheet(caption.isEmpty() ? QString() : QStringLiteral("QAbstractItemView { color: #8c8c8c; }"));
    };
    QObject::connect(&state, &ConsoleState::marksChanged, label, show);
    show();
    return label;
}

}  // namespace views

// Row 0 of the grid is taken as the header that decides the column map, both here and on each
// reset.
ReadableRecords::ReadableRecords(ui::TextGrid &grid, QObject *parent) : QAbstractTableModel(parent), grid_(grid) {
    columns_ = history::FindReadableColumns(grid_.Row(0));
    // Rows are the grid's rows: their changes pass as they are.
    connect(&grid_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); });
    connect(&grid_, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(&grid_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { beginRemoveRows({}, first, last); });
    connect(&grid_, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    // One shown column may gather several grid columns, so a change is widened to every shown
    // column of the changed rows; grid rows 4..6 become (4,0)..(6,n-1).
    connect(&grid_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &a, const QModelIndex &b) {
        if (columnCount() > 0) emit dataChanged(index(a.row(), 0), index(b.row(), columnCount() - 1));
    });
    connect(&grid_, &QAbstractItemModel::headerDataChanged, this, [this] { Refresh(); });
    connect(&grid_, &QAbstractItemModel::columnsInserted, this, [this] { Refresh(); });
    connect(&grid_, &QAbstractItemModel::columnsRemoved, this, [this] { Refresh(); });
    // The map is re-read between begin and end, so views see the new columns only once the reset
    // completes.
    connect(&grid_, &QAbstractItemModel::modelReset, this, [this] {
        beginResetModel();
        columns_ = history::FindReadableColumns(grid_.Row(0));
        endResetModel();
    });
}

// If the mapping and time-column count are unchanged, only captions may differ, so a header signal
// is enough. Otherwise the column count or order changed and only a reset keeps views consistent.
void ReadableRecords::Refresh() {
    const history::ReadableColumns now = history::FindReadableColumns(grid_.Row(0));
    if (now.source == columns_.source && now.timeCount == columns_.timeCount) {
        if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        return;
    }
    beginResetModel();
    columns_ = now;
    endResetModel();
}

int ReadableRecords::rowCount(const QModelIndex &parent) const { return grid_.rowCount(parent); }

int ReadableRecords::columnCount(const QModelIndex &parent) const {
    if (parent.isValid()) return 0;
    // A grid with no header yet shows its columns as they are.
    return columns_.source.isEmpty() ? grid_.ColCount() : static_cast<int>(columns_.source.size());
}

// Model row r reads grid row r + FixedRows(); with one fixed row, model row 0 is grid row 1. A
// source entry of -1 marks the merged time column, which history::RecordTime builds from the
// grid's time fields.
QVariant ReadableRecords::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return QVariant();
    const int row = index.row() + grid_.FixedRows();
    if (columns_.source.isEmpty()) return grid_.Cell(index.column(), row);
    const int col = columns_.source.value(index.column(), -2);
    if (col == -1) return history::RecordTime(grid_, row, columns_);
    return grid_.Cell(col, row);
}

// Captions come from grid row 0 through PageText. The merged column uses history::kTimeCaption
// instead.
QVariant ReadableRecords::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return QVariant();
    if (columns_.source.isEmpty()) return PageText(grid_.Cell(section, 0));
    const int col = columns_.source.value(section, -2);
    return PageText(col == -1 ? history::kTimeCaption : grid_.Cell(col, 0));
}

}  // namespace console
