// A statement handle on a borrowed connection, freed with the object, and
// the few ODBC calls the bridge needs.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <optional>
#include <string>

#include "kit/clock.h"

namespace ctrlqueue::detail {

class Stmt {
public:
    explicit Stmt(SQLHDBC db);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    bool Ok() const { return ok_; }
    // First diagnostic record of the statement (or of the connection when
    // the statement could not be allocated): "[SQLSTATE] message".
    const std::string &Error() const { return error_; }

    bool Prepare(const std::string &sql);
    // Parameters stay bound to the given storage until Execute.
    bool BindInt(int index, const int32_t &value);
    bool BindBigInt(int index, const int64_t &value);
    bool BindText(int index, const std::string &value);
    bool BindTimestamp(int index, const kit::LocalTime &value);
    bool Execute();
    // Rows the last update changed; -1 when the driver cannot tell.
    int64_t RowCount();

    // true: a row is current; false: no more rows or an error (see Ok()).
    bool Fetch();
    // Column values of the current row; nullopt for NULL or an error.
    std::optional<int64_t> GetBigInt(int column);
    std::optional<std::string> GetText(int column, size_t maxBytes);
    void CloseCursor();

private:
    bool Check(SQLRETURN rc);

    SQLHSTMT h_ = SQL_NULL_HSTMT;
    bool ok_ = false;
    std::string error_;
    // Bound parameter storage must outlive SQLExecute.
    SQL_TIMESTAMP_STRUCT ts_[2]{};
    SQLLEN lengths_[16]{};
};

// Makes the statements after Begin() stand or fall together. A connection
// that commits each statement by itself is switched to manual commit for
// them and back afterwards; one already in manual commit is the host's
// transaction, which the host ends.
class Transaction {
public:
    explicit Transaction(SQLHDBC db) : db_(db) {}
    // Rolls back what was not committed.
    ~Transaction() { Rollback(); }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool Begin();
    bool Commit();
    void Rollback();
    const std::string &Error() const { return error_; }

private:
    void Restore();

    SQLHDBC db_;
    bool begun_ = false;
    bool owned_ = false;
    std::string error_;
};

}  // namespace ctrlqueue::detail
