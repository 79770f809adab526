// The views of the acquisition page's sub-pages "基本命令 " and
// "获取专用数据  ": controls laid out, every event forwarded to
// AcquisitionPage.
#pragma once
#include <QWidget>

namespace console {

class AcquisitionPage;
class ConsoleCore;

QWidget *MakeAcquisitionView(AcquisitionPage &page, ConsoleCore &core);
QWidget *MakeSpecialValueView(AcquisitionPage &page);

}  // namespace console
