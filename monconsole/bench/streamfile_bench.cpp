// The stream-file viewer on a large file (1 GiB unless --mb says otherwise):
// opening and paging against decoding the same records in a plain loop, the
// text export against a plain std::to_chars loop writing the same text, and
// the anonymous resident memory while exporting. With python3-numpy, a
// structured-dtype reader and savetxt on a prefix as a second peer.
// Figures are ratios to the peers measured in this run.
//   console_streamfile_bench [--mb N] [--dir DIR]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "streamfile.h"
#include "ui/textgrid.h"
#include "workbook/workbook.h"

using namespace console::stream;

namespace {

// The shipped "历史数据" layout: time, seven analog words, two contacts, check byte.
struct Col {
    const char *name, *type;
    double power;
};
const Col kCols[] = {{"年", "uchar", 1},    {"月", "uchar", 1},    {"日", "uchar", 1},    {"时", "uchar", 1},
                     {"分", "uchar", 1},    {"秒", "uchar", 1},    {"UA", "uint", 10},    {"UB", "uint", 10},
                     {"UC", "uint", 10},    {"DC", "int", 100},    {"I", "int", 10},      {"T", "int", 10},
                     {"H", "uint", 10},     {"Door", "uchar", 1}, {"Smoke", "uchar", 1}, {"Sum", "uchar", 1}};
constexpr int kRecord = 23;

long RssAnonKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
    return -1;
}

void Structure(const QString &dir) {
    wb::Workbook book;
    wb::Sheet &sh = *book.SheetAt(0);
    sh.SetName("历史数据");
    sh.SetCell(1, 1, "ChannelName");
    sh.SetCell(1, 2, "DataType");
    sh.SetCell(1, 3, "Power");
    sh.SetCell(1, 4, "IsVisible");
    int r = 2;
    for (const Col &c : kCols) {
        sh.SetCell(r, 1, c.name);
        sh.SetCell(r, 2, c.type);
        sh.SetCell(r, 3, std::to_string(static_cast<int>(c.power)));
        sh.SetCell(r, 4, "1");
        ++r;
    }
    std::string err;
    book.Save(QDir(dir).filePath(QStringLiteral("流文件结构.xlsx")).toStdString(), &err);
}

void Generate(const QString &path, qint64 bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::mt19937 rng(7);
    std::vector<unsigned char> chunk;
    chunk.reserve(kRecord * 45000);
    qint64 written = 0, k = 0;
    while (written < bytes) {
        chunk.clear();
        for (int i = 0; i < 45000 && written + static_cast<qint64>(chunk.size()) < bytes; ++i, ++k) {
            const qint64 m = k * 15;
            unsigned char rec[kRecord];
            rec[0] = 24;
            rec[1] = static_cast<unsigned char>(1 + m / 43200 % 12);
            rec[2] = static_cast<unsigned char>(1 + m / 1440 % 28);
            rec[3] = static_cast<unsigned char>(m / 60 % 24);
            rec[4] = static_cast<unsigned char>(m % 60);
            rec[5] = 0;
            for (int w = 0; w < 7; ++w) {
                const uint16_t v = static_cast<uint16_t>(2000 + rng() % 500);
                rec[6 + 2 * w] = static_cast<unsigned char>(v);
                rec[7 + 2 * w] = static_cast<unsigned char>(v >> 8);
            }
            rec[20] = rng() % 4 == 0;
            rec[21] = 0;
            unsigned s = 0;
            for (int b = 0; b < kRecord - 1; ++b) s += rec[b];
            rec[22] = static_cast<unsigned char>(s);
            chunk.insert(chunk.end(), rec, rec + kRecord);
        }
        f.write(reinterpret_cast<const char *>(chunk.data()), static_cast<qint64>(chunk.size()));
        written += static_cast<qint64>(chunk.size());
    }
}

