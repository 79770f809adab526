/* The entry points of a communication library as the console calls them.
 * Every entry point may be absent; the console looks each up by name.
 *
 * Calling order: _IniDll (or _IniDllEx) once after loading; _GetFixParamCount
 * and _GetFixParam to list the fixed parameters; _CreateObject with the
 * values; _Connect until it answers 102 (or gives up); _SendData while
 * connected; _UnConnect; _DesObject; _DesDll before unloading.
 *
 * Ownership: every buffer passed in belongs to the caller and is only read
 * (or, for the 1024-byte parameter buffer, written) during the call. The
 * bytes handed to the event callback belong to the library and are valid
 * only during the callback: copy them.
 *
 * Threading: the console calls from one thread. The library may raise the
 * event callback from a thread of its own; the callback must not call back
 * into the library. After _DesObject returns no further event of that
 * object may be raised.
 *
 * Texts are GBK, the way the maker's libraries carry them. */
#ifndef MON_COMMAPI_H
#define MON_COMMAPI_H

#include <stdint.h>

#if defined(__GNUC__)
#define COMMAPI_EXPORT __attribute__((visibility("default")))
#else
#define COMMAPI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Object handle: 0 means none. */
typedef intptr_t CommHandle;

/* Results of _Connect. */
enum { COMM_CONNECTING = 101, COMM_CONNECTED = 102, COMM_CONNECT_FAILED = 103 };
/* Event codes of the callback. */
enum { COMM_EVENT_CONNECTED = 0, COMM_EVENT_CLOSED = 2, COMM_EVENT_DATA = 11 };
/* Size of the buffer _GetFixParam writes: "name\rdescription\rdefault\r" and a NUL. */
enum { COMM_FIXPARAM_BUFFER = 1024 };

/* context: what the host passed to _CreateObject, unchanged.
 * eventCode: points at one of COMM_EVENT_*.
 * count, bytes: the received bytes for COMM_EVENT_DATA, else 0 and null.
 * reserved1, reserved2: 0; hosts ignore them. */
typedef void (*CommEventFn)(void *context, int *eventCode, int count, const unsigned char *bytes,
                            int reserved1, int reserved2);

typedef void (*Comm_IniDll_t)(void *context);
typedef CommHandle (*Comm_IniDllEx_t)(void *context, const char *dllFile, int length);
typedef void (*Comm_DesDll_t)(void);
typedef int (*Comm_GetFixParamCount_t)(void);
typedef int (*Comm_GetFixParamCountEx_t)(CommHandle handle);
/* index from 0 to count - 1. */
typedef void (*Comm_GetFixParam_t)(int index, char *buffer1024);
typedef void (*Comm_GetFixParamEx_t)(CommHandle handle, int index, char *buffer1024);
/* params: the values in parameter order, each ended by a carriage return. */
typedef CommHandle (*Comm_CreateObject_t)(const char *params, int length, CommEventFn event, void *context);
typedef CommHandle (*Comm_CreateObjectEx_t)(CommHandle handle, const char *params, int length, CommEventFn event,
                                            void *context);
typedef int (*Comm_Connect_t)(CommHandle handle, const char *text, int length, int flags);
typedef void (*Comm_UnConnect_t)(CommHandle handle, int flags);
/* a, b, c, d carry nothing defined; the console passes 0. */
typedef void (*Comm_SendData_t)(CommHandle handle, int a, int b, int c, const unsigned char *bytes, int length, int d);
typedef void (*Comm_DesObject_t)(CommHandle handle);
/* Looked up and kept by hosts, never called by the console. */
typedef void (*Comm_Unused_t)(void);

#ifdef __cplusplus
}
#endif

#endif
