// The command lists of Config/DeployConfig.ini: equipment types in
// ProductType, command templates in Order, versions in a section per
// equipment and each list in the section "equipment*version". Every change
// reloads the file and rewrites it whole through a temporary file, so keys
// and sections the console does not know survive and a failed write leaves
// the old file as it was.
#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace console {

// One stored command line: interval "--" word "--" name "--" parameter.
struct DeployLine {
    QString interval, word, name;
    QStringList params;  // the parameter's sub-fields, each stored ended by "--"
    static DeployLine Parse(const QString &line);
};

class DeployList {
public:
    explicit DeployList(QString path);
    const QString &Path() const { return path_; }
    bool Exists() const;
    // Why the last change could not be written; empty when it was.
    const QString &LastError() const { return error_; }
    // What the reads since the last call could not take as stored (a count
    // out of range, ...), once each; cleared by the call.
    QStringList TakeNotes() const;
    // The most entries a list holds; a count over it is read up to it, and
    // the list is not changed.
    static constexpr int kMaxEntries = 10000;

    static QString Section(const QString &equipment, const QString &version) {
        return equipment + QLatin1Char('*') + version;
    }

    QStringList Equipments() const;  // ProductType 1 ... Count
    QStringList Orders() const;      // Order 1 ... Count
    bool EditingVisible() const;     // ProductType Visible is "1"
    QStringList Versions(const QString &equipment) const;
    QString Read(const QString &section, const QString &key) const;  // "0" when missing
    int Count(const QString &section) const;                          // 0 when not a number
    QStringList Lines(const QString &section) const;                  // keys 1 ... Count

    // Changes; false when the file is missing or could not be written.
    // Appends unless the very same line is there already.
    bool AddLine(const QString &section, const QString &line);
    bool SetLine(const QString &section, int key, const QString &line);
    bool RemoveLine(const QString &section, int key);
    bool AddEquipment(const QString &name);
    bool AddVersion(const QString &equipment, const QString &version);
    // Renames in ProductType (or the equipment's list) and the section
    // headers in the file's text.
    bool RenameEquipment(int index, const QString &newName);
    bool RenameVersion(const QString &equipment, int index, const QString &newName);
    // Drops the version from the list and empties its section; the header stays.
    bool RemoveVersion(const QString &equipment, int index);
    bool WriteSettings(const QString &section, const QString &repeatTime, const QString &note);

    // Copies of the file; never over an existing one.
    enum class CopyResult { Done, TargetExists, SourceMissing, Failed };
    CopyResult Backup(const QString &target) const;
    // The template's copy at target, receiving the list's RepeatTime, Note,
    // Count and lines.
    CopyResult Export(const QString &section, const QString &templ, const QString &target) const;
    // Merges another file: missing equipment with all versions, missing
    // versions of known equipment; existing versions stay untouched.
    bool Import(const QString &other);

    // The note as stored: every non-empty line followed by a literal "\r\n".
    static QString NoteToStored(const QStringList &lines);
    static QStringList NoteFromStored(const QString &stored);

private:
    bool ReplaceHeader(const QString &oldName, const QString &newName);

    QString path_;
    mutable QString error_;
    mutable QStringList notes_;
};

// The steps of a run, or an error text when a line cannot be read.
struct DeployScript {
    QString steps;
    QString error;
};
// Builds the step script of the list: configDir is the folder table files
// are relative to, now the clock of "设成系统时间".
DeployScript BuildDeployScript(const QStringList &lines, const QString &configDir, const QDateTime &now);

}  // namespace console
