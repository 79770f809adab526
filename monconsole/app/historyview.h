// Views of "获取历史数据" and "用电量专用取历史数据": controls laid out,
// every event forwarded to the history page.
#pragma once
#include <QWidget>

namespace console {

class ConsoleCore;
class HistoryPage;

QWidget *MakeHistoryView(HistoryPage &page, ConsoleCore &core);
QWidget *MakePowerHistoryView(HistoryPage &page, ConsoleCore &core);

}  // namespace console
