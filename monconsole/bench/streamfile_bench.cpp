// The stream-file viewer on a large file (1 GiB unless --mb says otherwise):
// opening and paging against decoding the same records in a plain loop, the
// text export against a plain std::to_chars loop writing the same text (5
// rounds, interleaved, medians with min-max), the anonymous resident memory
// while exporting, and a whole-file check that both wrote the same bytes.
// With python3-numpy, a structured-dtype reader and savetxt on a prefix as a
// second peer, against ours on the same prefix file.
// Exports go to a real file (the safe writer writes only regular files) in
// --out DIR (default: the temporary directory); the bench punches the
// written pages out as it goes, so neither disk space nor the final sync
// weighs on the figures.
//   console_streamfile_bench [--mb N] [--dir DIR] [--out DIR] [--numpy-mb N] [--rounds N]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kit/textcodec.h"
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

// Drops the pages written so far from a file being written: the bytes went
// through the kernel like any write, but take no space and need no sync.
void Punch(int fd) {
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0)
        fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, st.st_size);
}

// FNV-1a over the bytes written, read back before they are punched out.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    uint64_t n = 0;
    off_t read = 0;
    void Add(int fd) {
        struct stat st {};
        if (fstat(fd, &st) != 0) return;
        std::vector<unsigned char> buf(1 << 20);
        while (read < st.st_size) {
            const ssize_t got = pread(fd, buf.data(), std::min<off_t>(static_cast<off_t>(buf.size()), st.st_size - read), read);
            if (got <= 0) return;
            for (ssize_t i = 0; i < got; ++i) h = (h ^ buf[static_cast<size_t>(i)]) * 1099511628211ull;
            n += static_cast<uint64_t>(got);
            read += got;
        }
    }
};

void PeerExport(const unsigned char *data, qint64 records, const std::string &header, const std::string &path,
                Digest *digest = nullptr) {
    FILE *f = std::fopen(path.c_str(), "w+b");  // read back for the digest
    std::string out;
    out.reserve(1 << 21);
    out = header;
    auto write = [&] {
        std::fwrite(out.data(), 1, out.size(), f);
        out.clear();
    };
    for (qint64 k = 0; k < records; ++k) {
        PeerRecord(data + k * kRecord, out);
        if (out.size() >= (1u << 20)) write();
        if (k % 65536 == 65535) {
            std::fflush(f);
            if (digest) digest->Add(fileno(f));
            Punch(fileno(f));
        }
    }
    write();
    std::fflush(f);
    if (digest) digest->Add(fileno(f));
    std::fclose(f);
    std::remove(path.c_str());
}

// Our export to path; the safe writer's temporary file is found beside it
// and punched out at each progress report.
struct OursExport {
    JobResult result;
    long peakRssKb = 0;
};
OursExport ExportOurs(const StreamViewer &v, const QString &path, Digest *digest = nullptr) {
    OursExport e;
    e.peakRssKb = RssAnonKb();
    int fd = -1;
    const QFileInfo target(path);
    auto findTemp = [&] {
        if (fd >= 0) return;
        const QStringList temps = target.dir().entryList({target.fileName() + QStringLiteral(".tmp.*")}, QDir::Files);
        if (!temps.isEmpty()) fd = ::open(qPrintable(target.dir().filePath(temps.first())), O_RDWR | O_CLOEXEC);
    };
    e.result = ExportText(v.File(), v.CurrentLayout(), path, {}, {}, [&](qint64, qint64) {
        e.peakRssKb = std::max(e.peakRssKb, RssAnonKb());
        findTemp();
        if (digest && fd >= 0) digest->Add(fd);
        Punch(fd);
        return true;
    });
    if (fd >= 0) ::close(fd);
    if (digest) {
        const int done = ::open(qPrintable(path), O_RDONLY | O_CLOEXEC);
        if (done >= 0) {
            digest->Add(done);
            ::close(done);
        }
    }
    QFile::remove(path);
    return e;
}

