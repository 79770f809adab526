// The views of the pages "基本信息" and "参数配置": controls laid out in the
// page shells, every event forwarded to the page's logic.
#pragma once
#include <QWidget>

namespace console {

class BasicInfoPage;
class ConsoleCore;
class ParameterPage;

QWidget *MakeBasicInfoView(BasicInfoPage &page, ConsoleCore &core);
QWidget *MakeParametersView(ParameterPage &page, ConsoleCore &core);

}  // namespace console
