/*
 * The console's file store. It picks files through the prompts' dialogs by numeric kind, remembers
 * the chosen path in fileName_, reads and writes the parameter database, and keeps one QFile open
 * for appending text and reading chunks. A parameter file's kind is found from its header bytes
 * and read through SQLite or MdbReader into a temporary list, which replaces parameters_ only on
 * success. Saves always write SQLite: a copy of the shipped template is filled and renamed over
 * the target. Each failing method records its reason in lastError_ through Fail, and a cancelled
 * dialog records "已取消", which callers use to stay silent.
 */
#include "tools/fileoperate.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <cstdio>

#include "kit/safefile.h"
#include "tools/mdbreader.h"
#include "ui/files.h"
#include "ui/programfolders.h"

namespace console {

namespace {

const QString kParameterFilter = QStringLiteral("mdb|*.mdb");
const QString kParameterSuffix = QStringLiteral("mdb");
// Upper bound, 256 MiB, for reading the parameter template into memory.
constexpr qint64 kMaxTemplateBytes = 256 << 20;

// suffix is the dialog's default extension, and filter holds name|pattern pairs.
struct DialogKind {
    QString suffix;
    QString filter;
    QString templateExt;  // CopyTemplate only
};

// Workbook templates ship as .xlsx: outputs are .xlsx, .xls is only read.
bool CopyKind(int kind, DialogKind *k) {
    // Kind numbers mean different things in each of the three tables: 1 is an xlsx save here but
    // an xlsx/xls open in OpenKind.
    switch (kind) {
        case 1: *k = {"xlsx", "xlsx|*.xlsx", ".xlsx"}; return true;
        case 4: *k = {"txt", "txt|*.txt", ".txt"}; return true;
        default: return false;
    }
}

bool OpenKind(int kind, DialogKind *k) {
    switch (kind) {
        case 1: *k = {"xlsx", "xlsx|*.xlsx|xls|*.xls|*|*.*", {}}; return true;
        case 3: *k = {{}, "*|*.*", {}}; return true;
        case 5: *k = {"txt", "txt|*.txt|xlsx|*.xlsx|xls|*.xls|*|*.*", {}}; return true;
        default: return false;
    }
}

bool SaveKind(int kind, DialogKind *k) {
    switch (kind) {
        case 4: *k = {"txt", "txt|*.txt", {}}; return true;
        case 5: *k = {"HIS", "HIS|*.HIS", {}}; return true;
        default: return false;
    }
}

// The driver's reason in the console's words; the code for the rare rest.
QString SqlReason(const QSqlError &e) {
    // Matched as case-insensitive substrings of the driver text, and the first match wins.
    // Anything else falls back to the native code, or to a generic message when there is no code.
    static const struct {
        const char *english;
        const char *chinese;
    } known[] = {
        {"file is not a database", QT_TRANSLATE_NOOP("TFileOperate", "不是数据库文件")},
        {"database disk image is malformed", QT_TRANSLATE_NOOP("TFileOperate", "数据库文件已损坏")},
        {"database is locked", QT_TRANSLATE_NOOP("TFileOperate", "文件正被其他程序使用")},
        {"disk I/O error", QT_TRANSLATE_NOOP("TFileOperate", "磁盘读写错误")},
        {"unable to open database file", QT_TRANSLATE_NOOP("TFileOperate", "无法打开数据库文件")},
        {"readonly database", QT_TRANSLATE_NOOP("TFileOperate", "文件只读")},
        {"database or disk is full", QT_TRANSLATE_NOOP("TFileOperate", "磁盘空间不足")},
        {"no such table", QT_TRANSLATE_NOOP("TFileOperate", "缺少数据表")},
        {"no such column", QT_TRANSLATE_NOOP("TFileOperate", "数据表缺少字段")},
    };
    const QString text = e.text();
    for (const auto &k : known)
        if (text.contains(QLatin1String(k.english), Qt::CaseInsensitive)) return QCoreApplication::translate("TFileOperate", k.chinese);
    return e.nativeErrorCode().isEmpty() ? TFileOperate::tr("数据库错误") : TFileOperate::tr("数据库错误，代码 %1").arg(e.nativeErrorCode());
}

// One connection per operation, removed when the scope ends, so no file
// stays locked between operations.
class ScopedDb {
public:
    // A UUID-based name keeps each instance's connection separate in Qt's connection registry, and
    // the busy timeout waits up to 2000 ms on a locked file.
    ScopedDb(const QString &path, bool readOnly)
        : name_(QStringLiteral("filestore-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000");
        if (readOnly) options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        opened_ = db.open();
        if (!opened_) error_ = SqlReason(db.lastError());
    }
    // The inner block destroys the local handle before removeDatabase, so the connection is no
    // longer referenced when it is removed.
    ~ScopedDb() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool Opened() const { return opened_; }
    const QString &Error() const { return error_; }
    QSqlDatabase Db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
    bool opened_ = false;
    QString error_;
};

// The table name is compared without regard to case.
bool HasParameterTable(const QSqlDatabase &db) {
    return db.tables().contains(QStringLiteral("Parameter"), Qt::CaseInsensitive);
}

// The Windows tools wrote one trailing space after every value.
QString Stored(const QString &v) { return v + QLatin1Char(' '); }

// Copies each item into to after clearing it, then empties from.
void MoveInto(TParameterDataList &from, TParameterDataList &to) {
    to.Clear();
    for (int i = 0; i < from.Count(); ++i) *to.Add() = *from.Item(i);
    from.Clear();
}

}  // namespace

// A head shorter than either signature gives None; the Jet/ACE name is compared at bytes 4–18.
DatabaseKind DatabaseKindOf(const QByteArray &head) {
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return DatabaseKind::Sqlite;
    const QByteArray jet = head.mid(4, 15);
    if (jet == "Standard Jet DB" || jet == "Standard ACE DB") return DatabaseKind::Access;
    return DatabaseKind::None;
}

TFileOperate::TFileOperate(const QString &programDir, ui::IPrompts &prompts)
    : programDir_(programDir), prompts_(prompts) {}

TFileOperate::~TFileOperate() { CloseFile(); }

// Returns false, so callers can write return Fail(...).
bool TFileOperate::Fail(const QString &message) {
    lastError_ = message;
    return false;
}

QString TFileOperate::ParameterTemplatePath() const {
    return ui::ShippedFile(programDir_, QStringLiteral("mdb/ParameterConfig.mdb"));
}

// A cancel stays silent; any other failure is shown as a warning.
bool TFileOperate::LoadParameterFile() {
    const QString path = prompts_.OpenFile(kParameterFilter);
    if (path.isEmpty()) return Fail(QStringLiteral("已取消"));
    if (OpenParameterFile(path)) return true;
    prompts_.Message(lastError_, QString(), ui::Icon::Warning);
    return false;
}

bool TFileOperate::OpenParameterFile(const QString &path) {
    lastError_.clear();
    if (path.isEmpty()) return Fail(tr("未指定参数文件"));
    QFileInfo info(path);
    if (!info.exists()) return Fail(tr("文件不存在：%1").arg(path));
    QString why;
    if (!info.isFile() || !ui::CheckRegularFile(path, &why)) return Fail(tr("不是文件：%1").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Fail(tr("无法读取文件：%1").arg(path));
    // The first 100 bytes are enough for DatabaseKindOf to tell SQLite from Jet/ACE.
    const QByteArray head = f.read(100);
    f.close();
    TParameterDataList rows;
    bool ok = false;
    switch (DatabaseKindOf(head)) {
        case DatabaseKind::Sqlite: ok = ReadSqlite(path, rows); break;
        case DatabaseKind::Access: ok = ReadAccess(path, rows); break;
        case DatabaseKind::None: return Fail(tr("不是参数数据库文件：%1").arg(path));
    }
    if (!ok) return false;
    // Only reached after a complete read, so a failed open keeps the earlier parameters.
    MoveInto(rows, parameters_);
    return true;
}

bool TFileOperate::ReadSqlite(const QString &path, TParameterDataList &out) {
    ScopedDb scoped(path, true);
    if (!scoped.Opened()) return Fail(tr("无法打开参数文件：%1（%2）").arg(path, scoped.Error()));
    QSqlDatabase db = scoped.Db();
    // A damaged file passes the header test but fails here.
    QSqlQuery probe(db);
    // Runs a first query so that a damaged file is reported as such, not as a missing table.
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")))
        return Fail(tr("参数文件已损坏：%1（%2）").arg(path, SqlReason(probe.lastError())));
    if (!HasParameterTable(db)) return Fail(tr("数据库中没有 Parameter 表：%1").arg(path));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select Parameter1, Parameter2, Parameter3 from Parameter order by ID")))
        return Fail(tr("无法读取 Parameter 表：%1（%2）").arg(path, SqlReason(q.lastError())));
    while (q.next()) {
        TParameterData *d = out.Add();
        d->Parameter1 = q.value(0).toString();
        d->Parameter2 = q.value(1).toString();
        d->Parameter3 = q.value(2).toString();
    }
    // next() also returns false on an error, so the loop's end alone does not prove every row was
    // read.
    if (q.lastError().isValid())
        return Fail(tr("无法读取 Parameter 表：%1（%2）").arg(path, SqlReason(q.lastError())));
    return true;
}

bool TFileOperate::ReadAccess(const QString &path, TParameterDataList &out) {
    MdbReader reader;
    if (!reader.Open(path)) return Fail(reader.Error());
    if (!reader.HasTable(QStringLiteral("Parameter")))
        return Fail(tr("数据库中没有 Parameter 表：%1").arg(path));
    MdbTable table;
    if (!reader.ReadTable(QStringLiteral("Parameter"), &table)) return Fail(reader.Error() + "：" + path);
    int cols[3];
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("Parameter%1").arg(i + 1);
        cols[i] = table.ColumnIndex(name);
        if (cols[i] < 0) return Fail(tr("Parameter 表缺少列 %1：%2").arg(name, path));
    }
    // Rows come out in numeric ID order, and row.value gives an empty string for cells missing
    // from a short row.
    table.SortByNumber(table.ColumnIndex(QStringLiteral("ID")));
    for (const QStringList &row : table.rows) {
        TParameterData *d = out.Add();
        d->Parameter1 = row.value(cols[0]);
        d->Parameter2 = row.value(cols[1]);
        d->Parameter3 = row.value(cols[2]);
    }
    return true;
}

// Checks the target and the template, then writes; the parameters always go out as SQLite,
// whatever format was loaded.
bool TFileOperate::SaveParameterFile(const QString &path) {
    lastError_.clear();
    if (path.isEmpty()) return Fail(tr("未指定参数文件"));
    if (QFileInfo(path).isDir()) return Fail(tr("不是文件：%1").arg(path));
    const QString templ = ParameterTemplatePath();
    if (!QFileInfo(templ).isFile()) return Fail(tr("找不到模板文件：%1").arg(templ));
    return WriteSqlite(path);
}

bool TFileOperate::WriteSqlite(const QString &path) {
    const QString templPath = ParameterTemplatePath();
    QByteArray bytes;
    QString why;
    if (!ui::ReadRegularFile(templPath, kMaxTemplateBytes, bytes, &why))
        return Fail(tr("无法读取模板文件：%1").arg(why));
    // A copy of the template beside the target, filled by SQLite, synced and
    // renamed over the target: a failure leaves the old file as it was.
    kit::SafeWriter out(QFile::encodeName(path).toStdString());
    // Drops the temporary copy, so the target stays untouched, and records the reason.
    auto failed = [&](const QString &detail) {
        out.Cancel();
        return Fail(tr("无法写入：%1（%2）").arg(path, detail));
    };
    // The template's bytes go into the temporary file first, so SQLite opens a database that
    // already has the template's tables.
    if (!out.Open() || !out.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))) ||
        !out.HandOver())
        return failed(QString::fromStdString(out.Error()));
    {
        ScopedDb scoped(QFile::decodeName(out.TempPath().c_str()), false);
        if (!scoped.Opened()) {
            out.Cancel();
            return Fail(tr("无法打开模板文件：%1（%2）").arg(templPath, scoped.Error()));
        }
        QSqlDatabase db = scoped.Db();
        if (!HasParameterTable(db)) {
            out.Cancel();
            return Fail(tr("模板文件中没有 Parameter 表：%1").arg(templPath));
        }
        // Inside one transaction, all old rows are deleted and every parameter is inserted, or on
        // failure the rollback restores the copy's earlier state.
        if (!db.transaction()) return failed(SqlReason(db.lastError()));
        QSqlQuery q(db);
        bool ok = q.exec(QStringLiteral("delete from Parameter"));
        // Bound values: quotes and apostrophes go in as they are.
        ok = ok && q.prepare(QStringLiteral("insert into Parameter (Parameter1, Parameter2, Parameter3) values (?, ?, ?)"));
        for (int i = 0; ok && i < parameters_.Count(); ++i) {
            const TParameterData *d = parameters_.Item(i);
            // Stored appends one space, so "5" is written as "5 ".
            q.bindValue(0, Stored(d->Parameter1));
            q.bindValue(1, Stored(d->Parameter2));
            q.bindValue(2, Stored(d->Parameter3));
            ok = q.exec();
        }
        // Captured before finish; the message reports the failing statement, or the commit error
        // when every statement succeeded.
        const QString detail = SqlReason(q.lastError());
        q.finish();
        if (!ok || !db.commit()) {
            const QString commitError = SqlReason(db.lastError());
            db.rollback();
            return failed(ok ? commitError : detail);
        }
    }
    // Runs after the block, so the SQLite connection is closed and removed before the copy is
    // renamed over the target.
    if (!out.Commit()) return failed(QString::fromStdString(out.Error()));
    return true;
}

