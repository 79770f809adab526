// A console core on fakes: manual timers, scripted prompts, an in-memory
// TCP link that records every write; every page's grids, no pages (a test
// attaches the ones it drives).
#pragma once
#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>
#include <string>

#include "assembly.h"
#include "kit/frame.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"

namespace contest {

inline QByteArray Frame(const std::string &text) { return QByteArray::fromStdString(text); }
// A reply from address 1 with a return code and INFO as hex text.
inline QByteArray ReplyFrame(uint8_t rtn, const std::string &info = {}, uint8_t adr = 1) {
    return Frame(kit::ComposeFrame("20", adr, 0xD0, rtn, info));
}
// What the console sends for a CID2 and INFO to address 1.
inline QByteArray Request(uint8_t cid2, const std::string &info = {}, uint8_t adr = 1) {
    return Frame(kit::ComposeFrame("20", adr, 0xD0, cid2, info));
}
inline int Cid2Of(const QByteArray &frame) { return frame.mid(7, 2).toInt(nullptr, 16); }

inline ui::ManualTimer &M(ui::ITimer &t) { return static_cast<ui::ManualTimer &>(t); }

// A serial control that can raise any line event.
struct TestSerial : links::FakeSerialControl {
    void Raise(int code) { RaiseComm(code); }
};

struct Console {
    ui::ScriptedPrompts prompts;
    TestSerial serial;
    links::FakeLink tcp;
    std::unique_ptr<console::ConsoleAssembly> assembly;
    console::ConsoleCore *core = nullptr;

    explicit Console(bool overTcp = true) {
        assembly = std::make_unique<console::ConsoleAssembly>(console::AssemblyParts{
            .programDir = QString(),
            .prompts = &prompts,
            .timers = [] { return std::unique_ptr<ui::ITimer>(new ui::ManualTimer); },
            .serial = &serial,
            .tcp = &tcp,
            .pages = false});
        core = &assembly->core;
        st().boxes.address = QStringLiteral("1");
        core->AddressChanged();
        if (overTcp) {
            core->link->OpenTcp();
            prompts.shown.clear();
        }
    }
    console::ConsoleState &st() { return core->state; }
    console::StepRunner &runner() { return *core->runner; }
    ui::ManualTimer &tmrTime() { return M(core->runner->Timer()); }
    ui::ManualTimer &pause() { return M(core->link->PauseTimer()); }
    ui::ManualTimer &tmr1() { return M(core->link->AssemblerTimer()); }
    ui::ManualTimer &packet() { return M(core->link->PacketTimer()); }
    ui::ManualTimer &queueTimer() { return M(core->queue->Timer()); }

    // The 100 ms pauses before the writes due now.
    void Writes() {
        while (pause().IsActive()) pause().Fire();
    }
    // One runner tick and the writes it caused.
    bool Tick() {
        const bool fired = tmrTime().Fire();
        Writes();
        return fired;
    }
    // Bytes from the device, and the assembler tick that follows them.
    void Receive(const QByteArray &bytes) {
        tcp.Inject(bytes);
        tmr1().Fire();
    }
    int MemoCount(const QString &text) const {
        int n = 0;
        for (const QString &l : core->state.memo.Lines()) n += l.contains(text) ? 1 : 0;
        return n;
    }
};

}  // namespace contest
