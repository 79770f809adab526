// Control-queue bridge over ODBC, shared by the protocol libraries. The
// libraries' exports are thin wrappers over these functions.
#pragma once
#include <sqltypes.h>

#include <string>

namespace kit {
class TCvLog;
}

namespace ctrlqueue {

// The library's composer (its _ComposeCodeStr).
using ComposeFn = void (*)(int code, int paramCount, const double *params, int *length, char *text);

// Qel variant: at most one request per call; unit type name 'qelproto.dll'.
// log may be null (no work area): then nothing is logged.
int QelGetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferLength,
                      ComposeFn compose, kit::TCvLog *log);
// Hv27 variant: up to ten requests per call; unit type name dllName.
int HvGetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferLength,
                     ComposeFn compose, kit::TCvLog *log, const std::string &dllName);
// 1 when the statement ran, 0 on a database error.
int SetControlState(SQLHDBC db, int queueNumber, int newState, kit::TCvLog *log);
// counter: the library's module-wide call counter (starts at 21). Always 1.
int WriteChannelEvent(SQLHDBC db, int controlId, int &counter);

}  // namespace ctrlqueue
