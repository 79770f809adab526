// Replies to the special-command and data-block pages: INT, Ulong and
// unified parameters and raw blocks, with counts the frame may not hold.
// Half the inputs are wrapped in a frame with a good checksum, since that
// is what reaches the decoders.
#include <cstdint>
#include <memory>

#include "blocks.h"
#include "assembly.h"
#include "kit/frame.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"
#include "special.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"

namespace {
struct Rig {
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    links::FakeLink tcp;
    std::vector<ui::ManualTimer *> timers;
    std::unique_ptr<console::ConsoleAssembly> assembly;
    console::ConsoleCore *core = nullptr;
    console::DataBlockPage *blocks = nullptr;
    Rig() {
        assembly = std::make_unique<console::ConsoleAssembly>(console::AssemblyParts{
            .programDir = QString(),
            .prompts = &prompts,
            .timers =
                [this] {
                    auto t = std::make_unique<ui::ManualTimer>();
                    timers.push_back(t.get());
                    return std::unique_ptr<ui::ITimer>(std::move(t));
                },
            .serial = &serial,
            .tcp = &tcp,
            .pages = false});
        core = &assembly->core;
        assembly->Add<console::SpecialPage>(QString(), nullptr);
        blocks = assembly->Add<console::DataBlockPage>();
        core->link->OpenTcp();
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    static Rig rig;
    console::ConsoleCore &core = *rig.core;
    core.runner->Terminate();
    core.link->ResetAssembler();
    core.state.memo.Clear();
    rig.blocks->ClearReceived();
    rig.tcp.writes.clear();
    const uint8_t mode = data[0];
    static const int words[] = {0xF100, 0x6000, 0xF900, 0xFD00};
    core.state.AwaitReply(words[mode & 3]);
    QByteArray input(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    if (mode & 0x80) {
        std::string info(input.constData(), static_cast<size_t>(input.size() % 4096));
        input = QByteArray::fromStdString(kit::ComposeFrame("20", 1, 0xD0, 0, info));
    }
    rig.tcp.Inject(input);
    for (ui::ManualTimer *t : rig.timers) t->Fire();
    return 0;
}
