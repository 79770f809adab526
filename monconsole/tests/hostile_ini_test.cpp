// Every reader of the console's ini files given damaged and hostile files: a
// count in the billions, a section of 100 000 keys, an empty or binary
// count, a file of noise. Each runs in a child process under a memory bound;
// the work it does stays within the bound it names (or within the file), it
// says what it cut short, and a list it refuses to change stays as it was.
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "commagent.h"
#include "consoleconfig.h"
#include "deploy.h"
#include "deploylist.h"
#include "kit/childrun.h"
#include "launcher.h"
#include "pagesfixture.h"
#include "tools/dialogs.h"

using console::DeployList;

namespace {

// The five damages: a count at the int maximum, a count matching 100000 keys, a blank count, a
// count of raw bytes, and a section of random bytes.
enum class Kind { Huge, Many, Empty, Binary, Noise };

// Labels each case in failure messages; the return after the switch covers a value outside the
// enum.
const char *Name(Kind k) {
    switch (k) {
    case Kind::Huge: return "huge count";
    case Kind::Many: return "100000 keys";
    case Kind::Empty: return "empty count";
    case Kind::Binary: return "binary count";
    case Kind::Noise: return "noise";
    }
    return "?";
}

// The Many check near the end applies only to counted readers whose bound is below this.
constexpr int kManyKeys = 100000;

// The hostile section's header and body.
QByteArray Section(const QByteArray &name, Kind k) {
    // Every kind except Noise keeps this header, so the reader finds the section by name.
    QByteArray out = "[" + name + "]\r\n";
    switch (k) {
    // 2147483647 is the largest 32-bit int, yet only two keys follow it.
    case Kind::Huge: out += "Count=2147483647\r\n1=a\r\n2=b\r\n"; break;
    case Kind::Many:
        out += "Count=" + QByteArray::number(kManyKeys) + "\r\n";
        for (int i = 1; i <= kManyKeys; ++i) out += QByteArray::number(i) + "=E" + QByteArray::number(i) + "\r\n";
        break;
    case Kind::Empty: out += "Count=\r\n1=a\r\n"; break;
    case Kind::Binary: out += QByteArray("Count=\x01\xfe\xff\x7f\x80\r\n1=a\r\n", 16); break;
    case Kind::Noise: {
        // A fixed seed gives the same 65536 bytes on every run, so a failure repeats. Clearing
        // drops the header, leaving nothing but noise after the valid content.
        QRandomGenerator rng(1363);
        out.clear();
        for (int i = 0; i < 1 << 16; ++i) out += static_cast<char>(rng.bounded(256));
        break;
    }
    }
    return out;
}

QByteArray Bytes(const QString &path) {
    QFile f(path);
    // A file that is absent or unreadable reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Put(const QString &path, const QByteArray &bytes) {
    // Creates the parent folder first, since most of the files live under Config.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What a reader did: the entries it produced or wrote, what it said.
struct Outcome {
    qsizetype items = 0;
    QString said;
};

struct Reader {
    const char *what;
    const char *file;     // under the program folder
    const char *section;  // the one made hostile
    QByteArray before;    // valid content ahead of it
    // The most entries the reader may produce, which is also the maximum its message is expected
    // to name.
    int bound;
    bool counted;  // sized by a Count key (else by the keys themselves)
    bool edits;    // a change, refused on a count it cannot trust
    // Runs the reader on the folder that holds the hostile file; it executes inside the child
    // process.
    std::function<Outcome(const QString &dir)> run;
};

QString Deploy(const QString &dir) { return QDir(dir).filePath(QStringLiteral("Config/DeployConfig.ini")); }

Outcome FromList(const DeployList &l, qsizetype items, const QString &error = QString()) {
    // Joins the list's notes, plus any error the caller passes, one per line, into the text the
    // checks search.
    QStringList said = l.TakeNotes();
    if (!error.isEmpty()) said << error;
    return {items, said.join(QLatin1Char('\n'))};
}

// A valid one-equipment type list. kVersions adds section A listing version 1, so the readers of
// A*1 get past both to the hostile section.
const QByteArray kTypes = "[ProductType]\r\nCount=1\r\n1=A\r\n";
const QByteArray kVersions = kTypes + "[A]\r\nCount=1\r\n1=1\r\n";

std::vector<Reader> Readers() {
    const int maxList = DeployList::kMaxEntries;
    return {
        {"console start: devices", "Config/Config.ini", "DeviceNo", {}, console::ConsoleConfig::kMaxDevices, true, false,
         [](const QString &dir) {
             // The second path names a file that is never written.
             const auto c = console::ConsoleConfig::Read(dir, QDir(dir).filePath(QStringLiteral("none.ini")));
             return Outcome{c.devices.size(), c.warnings.join(QLatin1Char('\n'))};
         }},
        {"console start: communication types", "Config/Debug.ini", "ComInfo", {}, console::TComInfoList::kMaxTypes,
         false, false,
         [](const QString &dir) {
             const auto t = console::TComInfoList::Read(dir);
             return Outcome{t.Count(), t.Warning()};
         }},
        {"basic information page: devices", "Config/Config.ini", "DeviceNo", {}, 255, true, false,
         [](const QString &dir) {
             // The fixture makes its own folder, so the hostile Config.ini is copied aside and
             // then replaces the fixture's copy before LoadDevices reads it.
             QFile::copy(QDir(dir).filePath(QStringLiteral("Config/Config.ini")), dir + QStringLiteral("/c.ini"));
             contest::PagesConsole con(nullptr);
             QFile::remove(con.Path(QStringLiteral("Config/Config.ini")));
             QFile::copy(dir + QStringLiteral("/c.ini"), con.Path(QStringLiteral("Config/Config.ini")));
             con.basic->LoadDevices();
             return Outcome{con.basic->devices.size(), con.st().memo.Lines().join(QLatin1Char('\n'))};
         }},
        {"deployment list: equipment", "Config/DeployConfig.ini", "ProductType", {}, maxList, true, false,
         [](const QString &dir) {
             const DeployList l(Deploy(dir));
             return FromList(l, l.Equipments().size());
         }},
        {"deployment list: lines", "Config/DeployConfig.ini", "A*1", kVersions, maxList, true, false,
         [](const QString &dir) {
             const DeployList l(Deploy(dir));
             return FromList(l, l.Lines(QStringLiteral("A*1")).size());
         }},
        {"deployment page: load", "Config/DeployConfig.ini", "ProductType", {}, maxList, true, false,
         [](const QString &dir) {
             contest::PagesConsole con;
             QFile::copy(Deploy(dir), Deploy(con.dir.path()));
             auto page = std::make_unique<console::DeployPage>(con.dir.path(), [] { return QDateTime(); });
             console::DeployPage *p = page.get();
             // Nothing is called after AddPage, so the equipment count and messages come from the
             // page as added.
             con.core->AddPage(std::move(page));
             return Outcome{p->equipments.size(), con.prompts.Messages().join(QLatin1Char('\n'))};
         }},
        {"deployment list: import", "other.ini", "ProductType", {}, maxList, true, false,
         [](const QString &dir) {
             Put(Deploy(dir), kVersions);
             DeployList l(Deploy(dir));
             // The own list already holds equipment A, so one is subtracted to count only what
             // came in from the hostile file.
             l.Import(QDir(dir).filePath(QStringLiteral("other.ini")));
             // The one equipment of its own and what came in.
             return FromList(l, l.Equipments().size() - 1, l.LastError());
         }},
        {"deployment list: export", "Config/DeployConfig.ini", "A*1", kVersions, maxList, true, false,
         [](const QString &dir) {
             const QString templ = QDir(dir).filePath(QStringLiteral("templ.ini"));
             // An empty template of Count=0 receives A*1, and the written file is read again to
             // count the lines that made it out.
             Put(templ, "[ProductType]\r\nCount=0\r\n");
             const DeployList l(Deploy(dir));
             const QString out = QDir(dir).filePath(QStringLiteral("out.ini"));
             l.Export(QStringLiteral("A*1"), templ, out);
             return FromList(l, DeployList(out).Lines(QStringLiteral("A*1")).size());
         }},
        {"deployment list: remove version", "Config/DeployConfig.ini", "A", kTypes, maxList, true, true,
         [](const QString &dir) {
             DeployList l(Deploy(dir));
             // Editing readers report 0 items; what counts is LastError and the file's bytes,
             // compared at the end.
             l.RemoveVersion(QStringLiteral("A"), 0);
             return FromList(l, 0, l.LastError());
         }},
        {"deployment list: rename equipment", "Config/DeployConfig.ini", "ProductType", {}, maxList, true, true,
         [](const QString &dir) {
             DeployList l(Deploy(dir));
             l.RenameEquipment(0, QStringLiteral("Z"));
             return FromList(l, 0, l.LastError());
         }},
        {"deployment list: add line", "Config/DeployConfig.ini", "A*1", kVersions, maxList, true, true,
         [](const QString &dir) {
             DeployList l(Deploy(dir));
             l.AddLine(QStringLiteral("A*1"), QStringLiteral("1--0x5000--x--"));
             return FromList(l, 0, l.LastError());
         }},
        {"tool launcher: setup file", "setup.ini", "ISPInstallSettings", {}, 1, false, false,
         [](const QString &dir) {
             console::LauncherDeps d;
             d.appDir = dir;
             d.setupIni = QDir(dir).filePath(QStringLiteral("setup.ini"));
             const QString path = console::ToolLauncher(d).InstallPath("ISPInstallSettings");
             // Bound 1: a path found counts as one item, and no path as zero.
             return Outcome{path.isEmpty() ? 0 : 1, QString()};
         }},
        {"channel list dialog", "Config/Config.ini", "rzstrngrdControl", {}, console::TFormExcelList::kMaxChannels,
         true, false,
         [](const QString &dir) {
             console::TFormExcelList picker(QDir(dir).filePath(QStringLiteral("Config/Config.ini")));
             picker.mode = 2001;
             picker.Prepare(0, 0);
             // The grid's rows, less the header.
             return Outcome{picker.grid.RowCount() - 1, picker.warning};
         }},
    };
}

TEST(HostileIni, EveryReaderStaysBoundedAndSaysWhatItCut) {
    kit::ChildLimits limits;
    // Gives the child 1 GiB, which a reader sizing its work by the 2147483647 count would exceed,
    // failing the Ok check.
    limits.maxMemoryBytes = size_t{1} << 30;
    // Only a guard against a hang: a bounded reader is done in well under a second.
    limits.timeoutMs = 120000;
    for (const Reader &r : Readers()) {
        for (Kind k : {Kind::Huge, Kind::Many, Kind::Empty, Kind::Binary, Kind::Noise}) {
            const std::string what = std::string(r.what) + ", " + Name(k);
            QTemporaryDir dir;
            const QString file = QDir(dir.path()).filePath(QLatin1String(r.file));
            Put(file, r.before + Section(r.section, k));
            const QByteArray stored = Bytes(file);
            std::string out;
            // The child returns the item count and its text joined by the first newline. A crash,
            // a hang or a memory overrun shows as a result other than Ok.
            const kit::ChildResult result = kit::RunInChild(
                [&] {
                    const Outcome o = r.run(dir.path());
                    return std::to_string(o.items) + "\n" + o.said.toStdString();
                },
                limits, &out);
            ASSERT_EQ(result, kit::ChildResult::Ok) << what << ": " << kit::ChildResultText(result);
            const size_t cut = out.find('\n');
            const long long items = std::stoll(out.substr(0, cut));
            const QString said = QString::fromStdString(out.substr(cut + 1));
            EXPECT_LE(items, r.bound) << what;
            EXPECT_GE(items, 0) << what;
            // The section is filled in now; the count and the bound are filled in by each check.
            const QString over = QStringLiteral("[%1] Count=%2 超出范围（最多 %3）").arg(QLatin1String(r.section));
            const std::string shown = what + ": " + said.toStdString();
            // A counted reader given Count=2147483647 must name that count, its bound and the
            // file.
            if (k == Kind::Huge && r.counted) {
                EXPECT_TRUE(said.contains(over.arg(QStringLiteral("2147483647")).arg(r.bound))) << shown;
                EXPECT_TRUE(said.contains(QFileInfo(file).fileName())) << shown;
            }
            // 100000 keys are over range only where the bound is lower.
            if (k == Kind::Many && r.counted && kManyKeys > r.bound) {
                EXPECT_TRUE(said.contains(over.arg(kManyKeys).arg(r.bound))) << shown;
            }
            // Readers sized by their keys report the cut with the bound alone, as they have no
            // Count to quote; a bound of 1 is not checked.
            if (k == Kind::Many && !r.counted && r.bound > 1) {
                EXPECT_TRUE(said.contains(QStringLiteral("超出范围（最多 %1）").arg(r.bound))) << shown;
            }
            if (k == Kind::Binary && r.counted) {
                EXPECT_TRUE(said.contains(QStringLiteral("不是有效的数字"))) << shown;
            }
            // A blank count must not be reported as an out-of-range Count.
            if (k == Kind::Empty) {
                EXPECT_FALSE(said.contains(QStringLiteral("Count="))) << shown;
            }
            // An editing reader must leave the file byte for byte as it was after a count it
            // cannot trust; the blank-count and noise cases are not checked.
            if (r.edits && k != Kind::Empty && k != Kind::Noise) {
                EXPECT_EQ(Bytes(file), stored) << what << ": a list it could not trust was changed";
            }
        }
    }
}

}  // namespace
