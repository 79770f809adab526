// Widget makers every page view uses: a button that forwards its click, a
// grid's table view.
#pragma once
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <functional>

#include "fastread.h"
#include "ui/textgrid.h"

namespace console::views {

// The captions of every page view: one context, so a button reads the same
// on every page and the window finds a page's main action by its caption.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ConsoleViews)
};
inline constexpr const char *kTextContext = "ConsoleViews";

inline QPushButton *Button(const QString &text, const QString &name, QObject *ctx, std::function<void()> fn) {
    auto *b = new QPushButton(text);
    if (!name.isEmpty()) b->setObjectName(name);
    QObject::connect(b, &QPushButton::clicked, ctx, std::move(fn));
    return b;
}

inline QPushButton *Button(const QString &text, QObject *ctx, std::function<void()> fn) {
    return Button(text, QString(), ctx, std::move(fn));
}

// "快速读取" beside a long read: its fast mode, off until ticked (the
// window remembers it).
inline QCheckBox *FastReadBox(FastRead &fast, FastRead::Kind kind, QObject *ctx) {
    auto *box = new QCheckBox(Text::tr("快速读取"));
    box->setObjectName(QStringLiteral("chkFastRead_") + FastRead::Key(kind).section(QLatin1Char('/'), 1));
    box->setToolTip(Text::tr("应答后%1毫秒即发下一条（不等100毫秒）；一旦无应答或坏帧，其余改回正常间隔").arg(fast.gapMs));
    box->setChecked(fast.Enabled(kind));
    QObject::connect(box, &QCheckBox::toggled, ctx, [&fast, kind](bool on) { fast.SetEnabled(kind, on); });
    return box;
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
