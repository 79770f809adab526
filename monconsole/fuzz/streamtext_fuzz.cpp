// Text and binary a user hands the stream-file tab: the text goes back to
// records, the records are exported and paged again. Nothing may crash,
// hang or write outside the files named.
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "streamfile.h"

using namespace console::stream;

namespace {

Layout Make(uint8_t pick) {
    static const char *types[] = {"char", "uchar", "int", "uint", "long", "ulong", "float"};
    static const double powers[] = {1, 10, 100, 3, 0.5};
    Layout l;
    const int n = 2 + pick % 5;
    for (int i = 0; i < n; ++i) {
        Field f;
        f.name = QString::number(i);
        TypeOf(QLatin1String(i == n - 1 ? "uchar" : types[(pick / 5 + i) % 7]), f.type, f.size);
        f.power = powers[(pick + i) % 5];
        f.visible = (pick >> (i % 8)) & 1;
        f.offset = l.recordSize;
        l.recordSize += f.size;
        l.fields.push_back(f);
    }
    l.timeField = {0, 1, n > 2 ? 2 : -1, -1, -1, -1};
    return l;
}

QString Dir() {
    static QString dir = [] {
        char tmpl[] = "/tmp/streamfuzz-XXXXXX";
        return QString::fromLocal8Bit(mkdtemp(tmpl));
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const Layout l = Make(data[0]);
    const QDir dir(Dir());
    const QString text = dir.filePath(QStringLiteral("in.txt")), bin = dir.filePath(QStringLiteral("out.HIS"));
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(reinterpret_cast<const char *>(data + 1), static_cast<qint64>(size - 1));
    }
    QFile::remove(bin);
    ConvertBack(l, text, bin);
    // The input itself read as records too.
    for (const QString &path : {bin, text}) {
        StreamFile sf;
        QString err;
        if (!sf.Open(path, err)) continue;
        const IndexResult idx = BuildIndex(sf, l);
        SaveRange range{true, idx.FromDate(), idx.ToDate()};
        ExportText(sf, l, QStringLiteral("/dev/null"), range, idx);
    }
    return 0;
}
