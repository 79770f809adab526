// Read-only access to legacy Access (Jet 3/4) files through mdbtools'
// libmdb, for importing the parameter files of the Windows tools.
//
// libmdb is not hardened against damaged files: callers check the file's
// first bytes (DatabaseKindOf) before opening it here.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>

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
public:
    MdbReader();
    ~MdbReader();
    MdbReader(const MdbReader &) = delete;
    MdbReader &operator=(const MdbReader &) = delete;

    bool Open(const QString &path);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // User tables, as the catalogue lists them.
    QStringList Tables() const;
    bool HasTable(const QString &name) const;
    // False with Error() when the table is missing or cannot be read.
    bool ReadTable(const QString &name, MdbTable *out);
    const QString &Error() const { return error_; }

private:
    void *handle_ = nullptr;  // MdbHandle, kept out of this header
    QString error_;
};

}  // namespace console
