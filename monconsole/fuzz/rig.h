// One console on fakes for a fuzz run: the core, every page, manual timers
// and a program folder of its own. Built once (its grids cost more than a
// run); Idle() brings it back to rest between inputs.
#pragma once
#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "assembly.h"
#include "basicinfo.h"
#include "blocks.h"
#include "consolecore.h"
#include "deploy.h"
#include "special.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"

namespace fuzzrig {

struct Rig {
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    links::FakeLink tcp;
    std::vector<ui::ManualTimer *> timers;
    std::unique_ptr<console::ConsoleAssembly> assembly;
    console::ConsoleCore *core = nullptr;
    // The pages the targets drive.
    struct {
        console::BasicInfoPage *basic = nullptr;
        console::DeployPage *deploy = nullptr;
        console::SpecialPage *special = nullptr;
        console::DataBlockPage *blocks = nullptr;
    } pages;

    Rig() {
        QDir(dir.path()).mkpath(QStringLiteral("Config"));
        assembly = std::make_unique<console::ConsoleAssembly>(console::AssemblyParts{
            .programDir = dir.path(),
            .prompts = &prompts,
            .timers =
                [this] {
                    auto t = std::make_unique<ui::ManualTimer>();
                    timers.push_back(t.get());
                    return std::unique_ptr<ui::ITimer>(std::move(t));
                },
            .serial = &serial,
            .tcp = &tcp,
            .pages = true});
        core = &assembly->core;
        pages.basic = assembly->pages.Find<console::BasicInfoPage>();
        pages.deploy = assembly->pages.Find<console::DeployPage>();
        pages.special = assembly->pages.Find<console::SpecialPage>();
        pages.blocks = assembly->pages.Find<console::DataBlockPage>();
        core->link->OpenTcp();
    }
    QString Path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    void Idle() {
        core->runner->StopTimedSend();
        core->runner->Terminate();
        core->queue->Clear();
        core->link->ResetAssembler();
        core->state.memo.Clear();
        for (ui::ManualTimer *t : timers) t->Stop();
        prompts.shown.clear();
        prompts.files.clear();
        prompts.confirms.clear();
        prompts.inputs.clear();
        tcp.writes.clear();
    }
    // Fires what is due, up to rounds times; false when nothing was.
    bool Tick(int rounds = 1) {
        bool any = false;
        for (int i = 0; i < rounds; ++i) {
            bool fired = false;
            // Firing may create timers: walk by index.
            for (size_t k = 0; k < timers.size(); ++k)
                if (timers[k]->IsActive()) {
                    timers[k]->Fire();
                    fired = true;
                }
            if (!fired) break;
            any = true;
        }
        return any;
    }
};

}  // namespace fuzzrig
