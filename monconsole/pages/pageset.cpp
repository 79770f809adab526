#include "pageset.h"

#include <memory>
#include <typeinfo>

#include <QDir>

#include "acquisition.h"
#include "arming.h"
#include "basicinfo.h"
#include "blocks.h"
#include "channeltables.h"
#include "consolecore.h"
#include "linkage.h"
#include "deploy.h"
#include "history.h"
#include "parameters.h"
#include "special.h"

namespace console {

namespace {

// A page whose word or grid another page took is a wiring fault: it
// must show in the tests, not as a button that silently decodes nothing.
template <class Page, class... Args>
Page *Add(ConsoleCore &core, QStringList &clashes, Args &&...args) {
    auto page = std::make_unique<Page>(std::forward<Args>(args)...);
    Page *raw = page.get();
    if (!core.AddPage(std::move(page))) clashes << QString::fromLatin1(typeid(Page).name());
    return raw;
}

}  // namespace

ConsolePages AddConsolePages(ConsoleCore &core, const QString &programDir, TFileOperate &store) {
    ConsolePages p;
    p.acquisition = Add<AcquisitionPage>(core, p.clashes, programDir, &store);
    p.tables = Add<ChannelTablesPage>(core, p.clashes, programDir, store);
    p.basic = Add<BasicInfoPage>(core, p.clashes, programDir, &store);
    p.parameters = Add<ParameterPage>(core, p.clashes, programDir, &store);
    p.linkage = Add<LinkagePage>(core, p.clashes, &store);
    p.arming = Add<ArmingPage>(core, p.clashes);
    p.special = Add<SpecialPage>(core, p.clashes, programDir, &store);
    // One "保存数据" tick for the special grid, read by the decoders that keep its records.
    p.special->ShareRecordTick(&p.acquisition->host.schckbxrzstrngrdSpecial);
    p.blocks = Add<DataBlockPage>(core, p.clashes);
    p.control = Add<RemoteControlPage>(core, p.clashes, QDir(programDir).filePath(QStringLiteral("Config/Config.ini")));
    p.deploy = Add<DeployPage>(core, p.clashes, programDir);
    p.history = Add<HistoryPage>(core, p.clashes, programDir, &store);
    // Step "3-2-;" of the history scripts ticks "保存数据".
    p.parameters->otherLookupAction = [h = p.history](int f2) {
        if (f2 == 2) h->SetSaveHistory(true);
    };
    return p;
}

}  // namespace console
