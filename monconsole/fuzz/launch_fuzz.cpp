// The command line and the record stream come from another program: any
// bytes must parse or fail cleanly, and the parse must be consistent.
#include <cstddef>
#include <cstdint>

#include "core/launch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString line = QString::fromUtf8(bytes);
    const console::LaunchParse r = console::ParseLaunchLine(line);
    if (r.ok != r.error.isEmpty()) __builtin_trap();
    if (!line.isEmpty() && !line.endsWith('\r')) {
        // A missing final carriage return is supplied.
        const console::LaunchParse s = console::ParseLaunchLine(line + '\r');
        if (s.ok != r.ok || s.error != r.error || s.args.presets != r.args.presets || s.args.tag != r.args.tag ||
            s.args.address != r.args.address || s.args.launcher != r.args.launcher)
            __builtin_trap();
    }
    QByteArray stream = bytes;
    const auto messages = console::TakeLauncherMessages(stream);
    if (stream.size() >= console::kLauncherRecordSize ||
        static_cast<qsizetype>(messages.size()) * console::kLauncherRecordSize + stream.size() != bytes.size())
        __builtin_trap();
    for (size_t i = 0; i < messages.size(); ++i)
        if (console::EncodeLauncherMessage(messages[i]) !=
            bytes.mid(static_cast<qsizetype>(i) * console::kLauncherRecordSize, console::kLauncherRecordSize))
            __builtin_trap();
    return 0;
}
