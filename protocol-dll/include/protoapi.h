/*
 * protoapi.h - the contract between a protocol library and its host.
 *
 * A protocol library (qelproto.so, hvproto.so, or any other that follows this
 * header) turns a numbered command and parameter values into a ready-to-send
 * frame, and a device's replies into channel events. A host loads the library
 * with dlopen() and binds the exports below by name with dlsym().
 *
 * Calling order a host follows:
 *   1. dlopen() the library; dlsym() each name into a pointer of the
 *      matching MonProto_*_t type below (a missing name is allowed: treat
 *      it as "not offered"). When _GetProtoApiVersion is offered, refuse a
 *      library whose major version differs from MONPROTO_VERSION_MAJOR;
 *      libraries older than that export do not offer it and are accepted.
 *   2. _DLLWorkAreaRequest() once; keep the work area while the library is
 *      in use. One work area per loaded library at a time.
 *   3. Catalogue whenever needed: _GetCodeCount(1..3), _GetCodeName,
 *      _GetCodeNameList, _GetCodeParamCount, _GetParamNameList, _GetParamName.
 *   4. Per exchange: build the parameter array (element 0 = device address,
 *      element i = value of template line i), _ComposeCodeStr(), call the
 *      work area's SetCommand with the code and your event, send the frame,
 *      and pass every received block, whole and as it arrives, to Feed.
 *   5. _DLLWorkAreaDestroy(area) before dlclose().
 *
 * Ownership and buffers
 *   - Texts are GBK bytes (Chinese characters count two bytes) terminated by
 *     a zero byte. The library copies the text and its zero byte into the
 *     caller's buffer and stores the byte length, without the zero byte,
 *     through the length pointer.
 *   - Text exports take no buffer size: pass at least MONPROTO_TEXT_BUFFER
 *     bytes. No text of a conforming library is longer than
 *     MONPROTO_TEXT_MAX bytes plus its zero byte.
 *   - The library allocates nothing the host frees. The work area is created
 *     and freed only by the library's own pair of exports.
 *   - Pointers handed to a TAnalyseEvent are valid only during the call; copy
 *     what you keep.
 *
 * Threading
 *   - Catalogue exports and _ComposeCodeStr keep no state and may be called
 *     from any thread (the Hv27 composer stores two counts in the current
 *     analyser: call it from the thread that feeds).
 *   - Feed, SetCommand and the events they raise run on the caller's thread;
 *     call them from one thread at a time. The event is raised from inside
 *     Feed.
 *   - No exception or C++ unwinding ever leaves an export, Feed or SetCommand.
 */
#ifndef MONPROTO_PROTOAPI_H
#define MONPROTO_PROTOAPI_H

#include <sqltypes.h> /* SQLHDBC (unixODBC) */

#define MONPROTO_VERSION_MAJOR 1
#define MONPROTO_VERSION_MINOR 0
#define MONPROTO_VERSION ((MONPROTO_VERSION_MAJOR << 16) | MONPROTO_VERSION_MINOR)
/* The parts of a version _GetProtoApiVersion returned. Minor versions only
 * add; a different major version breaks the calls above. */
#define MONPROTO_VERSION_MAJOR_OF(v) (((v) >> 16) & 0x7FFF)
#define MONPROTO_VERSION_MINOR_OF(v) ((v) & 0xFFFF)

/* Longest text an export writes, and the buffer size hosts pass. */
#define MONPROTO_TEXT_MAX 6124
#define MONPROTO_TEXT_BUFFER 10240
/* Entries of the reply header handed to an event. */
#define MONPROTO_HEADER_COUNT 10

