/*
 * Builds ODBC connection text and runs the control-queue commands of a protocol library over it.
 * ConnectionString picks the SQLite ODBC driver for an empty or "." server, with the file
 * data/<database>.db under the app folder, and FreeTDS for any other server. TestConnect frees any
 * earlier handles, connects, and reports the result through the prompts. ReadControl and
 * SetReadControl parse the typed numbers, call the library through the agent with the connection
 * handle, and append their results to the memo. SetReadControl needs a live connection and
 * afterwards counts the queue rows itself.
 */
#include "controltest.h"

#include <QFileInfo>
#include <cstring>

namespace bench {

namespace {
// Driver files are looked for in this folder.
const char *kOdbcDir = "/usr/lib/x86_64-linux-gnu/odbc/";

// For example, Driver("libtdsodbc.so", "FreeTDS") gives the full path when that file exists, else
// the name "FreeTDS".
QString Driver(const char *file, const char *name) {
    const QString path = QString::fromLatin1(kOdbcDir) + file;
    // A driver path needs no odbcinst.ini entry; the name is the fallback.
    return QFileInfo::exists(path) ? path : QString::fromLatin1(name);
}

// ODBC values containing ; { or } are wrapped in braces with each } doubled. For example, "a;b}"
// becomes "{a;b}}}"; plain text passes unchanged.
QString Braced(const QString &v) {
    if (!v.contains(';') && !v.contains('{') && !v.contains('}')) return v;
    QString e = v;
    e.replace('}', QStringLiteral("}}"));
    return '{' + e + '}';
}
}  // namespace

QString TFrmControlTest::ConnectionString(const QString &server, const QString &database, const QString &user,
                                          const QString &password, const QString &appDir) {
    const QString s = server.trimmed();
    if (s.isEmpty() || s == QLatin1String(".")) {
        return QStringLiteral("Driver=%1;Database=%2;Timeout=2000;")
            .arg(Driver("libsqlite3odbc.so", "SQLite3"), Braced(appDir + "/data/" + database.trimmed() + ".db"));
    }
    // "db1,1444" splits into host db1 and port 1444. A comma at position 0 is not split, so
    // ",1444" stays the host with port 1433.
    QString host = s, port = QStringLiteral("1433");
    const int comma = s.indexOf(',');
    if (comma > 0) {
        host = s.left(comma);
        port = s.mid(comma + 1);
    }
    return QStringLiteral("Driver=%1;Server=%2;Port=%3;Database=%4;UID=%5;PWD=%6;TDS_Version=7.4;ClientCharset=UTF-8;")
        .arg(Driver("libtdsodbc.so", "FreeTDS"), Braced(host), Braced(port), Braced(database.trimmed()),
             Braced(user), Braced(password));
}

TFrmControlTest::TFrmControlTest(TDllAgents *agent, ui::IPrompts *prompts, const QString &appDir)
    : agent_(agent), prompts_(prompts), appDir_(appDir) {
    memo.Append(QStringLiteral("Memo1"));
}

TFrmControlTest::~TFrmControlTest() { Disconnect(); }

// The connection is freed before its environment. Both handles are reset to null, so a second call
// does nothing.
void TFrmControlTest::Disconnect() {
    if (dbc_ != SQL_NULL_HDBC) {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = SQL_NULL_HDBC;
    }
    if (env_ != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = SQL_NULL_HENV;
    }
}

bool TFrmControlTest::TestConnect() {
    // A repeated test starts from no handles, so earlier handles never leak.
    Disconnect();
    bool ok = false;
    const QString cs = ConnectionString(server, database, user, password, appDir_);
    const bool embedded = server.trimmed().isEmpty() || server.trimmed() == QLatin1String(".");
    // The embedded database must exist: connecting would create an empty one.
    if (!embedded || QFileInfo::exists(appDir_ + "/data/" + database.trimmed() + ".db")) {
        // The chain stops at the first failure. Handles already allocated are freed in the failure
        // branch below.
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)) &&
            SQL_SUCCEEDED(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) &&
            SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
            SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
            QByteArray text = cs.toUtf8();
            SQLCHAR out[1024];
            SQLSMALLINT outLen = 0;
            // The completed connection text in out is not used further.
            ok = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS, out,
                                                sizeof out, &outLen, SQL_DRIVER_NOPROMPT));
        }
    }
    if (!ok) {
        // Which database, and why: the usual fault is a file that is not
        // where the bench looks.
        QString why;
        const QString file = appDir_ + "/data/" + database.trimmed() + ".db";
        if (embedded && !QFileInfo::exists(file)) {
            why = tr("数据库文件不存在：%1").arg(file);
        } else {
            why = embedded ? tr("数据库文件：%1").arg(file)
                           : tr("服务器：%1，数据库：%2").arg(server.trimmed(), database.trimmed());
            // Only the first diagnostic record of the connection is added, and only when a
            // connection handle was allocated.
            if (dbc_ != SQL_NULL_HDBC) {
                SQLCHAR state[6] = {}, text[512] = {};
                SQLINTEGER native = 0;
                SQLSMALLINT len = 0;
                if (SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DBC, dbc_, 1, state, &native, text, sizeof text, &len)))
                    why += QStringLiteral("\n") + QString::fromUtf8(reinterpret_cast<const char *>(text));
            }
        }
        // The connection never opened, so its handle is freed without SQLDisconnect. Disconnect
        // then frees the environment.
        if (dbc_ != SQL_NULL_HDBC) {
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
            dbc_ = SQL_NULL_HDBC;
        }
        Disconnect();
        prompts_->Message(tr("连接失败") + QStringLiteral("\n") + why, tr("提示"),
                          ui::Icon::Information);
        return false;
    }
    prompts_->Message(tr("连接成功"), tr("提示"), ui::Icon::Information);
    return true;
}

