// Every page of the console, attached to one core. The window and the
// headless run build the same set; a new page adds one member and one line.
#pragma once
#include <QString>

namespace console {

class AcquisitionPage;
class BasicInfoPage;
class ChannelTablesPage;
class ConsoleCore;
class HistoryPage;
class ParameterPage;
class TFileOperate;

struct ConsolePages {
    AcquisitionPage *acquisition = nullptr;
    ChannelTablesPage *tables = nullptr;
    BasicInfoPage *basic = nullptr;
    ParameterPage *parameters = nullptr;
    HistoryPage *history = nullptr;
};

// programDir holds Config/ and Templet/. The core owns the pages.
ConsolePages AddConsolePages(ConsoleCore &core, const QString &programDir, TFileOperate &store);

}  // namespace console
