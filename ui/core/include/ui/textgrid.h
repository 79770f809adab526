// A grid of texts addressed (column, row), row 0 .. FixedRows-1 being the
// header rows shown as the view's column titles.
#pragma once
#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

namespace ui {

class TextGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TextGrid(int colCount = 2, int rowCount = 2, int fixedRows = 1, QObject *parent = nullptr);

    int ColCount() const { return cols_; }
    int RowCount() const { return static_cast<int>(cells_.size()); }
    int FixedRows() const { return fixed_; }
    // Keeps the texts of rows and columns that remain.
    void SetColCount(int n);
    void SetRowCount(int n);

    // Out-of-range cells read as empty and ignore writes.
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString &text);
    QStringList Row(int row) const;
    void ClearColumn(int col, int fromRow = 0);

    // Column titles when the grid has no fixed row.
    void SetHeaderLabels(const QStringList &labels);
    // The fixed row is shown translated in this translation context; its
    // cells keep the source texts (what exports write). Null: shown as is.
    void SetHeaderContext(const char *context);
    // The cells of a column that hold one of a few fixed words (a state,
    // a mode) are shown translated the same way; editing and exports see
    // the source text.
    void SetColumnContext(int col, const char *context);
    void SetEditableColumns(QVector<int> cols) { editable_ = std::move(cols); }

    // Groups many writes into one repaint.
    void BeginUpdate();
    void EndUpdate();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void Changed(int col, int row);

    int cols_;
    int fixed_;
    QVector<QStringList> cells_;
    QStringList labels_;
    const char *headerContext_ = nullptr;
    QHash<int, const char *> columnContexts_;
    QVector<int> editable_;
    int updating_ = 0;
    bool dirty_ = false;
};

}  // namespace ui
