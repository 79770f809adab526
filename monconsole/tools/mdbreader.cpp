/*
 * Reads legacy Access files through libmdb, running each library call inside kit::RunReader with
 * the reader's limits and passing the result back as a tagged byte stream. ListTables and
 * ReadTableStream build that stream on the reading side; DecodeTables and DecodeTable check its
 * order and lengths and turn it into Qt types, rejecting anything that does not fit. Open must
 * succeed before ReadTable: it stores the path and the user-table catalogue that ReadTable matches
 * names against. Each failing call leaves its reason in error_.
 */
#include "tools/mdbreader.h"

#include <mdbtools.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/files.h"

namespace console {

namespace {

// Large enough for the memo columns of the parameter files; longer values
// are cut by libmdb rather than overrun.
constexpr size_t kBindSize = 65536;

// The stream between the reading process and the program: a kind letter,
// then items of a tag letter and a length-prefixed text, then 'E'.
void Put(std::string &out, char tag, const char *text, size_t len) {
    // One item is a tag byte, a four-byte length in the host's byte order, then the raw bytes;
    // both ends run on the same machine, so host order matches.
    out += tag;
    const uint32_t n = static_cast<uint32_t>(len);
    out.append(reinterpret_cast<const char *>(&n), sizeof n);
    out.append(text, len);
}

struct Item {
    char tag = 0;
    QString text;
};

// Splits a stream of the given kind into items; false when it is damaged.
bool Items(const std::string &s, char kind, std::vector<Item> *items) {
    // A stream must start with the expected kind letter and end with 'E'; "LE" is a valid empty
    // list. Example: 'L', 'T', length 3, "abc", 'E' gives one item "abc".
    if (s.size() < 2 || s[0] != kind || s.back() != 'E') return false;
    size_t pos = 1;
    while (pos < s.size() - 1) {
        Item it;
        it.tag = s[pos++];
        uint32_t len = 0;
        // Each length is checked against the bytes left before the final 'E', so a damaged prefix
        // cannot read past the end or swallow the terminator.
        if (s.size() - 1 - pos < sizeof len) return false;
        std::memcpy(&len, s.data() + pos, sizeof len);
        pos += sizeof len;
        if (s.size() - 1 - pos < len) return false;
        it.text = QString::fromUtf8(s.data() + pos, static_cast<qsizetype>(len));
        pos += len;
        items->push_back(std::move(it));
    }
    return true;
}

// The CP936 charset is set only when the environment gives none, so an existing setting wins.
// Without the catalogue no table can be found by name, so a file whose catalogue cannot be read is
// closed and treated as unopenable. The bind size set here must match the buffers ReadTableStream
// allocates.
MdbHandle *OpenMdb(const QByteArray &name) {
    // Jet 3 files of the Windows tools carry Chinese in code page 936; Jet 4
    // text is UCS-2 and needs no hint.
    if (qgetenv("MDB_JET3_CHARSET").isEmpty()) qputenv("MDB_JET3_CHARSET", "CP936");
    MdbHandle *mdb = mdb_open(name.constData(), MDB_NOFLAGS);
    if (!mdb) return nullptr;
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        return nullptr;
    }
    mdb_set_bind_size(mdb, kBindSize);
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb, "%Y-%m-%d");
    return mdb;
}

std::vector<MdbCatalogEntry *> UserTables(MdbHandle *mdb) {
    // Only ordinary, non-system tables are kept, in catalogue order; ReadTable and HasTable match
    // names against this list.
    std::vector<MdbCatalogEntry *> out;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        // Hidden tables (MSys*, and the f_<guid> tables of multi-valued
        // fields) are no user data.
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry)) out.push_back(entry);
    }
    return out;
}

// In the reading process: the catalogue, or "" when the file does not open.
std::string ListTables(const QByteArray &name) {
    MdbHandle *mdb = OpenMdb(name);
    if (!mdb) return std::string();
    std::string out = "L";
    // Object names are taken as NUL-terminated C strings; DecodeTables reads them back as UTF-8.
    for (MdbCatalogEntry *e : UserTables(mdb)) Put(out, 'T', e->object_name, std::strlen(e->object_name));
    out += 'E';
    mdb_close(mdb);
    return out;
}

// In the reading process: one table, or "" when it cannot be read.
std::string ReadTableStream(const QByteArray &name, const QByteArray &table) {
    MdbHandle *mdb = OpenMdb(name);
    if (!mdb) return std::string();
    QByteArray tableName = table;
    // mdb_read_table_by_name takes a non-const char pointer, hence the local copy of the name.
    MdbTableDef *def = mdb_read_table_by_name(mdb, tableName.data(), MDB_TABLE);
    if (!def || !mdb_read_columns(def)) {
        if (def) mdb_free_tabledef(def);
        mdb_close(mdb);
        return std::string();
    }
    std::string out = "D";
    const unsigned n = def->num_cols;
    // One buffer per column, one zero byte longer than the bind size.
    std::vector<std::vector<char>> bound(n, std::vector<char>(kBindSize + 1, '\0'));
    std::vector<int> lens(n, 0);
    for (unsigned c = 0; c < n; ++c) {
        auto *col = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, c));
        Put(out, 'C', col->name, std::strlen(col->name));
        // libmdb numbers bound columns from 1.
        mdb_bind_column(def, static_cast<int>(c + 1), bound[c].data(), &lens[c]);
    }
    mdb_rewind_table(def);
    while (mdb_fetch_row(def)) {
        // A row mark carries an empty text: the four zero bytes below are its length prefix, and
        // DecodeTable uses it only as the start of a row.
        out += 'R';
        out.append(4, '\0');
        // Each length is clamped to 0..kBindSize before use, so a negative or oversized length
        // from the library never reads outside its buffer.
        for (unsigned c = 0; c < n; ++c)
            Put(out, 'V', bound[c].data(), static_cast<size_t>(std::clamp(lens[c], 0, static_cast<int>(kBindSize))));
    }
    out += 'E';
    mdb_free_tabledef(def);
    mdb_close(mdb);
    return out;
}

