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
#include "tools/fileoperate.h"
#include "ui/testloop.h"

namespace contest {

struct LiveConsole {
    std::unique_ptr<devsim::Simulator> sim;
    ui::ScriptedPrompts prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    std::unique_ptr<console::ConsoleCore> core;
    std::unique_ptr<console::TFileOperate> store;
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
        console::CoreDeps d;
        d.timers = ui::QtTimerFactory();
        d.prompts = &prompts;
        d.serial = &serial;
        d.tcp = &tcp;
        core = std::make_unique<console::ConsoleCore>(std::move(d));
        core->state.boxes.baud = QStringLiteral("115200");
        core->state.boxes.address = QStringLiteral("1");
        core->AddressChanged();
        core->runner->onIdle = [this] { ++idle; };
        core->runner->onExhausted = [this](const QString &s) { exhausted << s; };
        // The shipped configuration and templates.
        store = std::make_unique<console::TFileOperate>(bin, prompts);
        if (sim) sim->With<devsim::QelDevice>([](devsim::QelDevice &q) { q.SetDriftInterval(0, 0); });
    }

    // Attaches a page; the link opens once the test has its pages.
    template <class Page, class... Args>
    Page *Add(Args &&...args) {
        auto page = std::make_unique<Page>(std::forward<Args>(args)...);
        Page *raw = page.get();
        EXPECT_TRUE(core->AddPage(std::move(page)));
        return raw;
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
