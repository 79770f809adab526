// The view of "布防操作": the period list with its slot list and week-day
// boxes, and the two password groups; every event goes to ArmingPage.
#pragma once
#include <QWidget>

namespace console {

class ArmingPage;
class ConsoleCore;

QWidget *MakeArmingView(ArmingPage &page, ConsoleCore &core);

}  // namespace console
