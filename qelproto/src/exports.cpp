// The exports of qelproto.so and the module's state.
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "catalogue.h"
#include "compose.h"
#include "kit/cvlog.h"
#include "protoapi.h"
#include "qelcode.h"

#ifdef QEL_WITH_CTRLQUEUE
#include "ctrlqueue/ctrlqueue.h"
#endif

namespace {

// Module-wide state: every work area shares the Feed time stamp; the log
// writer lives while a work area does.
std::mutex g_lock;
// Its address goes to every TQelCode built in _DLLWorkAreaRequest, so all analysers keep one stamp
// object for the life of the module.
protodll::FeedStamp g_feedStamp;
// Null until the first work area is requested; it can stay null if that nothrow allocation fails.
// The control-queue exports read it under g_lock, the same lock _DLLWorkAreaDestroy holds while
// deleting it.
kit::TCvLog *g_log = nullptr;
// Every area handed out by _DLLWorkAreaRequest and not yet destroyed. _DLLWorkAreaDestroy frees
// only pointers it can erase from here, so null, foreign and repeated destroys all do nothing.
std::set<SDllWorkArea *> g_areas;
#ifdef QEL_WITH_CTRLQUEUE
// Handed to ctrlqueue::WriteChannelEvent on each call, always under g_lock.
int g_channelEventCounter = 21;
#endif

// The reported length excludes the terminator, but size()+1 bytes are copied, so the host's buffer
// must hold one byte more than the length. Either pointer may be null, so a call with a null
// buffer only reports the length.
void CopyOut(const std::string &text, int *length, char *out) {
    if (length) *length = static_cast<int>(text.size());
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
}

void CopyEmpty(int *length, char *out) {
    if (length) *length = 0;
    if (out) out[0] = '\0';
}

// Matches the host's C callback. self is the analyser stored as FeedSelf, and every exception
// stops here.
void FeedThunk(void *self, const char *chars, int count) {
    if (self == nullptr) return;
    try {
        static_cast<qel::TQelCode *>(self)->Feed(chars, count);
    } catch (...) {
        // Nothing may unwind into the host.
    }
}

void SetCommandThunk(void *self, int code, TAnalyseEvent event) {
    if (self == nullptr) return;
    static_cast<qel::TQelCode *>(self)->SetCommand(code, event);
}

}  // namespace

