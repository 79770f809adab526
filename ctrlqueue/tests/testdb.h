// Test databases for the control-queue tests: a SQLite file through the
// SQLite ODBC driver, or the PostgreSQL server the ctest fixture started
// (pg_fixture.sh), reached through psqlODBC. Drivers are registered in a
// private odbcinst.ini, so the machine's ODBC setup plays no part.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <vector>

namespace testdb {

enum class Backend { SQLite, PostgreSQL };

// MON_DB=pg selects PostgreSQL (state folder in MON_PG_STATE); else SQLite.
Backend SelectedBackend();
const char *BackendName(Backend b);

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // false with the driver's message in Error().
    bool Open(const std::string &connectionString);
    void Close();
    // Ends the session but keeps the handle: later calls on it fail cleanly.
    void Disconnect();
    SQLHDBC Handle() const { return dbc_; }
    const std::string &Error() const { return error_; }

    bool Exec(const std::string &sql);
    // First column of every row, as text ("" for NULL).
    std::vector<std::string> Column(const std::string &sql);
    std::optional<std::string> Scalar(const std::string &sql);

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    std::string error_;
};

// A fresh database for one test: SQLite, a new file in a new folder; PostgreSQL,
// the fixture's server with the tables dropped and made again.
class TestDatabase {
public:
    explicit TestDatabase(Backend b);
    ~TestDatabase();
    Backend Kind() const { return backend_; }
    const std::string &ConnectionString() const { return connection_; }
    // The same database, but SQLite waits up to lockWaitMs for another
    // connection's lock instead of failing at once, and does not sync to
    // disk on each commit (the race runs commit hundreds of times).
    std::string ConnectionString(int lockWaitMs) const;
    // Creates the tables the bridge uses (empty). False when the server is away.
    bool CreateSchema(std::string &error);
    // SQLite file path (empty for PostgreSQL).
    const std::string &File() const { return file_; }

private:
    Backend backend_;
    std::string folder_;
    std::string file_;
    std::string connection_;
};

// Folder for test files, removed by the caller.
std::string MakeTempFolder(const char *tag);
void RemoveTree(const std::string &folder);

}  // namespace testdb
