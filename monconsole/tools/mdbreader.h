// Read-only access to legacy Access (Jet 3/4) files through mdbtools'
// libmdb, for importing the parameter files of the Windows tools.
//
// libmdb is not hardened against damaged files: every read runs in a child
// process with bounds on time and size, so a file that crashes or hangs the
// library gives a message, never the program's end.
#pragma once
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <string>

#include "kit/readerrun.h"

namespace console {

struct MdbTable {
    QStringList columns;
    // Rows as stored; every value as text (dates "yyyy-MM-dd hh:mm:ss"),
    // NULL as an empty text.
    QList<QStringList> rows;

    int ColumnIndex(const QString &name) const;  // case-insensitive; -1 when absent
    // Stable sort on a column read as a number (non-numbers last).
    void SortByNumber(int column);
};

class MdbReader {
    Q_DECLARE_TR_FUNCTIONS(MdbReader)

public:
    // Checks the file and reads its catalogue.
    bool Open(const QString &path);
    void Close();
    bool IsOpen() const { return !path_.isEmpty(); }
    // User tables, as the catalogue lists them.
    QStringList Tables() const { return tables_; }
    bool HasTable(const QString &name) const { return tables_.contains(name, Qt::CaseInsensitive); }
    // False with Error() when the table is missing or cannot be read.
    bool ReadTable(const QString &name, MdbTable *out);
    const QString &Error() const { return error_; }

    kit::ChildLimits limits;

    // What the reading process hands back, checked as outside input: a
    // table list ("L") or a table ("D"). False when damaged.
    static bool DecodeTables(const std::string &stream, QStringList *tables);
    static bool DecodeTable(const std::string &stream, MdbTable *table);

private:
    bool Run(const std::function<std::string()> &work, std::string *out);

    QString path_;
    QStringList tables_;
    QString error_;
};

}  // namespace console