bool TFileOperate::SaveParameterFileAs() {
    const QString path = prompts_.SaveFile(kParameterFilter, QString(), kParameterSuffix);
    if (path.isEmpty()) return Fail(QStringLiteral("已取消"));
    if (SaveParameterFile(path)) return true;
    prompts_.Message(lastError_, QString(), ui::Icon::Warning);
    return false;
}

// Only kinds 1 and 4 work here; kind 1 with number 3 gives Templet/Templet3.xlsx. The target is
// stored in fileName_ even if the template turns out to be missing.
bool TFileOperate::ChooseTemplateTarget(int kind, int number, QString *templ) {
    lastError_.clear();
    DialogKind k;
    if (!CopyKind(kind, &k)) return Fail(tr("未知的模板类型：%1").arg(kind));
    const QString path = prompts_.SaveFile(k.filter, QString(), k.suffix);
    if (path.isEmpty()) return Fail(QStringLiteral("已取消"));
    fileName_ = path;
    if (templ) *templ = ui::ShippedFile(programDir_, QStringLiteral("Templet/Templet%1%2").arg(number).arg(k.templateExt));
    return true;
}

bool TFileOperate::CopyTemplate(int kind, int number) {
    QString templ;
    if (!ChooseTemplateTarget(kind, number, &templ)) return false;
    QString why;
    if (!ui::CheckRegularFile(templ, &why)) return Fail(tr("找不到模板文件：%1").arg(templ));
    // Beside the target and renamed: the chosen file is replaced only by a
    // whole copy.
    if (!ui::CopyFileSafely(templ, fileName_, &why)) return Fail(tr("无法写入：%1").arg(why));
    return true;
}

