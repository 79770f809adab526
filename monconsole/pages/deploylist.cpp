/*
 * DeployList reads and edits an INI file of numbered lists. ProductType lists the equipment, each
 * equipment's section lists its versions, and the section named by Section(equipment, version)
 * holds numbered command lines plus RepeatTime and Note. All reads go through ListOf and CountOf,
 * whose count is bounded; problems with the stored text pile up in notes_ until TakeNotes hands
 * them over. Edits go through Edit, which loads the whole file, applies one change and saves once,
 * leaving any refusal in error_. Renames first save the list entry and then rewrite section
 * headers in the raw text, and BuildDeployScript turns a list's lines into a step script.
 */
#include "deploylist.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <charconv>
#include <utility>

#include "consolestate.h"
#include "kit/inicount.h"
#include "kit/inifile.h"
#include "kit/textcodec.h"
#include "replyreader.h"
#include "ui/files.h"
#include "ui/text.h"

namespace console {

namespace {

// Separates the fields of a stored line: interval, command word, name, then parameters.
const QString kSep = QStringLiteral("--");

std::string S(const QString &s) { return s.toStdString(); }
QString Q(const std::string &s) { return QString::fromStdString(s); }

// A list's count, bounded; what was wrong with the stored text is added to
// *notes (when given) once.
kit::IniCount CountOf(const kit::IniFile &f, const QString &file, const QString &section, QStringList *notes) {
    // The bounded value is used even when an error is reported, so a list with a bad count still
    // reads up to what the bound allows. Each distinct error text goes into *notes only once.
    kit::IniCount c = kit::ReadIniCount(f, S(file), S(section), "Count", DeployList::kMaxEntries);
    if (notes && !c.error.empty() && !notes->contains(Q(c.error))) *notes << Q(c.error);
    return c;
}

QStringList ListOf(const kit::IniFile &f, const QString &file, const QString &section, QStringList *notes) {
    QStringList out;
    const int n = CountOf(f, file, section, notes).value;
    // A key missing between 1 and Count reads as "0" rather than being skipped, so positions stay
    // aligned with keys.
    for (int i = 1; i <= n; ++i) out << Q(f.Read(S(section), std::to_string(i), "0"));
    return out;
}

// A list about to change: refused (error set) when its stored count is out
// of range, as entries past the bound would be overwritten or dropped.
bool Editable(const kit::IniFile &f, const QString &file, const QString &section, QString &error, int *count = nullptr) {
    // No notes are passed here, so a refusal reaches the caller through error alone and is not
    // also queued as a note.
    const kit::IniCount c = CountOf(f, file, section, nullptr);
    if (!c.error.empty()) {
        error = QCoreApplication::translate("console::DeployList", "%1，列表未改动").arg(Q(c.error));
        return false;
    }
    if (count) *count = c.value;
    return true;
}

// A numbered list being appended to, its entries known: each append is a
// look-up, not a pass over the list.
class Appender {
public:
    Appender(kit::IniFile &f, const QString &file, const QString &section, QStringList *notes)
        : f_(f), section_(S(section)) {
        // The existing entries are read once here, so Add checks for duplicates against a set
        // instead of re-reading the file.
        const QStringList items = ListOf(f, file, section, notes);
        n_ = static_cast<int>(items.size());
        have_ = QSet<QString>(items.begin(), items.end());
    }
    // True when added; false when the value is there already.
    bool Add(const QString &value) {
        // Count is rewritten on every add, so the file stays consistent after any number of adds.
        // For example, with 3 entries, adding writes key 4 and Count 4.
        if (have_.contains(value)) return false;
        have_.insert(value);
        ++n_;
        f_.Write(section_, std::to_string(n_), S(value));
        f_.Write(section_, "Count", std::to_string(n_));
        return true;
    }

private:
    kit::IniFile &f_;
    std::string section_;
    int n_ = 0;
    QSet<QString> have_;
};

// Appends to a numbered list unless the value is there; true when added.
bool AppendUnique(kit::IniFile &f, const QString &file, const QString &section, const QString &value) {
    // Builds a fresh Appender, so the list is read again on each call. Use Appender directly when
    // adding many values.
    return Appender(f, file, section, nullptr).Add(value);
}

// A section a rename may take: absent, or left with no key by a deleted
// version. One that still holds keys would merge two lists.
bool SectionFree(const kit::IniFile &f, const QString &name) {
    // Names are compared exactly. A section that exists but holds no key counts as free.
    for (const std::string &s : f.Sections())
        if (Q(s) == name && !f.Keys(s).empty()) return false;
    return true;
}

// Keys 1 ... Count, Count and RepeatTime of a list, from one file into another.
void CopyList(const kit::IniFile &from, const QString &fromFile, kit::IniFile &to, const QString &section,
              QStringList *notes) {
    const std::string s = S(section);
    const int n = CountOf(from, fromFile, section, notes).value;
    // Note is not copied here, unlike in Export.
    to.Write(s, "RepeatTime", from.Read(s, "RepeatTime", "0"));
    to.Write(s, "Count", std::to_string(n));
    for (int i = 1; i <= n; ++i) to.Write(s, std::to_string(i), from.Read(s, std::to_string(i), "0"));
}

// A name becomes a section header and a value: brackets and line breaks
// would break the file.
bool BadName(const QString &name) {
    // Matches '[', ']', CR or LF anywhere in the name.
    static const QRegularExpression bad(QStringLiteral("[\\[\\]\\r\\n]"));
    return name.contains(bad);
}

// A step field: a hyphen or semicolon would end it early.
QString StepText(QString text) {
    // BuildDeployScript uses '-' and ';' as step delimiters, so they are swapped for their
    // fullwidth forms. For example, "a-b;c" becomes "a－b；c".
    text.replace(QLatin1Char('-'), QChar(0xFF0D));
    text.replace(QLatin1Char(';'), QChar(0xFF1B));
    return text;
}

}  // namespace

DeployLine DeployLine::Parse(const QString &line) {
    // For example, "10--w--n--a--b--" gives interval "10", word "w", name "n", and params ["a",
    // "b"] once the trailing empty field is dropped.
    QStringList parts = line.split(kSep);
    DeployLine d;
    d.interval = parts.value(0);
    d.word = parts.value(1);
    d.name = parts.value(2);
    d.params = parts.mid(3);
    if (!d.params.isEmpty() && d.params.last().isEmpty()) d.params.removeLast();
    return d;
}

DeployList::DeployList(QString path) : path_(std::move(path)) {}

bool DeployList::Exists() const { return QFileInfo(path_).isFile(); }

// Each query opens the file anew. notes_ is written from const methods and gathers notes until
// TakeNotes.
QStringList DeployList::Equipments() const { return ListOf(kit::IniFile(S(path_)), path_, QStringLiteral("ProductType"), &notes_); }

QStringList DeployList::Orders() const { return ListOf(kit::IniFile(S(path_)), path_, QStringLiteral("Order"), &notes_); }

// Only the exact value "1" enables editing; a missing key or any other text leaves it off.
bool DeployList::EditingVisible() const { return Read(QStringLiteral("ProductType"), QStringLiteral("Visible")) == QLatin1String("1"); }

QStringList DeployList::Versions(const QString &equipment) const { return ListOf(kit::IniFile(S(path_)), path_, equipment, &notes_); }

QString DeployList::Read(const QString &section, const QString &key) const {
    return Q(kit::IniRead(S(path_), S(section), S(key)));
}

int DeployList::Count(const QString &section) const { return CountOf(kit::IniFile(S(path_)), path_, section, &notes_).value; }

QStringList DeployList::Lines(const QString &section) const { return ListOf(kit::IniFile(S(path_)), path_, section, &notes_); }

// Returns the gathered notes and leaves the store empty.
QStringList DeployList::TakeNotes() const { return std::exchange(notes_, {}); }

namespace {

// Loads the file, lets change edit it and writes it back whole.
template <class Fn>
bool Edit(const QString &path, QString &error, Fn change) {
    kit::IniFile f(S(path));
    if (!f.Exists()) {
        error = QCoreApplication::translate("console::DeployList", "缺少DeployConfig.ini文件");
        return false;
    }
    // A change that declines without setting error counts as success but is not saved. This covers
    // a duplicate in AppendUnique, which leaves the file untouched.
    if (!change(f)) return error.isEmpty();
    if (!f.Save()) {
        error = QCoreApplication::translate("console::DeployList", "写入失败，文件未改动：%1")
                .arg(QString::fromStdString(f.Error()));
        return false;
    }
    return true;
}

}  // namespace

bool DeployList::AddLine(const QString &section, const QString &line) {
    error_.clear();
    return Edit(path_, error_, [&](kit::IniFile &f) {
        // The short-circuit means nothing is appended when the stored count is out of range.
        return Editable(f, path_, section, error_) && AppendUnique(f, path_, section, line);
    });
}

bool DeployList::SetLine(const QString &section, int key, const QString &line) {
    error_.clear();
    return Edit(path_, error_, [&](kit::IniFile &f) {
        int n = 0;
        // key is 1-based and must name an existing entry.
        if (!Editable(f, path_, section, error_, &n) || key < 1 || key > n) return false;
        f.Write(S(section), std::to_string(key), S(line));
        return true;
    });
}

bool DeployList::RemoveLine(const QString &section, int key) {
    error_.clear();
    return Edit(path_, error_, [&](kit::IniFile &f) {
        const std::string s = S(section);
        int n = 0;
        if (!Editable(f, path_, section, error_, &n) || key < 1 || key > n) return false;
        // Shifts the later entries down. For example, with n=4 and key=2, key 2 takes 3 and key 3
        // takes 4, then Count becomes 3 and key 4 is deleted.
        for (int k = key; k < n; ++k) f.Write(s, std::to_string(k), f.Read(s, std::to_string(k + 1), ""));
        f.Write(s, "Count", std::to_string(n - 1));
        f.DeleteKey(s, std::to_string(n));
        return true;
    });
}

bool DeployList::AddEquipment(const QString &name) {
    error_.clear();
    // The name is checked before the file is opened, so a bad name never touches the file.
    if (BadName(name)) {
        error_ = QCoreApplication::translate("console::DeployList", "名称不能含有方括号或换行");
        return false;
    }
    return Edit(path_, error_, [&](kit::IniFile &f) {
        const QString types = QStringLiteral("ProductType");
        return Editable(f, path_, types, error_) && AppendUnique(f, path_, types, name);
    });
}

bool DeployList::AddVersion(const QString &equipment, const QString &version) {
    error_.clear();
    if (BadName(version)) {
        error_ = QCoreApplication::translate("console::DeployList", "名称不能含有方括号或换行");
        return false;
    }
    return Edit(path_, error_, [&](kit::IniFile &f) {
        return Editable(f, path_, equipment, error_) && AppendUnique(f, path_, equipment, version);
    });
}

bool DeployList::RemoveVersion(const QString &equipment, int index) {
    error_.clear();
    return Edit(path_, error_, [&](kit::IniFile &f) {
        const std::string e = S(equipment);
        int n = 0;
        if (!Editable(f, path_, equipment, error_, &n) || index < 0 || index >= n) return false;
        // index is 0-based, so the version name sits at key index+1. The lines live in the section
        // formed from the equipment and that name.
        const QString list = Section(equipment, Q(f.Read(e, std::to_string(index + 1), "0")));
        const std::string s = S(list);
        // The emptied list's lines go by the keys it holds, whatever its count says.
        for (const std::string &key : f.Keys(s)) {
            int k = 0;
            const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), k);
            // Only keys that are wholly digits and at least 1 are removed here. The named keys are
            // removed below.
            if (ec == std::errc() && end == key.data() + key.size() && k >= 1) f.DeleteKey(s, key);
        }
        // Closes the gap in the version list the same way RemoveLine does.
        for (int k = index + 1; k < n; ++k) f.Write(e, std::to_string(k), f.Read(e, std::to_string(k + 1), ""));
        f.Write(e, "Count", std::to_string(n - 1));
        f.DeleteKey(e, std::to_string(n));
        // Leaves the list's header with no keys. SectionFree then treats it as available, and
        // ReplaceHeader drops it.
        for (const char *key : {"Count", "RepeatTime", "Note"}) f.DeleteKey(s, key);
        return true;
    });
}

