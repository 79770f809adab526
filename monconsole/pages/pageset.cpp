#include "pageset.h"

#include <memory>

#include <QDir>

#include "acquisition.h"
#include "arming.h"
#include "basicinfo.h"
#include "blocks.h"
#include "channeltables.h"
#include "consolecore.h"
#include "linkage.h"
#include "deploy.h"
#include "parameters.h"
#include "special.h"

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
    p.linkage = Add<LinkagePage>(core, &store);
    p.arming = Add<ArmingPage>(core);
    p.special = Add<SpecialPage>(core, programDir, &store);
    p.blocks = Add<DataBlockPage>(core);
    p.control = Add<RemoteControlPage>(core, QDir(programDir).filePath(QStringLiteral("Config/Config.ini")));
    p.deploy = Add<DeployPage>(core, programDir);
    return p;
}

}  // namespace console
