// The console on devsim over a pseudo-terminal: real serial control, real
// timers, the program folder of the build; a test attaches the pages it
// drives. Only answered exchanges are waited for.
#pragma once
#include <functional>
#include <memory>

#include "devsim/qel.h"
#include "devsim/simulator.h"
#include "fixture.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "ui/testloop.h"

namespace contest {

struct LiveConsole {
    std::unique_ptr<devsim::Simulator> sim;
    ui::ScriptedPrompts prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    std::unique_ptr<console::ConsoleAssembly> assembly;
    console::ConsoleCore *core = nullptr;
    console::TFileOperate *store = nullptr;
    int idle = 0;
    QStringList exhausted;
    const QString bin = qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin");

    // tune adjusts devsim's options (faults, scenario) before it starts.
    explicit LiveConsole(const std::function<void(devsim::Options &)> &tune = {}) {
        ui::testloop::App();
        devsim::Options o;
        o.device = "qel";
        o.transport = devsim::TransportKind::Pty;
        o.baud = 115200;
        o.log = [](const std::string &) {};
        if (tune) tune(o);
        std::string err;
        sim = devsim::Simulator::Start(o, &err);
        EXPECT_TRUE(sim) << err;
        // The shipped configuration and templates.
        assembly = std::make_unique<console::ConsoleAssembly>(console::AssemblyParts{.programDir = bin,
                                                                                     .prompts = &prompts,
                                                                                     .timers = ui::QtTimerFactory(),
                                                                                     .serial = &serial,
                                                                                     .tcp = &tcp,
                                                                                     .pages = false});
        core = &assembly->core;
        store = &assembly->store;
        core->state.boxes.baud = QStringLiteral("115200");
        core->state.boxes.address = QStringLiteral("1");
        core->AddressChanged();
        core->runner->onIdle = [this] { ++idle; };
        core->runner->onExhausted = [this](const QString &s) { exhausted << s; };
        if (sim) sim->With<devsim::QelDevice>([](devsim::QelDevice &q) { q.SetDriftInterval(0, 0); });
    }

    // Attaches a page; the link opens once the test has its pages.
    template <class Page, class... Args>
    Page *Add(Args &&...args) {
        Page *page = assembly->Add<Page>(std::forward<Args>(args)...);
        EXPECT_TRUE(page);
        return page;
    }
    bool Open() {
        if (!sim) return false;
        core->state.boxes.port = QString::fromStdString(sim->PortPath());
        return core->link->OpenSerial();
    }

    template <class F>
    auto Device(F f) {
        return sim->With<devsim::QelDevice>(f);
    }
    QString Memo() const { return core->state.memo.Text(); }
};

}  // namespace contest
