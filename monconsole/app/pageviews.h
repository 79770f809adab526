// The views of the pages: controls laid out in the page shells, every event
// forwarded to the page's logic.
#pragma once
#include <QWidget>

namespace console {

class BasicInfoPage;
class ConsoleCore;
class ParameterPage;
struct ConsolePages;

QWidget *MakeBasicInfoView(BasicInfoPage &page, ConsoleCore &core);
QWidget *MakeParametersView(ParameterPage &page, ConsoleCore &core);

// The view of the page (or sub-page) with this caption; null for a page
// that has none yet (the window shows its main grid).
QWidget *MakePageView(const QString &caption, ConsolePages &pages, ConsoleCore &core);

}  // namespace console
