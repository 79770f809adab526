/*
 * Wraps the ODBC calls the bridge needs. A Stmt allocates a statement handle on a connection it
 * does not own and frees the handle on destruction. After the first failed call it keeps that
 * call's diagnostic, and every later call returns false without touching the driver, so a caller
 * can run Prepare, the binds, Execute and Fetch in a row and check Ok() once. Transaction switches
 * an autocommit connection to manual commit on Begin and switches it back after Commit or
 * Rollback. It leaves a connection that is already in manual commit to its host.
 */
#include "odbcstmt.h"

#include <cstring>

namespace ctrlqueue::detail {
namespace {

std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    if (handle == SQL_NULL_HANDLE) return "[HY000] no handle";
    SQLCHAR state[6] = {};
    SQLCHAR message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    // Only the first diagnostic record is read; the driver cuts a message longer than the 512-byte
    // buffer.
    SQLRETURN rc = SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &len);
    if (!SQL_SUCCEEDED(rc)) return "[HY000] no diagnostic";
    return "[" + std::string(reinterpret_cast<char *>(state)) + "] " + reinterpret_cast<char *>(message);
}

}  // namespace

Stmt::Stmt(SQLHDBC db) {
    if (db == SQL_NULL_HDBC) {
        error_ = "[08003] no connection";
        return;
    }
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, db, &h_);
    if (!SQL_SUCCEEDED(rc)) {
        h_ = SQL_NULL_HSTMT;
        // With an invalid connection handle the driver has no diagnostic to give, so a fixed text
        // stands in.
        error_ = rc == SQL_INVALID_HANDLE ? "[08003] invalid connection handle" : Diagnostic(SQL_HANDLE_DBC, db);
        return;
    }
    ok_ = true;
}

Stmt::~Stmt() {
    if (h_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h_);
}

bool Stmt::Check(SQLRETURN rc) {
    if (SQL_SUCCEEDED(rc)) return true;
    // error_ keeps the first failure only; ok_ stays false for the rest of the object's life.
    if (ok_) error_ = Diagnostic(SQL_HANDLE_STMT, h_);
    ok_ = false;
    return false;
}

bool Stmt::Prepare(const std::string &sql) {
    if (!ok_) return false;
    return Check(SQLPrepare(h_, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS));
}

bool Stmt::BindInt(int index, const int32_t &value) {
    if (!ok_) return false;
    return Check(SQLBindParameter(h_, static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                  const_cast<int32_t *>(&value), 0, nullptr));
}

bool Stmt::BindBigInt(int index, const int64_t &value) {
    if (!ok_) return false;
    return Check(SQLBindParameter(h_, static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                  const_cast<int64_t *>(&value), 0, nullptr));
}

bool Stmt::BindText(int index, const std::string &value) {
    if (!ok_ || index < 1 || index > 16) return false;
    // The driver reads this indicator at Execute, after this call returns, so it lives in
    // lengths_. An index outside 1..16 has no slot and is refused.
    lengths_[index - 1] = static_cast<SQLLEN>(value.size());
    // An empty string still binds with a column size of 1; its indicator of 0 is what marks it
    // empty.
    SQLULEN column = value.empty() ? 1 : value.size();
    return Check(SQLBindParameter(h_, static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                  column, 0, const_cast<char *>(value.c_str()), lengths_[index - 1],
                                  &lengths_[index - 1]));
}

bool Stmt::BindTimestamp(int index, const kit::LocalTime &t) {
    if (!ok_) return false;
    // Two timestamp parameters at most per statement here.
    SQL_TIMESTAMP_STRUCT &ts = ts_[index <= 1 ? 0 : 1];
    // Each index above 1 shares the second slot, so a third timestamp parameter would overwrite
    // the second before Execute.
    ts.year = static_cast<SQLSMALLINT>(t.year);
    ts.month = static_cast<SQLUSMALLINT>(t.month);
    ts.day = static_cast<SQLUSMALLINT>(t.day);
    ts.hour = static_cast<SQLUSMALLINT>(t.hour);
    ts.minute = static_cast<SQLUSMALLINT>(t.minute);
    ts.second = static_cast<SQLUSMALLINT>(t.second);
    ts.fraction = 0;
    // Column size 19 is the width of "YYYY-MM-DD hh:mm:ss", matching whole seconds with a zero
    // fraction.
    return Check(SQLBindParameter(h_, static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                  SQL_TYPE_TIMESTAMP, 19, 0, &ts, sizeof ts, nullptr));
}