// fileName_ takes the picked path even when the check below then fails.
bool TFileOperate::SelectOpenFile(int kind) {
    DialogKind k;
    if (!OpenKind(kind, &k)) return Fail(tr("未知的文件类型：%1").arg(kind));
    const QString path = prompts_.OpenFile(k.filter);
    if (path.isEmpty()) return Fail(QStringLiteral("已取消"));
    fileName_ = path;
    if (QFileInfo(path).isFile()) return true;
    return Fail(tr("文件不存在：%1").arg(path));
}

bool TFileOperate::SelectSaveFile(int kind) {
    DialogKind k;
    if (!SaveKind(kind, &k)) return Fail(tr("未知的文件类型：%1").arg(kind));
    const QString path = prompts_.SaveFile(k.filter, QString(), k.suffix);
    if (path.isEmpty()) return Fail(QStringLiteral("已取消"));
    fileName_ = path;
    return true;
}

// Closes any earlier file first and sets count_ to the file's size. It tries read-write before
// read-only, and a read-write open creates a missing file.
bool TFileOperate::OpenFile() {
    CloseFile();
    count_ = 0;
    if (fileName_.isEmpty()) return Fail(tr("未指定文件"));
    QString why;
    if (QFileInfo::exists(fileName_) && !ui::CheckRegularFile(fileName_, &why))
        return Fail(tr("无法打开文件：%1").arg(why));
    auto f = std::make_unique<QFile>(fileName_);
    if (!f->open(QIODevice::ReadWrite) && !f->open(QIODevice::ReadOnly))
        return Fail(tr("无法打开文件：%1（%2）").arg(fileName_, f->errorString()));
    count_ = f->size();
    file_ = std::move(f);
    return true;
}

