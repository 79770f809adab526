// The view of "开关量输入输出连动": the two lists, the cell editor's
// drop-down, the expression editor; every event goes to LinkagePage.
#pragma once
#include <QWidget>

namespace console {

class ConsoleCore;
class LinkagePage;

QWidget *MakeLinkageView(LinkagePage &page, ConsoleCore &core);

}  // namespace console