bool DeployList::WriteSettings(const QString &section, const QString &repeatTime, const QString &note) {
    error_.clear();
    return Edit(path_, error_, [&](kit::IniFile &f) {
        // Not checked by Editable, since it touches neither Count nor the numbered keys. It writes
        // even to a section no list names.
        f.Write(S(section), "RepeatTime", S(repeatTime));
        f.Write(S(section), "Note", S(note));
        return true;
    });
}

// Renames section headers in the file's text, first occurrence each, and
// writes the text back in one piece. A header of the new name left empty by
// a deleted version goes first, or the renamed list would hide behind it.
bool DeployList::RenameEquipment(int index, const QString &newName) {
    error_.clear();
    if (BadName(newName)) {
        error_ = QCoreApplication::translate("console::DeployList", "名称不能含有方括号或换行");
        return false;
    }
    kit::IniFile f(S(path_));
    if (!f.Exists()) {
        error_ = QCoreApplication::translate("console::DeployList", "缺少DeployConfig.ini文件");
        return false;
    }
    const QString types = QStringLiteral("ProductType");
    // Both the equipment list and, further on, the old equipment's version list must have in-range
    // counts.
    if (!Editable(f, path_, types, error_)) return false;
    const QStringList all = ListOf(f, path_, types, nullptr);
    if (index < 0 || index >= all.size()) return false;
    const QString old = all[index];
    // Every version's section is renamed too: all of them must be in reach.
    if (!Editable(f, path_, old, error_)) return false;
    // Renaming to the same name succeeds without writing anything.
    if (old == newName) return true;
    if (all.contains(newName)) {
        error_ = QCoreApplication::translate("console::DeployList", "设备已存在");
        return false;
    }
    // The new equipment section and every version section under the new name must all be free
    // before anything is written.
    QStringList targets{newName};
    const QStringList oldVersions = ListOf(f, path_, old, nullptr);
    for (const QString &v : oldVersions) targets << Section(newName, v);
    for (const QString &t : targets)
        if (!SectionFree(f, t)) {
            error_ = QCoreApplication::translate("console::DeployList", "已有同名的段：[%1]").arg(t);
            return false;
        }
    // The entry is saved before the headers change because ReplaceHeader reads the file back from
    // disk. Saving f afterwards would overwrite the renamed headers with the old text held in
    // memory.
    f.Write("ProductType", std::to_string(index + 1), S(newName));
    if (!f.Save()) {
        error_ = QCoreApplication::translate("console::DeployList", "写入失败，文件未改动：%1")
                .arg(QString::fromStdString(f.Error()));
        return false;
    }
    for (const QString &v : oldVersions)
        if (!ReplaceHeader(Section(old, v), Section(newName, v))) return false;
    return ReplaceHeader(old, newName);
}

