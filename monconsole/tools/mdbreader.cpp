#include "tools/mdbreader.h"

#include <mdbtools.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <vector>

namespace console {

namespace {

MdbHandle *H(void *p) { return static_cast<MdbHandle *>(p); }

// Large enough for the memo columns of the parameter files; longer values
// are cut by libmdb rather than overrun.
constexpr size_t kBindSize = 65536;

}  // namespace

int MdbTable::ColumnIndex(const QString &name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void MdbTable::SortByNumber(int column) {
    if (column < 0) return;
    auto key = [column](const QStringList &row, bool *ok) {
        return row.value(column).trimmed().toDouble(ok);
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const QStringList &a, const QStringList &b) {
        bool oka = false, okb = false;
        const double ka = key(a, &oka), kb = key(b, &okb);
        if (oka != okb) return oka;
        return oka && ka < kb;
    });
}

MdbReader::MdbReader() = default;

MdbReader::~MdbReader() { Close(); }

bool MdbReader::Open(const QString &path) {
    Close();
    error_.clear();
    // Jet 3 files of the Windows tools carry Chinese in code page 936; Jet 4
    // text is UCS-2 and needs no hint.
    if (qgetenv("MDB_JET3_CHARSET").isEmpty()) qputenv("MDB_JET3_CHARSET", "CP936");
    const QByteArray name = QFile::encodeName(path);
    MdbHandle *mdb = mdb_open(name.constData(), MDB_NOFLAGS);
    if (!mdb) {
        error_ = QStringLiteral("无法打开 Access 文件：%1").arg(path);
        return false;
    }
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        error_ = QStringLiteral("无法读取 Access 文件的目录：%1").arg(path);
        return false;
    }
    mdb_set_bind_size(mdb, kBindSize);
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb, "%Y-%m-%d");
    handle_ = mdb;
    return true;
}

void MdbReader::Close() {
    if (handle_) mdb_close(H(handle_));
    handle_ = nullptr;
}

QStringList MdbReader::Tables() const {
    QStringList out;
    if (!handle_) return out;
    MdbHandle *mdb = H(handle_);
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        // Hidden tables (MSys*, and the f_<guid> tables of multi-valued
        // fields) are no user data.
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            out << QString::fromUtf8(entry->object_name);
    }
    return out;
}

bool MdbReader::HasTable(const QString &name) const { return Tables().contains(name, Qt::CaseInsensitive); }

bool MdbReader::ReadTable(const QString &name, MdbTable *out) {
    error_.clear();
    if (!handle_) {
        error_ = QStringLiteral("Access 文件未打开");
        return false;
    }
    QString stored;
    for (const QString &t : Tables())
        if (t.compare(name, Qt::CaseInsensitive) == 0) stored = t;
    if (stored.isEmpty()) {
        error_ = QStringLiteral("数据库中没有 %1 表").arg(name);
        return false;
    }
    QByteArray tableName = stored.toUtf8();
    MdbTableDef *table = mdb_read_table_by_name(H(handle_), tableName.data(), MDB_TABLE);
    if (!table || !mdb_read_columns(table)) {
        if (table) mdb_free_tabledef(table);
        error_ = QStringLiteral("无法读取 %1 表的结构").arg(stored);
        return false;
    }
    const unsigned n = table->num_cols;
    std::vector<std::vector<char>> bound(n, std::vector<char>(kBindSize + 1, '\0'));
    std::vector<int> lens(n, 0);
    MdbTable result;
    for (unsigned c = 0; c < n; ++c) {
        auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, c));
        result.columns << QString::fromUtf8(col->name);
        mdb_bind_column(table, static_cast<int>(c + 1), bound[c].data(), &lens[c]);
    }
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        QStringList row;
        for (unsigned c = 0; c < n; ++c) {
            const int len = std::clamp(lens[c], 0, static_cast<int>(kBindSize));
            row << QString::fromUtf8(bound[c].data(), len);
        }
        result.rows << row;
    }
    mdb_free_tabledef(table);
    *out = std::move(result);
    return true;
}

}  // namespace console