bool Stmt::Execute() {
    if (!ok_) return false;
    SQLRETURN rc = SQLExecute(h_);
    // An update that touches no row answers SQL_NO_DATA; that is no error.
    if (rc == SQL_NO_DATA) return true;
    return Check(rc);
}

int64_t Stmt::RowCount() {
    if (!ok_) return -1;
    SQLLEN n = -1;
    // A failed SQLRowCount also gives -1; GetControlCode treats any count other than 0 or 1 as a
    // claim it cannot trust.
    if (!SQL_SUCCEEDED(SQLRowCount(h_, &n))) return -1;
    return n;
}

bool Stmt::Fetch() {
    if (!ok_) return false;
    SQLRETURN rc = SQLFetch(h_);
    // The end of the rows does not mark the Stmt failed, so Ok() stays true after the last row.
    if (rc == SQL_NO_DATA) return false;
    return Check(rc);
}

std::optional<int64_t> Stmt::GetBigInt(int column) {
    if (!ok_) return std::nullopt;
    int64_t v = 0;
    SQLLEN ind = 0;
    if (!Check(SQLGetData(h_, static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT, &v, sizeof v, &ind))) {
        return std::nullopt;
    }
    if (ind == SQL_NULL_DATA) return std::nullopt;
    return v;
}

std::optional<std::string> Stmt::GetText(int column, size_t maxBytes) {
    if (!ok_) return std::nullopt;
    std::string out;
    char chunk[512];
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(h_, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, chunk, sizeof chunk, &ind);
        // SQL_NO_DATA here means an earlier call already returned the last part of the column.
        if (rc == SQL_NO_DATA) break;
        if (!Check(rc)) return std::nullopt;
        if (ind == SQL_NULL_DATA) return std::nullopt;
        // The chunk holds at most sizeof chunk - 1 characters and a zero.
        size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof chunk)) ? sizeof chunk - 1
                                                                                       : static_cast<size_t>(ind);
        out.append(chunk, got);
        // The text is cut to maxBytes + 1 so the caller can tell from its size that it was too
        // long; the rest of the column is not read. With maxBytes 4096, nine chunks of 511 give
        // 4599 bytes, and the text is cut to 4097.
        if (out.size() > maxBytes) {
            out.resize(maxBytes + 1);
            break;
        }
        // SQL_SUCCESS means this chunk held the rest; SQL_SUCCESS_WITH_INFO for truncation asks
        // for another call.
        if (rc == SQL_SUCCESS) break;
    }
    return out;
}

bool Transaction::Begin() {
    // Repeated calls within one transaction do nothing, so each claim may call Begin.
    if (begun_) return true;
    SQLUINTEGER mode = SQL_AUTOCOMMIT_ON;
    SQLRETURN rc = SQLGetConnectAttr(db_, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr);
    // If the mode cannot be read, rc carries that failure to the check below. If autocommit is
    // already off, owned_ stays false and the host's transaction is joined.
    if (SQL_SUCCEEDED(rc) && mode == SQL_AUTOCOMMIT_ON) {
        rc = SQLSetConnectAttr(db_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        owned_ = SQL_SUCCEEDED(rc);
    }
    if (!SQL_SUCCEEDED(rc)) {
        error_ = rc == SQL_INVALID_HANDLE ? "[08003] invalid connection handle" : Diagnostic(SQL_HANDLE_DBC, db_);
        return false;
    }
    begun_ = true;
    return true;
}

bool Transaction::Commit() {
    // Nothing begun means there is nothing to commit, so a call that claimed no row still
    // succeeds.
    if (!begun_) return true;
    if (owned_) {
        SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, db_, SQL_COMMIT);
        if (!SQL_SUCCEEDED(rc)) {
            error_ = Diagnostic(SQL_HANDLE_DBC, db_);
            return false;  // still open: the caller rolls back
        }
        Restore();
    }
    begun_ = false;
    return true;
}

void Transaction::Rollback() {
    if (!begun_) return;
    if (owned_) {
        // The rollback's result is not checked, and autocommit is switched back on either way.
        SQLEndTran(SQL_HANDLE_DBC, db_, SQL_ROLLBACK);
        Restore();
    }
    begun_ = false;
}

void Transaction::Restore() {
    // Switching back on would commit an open transaction: it is ended first.
    SQLSetConnectAttr(db_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    owned_ = false;
}

void Stmt::CloseCursor() {
    // Only the open cursor is closed; the handle stays allocated until the destructor.
    if (h_ != SQL_NULL_HSTMT) SQLFreeStmt(h_, SQL_CLOSE);
}

}  // namespace ctrlqueue::detail