bool DeployList::RenameVersion(const QString &equipment, int index, const QString &newName) {
    error_.clear();
    if (BadName(newName)) {
        error_ = QCoreApplication::translate("console::DeployList", "名称不能含有方括号或换行");
        return false;
    }
    kit::IniFile f(S(path_));
    if (!f.Exists()) {
        error_ = QCoreApplication::translate("console::DeployList", "缺少DeployConfig.ini文件");
        return false;
    }
    if (!Editable(f, path_, equipment, error_)) return false;
    const QStringList versions = ListOf(f, path_, equipment, nullptr);
    if (index < 0 || index >= versions.size()) return false;
    const QString old = versions[index];
    if (old == newName) return true;
    if (versions.contains(newName)) {
        error_ = QCoreApplication::translate("console::DeployList", "版本已存在");
        return false;
    }
    if (!SectionFree(f, Section(equipment, newName))) {
        error_ = QCoreApplication::translate("console::DeployList", "已有同名的段：[%1]")
                .arg(Section(equipment, newName));
        return false;
    }
    f.Write(S(equipment), std::to_string(index + 1), S(newName));
    if (!f.Save()) {
        error_ = QCoreApplication::translate("console::DeployList", "写入失败，文件未改动：%1")
                .arg(QString::fromStdString(f.Error()));
        return false;
    }
    return ReplaceHeader(Section(equipment, old), Section(equipment, newName));
}

