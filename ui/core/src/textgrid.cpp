/*
 * A table model over cells_, which holds every row, the fixed ones included, each a QStringList of
 * cols_ texts. Views see only the rows from fixed_ on: model row r is cells_[r + fixed_], and with
 * fixed rows, cells_ row 0 supplies the column titles, otherwise labels_. Writes go through
 * SetCell to Changed, which emits dataChanged for a body cell or headerDataChanged for a fixed
 * one. Between BeginUpdate and EndUpdate they only mark the grid dirty, and one whole-grid change
 * follows at the end.
 */
#include "ui/textgrid.h"

#include <QCoreApplication>

namespace ui {

TextGrid::TextGrid(int colCount, int rowCount, int fixedRows, QObject *parent)
    : QAbstractTableModel(parent), cols_(std::max(0, colCount)), fixed_(std::max(0, fixedRows)) {
    cells_.resize(std::max(rowCount, 0));
    // Every row holds exactly cols_ texts, which lets Cell index after checking cols_ alone.
    for (QStringList &r : cells_) r = QStringList(QVector<QString>(cols_));
}

void TextGrid::SetColCount(int n) {
    n = std::max(0, n);
    if (n == cols_) return;
    // A reset, because the column count changes the whole layout the views hold.
    beginResetModel();
    for (QStringList &r : cells_) {
        while (r.size() < n) r << QString();
        while (r.size() > n) r.removeLast();
    }
    cols_ = n;
    endResetModel();
}

void TextGrid::SetRowCount(int n) {
    n = std::max(0, n);
    const int old = RowCount();
    if (n == old) return;
    // Views count only the rows below the fixed ones: with fixed 1, going from 3 to 5 rows moves 2
    // shown to 4 and inserts model rows 2..3.
    const int oldShown = std::max(0, old - fixed_);
    const int newShown = std::max(0, n - fixed_);
    if (newShown > oldShown) {
        beginInsertRows(QModelIndex(), oldShown, newShown - 1);
        cells_.resize(n);
        for (int r = old; r < n; ++r) cells_[r] = QStringList(QVector<QString>(cols_));
        endInsertRows();
    } else if (newShown < oldShown) {
        beginRemoveRows(QModelIndex(), newShown, oldShown - 1);
        cells_.resize(n);
        endRemoveRows();
    } else {
        cells_.resize(n);
        for (int r = old; r < n; ++r) cells_[r] = QStringList(QVector<QString>(cols_));
        emit headerDataChanged(Qt::Horizontal, 0, std::max(0, cols_ - 1));
    }
}

QString TextGrid::Cell(int col, int row) const {
    if (col < 0 || col >= cols_ || row < 0 || row >= RowCount()) return QString();
    return cells_[row][col];
}

void TextGrid::SetCell(int col, int row, const QString &text) {
    if (col < 0 || col >= cols_ || row < 0 || row >= RowCount()) return;
    // Writing the same text emits nothing.
    if (cells_[row][col] == text) return;
    cells_[row][col] = text;
    Changed(col, row);
}

QStringList TextGrid::Row(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    return cells_[row];
}

void TextGrid::ClearColumn(int col, int fromRow) {
    // Grouped, so clearing a long column repaints once.
    BeginUpdate();
    for (int r = std::max(0, fromRow); r < RowCount(); ++r) SetCell(col, r, QString());
    EndUpdate();
}

void TextGrid::SetHeaderLabels(const QStringList &labels) {
    labels_ = labels;
    if (cols_ > 0) emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
}

void TextGrid::SetHeaderContext(const char *context) {
    headerContext_ = context;
    if (cols_ > 0) emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
}

void TextGrid::SetColumnContext(int col, const char *context) {
    if (context) columnContexts_.insert(col, context);
    else columnContexts_.remove(col);
    // Only the pointer is stored, so the context string must outlive the grid.
    if (rowCount() > 0 && col >= 0 && col < cols_) emit dataChanged(index(0, col), index(rowCount() - 1, col));
}

void TextGrid::BeginUpdate() { ++updating_; }

void TextGrid::EndUpdate() {
    // Nested pairs are counted; only the outermost EndUpdate emits, and only after a write. A
    // surplus EndUpdate is ignored.
    if (updating_ > 0 && --updating_ == 0 && dirty_) {
        dirty_ = false;
        if (rowCount() > 0 && cols_ > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, cols_ - 1));
        // Announced too, since grouped writes may have touched the fixed rows.
        if (fixed_ > 0 && cols_ > 0) emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
    }
}

void TextGrid::Changed(int col, int row) {
    if (updating_ > 0) {
        dirty_ = true;
        return;
    }
    if (row < fixed_) {
        emit headerDataChanged(Qt::Horizontal, col, col);
    } else {
        // Shifted past the fixed rows: with fixed 1, cells_ row 3 is model row 2.
        const QModelIndex i = index(row - fixed_, col);
        emit dataChanged(i, i);
    }
}

int TextGrid::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : std::max(0, RowCount() - fixed_);
}

int TextGrid::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : cols_; }

QVariant TextGrid::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
    // Only DisplayRole is translated; EditRole gives the source text, so an edit writes the source
    // back.
    const QString text = Cell(index.column(), index.row() + fixed_);
    if (role == Qt::DisplayRole && !text.isEmpty())
        if (const char *context = columnContexts_.value(index.column(), nullptr))
            return QCoreApplication::translate(context, text.toUtf8().constData());
    return text;
}

bool TextGrid::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    SetCell(index.column(), index.row() + fixed_, value.toString());
    return true;
}

QVariant TextGrid::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    // Vertical headers number cells_ rows, so with fixed 1 the first body row reads 1.
    if (orientation == Qt::Vertical) return section + fixed_;
    if (fixed_ > 0) {
        // Only the first fixed row supplies titles.
        const QString text = Cell(section, 0);
        if (!headerContext_ || text.isEmpty()) return text;
        return QCoreApplication::translate(headerContext_, text.toUtf8().constData());
    }
    return section < labels_.size() ? labels_[section] : QString();
}

Qt::ItemFlags TextGrid::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Columns not listed stay read-only.
    if (index.isValid() && editable_.contains(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

}  // namespace ui
