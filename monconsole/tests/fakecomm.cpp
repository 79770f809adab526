// A communication library for tests: scripted _Connect answers, the last
// write and parameters kept, events raised from a thread of its own.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "commlib/commapi.h"

namespace {
// The codes _Connect hands out in turn; once g_at passes the end, the last code repeats. The
// default single COMM_CONNECTED makes every connect succeed until a test sets a script.
std::vector<int> g_script{COMM_CONNECTED};
size_t g_at = 0;
// Counts every _Connect call, including those refused for a wrong handle; only
// fake_SetConnectScript resets it.
int g_calls = 0;
std::string g_sent, g_params;
CommEventFn g_event = nullptr;
void *g_context = nullptr;
const char *kParams[] = {"P1\rfirst\rd1\r", "P2\rsecond\rd2\r", "P3\rthird\rd3\r"};
}  // namespace

extern "C" {
// Replaces the script and restarts both the position and the call count, so fake_ConnectCalls
// counts only calls made under this script.
COMMAPI_EXPORT void fake_SetConnectScript(const int *codes, int n) {
    g_script.assign(codes, codes + n);
    g_at = 0;
    g_calls = 0;
}
COMMAPI_EXPORT int fake_ConnectCalls() { return g_calls; }
// Copies at most cap bytes of everything _SendData received since the last successful
// _CreateObject, with no terminator, and returns how many were copied.
COMMAPI_EXPORT int fake_Sent(char *buf, int cap) {
    const int n = static_cast<int>(g_sent.size()) < cap ? static_cast<int>(g_sent.size()) : cap;
    std::memcpy(buf, g_sent.data(), static_cast<size_t>(n));
    return n;
}
COMMAPI_EXPORT int fake_Params(char *buf, int cap) {
    const int n = static_cast<int>(g_params.size()) < cap ? static_cast<int>(g_params.size()) : cap;
    std::memcpy(buf, g_params.data(), static_cast<size_t>(n));
    return n;
}
// The handler runs on a separate thread, but join blocks until it has returned, so the event has
// been fully handled when this call returns.
COMMAPI_EXPORT void fake_RaiseFromThread(int code, const unsigned char *bytes, int n) {
    std::vector<unsigned char> copy(bytes, bytes + n);
    std::thread([code, copy]() mutable {
        if (g_event) g_event(g_context, &code, static_cast<int>(copy.size()), copy.data(), 0, 0);
        // The bytes belong to the library: scribble to catch a host that keeps the pointer.
        if (!copy.empty()) std::memset(copy.data(), 'X', copy.size());
    }).join();
}

COMMAPI_EXPORT void _IniDll(void *) {}
COMMAPI_EXPORT void _DesDll(void) {}
COMMAPI_EXPORT int _GetFixParamCount(void) { return 3; }
COMMAPI_EXPORT void _GetFixParam(int index, char *buffer) {
    if (index >= 0 && index < 3) std::strcpy(buffer, kParams[index]);
}
// Any parameter text starting with "fail" makes creation fail with handle 0, leaving the previous
// callback and sent bytes in place; otherwise the handle is always 7.
COMMAPI_EXPORT CommHandle _CreateObject(const char *params, int length, CommEventFn event, void *context) {
    g_params.assign(params, static_cast<size_t>(length));
    if (g_params.rfind("fail", 0) == 0) return 0;
    g_event = event;
    g_context = context;
    g_sent.clear();
    return 7;
}
// A handle other than 7 is refused without using up a script entry, though it still counts as a
// call.
COMMAPI_EXPORT int _Connect(CommHandle h, const char *, int, int) {
    ++g_calls;
    if (h != 7) return COMM_CONNECT_FAILED;
    const int code = g_script[g_at < g_script.size() ? g_at : g_script.size() - 1];
    ++g_at;
    return code;
}
COMMAPI_EXPORT void _UnConnect(CommHandle, int) {}
COMMAPI_EXPORT void _SendData(CommHandle, int, int, int, const unsigned char *bytes, int length, int) {
    g_sent.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
}
// Dropping the callback makes later fake_RaiseFromThread calls do nothing.
COMMAPI_EXPORT void _DesObject(CommHandle) {
    g_event = nullptr;
    g_context = nullptr;
}
}
