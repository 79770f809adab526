// A channel-name database as a user may drop it into data/: any bytes,
// mostly damaged SQLite files. The first byte picks the command and the
// library; the rest is the file. Names come back for 0..999 only.
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "channelnames.h"

namespace {

QString Scratch() {
    static const QString path = QStringLiteral("/tmp/bench_channelnames_fuzz.%1.db").arg(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const int code = 1000 + data[0] % 8;
    const QString library = (data[0] & 0x80) ? QStringLiteral("/x/libqelproto.so") : QStringLiteral("hvproto.so");
    QFile f(Scratch());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(reinterpret_cast<const char *>(data + 1), static_cast<qint64>(size - 1));
    f.close();
    const QMap<int, QString> names = bench::ReadChannelNames(Scratch(), code, library);
    QFile::remove(Scratch());
    for (auto it = names.begin(); it != names.end(); ++it)
        if (it.key() < 0 || it.key() >= 1000) std::abort();
    return 0;
}