// Every result not named here is reported as a damaged file.
QString Reason(kit::ChildResult r) {
    switch (r) {
    case kit::ChildResult::TooLarge: return QCoreApplication::translate("MdbReader", "文件过大");
    case kit::ChildResult::TimedOut: return QCoreApplication::translate("MdbReader", "读取超时");
    case kit::ChildResult::NoChild: return QCoreApplication::translate("MdbReader", "无法启动读取进程");
    default: return QCoreApplication::translate("MdbReader", "文件已损坏");
    }
}

}  // namespace

int MdbTable::ColumnIndex(const QString &name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A negative column leaves the order unchanged. Numeric keys sort ascending and come before
// non-numeric ones; two non-numeric keys compare equal, so stable_sort keeps their stored order.
// Example: keys "10", "2", "x", "1" end as "1", "2", "10", "x". A row shorter than the column
// gives an empty key, which sorts last.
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

// Any item other than 'T' rejects the whole list; tables is written only on success.
bool MdbReader::DecodeTables(const std::string &stream, QStringList *tables) {
    std::vector<Item> items;
    if (!Items(stream, 'L', &items)) return false;
    QStringList out;
    for (const Item &it : items) {
        if (it.tag != 'T') return false;
        out << it.text;
    }
    *tables = out;
    return true;
}

// The order is enforced: every 'C' comes before the first 'R', and each 'R' is followed by exactly
// as many 'V' items as there are columns. A table with columns and no rows is valid. table is left
// untouched on any failure.
bool MdbReader::DecodeTable(const std::string &stream, MdbTable *table) {
    std::vector<Item> items;
    if (!Items(stream, 'D', &items)) return false;
    MdbTable t;
    QStringList *row = nullptr;
    for (const Item &it : items) {
        switch (it.tag) {
        case 'C':
            if (!t.rows.isEmpty()) return false;
            t.columns << it.text;
            break;
        case 'R':
            if (row && row->size() != t.columns.size()) return false;
            t.rows.append(QStringList());
            // The pointer is taken again after each append, so a reallocating append never leaves
            // it dangling.
            row = &t.rows.last();
            break;
        case 'V':
            if (!row || row->size() == t.columns.size()) return false;
            *row << it.text;
            break;
        default: return false;
        }
    }
    if (row && row->size() != t.columns.size()) return false;
    *table = std::move(t);
    return true;
}

// When RunReader reports a cancel, the cancel text takes the place of the reason in the message.
bool MdbReader::Run(const std::function<std::string()> &work, std::string *out) {
    bool cancelled = false;
    const kit::ChildResult r = kit::RunReader(work, limits, out, &cancelled);
    if (r == kit::ChildResult::Ok) return true;
    error_ = tr("无法读取 Access 文件：%1（%2）").arg(path_, cancelled ? tr("已取消") : Reason(r));
    return false;
}

// The old state is cleared first, so a failed Open leaves the reader closed.
bool MdbReader::Open(const QString &path) {
    Close();
    error_.clear();
    QString why;
    // The child would block on a FIFO until its time runs out.
    if (!ui::CheckRegularFile(path, &why)) {
        error_ = tr("无法打开 Access 文件：%1").arg(why);
        return false;
    }
    // path_ is set before Run because Run builds its message from path_; each failure clears it
    // again.
    path_ = path;
    const QByteArray name = QFile::encodeName(path);
    std::string stream;
    if (!Run([name] { return ListTables(name); }, &stream)) {
        path_.clear();
        return false;
    }
    // An empty stream is what ListTables returns for a file libmdb cannot open.
    if (stream.empty() || !DecodeTables(stream, &tables_)) {
        error_ = tr("无法打开 Access 文件：%1").arg(path);
        path_.clear();
        tables_.clear();
        return false;
    }
    return true;
}

void MdbReader::Close() {
    path_.clear();
    tables_.clear();
}

// The name is matched without regard to case, and the catalogue's own spelling is passed to
// libmdb; if several names match, the last one wins.
bool MdbReader::ReadTable(const QString &name, MdbTable *out) {
    error_.clear();
    if (!IsOpen()) {
        error_ = tr("Access 文件未打开");
        return false;
    }
    QString stored;
    for (const QString &t : tables_)
        if (t.compare(name, Qt::CaseInsensitive) == 0) stored = t;
    if (stored.isEmpty()) {
        error_ = tr("数据库中没有 %1 表").arg(name);
        return false;
    }
    // The file name goes in the local 8-bit file-name encoding, the table name as UTF-8, and both
    // are captured by value for the reading side.
    const QByteArray file = QFile::encodeName(path_);
    const QByteArray table = stored.toUtf8();
    std::string stream;
    if (!Run([file, table] { return ReadTableStream(file, table); }, &stream)) return false;
    if (stream.empty() || !DecodeTable(stream, out)) {
        error_ = tr("无法读取 %1 表的结构").arg(stored);
        return false;
    }
    return true;
}

}  // namespace console