bool DeployList::ReplaceHeader(const QString &oldName, const QString &newName) {
    QByteArray raw;
    // The read is bounded by the same size limit IniFile uses.
    if (!ui::ReadRegularFile(path_, kit::IniFile::kMaxBytes, raw, &error_)) return false;
    const std::string_view view(raw.constData(), static_cast<size_t>(raw.size()));
    // The detected encoding is kept, so the file is written back in the form it was read.
    const bool gbk = kit::LooksLikeGbk(view);
    QString text = gbk ? ui::FromGbk(raw) : QString::fromUtf8(raw);
    const QString oldHeader = QLatin1Char('[') + oldName + QLatin1Char(']');
    const QString newHeader = QLatin1Char('[') + newName + QLatin1Char(']');
    // With no old header there is nothing to rename, which counts as success.
    if (!text.contains(oldHeader)) return true;
    // An emptied section of the new name (a deleted version) is dropped;
    // the callers made sure it holds no key.
    const QRegularExpression stale(QStringLiteral("(^|\\n)[ \\t]*") + QRegularExpression::escape(newHeader) +
                                   QStringLiteral("[ \\t]*\\r?(\\n|$)"));
    const QRegularExpressionMatch m = stale.match(text);
    if (m.hasMatch()) text.replace(m.capturedStart(), m.capturedLength(), m.captured(1));
    // Searched again after the removal, since the removal shifts positions in the text.
    const qsizetype at = text.indexOf(oldHeader);
    if (at < 0) return true;
    text.replace(at, oldHeader.size(), newHeader);
    QString why;
    if (!ui::SaveFileSafely(path_, gbk ? ui::ToGbk(text) : text.toUtf8(), &why)) {
        error_ = QCoreApplication::translate("console::DeployList", "写入失败，文件未改动：%1").arg(why);
        return false;
    }
    return true;
}

