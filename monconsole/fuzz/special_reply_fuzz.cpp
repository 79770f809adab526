// Replies to the special-command and data-block pages: INT, Ulong and
// unified parameters and raw blocks, with counts the frame may not hold.
// Half the inputs are wrapped in a frame with a good checksum, since that
// is what reaches the decoders.
#include <cstdint>

#include "kit/frame.h"
#include "rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    static fuzzrig::Rig rig;
    if (!rig.pages.blocks) return 0;
    console::ConsoleCore &core = *rig.core;
    rig.Idle();
    rig.pages.blocks->ClearReceived();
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
