// The --run command line: any arguments must parse or be refused with a
// message, never both; and a script's text reads the same however its
// lines end.
#include <cstdint>

#include "headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString all = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Arguments are NUL-separated, as the system hands them over.
    const QStringList args = all.split(QChar(0));
    console::RunOptions o;
    QString error;
    const bool ok = console::ParseRunArgs(args, o, error);
    if (ok == !error.isEmpty()) __builtin_trap();
    QString crlf = all;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (console::ScriptFromText(all) != console::ScriptFromText(crlf)) __builtin_trap();
    return 0;
}
