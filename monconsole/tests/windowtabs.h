// The console window's leaf tabs, for the tests that visit every page.
#pragma once
#include <QList>
#include <QPair>
#include <QTabWidget>

#include "tform1.h"

namespace contest {

// A page: its tab widget (a group's or the window's) and its index there.
using LeafTab = QPair<QTabWidget *, int>;

inline QList<LeafTab> LeafTabs(const console::TForm1 &w) {
    QList<LeafTab> out;
    for (int i = 0; i < w.PageAll->count(); ++i) {
        if (auto *group = qobject_cast<QTabWidget *>(w.PageAll->widget(i)))
            for (int j = 0; j < group->count(); ++j) out.append({group, j});
        else
            out.append({w.PageAll, i});
    }
    return out;
}

inline void ShowTab(const console::TForm1 &w, LeafTab tab) {
    if (tab.first != w.PageAll) w.PageAll->setCurrentWidget(tab.first);
    tab.first->setCurrentIndex(tab.second);
}

}  // namespace contest