DeployList::CopyResult DeployList::Backup(const QString &target) const {
    // The target is never overwritten: an existing path is refused before any copy.
    if (!Exists()) return CopyResult::SourceMissing;
    if (QFileInfo::exists(target)) return CopyResult::TargetExists;
    return ui::CopyFileSafely(path_, target) ? CopyResult::Done : CopyResult::Failed;
}

DeployList::CopyResult DeployList::Export(const QString &section, const QString &templ, const QString &target) const {
    if (!QFileInfo(templ).isFile()) return CopyResult::SourceMissing;
    if (QFileInfo::exists(target)) return CopyResult::TargetExists;
    if (!ui::CopyFileSafely(templ, target)) return CopyResult::Failed;
    // The template may be copied read-only, so the owner is given write permission before IniFile
    // writes to the copy.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    const kit::IniFile from(S(path_));
    kit::IniFile to(S(target));
    const std::string s = S(section);
    to.Write(s, "RepeatTime", from.Read(s, "RepeatTime", "0"));
    // Note travels with an export, unlike the lines CopyList copies on import.
    to.Write(s, "Note", from.Read(s, "Note", "0"));
    const int n = CountOf(from, path_, section, &notes_).value;
    to.Write(s, "Count", std::to_string(n));
    for (int i = 1; i <= n; ++i) to.Write(s, std::to_string(i), from.Read(s, std::to_string(i), "0"));
    // Named in the file's own lists too, so the export imports elsewhere.
    const qsizetype star = section.indexOf(QLatin1Char('*'));
    if (star > 0) {
        QString refused;
        for (const QString &list : {QStringLiteral("ProductType"), section.left(star)})
            if (!Editable(to, target, list, refused)) {
                notes_ << refused;
                QFile::remove(target);
                return CopyResult::Failed;
            }
        AppendUnique(to, target, QStringLiteral("ProductType"), section.left(star));
        AppendUnique(to, target, section.left(star), section.mid(star + 1));
    }
    // Done only when the filled copy saves. A failed save leaves the copied template in place.
    return to.Save() ? CopyResult::Done : CopyResult::Failed;
}

