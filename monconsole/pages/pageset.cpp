#include "pageset.h"

#include <memory>

#include "acquisition.h"
#include "basicinfo.h"
#include "channeltables.h"
#include "consolecore.h"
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
    p.acquisition = Add<AcquisitionPage>(core, programDir, &store);
    p.tables = Add<ChannelTablesPage>(core, programDir, store);
    p.basic = Add<BasicInfoPage>(core, programDir, &store);
    p.parameters = Add<ParameterPage>(core, programDir, &store);
    return p;
}

}  // namespace console
