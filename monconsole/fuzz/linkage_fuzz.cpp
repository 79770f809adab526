// Replies of the linkage and arming pages: a linkage table, password
// groups and arming periods, in frames whose checksum is good, so nothing
// but the decoders' own bounds stands between the bytes and the lists.
#include <cstdint>
#include <memory>

#include "arming.h"
#include "assembly.h"
#include "kit/frame.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"
#include "linkage.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"

namespace {
struct Rig {
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    links::FakeLink tcp;
    std::unique_ptr<console::ConsoleAssembly> assembly;
    console::ConsoleCore *core = nullptr;
    console::LinkagePage *linkage = nullptr;
    console::ArmingPage *arming = nullptr;
    Rig() {
        assembly = std::make_unique<console::ConsoleAssembly>(console::AssemblyParts{
            .programDir = QString(),
            .prompts = &prompts,
            .timers = [] { return std::unique_ptr<ui::ITimer>(new ui::ManualTimer); },
            .serial = &serial,
            .tcp = &tcp,
            .pages = false});
        core = &assembly->core;
        linkage = assembly->Add<console::LinkagePage>(nullptr);
        arming = assembly->Add<console::ArmingPage>();
        core->link->OpenTcp();
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static Rig rig;
    console::ConsoleCore &core = *rig.core;
    rig.prompts.shown.clear();
    core.state.memo.Clear();
    const uint8_t mode = data[0];
    std::string info;
    // Mostly hex text, as devices send; now and then the raw bytes.
    if (mode & 0x80) info.assign(reinterpret_cast<const char *>(data + 1), size - 1);
    else info = kit::BytesToHex(data + 1, size - 1);
    if (info.size() > 4095) info.resize(4095);
    if ((mode & 3) == 0 && info.size() >= 6 && !(mode & 0x80)) info.replace(0, 6, "001D2C");
    const QByteArray frame = QByteArray::fromStdString(kit::ComposeFrame("20", 1, 0xD0, 0, info));
    switch (mode & 3) {
    case 0: core.state.AwaitReply(0xFC0F); break;
    case 1: core.state.AwaitReply(0x1300); break;
    case 2: core.state.AwaitReply(0xF300); break;
    default: {
        // The period walk through the queue.
        rig.arming->ReadPeriods();
        core.queue->Receive(frame);
        core.queue->Clear();
        return 0;
    }
    }
    core.dispatcher->HandleReplyFrame(frame);
    core.runner->Terminate();
    // What was decoded must go out again without harm.
    QStringList items;
    QString why;
    rig.linkage->BuildItems(items, why);
    QString pw;
    rig.arming->PasswordInfo(pw);
    return 0;
}