bool DeployList::Import(const QString &other) {
    error_.clear();
    const kit::IniFile theirs(S(other));
    if (!theirs.Exists()) {
        error_ = QCoreApplication::translate("console::DeployList", "文件不存在：%1").arg(other);
        return false;
    }
    return Edit(path_, error_, [&](kit::IniFile &mine) {
        const QString types = QStringLiteral("ProductType");
        if (!Editable(mine, path_, types, error_)) return false;
        // One Appender for ProductType serves all equipment, so each add is a set look-up.
        Appender known(mine, path_, types, nullptr);
        // Each equipment once, however often their list names it: the work
        // stays in proportion to their file.
        QSet<QString> done;
        for (const QString &e : ListOf(theirs, other, types, &notes_)) {
            // Skips names with brackets or line breaks, repeats in their list, and any name equal
            // to ProductType in any case. That last name would make the equipment's version list
            // share the ProductType section.
            if (BadName(e) || done.contains(e) || e.compare(types, Qt::CaseInsensitive) == 0) continue;
            done.insert(e);
            // Any equipment whose version list in this file has a bad count stops the whole import
            // unsaved.
            if (!Editable(mine, path_, e, error_)) return false;
            known.Add(e);
            Appender versions(mine, path_, e, nullptr);
            for (const QString &v : ListOf(theirs, other, e, &notes_)) {
                // A version already present here is skipped, so its existing lines are never
                // overwritten.
                if (BadName(v) || !versions.Add(v)) continue;
                CopyList(theirs, other, mine, Section(e, v), &notes_);
            }
        }
        return true;
    });
}

// An INI value holds one line, so each non-empty line is followed by the literal four characters
// backslash, r, backslash, n. For example, ["a", "", "b"] is stored as a\r\nb\r\n with literal
// backslashes.
QString DeployList::NoteToStored(const QStringList &lines) {
    QString out;
    for (const QString &l : lines)
        if (!l.isEmpty()) out += l + QStringLiteral("\\r\\n");
    return out;
}

