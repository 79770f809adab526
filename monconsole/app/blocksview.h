// The views of "数据块处理" and "遥控", and the window of the remote-control
// channel picker; every event goes to the pages.
#pragma once
#include <QWidget>

namespace console {

class ConsoleCore;
class DataBlockPage;
class RemoteControlPage;

QWidget *MakeDataBlockView(DataBlockPage &page, ConsoleCore &core);
QWidget *MakeRemoteControlView(RemoteControlPage &page, ConsoleCore &core);

}  // namespace console
