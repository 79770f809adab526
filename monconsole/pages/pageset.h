// Every page of the console, attached to one core. The window and the
// headless run build the same set; a new page adds one member and one line.
#pragma once
#include <QString>
#include <QStringList>

namespace console {

class AcquisitionPage;
class ArmingPage;
class BasicInfoPage;
class ChannelTablesPage;
class ConsoleCore;
class LinkagePage;
class DataBlockPage;
class DeployPage;
class HistoryPage;
class ParameterPage;
class RemoteControlPage;
class SpecialPage;
class TFileOperate;

struct ConsolePages {
    AcquisitionPage *acquisition = nullptr;
    ChannelTablesPage *tables = nullptr;
    BasicInfoPage *basic = nullptr;
    ParameterPage *parameters = nullptr;
    LinkagePage *linkage = nullptr;
    ArmingPage *arming = nullptr;
    SpecialPage *special = nullptr;
    DataBlockPage *blocks = nullptr;
    RemoteControlPage *control = nullptr;
    DeployPage *deploy = nullptr;
    // Pages that could not register all their words or grids; empty when wired right.
    QStringList clashes;
    HistoryPage *history = nullptr;
};

// programDir holds Config/ and Templet/. The core owns the pages.
ConsolePages AddConsolePages(ConsoleCore &core, const QString &programDir, TFileOperate &store);

}  // namespace console