struct Spread {
    double median = 0, min = 0, max = 0;
};
Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures as they come: the whole run takes minutes
    qint64 mb = 1024;
    qint64 numpyMb = 32;
    int rounds = 5;
    QString dirArg, outArg;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--mb")) mb = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--dir")) dirArg = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--out")) outArg = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--numpy-mb")) numpyMb = std::max(1LL, std::atoll(argv[++i]));
        else if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[++i]));
    }
    QTemporaryDir tmp(dirArg.isEmpty() ? QDir::tempPath() + QStringLiteral("/streambench-XXXXXX")
                                       : dirArg + QStringLiteral("/streambench-XXXXXX"));
    const QString dir = tmp.path();
    QTemporaryDir outTmp(outArg.isEmpty() ? dir + QStringLiteral("/out-XXXXXX") : outArg + QStringLiteral("/streambench-out-XXXXXX"));
    const QString outDir = outTmp.path();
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

    // The exported header is GBK like every text file of the toolset.
    std::string header;
    for (const Field &fd : v.CurrentLayout().fields)
        if (fd.visible) header += kit::Utf8ToGbk(fd.name.toStdString()) + '\t';
    header += "\r\n";
    const QString oursPath = QDir(outDir).filePath(QStringLiteral("ours.txt"));
    const std::string peerPath = QDir(outDir).filePath(QStringLiteral("peer.txt")).toStdString();

    // The whole file through both, untimed: the same bytes, or the
    // comparison means nothing.
    {
        Digest a, b;
        t.restart();
        const OursExport e = ExportOurs(v, oursPath, &a);
        PeerExport(v.File().Data(), n, header, peerPath, &b);
        std::printf("whole-file check: ours %llu bytes, plain loop %llu bytes, %s (%.1f s)\n",
                    static_cast<unsigned long long>(a.n), static_cast<unsigned long long>(b.n),
                    e.result.ok && a.n == b.n && a.h == b.h ? "identical" : "DIFFERENT", t.elapsed() / 1000.0);
        if (!e.result.ok) {
            std::printf("export failed: %s\n", qPrintable(e.result.message));
            return 1;
        }
        if (a.n != b.n || a.h != b.h) return 1;
    }

    // Rounds, ours and the peer in turn, the anonymous resident memory
    // sampled while ours runs.
    std::vector<double> ours, peer;
    const long before = RssAnonKb();
    long peak = before;
    qint64 exported = 0;
    for (int round = 0; round < rounds; ++round) {
        t.restart();
        const OursExport e = ExportOurs(v, oursPath);
        ours.push_back(t.nsecsElapsed() / 1e9);
        if (!e.result.ok) {
            std::printf("export failed: %s\n", qPrintable(e.result.message));
            return 1;
        }
        exported = e.result.records;
        peak = std::max(peak, e.peakRssKb);
        t.restart();
        PeerExport(v.File().Data(), n, header, peerPath);
        peer.push_back(t.nsecsElapsed() / 1e9);
        std::printf("  round %d: ours %.2f s, plain to_chars loop %.2f s\n", round + 1, ours.back(), peer.back());
    }
    const long after = RssAnonKb();
    const Spread o = SpreadOf(ours), p = SpreadOf(peer);
    std::printf("export %lld records, %d rounds: ours median %.2f s (%.2f-%.2f), plain to_chars loop median %.2f s "
                "(%.2f-%.2f); speed vs the loop %.2fx (goal >= 1.2)\n",
                static_cast<long long>(exported), rounds, o.median, o.min, o.max, p.median, p.min, p.max,
                p.median / o.median);
    std::printf("anonymous resident memory while exporting: %ld kB before, %ld kB peak, %ld kB after\n", before, peak,
                after);

    // numpy: a structured dtype over a prefix file and savetxt, against ours
    // on the very same prefix file.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    QProcess py;
    py.start(python, {QStringLiteral("-c"), QStringLiteral("import numpy")});
    if (py.waitForFinished(20000) && py.exitCode() == 0) {
        const qint64 prefixMb = std::min<qint64>(mb, numpyMb);
        const QString prefix = QDir(dir).filePath(QStringLiteral("prefix.HIS"));
        QFile::copy(his, prefix);
        const qint64 prefixRecords = prefixMb * 1024 * 1024 / kRecord;
        QFile::resize(prefix, prefixRecords * kRecord);
        ui::TextGrid grid2;
        StreamViewer pv(grid2, dir);
        pv.sheet = QStringLiteral("历史数据");
        if (!pv.Load(prefix, err)) {
            std::printf("prefix load failed: %s\n", qPrintable(err));
            return 1;
        }
        const char *script = R"PY(
import sys, os, time, numpy as np
path, out = sys.argv[1], sys.argv[2]
dt = np.dtype([('t','u1',6),('ua','<u2'),('ub','<u2'),('uc','<u2'),('dc','<i2'),('i','<i2'),('tt','<i2'),('h','<u2'),('d','u1'),('s','u1'),('c','u1')])
t = time.perf_counter()
a = np.fromfile(path, dtype=dt)
cols = np.column_stack([a['t'].astype(np.float64), a['ua']/10.0, a['ub']/10.0, a['uc']/10.0, a['dc']/100.0,
                        a['i']/10.0, a['tt']/10.0, a['h']/10.0, a['d'], a['s'], a['c']])
with open(out, 'w') as f:
    np.savetxt(f, cols, fmt='%.3f', delimiter='\t', newline='\t\r\n')
print(len(a), time.perf_counter() - t)
os.remove(out)
)PY";
        std::vector<double> npSecs, oursSecs;
        const int npRounds = std::max(1, std::min(rounds, 3));
        for (int round = 0; round < npRounds; ++round) {
            QProcess np;
            np.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), prefix,
                              QDir(outDir).filePath(QStringLiteral("numpy.txt"))});
            np.waitForFinished(-1);
            const QList<QByteArray> out = np.readAllStandardOutput().trimmed().split(' ');
            if (out.size() != 2) {
                std::printf("numpy peer failed: %s\n", np.readAllStandardError().constData());
                return 1;
            }
            npSecs.push_back(out[1].toDouble());
            t.restart();
            ExportOurs(pv, oursPath);
            oursSecs.push_back(t.nsecsElapsed() / 1e9);
        }
        const Spread a = SpreadOf(npSecs), b = SpreadOf(oursSecs);
        std::printf("numpy fromfile + savetxt on a %lld MiB prefix, %d rounds: median %.2f s (%.2f-%.2f); ours on the "
                    "same file %.3f s (%.3f-%.3f); ours takes %.3f of numpy's time (goal <= 0.1)\n",
                    static_cast<long long>(prefixMb), npRounds, a.median, a.min, a.max, b.median, b.min, b.max,
                    b.median / a.median);
    } else {
        std::printf("numpy peer skipped: python3-numpy is not installed\n");
    }
    return 0;
}