// The peer: the same layout written into the code, the same text.
inline void PeerRecord(const unsigned char *p, std::string &out) {
    char buf[64];
    auto put = [&](double v) {
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
        out.append(buf, static_cast<size_t>(r.ptr - buf));
        out += '\t';
    };
    for (int i = 0; i < 6; ++i) put(p[i]);
    put(static_cast<uint16_t>(p[6] | p[7] << 8) / 10.0);
    put(static_cast<uint16_t>(p[8] | p[9] << 8) / 10.0);
    put(static_cast<uint16_t>(p[10] | p[11] << 8) / 10.0);
    put(static_cast<int16_t>(p[12] | p[13] << 8) / 100.0);
    put(static_cast<int16_t>(p[14] | p[15] << 8) / 10.0);
    put(static_cast<int16_t>(p[16] | p[17] << 8) / 10.0);
    put(static_cast<uint16_t>(p[18] | p[19] << 8) / 10.0);
    put(p[20]);
    put(p[21]);
    put(p[22]);
    out += "\r\n";
}

void PeerExport(const unsigned char *data, qint64 records, const char *path) {
    FILE *f = std::fopen(path, "wb");
    std::string out;
    out.reserve(1 << 17);
    out = "header\r\n";
    for (qint64 k = 0; k < records; ++k) {
        PeerRecord(data + k * kRecord, out);
        if (out.size() >= (1u << 16)) {
            std::fwrite(out.data(), 1, out.size(), f);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures as they come: the whole run takes minutes
    qint64 mb = 1024;
    QString dirArg;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--mb")) mb = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--dir")) dirArg = QString::fromLocal8Bit(argv[++i]);
    }
    QTemporaryDir tmp(dirArg.isEmpty() ? QDir::tempPath() + QStringLiteral("/streambench-XXXXXX")
                                       : dirArg + QStringLiteral("/streambench-XXXXXX"));
    const QString dir = tmp.path();
    Structure(dir);
    const QString his = QDir(dir).filePath(QStringLiteral("big.HIS"));
    QElapsedTimer t;
    t.start();
    Generate(his, mb * 1024 * 1024);
    std::printf("generated %lld MiB in %.1f s\n", static_cast<long long>(mb), t.elapsed() / 1000.0);

    // Opening and the first page.
    ui::TextGrid grid;
    StreamViewer v(grid, dir);
    v.sheet = QStringLiteral("历史数据");
    v.rowsPerPage = 30;
    QString err;
    t.restart();
    if (!v.Load(his, err)) {
        std::printf("load failed: %s\n", qPrintable(err));
        return 1;
    }
    const double openMs = t.nsecsElapsed() / 1e6;
    const qint64 n = v.Count();
    std::printf("open and first page: %.2f ms for %lld records\n", openMs, static_cast<long long>(n));

    // Pages across the file against decoding the same records in a plain loop.
    std::mt19937_64 rng(1);
    const int pages = 2000;
    std::vector<qint64> starts(pages);
    for (qint64 &s : starts) s = 1 + static_cast<qint64>(rng() % static_cast<uint64_t>(n));
    t.restart();
    for (qint64 s : starts) v.ShowPage(s, err);
    const double oursPage = t.nsecsElapsed() / 1e3 / pages;
    std::string sink;
    t.restart();
    for (qint64 s : starts) {
        sink.clear();
        for (qint64 k = s; k < std::min(s + 30, n + 1); ++k) PeerRecord(v.File().Data() + (k - 1) * kRecord, sink);
    }
    const double peerPage = t.nsecsElapsed() / 1e3 / pages;
    std::printf("page of 30 records: %.1f us (plain decode %.1f us) ratio %.2f\n", oursPage, peerPage,
                oursPage / peerPage);

    // Both exports write the same text: checked on a prefix.
    {
        const qint64 few = std::min<qint64>(n, 20000);
        const QString small = QDir(dir).filePath(QStringLiteral("small.HIS"));
        QFile::copy(his, small);
        QFile(small).resize(few * kRecord);
        StreamFile sf;
        sf.Open(small, err);
        ExportText(sf, v.CurrentLayout(), QDir(dir).filePath(QStringLiteral("a.txt")), {}, {});
        PeerExport(sf.Data(), few, qPrintable(QDir(dir).filePath(QStringLiteral("b.txt"))));
        QFile a(QDir(dir).filePath(QStringLiteral("a.txt"))), b(QDir(dir).filePath(QStringLiteral("b.txt")));
        a.open(QIODevice::ReadOnly);
        b.open(QIODevice::ReadOnly);
        const QByteArray ta = a.readAll(), tb = b.readAll();
        const bool same = ta.mid(ta.indexOf('\n')) == tb.mid(tb.indexOf('\n'));
        std::printf("export text equals the plain loop's on %lld records: %s\n", static_cast<long long>(few),
                    same ? "yes" : "NO");
    }

    // The whole file to /dev/null, with the anonymous resident memory sampled.
    const long before = RssAnonKb();
    long peak = before;
    t.restart();
    const JobResult r = ExportText(v.File(), v.CurrentLayout(), QStringLiteral("/dev/null"), {}, {},
                                   [&](qint64, qint64) {
                                       peak = std::max(peak, RssAnonKb());
                                       return true;
                                   });
    const double oursExport = t.nsecsElapsed() / 1e9;
    const long after = RssAnonKb();
    t.restart();
    PeerExport(v.File().Data(), n, "/dev/null");
    const double peerExport = t.nsecsElapsed() / 1e9;
    std::printf("export %lld records: %.2f s (%.0f MB/s of records), plain to_chars loop %.2f s, ratio %.2f%s\n",
                static_cast<long long>(r.records), oursExport, mb / oursExport, peerExport, oursExport / peerExport,
                r.ok ? "" : " (FAILED)");
    std::printf("anonymous resident memory while exporting: %ld kB before, %ld kB peak, %ld kB after\n", before, peak,
                after);

    // numpy: a structured dtype over the file and savetxt, on a prefix.
    // The distribution's interpreter, where its numpy package lives.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    QProcess py;
    py.start(python, {QStringLiteral("-c"), QStringLiteral("import numpy")});
    if (py.waitForFinished(20000) && py.exitCode() == 0) {
        const qint64 prefixMb = std::min<qint64>(mb, 32);
        const char *script = R"PY(
import sys, time, numpy as np
path, mb = sys.argv[1], int(sys.argv[2])
dt = np.dtype([('t','u1',6),('ua','<u2'),('ub','<u2'),('uc','<u2'),('dc','<i2'),('i','<i2'),('tt','<i2'),('h','<u2'),('d','u1'),('s','u1'),('c','u1')])
n = mb * 1024 * 1024 // dt.itemsize
t = time.perf_counter()
a = np.memmap(path, dtype=dt, mode='r', shape=(n,))
cols = np.column_stack([a['t'].astype(np.float64), a['ua']/10.0, a['ub']/10.0, a['uc']/10.0, a['dc']/100.0,
                        a['i']/10.0, a['tt']/10.0, a['h']/10.0, a['d'], a['s'], a['c']])
with open('/dev/null', 'w') as f:
    np.savetxt(f, cols, fmt='%.3f', delimiter='\t', newline='\t\r\n')
print(n, time.perf_counter() - t)
)PY";
        QProcess np;
        np.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), his, QString::number(prefixMb)});
        np.waitForFinished(-1);
        const QList<QByteArray> out = np.readAllStandardOutput().trimmed().split(' ');
        if (out.size() == 2) {
            const double secs = out[1].toDouble();
            const double oursSecs = oursExport * static_cast<double>(prefixMb) / static_cast<double>(mb);
            std::printf("numpy structured dtype + savetxt on %lld MiB: %.2f s; ours on the same share %.2f s, ratio %.2f\n",
                        static_cast<long long>(prefixMb), secs, oursSecs, oursSecs / secs);
        } else {
            std::printf("numpy peer failed: %s\n", np.readAllStandardError().constData());
        }
    } else {
        std::printf("numpy peer skipped: python3-numpy is not installed\n");
    }
    return r.ok ? 0 : 1;
}
