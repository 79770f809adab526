// The view of "专用或特殊型命令": the command choice, the channel group, the
// serial-state / CDMA choice, the special grid and its record grid; every
// event goes to SpecialPage.
#pragma once
#include <QWidget>

namespace console {

class ConsoleCore;
class SpecialPage;

QWidget *MakeSpecialView(SpecialPage &page, ConsoleCore &core);

}  // namespace console
