// The view of "下载配置表": the run group and the editing group of the
// deployment lists; every event goes to DeployPage.
#pragma once
#include <QWidget>

namespace console {

class ConsoleCore;
class DeployPage;

QWidget *MakeDeployView(DeployPage &page, ConsoleCore &core);

}  // namespace console
