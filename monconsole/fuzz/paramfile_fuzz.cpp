// Parameter files as a user may pick them: any bytes, mostly damaged SQLite
// files, and what the Access reading process hands back. The
// first byte picks the path: 0 the file, 1 a table stream, 2 a table list.
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/fileoperate.h"
#include "tools/mdbreader.h"
#include "ui/scriptedprompts.h"

namespace {

QString Scratch() {
    static const QString path = QStringLiteral("/tmp/console_paramfile_fuzz.%1.db").arg(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        // Access files are read in a child process, which a fuzzer's own
        // threads make unsafe to fork here; their stream is cases 1 and 2.
        if (console::DatabaseKindOf(QByteArray::fromRawData(rest.data(), static_cast<qsizetype>(rest.size()))) ==
            console::DatabaseKind::Access)
            return 0;
        QFile f(Scratch());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(rest.data(), static_cast<qint64>(rest.size()));
        f.close();
        static ui::ScriptedPrompts prompts;
        console::TFileOperate store(QStringLiteral("/nonexistent"), prompts);
        // A refusal must say why; a success keeps every row it read.
        if (!store.OpenParameterFile(Scratch()) && store.LastError().isEmpty()) std::abort();
        QFile::remove(Scratch());
        break;
    }
    case 1: {
        console::MdbTable t;
        if (console::MdbReader::DecodeTable(rest, &t))
            for (const QStringList &row : t.rows)
                if (row.size() != t.columns.size()) std::abort();
        break;
    }
    default: {
        QStringList tables;
        console::MdbReader::DecodeTables(rest, &tables);
        break;
    }
    }
    return 0;
}
