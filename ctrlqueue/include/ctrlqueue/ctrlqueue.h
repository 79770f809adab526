// Control-queue bridge over ODBC, shared by the protocol libraries. The
// libraries' exports are thin wrappers over these functions.
//
// Every statement is prepared with parameters: CtrlParam fields, the
// collector id, the unit type name and the times never become SQL text.
// The statements use only portable SQL, so one text runs on SQL Server
// (FreeTDS), SQLite (sqliteodbc) and PostgreSQL (psqlODBC).
//
// Times: CompleteTime and MjCfgDoor.ReportStateTime receive the local wall
// time of the calling process (kit::NowLocal(), whole seconds), bound as a
// SQL timestamp parameter. The platform's tools read these columns as local
// time (the SQL Server statements of old wrote Getdate()); a server-side
// CURRENT_TIMESTAMP would be UTC on SQLite and depend on the server's zone
// elsewhere.
//
// Taking requests: several hosts may take the same collector's rows at once,
// each on its own connection, and every row still goes out once. A row is
// claimed (CompleteState 0 -> 1, with CompleteTime) by an update that changes
// it only while it is pending, before its record enters the buffer; a row
// another caller claimed first, or one already completed, is skipped and
// never changed. A request whose record does not fit is not claimed and
// stays pending for the next call.
//
// Transactions: the claims of one call stand or fall together with the
// records it returns. With autocommit on (the ODBC default) the connection is
// switched to manual commit for them, committed or rolled back, and switched
// back; the other statements stand alone. A host that turned autocommit off
// owns the transaction: the claims join it, and the host commits them. A call
// that fails (the database gone, a lock held past the connection's lock
// time-out, as SQLite reports a busy file) returns 0 with an empty buffer and
// leaves its rows pending for the next call.
//
// Records: one TCtrlStruct (protoapi.h) per request, followed directly by
// its frame text; never written past bufferLength.
//
// CtrlParam: comma-separated fields numbered from 1; a missing final comma is
// accepted and fields after the seventh are ignored. Fields 1 (channel) and 2
// (command, 16 bits) must be whole numbers; fields 3, 5, 6 and 7 are decimal
// numbers, an empty one reads as 0; field 4 is read by neither library. A
// request whose text does not read this way gets no record, is logged and
// leaves the queue as refused (kCtrlRefused). A request whose channel is no
// unit of this library stays pending for its own library, and the requests
// behind it are looked at all the same.
#pragma once
#include <sqltypes.h>

#include <string>

namespace kit {
class TCvLog;
}

namespace ctrlqueue {

// CompleteState of a request that cannot be composed (its CtrlParam does not
// read, or the composer gives no frame): it leaves the queue once, is logged
// once, and the requests behind it go on. 0 is pending, 1 sent; the platform
// writes its own positive states through _SetControlState.
constexpr int kCtrlRefused = -1;

// The library's composer (its _ComposeCodeStr).
using ComposeFn = void (*)(int code, int paramCount, const double *params, int *length, char *text);

// Qel variant: at most one request per call; unit type name 'qelproto.dll'.
// log may be null (no work area): then nothing is logged.
int QelGetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferLength,
                      ComposeFn compose, kit::TCvLog *log);
// Hv27 variant: up to ten requests per call; unit type name dllName.
int HvGetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferLength,
                     ComposeFn compose, kit::TCvLog *log, const std::string &dllName);
// 1 when the statement ran (also when no row has that number), 0 on a
// database error, which is logged when log is given.
int SetControlState(SQLHDBC db, int queueNumber, int newState, kit::TCvLog *log);
// counter: the library's module-wide call counter (starts at 21). Always 1.
// A refresh that fails leaves the counter due, so the next call retries it.
int WriteChannelEvent(SQLHDBC db, int controlId, int &counter);

}  // namespace ctrlqueue
