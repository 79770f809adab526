/*
 * Wraps ODBC for the tests and builds each test database. Connection keeps one environment handle
 * for its whole life, makes a new connection handle on each Open and allocates a statement per
 * call, turning failures into the driver's first diagnostic record. Open registers the drivers
 * first by writing a private odbcinst.ini and pointing ODBCSYSINI at it, so this must happen
 * before any connect. TestDatabase uses either a SQLite file in a new temp folder or the
 * PostgreSQL port read from the fixture's state folder.
 */
#include "testdb.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace testdb {
namespace {

// Both driver libraries named in the written odbcinst.ini are loaded from this one folder.
const char *const kOdbcDir = "/usr/lib/x86_64-linux-gnu/odbc";

// Reads only the first record; the state buffer holds five characters plus the terminator, and a
// longer message is cut to fit the buffer.
std::string Diag(SQLSMALLINT type, SQLHANDLE h) {
    SQLCHAR state[6] = {}, msg[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len))) return "no diagnostic";
    return std::string("[") + reinterpret_cast<char *>(state) + "] " + reinterpret_cast<char *>(msg);
}

// Registers the two drivers once per process, before the first ODBC call.
void RegisterDrivers() {
    static std::once_flag once;
    // call_once stops race workers that open their first connections together from writing the
    // file twice.
    std::call_once(once, [] {
        std::string dir = MakeTempFolder("odbcsys");
        std::ofstream ini(dir + "/odbcinst.ini");
        ini << "[SQLite3]\nDriver=" << kOdbcDir << "/libsqlite3odbc.so\n\n"
            << "[PostgreSQL]\nDriver=" << kOdbcDir << "/psqlodbcw.so\n";
        ini.close();
        setenv("ODBCSYSINI", dir.c_str(), 1);
        // The driver manager reads the file at each connect: keep it until exit.
        static std::string keep = dir;
        std::atexit([] { RemoveTree(keep); });
    });
}

// A missing or unreadable file gives an empty string.
std::string ReadFirstLine(const std::string &path) {
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);
    return line;
}

}  // namespace

Backend SelectedBackend() {
    const char *db = std::getenv("MON_DB");
    // Any value except exactly "pg", or an unset variable, selects SQLite.
    return db != nullptr && std::string(db) == "pg" ? Backend::PostgreSQL : Backend::SQLite;
}

const char *BackendName(Backend b) { return b == Backend::PostgreSQL ? "PostgreSQL" : "SQLite"; }

std::string MakeTempFolder(const char *tag) {
    // mkdtemp replaces the six trailing X characters in place, so the pattern is copied into a
    // writable, terminated buffer; failure gives an empty string.
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("ctrlqueue-") + tag + ".XXXXXX"));
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) return std::string();
    return buf.data();
}

void RemoveTree(const std::string &folder) {
    std::error_code ec;
    // Errors are swallowed, and an empty folder is skipped, so a PostgreSQL database (with no
    // folder) removes nothing.
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

Connection::~Connection() {
    Close();
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

bool Connection::Open(const std::string &cs) {
    RegisterDrivers();
    // Drops any earlier session and its handle, so calling Open again reconnects on a new handle
    // while keeping the environment.
    Close();
    if (env_ == SQL_NULL_HENV) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    if (dbc_ == SQL_NULL_HDBC) SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(cs.c_str())),
                                    SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        error_ = Diag(SQL_HANDLE_DBC, dbc_);
        return false;
    }
    connected_ = true;
    return true;
}

void Connection::Disconnect() {
    // The handle is kept, so later Exec calls fail with a driver diagnostic instead of using a
    // freed handle.
    if (connected_) SQLDisconnect(dbc_);
    connected_ = false;
}

void Connection::Close() {
    if (connected_) SQLDisconnect(dbc_);
    connected_ = false;
    if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
}

bool Connection::Exec(const std::string &sql) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) {
        error_ = Diag(SQL_HANDLE_DBC, dbc_);
        return false;
    }
    SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS);
    // SQL_NO_DATA is success here, as for an update or delete that matches no row.
    bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    if (!ok) error_ = Diag(SQL_HANDLE_STMT, st) + " in " + sql;
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return ok;
}

std::vector<std::string> Connection::Column(const std::string &sql) {
    std::vector<std::string> out;
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) return out;
    if (SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS))) {
        // Values longer than the buffer are cut, and a fetch error just ends the list with no
        // message set.
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            char buf[1024] = {};
            SQLLEN ind = 0;
            SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
            out.push_back(ind == SQL_NULL_DATA ? std::string() : std::string(buf));
        }
    } else {
        error_ = Diag(SQL_HANDLE_STMT, st) + " in " + sql;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return out;
}

std::optional<std::string> Connection::Scalar(const std::string &sql) {
    auto col = Column(sql);
    // An empty result and a failed query both give nullopt; a NULL value gives "".
    if (col.empty()) return std::nullopt;
    return col.front();
}

TestDatabase::TestDatabase(Backend b) : backend_(b) {
    if (b == Backend::SQLite) {
        folder_ = MakeTempFolder("sqlite");
        file_ = folder_ + "/queue.db";
        // A short lock time-out: a locked file is an error, never a wait.
        connection_ = "Driver=SQLite3;Database=" + file_ + ";Timeout=50;";
    } else {
        const char *state = std::getenv("MON_PG_STATE");
        std::string dir = state ? state : "";
        std::string port = ReadFirstLine(dir + "/port");
        connection_ = "Driver=PostgreSQL;Server=127.0.0.1;Port=" + port + ";Database=postgres;Uid=postgres;Pwd=;";
    }
}

TestDatabase::~TestDatabase() { RemoveTree(folder_); }

std::string TestDatabase::ConnectionString(int lockWaitMs) const {
    // PostgreSQL ignores lockWaitMs and uses the base string.
    if (backend_ != Backend::SQLite) return connection_;
    return "Driver=SQLite3;Database=" + file_ + ";Timeout=" + std::to_string(lockWaitMs) + ";SyncPragma=OFF;";
}

bool TestDatabase::CreateSchema(std::string &error) {
    Connection c;
    if (!c.Open(connection_)) {
        error = c.Error();
        return false;
    }
    const char *tables[] = {"ControlQueue", "CfgSpUnit", "CfgSpCode", "CfgChannel", "CfgSpUnitType", "MjCfgDoor"};
    // Drop errors are ignored because a table may not exist yet; dropping first leaves a reused
    // PostgreSQL server empty.
    for (const char *t : tables) c.Exec(std::string("drop table if exists ") + t);
    const std::string queue = "create table ControlQueue (Number integer primary key, CollectID integer, "
                              "CtrlParam varchar(8000), CompleteState integer, CompleteTime timestamp)";
    const char *ddl[] = {
        queue.c_str(),
        "create table CfgSpUnitType (SpUnitTypeID integer, DLLName varchar(64))",
        "create table CfgSpUnit (SpUnitID integer, SpUnitTypeID integer)",
        "create table CfgSpCode (SpUnitID integer, CodeID integer)",
        "create table CfgChannel (CodeID integer, ChannelID integer)",
        "create table MjCfgDoor (ControlID integer, DoorState integer, ReportStateTime timestamp)",
    };
    // Stops at the first table that cannot be created and reports that statement's error.
    for (const char *s : ddl) {
        if (!c.Exec(s)) {
            error = c.Error();
            return false;
        }
    }
    return true;
}

}  // namespace testdb
