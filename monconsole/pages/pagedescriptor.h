// What the console knows of a page: the tabs it shows, the grids it owns,
// how it is made and how it joins the pages it works with. A page class
// gives its descriptor from Descriptor() and, beside its view, one view
// factory per tab from Views(); pageset.h lists the page classes.
#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "consolestate.h"

class QWidget;

namespace console {

class ConsoleCore;
class IPage;
class PageSet;
class TFileOperate;

// Texts a page hands to its view as keys (tab captions, list items the
// page compares) stay Chinese; the view shows them through PageText. Such
// texts are marked QT_TRANSLATE_NOOP("console::PageText", ...) where defined.
inline QString PageText(const QString &key) {
    return QCoreApplication::translate("console::PageText", key.toUtf8().constData());
}
inline QStringList PageTexts(const QStringList &keys) {
    QStringList shown;
    for (const QString &k : keys) shown << PageText(k);
    return shown;
}

// A grid a page makes: its column titles are shown through PageText while
// its cells (what exports write) keep the Chinese ones.
inline ui::TextGrid *WithPageTitles(ui::TextGrid *grid) {
    if (grid) grid->SetHeaderContext("console::PageText");
    return grid;
}

// Tabs that hold other tabs.
inline const QString kCollectionGroup = QStringLiteral(QT_TRANSLATE_NOOP("console::PageText", "采集信息"));
inline const QString kToolsGroup = QStringLiteral(QT_TRANSLATE_NOOP("console::PageText", "辅助工具"));

// One tab of the window showing a view of a page.
struct PageTab {
    int place = 0;    // order among all tabs; a group stands where its first tab does
    QString group;    // the tab holding this one; empty for a tab of its own
    QString caption;  // unique among all tabs; a key, shown through PageText
    QStringList grids;  // shown side by side when the window has no page behind the tab
};

// What a page is made from.
struct PageEnv {
    ConsoleCore &core;
    QString programDir;  // holds Config/ and Templet/
    TFileOperate &store;
};

struct PageDescriptor {
    QString name;  // names the page in a clash report
    std::vector<PageTab> tabs;
    // Made before any page attaches, so a page may read another's grid.
    std::vector<GridDescriptor> grids;
    std::function<std::unique_ptr<IPage>(const PageEnv &)> make;
    // Once every page is attached: ties this page to the others it works with.
    std::function<void(IPage &self, PageSet &all)> join;
};

// Builds tab i of a page's descriptor over that page.
using ViewFactory = QWidget *(*)(IPage &page, ConsoleCore &core);

template <class... Page>
struct PageTypes {};

// Calls f.template operator()<Page>() for every page type, in order.
template <class... Page, class F>
void ForEachPage(PageTypes<Page...>, F &&f) {
    (f.template operator()<Page>(), ...);
}

}  // namespace console