QStringList DeployList::NoteFromStored(const QString &stored) {
    // Splits on the same literal four-character separator. Dropping the trailing empty piece
    // undoes the separator added after the last line.
    QStringList lines = stored.split(QStringLiteral("\\r\\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Each line adds one or two steps. A step's fields are separated by '-' and steps end with ';'. On
// the first bad line, error is set and steps is left empty.
DeployScript BuildDeployScript(const QStringList &lines, const QString &configDir, const QDateTime &now) {
    DeployScript out;
    QString steps;
    for (int i = 0; i < lines.size(); ++i) {
        const DeployLine d = DeployLine::Parse(lines[i]);
        qint64 interval = 0, word = 0;
        for (const auto &[text, value] : {std::pair<QString, qint64 *>{d.interval, &interval}, {d.word, &word}}) {
            // Both numbers must lie in 0 … INT_MAX-2, so interval+2 still fits in an int.
            if (!ReadNumber(text, *value) || *value < 0 || *value > INT_MAX - 2) {
                out.error = QCoreApplication::translate("console::DeployList", "第%1条命令：“%2”不是有效的数字")
                        .arg(i + 1).arg(text);
                return out;
            }
        }
        // The pause is the stored interval plus 2. For example, an interval of 100 gives "102".
        const QString pause = QString::number(interval + 2);
        const QString name = StepText(d.name);
        // With that example, head is "1-200-102-", which starts every step except FE00's.
        const QString head = QStringLiteral("1-200-") + pause + QLatin1Char('-');
        // Only FB00 and FE00 use this: the first parameter, with backslashes turned into slashes,
        // taken relative to configDir.
        const QString file = configDir + QLatin1Char('/') + QString(d.params.value(0)).replace(QLatin1Char('\\'), QLatin1Char('/'));
        switch (word) {
        case 0x5000:
            steps += head + QStringLiteral("0x5000-") + name + QStringLiteral("-;");
            break;
        case 0xE300: {
            bool ok = false;
            // An empty or non-numeric first parameter falls back to address 110. A number outside
            // 0…255 stops the build with an error.
            int adr = d.params.value(0).trimmed().toInt(&ok);
            if (!ok) adr = 110;
            if (adr < 0 || adr > 255) {
                out.error = QCoreApplication::translate("console::DeployList", "第%1条命令：地址%2超出0～255")
                        .arg(i + 1).arg(adr);
                return out;
            }
            steps += head + QStringLiteral("0xE300-") + name + QLatin1Char('-') + Hex2(adr) + QStringLiteral("-;");
            break;
        }
        case 0x3000: {
            // The two parameters are encoded as GBK and written as uppercase hex. A comma byte
            // joins them and a zero byte ends them. For example, "A" and "B" give "412C4200".
            const QString info = QString::fromLatin1(ui::ToGbk(d.params.value(0)).toHex().toUpper()) + QStringLiteral("2C") +
                                 QString::fromLatin1(ui::ToGbk(d.params.value(1)).toHex().toUpper()) + QStringLiteral("00");
            steps += head + QStringLiteral("0x3000-") + name + QLatin1Char('-') + info + QStringLiteral("-;");
            break;
        }
        case 0xFB00:
            // A "6-1-" step naming the file comes before the command step.
            steps += QStringLiteral("6-1-") + file + QStringLiteral("-;") + head + QStringLiteral("0xFB00-") + name +
                     QStringLiteral("-;");
            break;
        case 0xFE00:
            // Like FB00, but the command step starts with "1-1-" instead of head's "1-200-".
            steps += QStringLiteral("6-1-") + file + QStringLiteral("-;") + QStringLiteral("1-1-") + pause +
                     QStringLiteral("-0xFE00-") + name + QStringLiteral("-;");
            break;
        case 0x4E01: {
            // The stored word 0x4E01 produces a 0x4E00 step carrying now. The year is four
            // zero-padded uppercase hex digits, followed by month, day, weekday (Qt's 1 = Monday),
            // hour, minute and second.
            const QDate day = now.date();
            const QTime t = now.time();
            const QString time = QStringLiteral("%1").arg(day.year() & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper() +
                                 Hex2(day.month()) + Hex2(day.day()) + Hex2(day.dayOfWeek()) + Hex2(t.hour()) +
                                 Hex2(t.minute()) + Hex2(t.second());
            steps += head + QStringLiteral("0x4E00-设置时间-") + time + QStringLiteral("-;");
            break;
        }
        default:
            // Lines with any other word add nothing but still count toward the line numbers used
            // in errors.
            break;  // not a command a run knows
        }
    }
    // The closing step is appended even when no line produced a step.
    out.steps = steps + QStringLiteral("5-") + QCoreApplication::translate("console::DeployList", "一键配置成功") +
                QStringLiteral("-;");
    return out;
}

}  // namespace console
