// The views of the pages: controls laid out in the page shells, every event
// forwarded to the page's logic.
#pragma once
#include <QWidget>
#include <vector>

#include "pagedescriptor.h"

namespace console {

class BasicInfoPage;
class ConsoleCore;
class ParameterPage;

QWidget *MakeBasicInfoView(BasicInfoPage &page, ConsoleCore &core);
QWidget *MakeParametersView(ParameterPage &page, ConsoleCore &core);

// A view function as a view factory of its page.
template <class Page, QWidget *(*Make)(Page &, ConsoleCore &)>
QWidget *ViewOf(IPage &page, ConsoleCore &core) {
    return Make(static_cast<Page &>(page), core);
}

// Every page's view factories, in the order of ConsolePageTable(): entry i
// holds one per tab of descriptor i.
const std::vector<std::vector<ViewFactory>> &ConsoleViewTable();

// The view of tab t of page i of the set; null when the set has no such
// page or tab.
QWidget *MakeTabView(const PageSet &pages, size_t page, size_t tab, ConsoleCore &core);

}  // namespace console