#if defined(MONPROTO_BUILDING)
#define MONPROTO_EXPORT __attribute__((visibility("default")))
#else
#define MONPROTO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The host's analysis event. Code is called with Data, the command code the
 * reply answers (for an active report the report's own code), the reply
 * header (MONPROTO_HEADER_COUNT doubles; header[0] = the reply's device
 * address), the channel values, their count, and the state (0 good, 1 the
 * reply was cut short). Code may be NULL: then nothing is called.
 */
typedef struct TAnalyseEvent {
    void (*Code)(void *Data, int code, const double *header, const double *values, int count, int state);
    void *Data;
} TAnalyseEvent;

/*
 * Five machine words: two method pointers (function + object) and the
 * analyser the library destroys. Call as area->Feed(area->FeedSelf, ...).
 */
typedef struct SDllWorkArea {
    void (*Feed)(void *self, const char *chars, int count);
    void *FeedSelf;
    void (*SetCommand)(void *self, int code, TAnalyseEvent event);
    void *SetCommandSelf;
    void *Analyser;
} SDllWorkArea;

/*
 * Control record written by _GetControlCode, packed, little-endian:
 * int32 unit id, int16 command code, int16 zero, int32 queue number,
 * int16 frame length, then the frame text (frame length bytes).
 */
#pragma pack(push, 1)
typedef struct TCtrlStruct {
    int UnitId;
    short CommandCode;
    short Zero;
    int QueueNumber;
    short FrameLength;
    /* frame text follows */
} TCtrlStruct;
#pragma pack(pop)

/* MONPROTO_VERSION of the header the library was built with. */
MONPROTO_EXPORT int _GetProtoApiVersion(void);
/* Number of commands of group 1, 2 or 3; 0 for any other group. */
MONPROTO_EXPORT int _GetCodeCount(int group);
/* "code--name"; unknown code: empty text, length 0. */
MONPROTO_EXPORT void _GetCodeName(int code, int *length, char *text);
/* The names of one group, each followed by CR LF. */
MONPROTO_EXPORT void _GetCodeNameList(int group, int *length, char *text);
/* Parameter template: "1-name=default\r\n2-..." ; empty for an unknown code. */
MONPROTO_EXPORT void _GetParamNameList(int code, int *length, char *text);
/* Number of template lines; 0 for an unknown code. */
MONPROTO_EXPORT int _GetCodeParamCount(int code);
/* Bare name of parameter index (0 = first), or empty text. */
MONPROTO_EXPORT void _GetParamName(int code, int index, int *length, char *text);
/* Creates the analyser, its buffers and the library's log writer. */
MONPROTO_EXPORT SDllWorkArea *_DLLWorkAreaRequest(void);
/* Destroys what _DLLWorkAreaRequest created. NULL is ignored. */
MONPROTO_EXPORT void _DLLWorkAreaDestroy(SDllWorkArea *area);
/* Library information text; reserved is ignored; no length is returned. */
MONPROTO_EXPORT void _GetDllInfo(int reserved, char *text);
/* The complete command frame for code; params[0] is the device address,
 * params[1..paramCount] the template values. */
MONPROTO_EXPORT void _ComposeCodeStr(int code, int paramCount, const double *params, int *length, char *text);

/*
 * Control queue. db is an open ODBC connection; the library allocates and
 * frees its own statements on it and leaves the connection open.
 * _GetControlCode writes TCtrlStruct records into buffer (never past
 * bufferLength) and returns how many it wrote.
 * _SetControlState returns 1 done, 0 failed. _WriteChannelEvent returns 1.
 */
MONPROTO_EXPORT int _GetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferLength);
MONPROTO_EXPORT int _SetControlState(SQLHDBC db, int ignored1, int ignored2, int queueNumber, int newState);
MONPROTO_EXPORT int _WriteChannelEvent(SQLHDBC db, int controlId);

/*
 * The exports' types, for hosts binding them by name:
 *   MonProto_GetCodeCount_t fn = (MonProto_GetCodeCount_t)dlsym(lib, "_GetCodeCount");
 */
typedef int (*MonProto_GetProtoApiVersion_t)(void);
typedef int (*MonProto_GetCodeCount_t)(int group);
typedef void (*MonProto_GetCodeName_t)(int code, int *length, char *text);
typedef void (*MonProto_GetCodeNameList_t)(int group, int *length, char *text);
typedef void (*MonProto_GetParamNameList_t)(int code, int *length, char *text);
typedef int (*MonProto_GetCodeParamCount_t)(int code);
typedef void (*MonProto_GetParamName_t)(int code, int index, int *length, char *text);
typedef SDllWorkArea *(*MonProto_DLLWorkAreaRequest_t)(void);
typedef void (*MonProto_DLLWorkAreaDestroy_t)(SDllWorkArea *area);
typedef void (*MonProto_GetDllInfo_t)(int reserved, char *text);
typedef void (*MonProto_ComposeCodeStr_t)(int code, int paramCount, const double *params, int *length, char *text);
typedef int (*MonProto_GetControlCode_t)(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferLength);
typedef int (*MonProto_SetControlState_t)(SQLHDBC db, int ignored1, int ignored2, int queueNumber, int newState);
typedef int (*MonProto_WriteChannelEvent_t)(SQLHDBC db, int controlId);

#ifdef __cplusplus
}

#include <type_traits>
/* A type that drifts from its export's declaration fails to compile. */
#define MONPROTO_SAME_TYPE(name) \
    static_assert(std::is_same<decltype(&name), MonProto##name##_t>::value, #name " and its type differ")
MONPROTO_SAME_TYPE(_GetProtoApiVersion);
MONPROTO_SAME_TYPE(_GetCodeCount);
MONPROTO_SAME_TYPE(_GetCodeName);
MONPROTO_SAME_TYPE(_GetCodeNameList);
MONPROTO_SAME_TYPE(_GetParamNameList);
MONPROTO_SAME_TYPE(_GetCodeParamCount);
MONPROTO_SAME_TYPE(_GetParamName);
MONPROTO_SAME_TYPE(_DLLWorkAreaRequest);
MONPROTO_SAME_TYPE(_DLLWorkAreaDestroy);
MONPROTO_SAME_TYPE(_GetDllInfo);
MONPROTO_SAME_TYPE(_ComposeCodeStr);
MONPROTO_SAME_TYPE(_GetControlCode);
MONPROTO_SAME_TYPE(_SetControlState);
MONPROTO_SAME_TYPE(_WriteChannelEvent);
#undef MONPROTO_SAME_TYPE
#endif

#endif /* MONPROTO_PROTOAPI_H */
