#include "pageset.h"

#include <memory>

#include "acquisition.h"
#include "basicinfo.h"
#include "channeltables.h"
#include "consolecore.h"
#include "history.h"
#include "parameters.h"

namespace console {

namespace {

template <class Page, class... Args>
Page *Add(ConsoleCore &core, Args &&...args) {
    auto page = std::make_unique<Page>(std::forward<Args>(args)...);
    Page *raw = page.get();
    core.AddPage(std::move(page));
    return raw;
}

}  // namespace

ConsolePages AddConsolePages(ConsoleCore &core, const QString &programDir, TFileOperate &store) {
    ConsolePages p;
    p.acquisition = Add<AcquisitionPage>(core);
    p.tables = Add<ChannelTablesPage>(core, programDir, store);
    p.basic = Add<BasicInfoPage>(core, programDir, &store);
    p.parameters = Add<ParameterPage>(core, programDir, &store);
    p.history = Add<HistoryPage>(core, programDir, &store);
    p.parameters->otherLookupAction = [h = p.history](int f2) { if (f2 == 2) h->SetSaveHistory(true); };
    return p;
}

}  // namespace console
