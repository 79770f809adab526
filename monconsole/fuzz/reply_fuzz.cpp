// Device bytes into the console: the ring and its assembler, the reply
// dispatcher with the decoders of every page, and the device-command
// queue's own assembler. Frames with a good checksum are what a decoder must not
// trust further than the frame reaches, so half the inputs get one.
#include <cstdint>
#include <cstring>
#include <memory>

#include "assembly.h"
#include "kit/frame.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"

namespace {
// One console for the whole run (building its grids costs more than a
// run); each input starts from an idle console.
struct Rig {
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    links::FakeLink tcp;
    std::vector<ui::ManualTimer *> timers;
    std::unique_ptr<console::ConsoleAssembly> assembly;
    console::ConsoleCore *core = nullptr;
    std::vector<int> words;
    Rig() {
        // No program folder: pages run on their defaults.
        assembly = std::make_unique<console::ConsoleAssembly>(console::AssemblyParts{
            .programDir = QStringLiteral("/nonexistent"),
            .prompts = &prompts,
            .timers =
                [this] {
                    auto t = std::make_unique<ui::ManualTimer>();
                    timers.push_back(t.get());
                    return std::unique_ptr<ui::ITimer>(std::move(t));
                },
            .serial = &serial,
            .tcp = &tcp});
        core = &assembly->core;
        words = core->dispatcher->Words();
        // And words nobody decodes.
        words.insert(words.end(), {0x5000, 0xFE00, 0xFC002, 0xE300, 0x1234});
        core->link->OpenTcp();
    }
    void Idle() {
        core->runner->StopTimedSend();
        core->runner->Terminate();
        core->queue->Clear();
        core->link->ResetAssembler();
        core->state.memo.Clear();
        for (ui::ManualTimer *t : timers) t->Stop();
        prompts.shown.clear();
        tcp.writes.clear();
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    static Rig rig;
    rig.Idle();
    console::ConsoleCore &core = *rig.core;
    links::FakeLink &tcp = rig.tcp;
    auto &timers = rig.timers;
    const uint8_t mode = data[0];
    // The second byte picks the decoder.
    core.state.AwaitReply(rig.words[data[1] % rig.words.size()]);
    core.runner->Replace(QStringLiteral("1-3-2-0x4200-a-;2-1-1-;5-b-;"));
    data += 2;
    size -= 2;

    QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (mode & 0x80) {
        // A well-formed frame around the input as INFO.
        std::string info(input.constData(), static_cast<size_t>(input.size() % 4096));
        input = QByteArray::fromStdString(kit::ComposeFrame("20", 1, 0xD0, (mode >> 3) & 1 ? 0 : 4, info));
    }
    if (mode & 0x40) {
        console::TSOrder e;
        e.code = 0x4D0000;
        e.attempts = 2;
        core.queue->entries.push_back(e);
        core.queue->Start();
    }
    // Pieces of varying size, each followed by the timers due.
    qsizetype at = 0, step = 1 + (mode & 7) * 9;
    while (at < input.size()) {
        tcp.Inject(input.mid(at, step));
        at += step;
        for (ui::ManualTimer *t : timers) t->Fire();
    }
    return 0;
}
