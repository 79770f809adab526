// Widget makers every page view uses: a button that forwards its click, a
// grid's table view.
#pragma once
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <functional>

#include "ui/textgrid.h"

namespace console::views {

inline QPushButton *Button(const QString &text, const QString &name, QObject *ctx, std::function<void()> fn) {
    auto *b = new QPushButton(text);
    if (!name.isEmpty()) b->setObjectName(name);
    QObject::connect(b, &QPushButton::clicked, ctx, std::move(fn));
    return b;
}

inline QPushButton *Button(const QString &text, QObject *ctx, std::function<void()> fn) {
    return Button(text, QString(), ctx, std::move(fn));
}

struct TableLook {
    bool stretchLast = false;
    int rowHeight = 22;
};

inline QTableView *Table(ui::TextGrid *grid, const QString &name, const QVector<int> &widths = {}, TableLook look = {}) {
    auto *view = new QTableView;
    view->setObjectName(name);
    view->setModel(grid);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(look.rowHeight);
    for (int c = 0; c < widths.size(); ++c) view->setColumnWidth(c, widths[c]);
    view->horizontalHeader()->setStretchLastSection(look.stretchLast);
    return view;
}

inline QTableView *Table(ui::TextGrid &grid, const QString &name, const QVector<int> &widths = {}, TableLook look = {}) {
    return Table(&grid, name, widths, look);
}

}  // namespace console::views