extern "C" {

MONPROTO_EXPORT int _GetProtoApiVersion(void) { return MONPROTO_VERSION; }

MONPROTO_EXPORT int _GetCodeCount(int group) { return qel::GroupCount(group); }

// For a name longer than 255 characters, the buffer receives BadNameText() while the length
// reports the real name's size.
MONPROTO_EXPORT void _GetCodeName(int code, int *length, char *text) {
    try {
        const qel::TQelCommand *c = qel::FindCommand(code);
        if (c == nullptr) return CopyEmpty(length, text);
        if (c->name.size() > 255) {
            CopyOut(qel::BadNameText(), nullptr, text);
            if (length) *length = static_cast<int>(c->name.size());
            return;
        }
        CopyOut(c->name, length, text);
    } catch (...) {
        CopyEmpty(length, text);
    }
}

MONPROTO_EXPORT void _GetCodeNameList(int group, int *length, char *text) {
    try {
        CopyOut(qel::GroupList(group), length, text);
    } catch (...) {
        CopyEmpty(length, text);
    }
}

MONPROTO_EXPORT void _GetParamNameList(int code, int *length, char *text) {
    try {
        const qel::TQelCommand *c = qel::FindCommand(code);
        if (c == nullptr) return CopyEmpty(length, text);
        CopyOut(c->paramList, length, text);
    } catch (...) {
        CopyEmpty(length, text);
    }
}

MONPROTO_EXPORT int _GetCodeParamCount(int code) {
    try {
        const qel::TQelCommand *c = qel::FindCommand(code);
        return c ? c->paramCount : 0;
    } catch (...) {
        return 0;
    }
}

MONPROTO_EXPORT void _GetParamName(int code, int index, int *length, char *text) {
    try {
        const qel::TQelCommand *c = qel::FindCommand(code);
        // Only indexes 0 to 2 are looked up. Any other index, or an unknown code, answers with
        // empty text.
        if (c == nullptr || index < 0 || index > 2) return CopyEmpty(length, text);
        CopyOut(c->paramNames[index], length, text);
    } catch (...) {
        CopyEmpty(length, text);
    }
}

// The one analyser is stored as FeedSelf, Analyser and SetCommandSelf, so both thunks and
// _DLLWorkAreaDestroy reach the same object. If the plain new throws, the catch returns null. If
// the area allocation fails, the analyser is deleted first.
MONPROTO_EXPORT SDllWorkArea *_DLLWorkAreaRequest(void) {
    try {
        std::lock_guard<std::mutex> guard(g_lock);
        auto *analyser = new qel::TQelCode(&g_feedStamp);
        auto *area = new (std::nothrow) SDllWorkArea{&FeedThunk, analyser, &SetCommandThunk, analyser, analyser};
        if (area == nullptr) {
            delete analyser;
            return nullptr;
        }
        g_areas.insert(area);
        // One log writer for the module; it goes with the last work area.
        if (g_log == nullptr) g_log = new (std::nothrow) kit::TCvLog("QelLog_No");
        return area;
    } catch (...) {
        return nullptr;
    }
}

MONPROTO_EXPORT void _DLLWorkAreaDestroy(SDllWorkArea *area) {
    try {
        std::lock_guard<std::mutex> guard(g_lock);
        // Only areas of ours, and each once.
        if (area == nullptr || g_areas.erase(area) == 0) return;
        // The analyser is deleted through Analyser, the same pointer the thunks receive, and only
        // after the area has left g_areas.
        delete static_cast<qel::TQelCode *>(area->Analyser);
        delete area;
        if (g_areas.empty()) {
            delete g_log;
            g_log = nullptr;
        }
    } catch (...) {
    }
}

// No length is reported, so the host must size the buffer for the whole text plus its terminator.
MONPROTO_EXPORT void _GetDllInfo(int /*reserved*/, char *text) {
    try {
        CopyOut(qel::DllInfo(), nullptr, text);
    } catch (...) {
        CopyEmpty(nullptr, text);
    }
}

// params is passed through unchecked. ComposeQelFrame accepts null and reads only up to
// paramCount.
MONPROTO_EXPORT void _ComposeCodeStr(int code, int paramCount, const double *params, int *length, char *text) {
    try {
        CopyOut(qel::ComposeQelFrame(code, paramCount, params), length, text);
    } catch (...) {
        CopyEmpty(length, text);
    }
}

#ifdef QEL_WITH_CTRLQUEUE
MONPROTO_EXPORT int _GetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferLength) {
    try {
        // Held through the call: a collector thread must not see the log
        // writer freed under it.
        std::lock_guard<std::mutex> guard(g_lock);
        // _ComposeCodeStr is handed over as the frame composer, so queued controls are built
        // exactly as the host would build them.
        return ctrlqueue::QelGetControlCode(db, collectorId, buffer, bufferLength, &_ComposeCodeStr, g_log);
    } catch (...) {
        return 0;
    }
}

MONPROTO_EXPORT int _SetControlState(SQLHDBC db, int /*ignored1*/, int /*ignored2*/, int queueNumber, int newState) {
    try {
        std::lock_guard<std::mutex> guard(g_lock);
        return ctrlqueue::SetControlState(db, queueNumber, newState, g_log);
    } catch (...) {
        return 0;
    }
}

MONPROTO_EXPORT int _WriteChannelEvent(SQLHDBC db, int controlId) {
    try {
        std::lock_guard<std::mutex> guard(g_lock);
        return ctrlqueue::WriteChannelEvent(db, controlId, g_channelEventCounter);
    } catch (...) {
        // A failure here answers 1, while the other two control-queue exports answer 0.
        return 1;
    }
}
#endif

}  // extern "C"