// On text that is not an integer, the user is told and false is returned; out then holds 0.
bool TFrmControlTest::Number(const QString &text, int &out) {
    bool ok = false;
    out = text.trimmed().toInt(&ok);
    if (!ok) prompts_->Message(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return ok;
}

// Each record is a fixed TCtrlStruct header copied with memcpy, so the buffer needs no alignment,
// followed by FrameLength frame bytes read as Latin-1. The walk stops after count records, at a
// header or frame that would pass size, or at a negative length. For example, count 3 with an
// oversized second frame gives one line.
QStringList ControlRecordLines(const unsigned char *buffer, int size, int count) {
    QStringList lines;
    int pos = 0;
    for (int i = 0; i < count; ++i) {
        if (pos + static_cast<int>(sizeof(TCtrlStruct)) > size) break;
        TCtrlStruct r;
        std::memcpy(&r, buffer + pos, sizeof r);
        pos += sizeof r;
        if (r.FrameLength < 0 || pos + r.FrameLength > size) break;
        const QString frame = QString::fromLatin1(reinterpret_cast<const char *>(buffer + pos), r.FrameLength);
        pos += r.FrameLength;
        lines << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                     .arg(r.UnitId)
                     .arg(r.CommandCode)
                     .arg(r.Zero)
                     .arg(r.QueueNumber)
                     .arg(r.FrameLength)
                     .arg(frame);
    }
    return lines;
}

void TFrmControlTest::ReadControl() {
    int id = 0;
    if (!Number(spUnitId, id)) return;
    if (!agent_) return;
    unsigned char buffer[kRecordBuffer];
    std::memset(buffer, 0, sizeof buffer);
    // n is the record count the library reports. The handle is passed as it stands, connected or
    // not.
    const int n = agent_->GetControlCode(dbc_, id, buffer, kRecordBuffer);
    for (const QString &l : ControlRecordLines(buffer, kRecordBuffer, n)) memo.Append(l);
}

void TFrmControlTest::SetReadControl() {
    int unit = 0, code = 0, queue = 0;
    // All three boxes must parse; the first bad one stops the command with its message.
    if (!Number(spUnitId, unit) || !Number(aCodeNo, code) || !Number(channelCount, queue)) return;
    if (!agent_) return;
    if (!Connected()) {
        memo.Append(tr("设置失败：数据库未连接，请先测试连接"));
        return;
    }
    // The first two numbers travel in the two slots the libraries ignore;
    // the third is the queue number, marked 1 (sent).
    const int r = agent_->SetControlState(dbc_, unit, code, queue, 1);
    if (r == 0) {
        memo.Append(tr("设置失败"));
        return;
    }
    // The libraries report an update that matched no row as done.
    const int rows = QueueRows(queue);
    if (rows == 0)
        memo.Append(tr("设置失败：控制队列中没有编号为%1的命令").arg(queue));
    else
        memo.Append(tr("设置成功"));
}

// Any failing step leaves the result at -1. The statement handle is freed on every path after it
// was allocated.
int TFrmControlTest::QueueRows(int number) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) return -1;
    int result = -1;
    SQLINTEGER n = number;
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(SQLPrepare(st, reinterpret_cast<SQLCHAR *>(const_cast<char *>(
                                             "select count(*) from ControlQueue where Number = ?")),
                                 SQL_NTS)) &&
        SQL_SUCCEEDED(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &ind)) &&
        SQL_SUCCEEDED(SQLExecute(st)) && SQL_SUCCEEDED(SQLFetch(st))) {
        SQLINTEGER count = 0;
        SQLLEN got = 0;
        if (SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_SLONG, &count, 0, &got)) && got != SQL_NULL_DATA) result = count;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return result;
}

}  // namespace bench
