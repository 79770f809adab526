// Step scripts come from files, other programs and the boxes: any text must
// parse and run against a device without harm, and a run must end. The
// input is a script, a NUL, then the device's bytes, handed in as the run
// sends.
#include <cstdint>
#include <cstring>

#include "rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static fuzzrig::Rig rig;
    rig.Idle();
    const char *text = reinterpret_cast<const char *>(data);
    const void *nul = std::memchr(data, 0, size);
    const size_t scriptSize = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size;
    const QString script = QString::fromUtf8(text, static_cast<qsizetype>(scriptSize));
    const QByteArray device = nul ? QByteArray(text + scriptSize + 1, static_cast<qsizetype>(size - scriptSize - 1))
                                  : QByteArray();
    rig.core->state.boxes.interval = QStringLiteral("1");
    rig.core->runner->Replace(script);
    // Each round the device answers a piece; a bounded number of rounds,
    // since a script may loop on purpose.
    qsizetype at = 0;
    for (int round = 0; round < 64; ++round) {
        if (at < device.size()) {
            const qsizetype piece = 1 + static_cast<uint8_t>(device[at]) % 48;
            rig.tcp.Inject(device.mid(at + 1, piece));
            at += piece + 1;
        }
        if (!rig.Tick() && at >= device.size()) break;
    }
    return 0;
}