void TFileOperate::CloseFile() {
    if (file_) file_->close();
    file_.reset();
}

// Seeks to the end before each write, so the whole textBuffer_ is appended even if the file grew
// meanwhile; the buffer itself is left as it is.
bool TFileOperate::AppendText() {
    if (!IsFileOpen()) return Fail(tr("没有打开的文件"));
    if (!file_->isWritable()) return Fail(tr("文件只读：%1").arg(fileName_));
    if (!file_->seek(file_->size()) || file_->write(textBuffer_) != textBuffer_.size() || !file_->flush())
        return Fail(tr("写入失败：%1（%2）").arg(fileName_, file_->errorString()));
    count_ = file_->size();
    return true;
}

// Opens, appends and closes, so the file is held only while one append runs.
bool TFileOperate::FlushText() {
    if (!OpenFile()) return false;
    const bool ok = AppendText();
    CloseFile();
    return ok;
}

// Returns empty for a negative offset, a size of zero or a failed seek; without keepOpen the file
// is closed either way.
QByteArray TFileOperate::ReadChunk(bool keepOpen, qint64 offset, qint64 size) {
    QByteArray out;
    if (!IsFileOpen()) {
        Fail(tr("没有打开的文件"));
        return out;
    }
    if (offset >= 0 && size > 0 && file_->seek(offset)) out = file_->read(size);
    if (!keepOpen) CloseFile();
    return out;
}

// Always reads from offset 0. It returns -1 with no open file and 0 when the read fails.
qint64 TFileOperate::ReadBytes(bool keepOpen, char *buffer, qint64 size) {
    if (!IsFileOpen()) {
        Fail(tr("没有打开的文件"));
        return -1;
    }
    qint64 n = 0;
    if (buffer && size > 0 && file_->seek(0)) n = std::max<qint64>(0, file_->read(buffer, size));
    if (!keepOpen) CloseFile();
    return n;
}

}  // namespace console
