// hvproto.so: the Hv27 air-conditioner controller on the protocol-library
// contract of protoapi.h. Requests are "*" hex-text frames with a one-byte
// check; replies are binary "*" frames analysed by TVuRadaCode.
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "ctrlqueue/ctrlqueue.h"
#include "kit/cvlog.h"
#include "kit/frame.h"
#include "kit/textcodec.h"
#include "protoapi.h"
#include "vuradacode.h"

using hvproto::TVuRadaCode;

namespace {

// One catalogue entry: the code the host selects, its display name, and a parameter template whose
// "n-name=default" lines each end in CRLF, which _GetCodeParamCount counts.
struct Command {
    int code;
    const char *name;      // UTF-8 here; GBK across the boundary
    uint8_t request;
    const char *templ;
};

// Codes are grouped by their thousands. _GetCodeNameList asks for group*1000+i, so _GetCodeCount
// must give 2 for group 1 (1000, 1001) and 1 for group 2 (2000).
const Command kCommands[] = {
    {1000, "1000--获取综合数据(41命令)", 0x41, "1-模拟量个数=150\r\n2-开关量个数=200\r\n"},
    {1001, "1001--获取空调数据(46命令)", 0x46, ""},
    {2000, "2000--控制空调状态(71命令)", 0x71, "1-操作类型(1:开;2:关;3:温度;4:湿度)=0\r\n2-参数=0\r\n"},
};

// Linear search. An unknown code gives nullptr, which every caller turns into empty text or a
// count of 0.
const Command *Find(int code) {
    for (const Command &c : kCommands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

// Module-wide state of the loaded library. g_lock guards the work areas and
// the log writer against a collector thread calling the database exports
// while the host destroys its area. Recursive: the queue path composes.
std::recursive_mutex g_lock;
// Every work area this library handed out and has not yet destroyed. Destroy consults it, so
// foreign or repeated pointers are ignored.
std::set<SDllWorkArea *> g_areaSet;
// One Feed time stamp, passed to every analyser created here.
protodll::FeedStamp g_stamp;
// Set by each _DLLWorkAreaRequest and cleared when that analyser is destroyed. An older area still
// alive does not become current again, so from then on the composer stores no counts.
TVuRadaCode *g_current = nullptr;  // analyser of the newest work area
// Created with the first work area and deleted when the last one is destroyed.
kit::TCvLog *g_log = nullptr;
int g_eventCounter = 21;

// Copies the text with its terminating NUL, so text must hold size()+1 bytes; length gets the size
// without the NUL. Either pointer may be null to skip that output.
void PutText(const std::string &gbk, int *length, char *text) {
    if (text != nullptr) std::memcpy(text, gbk.c_str(), gbk.size() + 1);
    if (length != nullptr) *length = static_cast<int>(gbk.size());
}

// Truncated toward zero; NaN and values beyond 64 bits give 0.
int64_t Trunc(double v) {
    // 9.2e18 is just below 2^63, so every value that passes converts to int64_t within its range.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return 0;
    return static_cast<int64_t>(v);
}

// The library's own file name without its folder.
std::string OwnFileName() {
    // dladdr on one of this library's own functions yields the path the loader used for it. If the
    // lookup fails, the fixed name is used.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&OwnFileName), &info) != 0 && info.dli_fname != nullptr) {
        std::string path = info.dli_fname;
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    return "hvproto.so";
}

// The host calls area->Feed(area->FeedSelf, ...), so self is the TVuRadaCode that
// _DLLWorkAreaRequest stored there.
void FeedThunk(void *self, const char *chars, int count) {
    if (self != nullptr) static_cast<TVuRadaCode *>(self)->Feed(chars, count);
}

void SetCommandThunk(void *self, int code, TAnalyseEvent event) {
    if (self != nullptr) static_cast<TVuRadaCode *>(self)->SetCommand(code, event);
}

}  // namespace

extern "C" {

MONPROTO_EXPORT int _GetProtoApiVersion(void) { return MONPROTO_VERSION; }

MONPROTO_EXPORT int _GetCodeCount(int group) {
    switch (group) {
    case 1: return 2;
    case 2: return 1;
    default: return 0;
    }
}

// A name longer than 255 GBK bytes is replaced by a fixed error text, while length still reports
// the name's own size. 1000's name is 26 bytes.
MONPROTO_EXPORT void _GetCodeName(int code, int *length, char *text) {
    try {
        const Command *c = Find(code);
        std::string name = c ? kit::Utf8ToGbk(c->name) : std::string();
        if (name.size() > 255) {
            PutText(kit::Utf8ToGbk("命令名出错！"), nullptr, text);
            if (length != nullptr) *length = static_cast<int>(name.size());
            return;
        }
        PutText(name, length, text);
    } catch (...) {
        PutText(std::string(), length, text);
    }
}

// Each name is followed by CRLF. A group with count 0 gives an empty list and length 0.
MONPROTO_EXPORT void _GetCodeNameList(int group, int *length, char *text) {
    try {
        std::string list;
        char name[MONPROTO_TEXT_BUFFER];
        for (int i = 0; i < _GetCodeCount(group); ++i) {
            int n = 0;
            name[0] = 0;
            _GetCodeName(group * 1000 + i, &n, name);
            list += name;
            list += "\r\n";
        }
        PutText(list, length, text);
    } catch (...) {
        PutText(std::string(), length, text);
    }
}

MONPROTO_EXPORT void _GetParamNameList(int code, int *length, char *text) {
    try {
        const Command *c = Find(code);
        PutText(c ? kit::Utf8ToGbk(c->templ) : std::string(), length, text);
    } catch (...) {
        PutText(std::string(), length, text);
    }
}

// Counts CRLF pairs: 2 for 1000 and 2000, and 0 for 1001's empty template.
MONPROTO_EXPORT int _GetCodeParamCount(int code) {
    const Command *c = Find(code);
    if (c == nullptr) return 0;
    int lines = 0;
    for (const char *p = std::strstr(c->templ, "\r\n"); p != nullptr; p = std::strstr(p + 2, "\r\n")) ++lines;
    return lines;
}

// There are no per-parameter names, so this always gives empty text and length 0.
MONPROTO_EXPORT void _GetParamName(int, int, int *length, char *text) { PutText(std::string(), length, text); }

// Both objects stay in unique_ptrs until registration under g_lock succeeds, so a throw before the
// releases frees them and returns nullptr. The area owns the analyser through Analyser.
MONPROTO_EXPORT SDllWorkArea *_DLLWorkAreaRequest(void) {
    try {
        auto analyser = std::make_unique<TVuRadaCode>(&g_stamp);
        auto area = std::make_unique<SDllWorkArea>();
        area->Feed = &FeedThunk;
        area->FeedSelf = analyser.get();
        area->SetCommand = &SetCommandThunk;
        area->SetCommandSelf = analyser.get();
        area->Analyser = analyser.get();
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        if (g_log == nullptr) g_log = new kit::TCvLog(OwnFileName());
        g_areaSet.insert(area.get());
        g_current = analyser.release();
        return area.release();
    } catch (...) {
        return nullptr;
    }
}

MONPROTO_EXPORT void _DLLWorkAreaDestroy(SDllWorkArea *area) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Only areas of ours, and each once.
    if (area == nullptr || g_areaSet.erase(area) == 0) return;
    auto *analyser = static_cast<TVuRadaCode *>(area->Analyser);
    if (analyser == g_current) g_current = nullptr;
    delete analyser;
    delete area;
    // Once the last area is gone, the log goes too, and the next request creates a new one.
    if (g_areaSet.empty()) {
        delete g_log;
        g_log = nullptr;
    }
}

MONPROTO_EXPORT void _GetDllInfo(int, char *text) {
    try {
        PutText(kit::Utf8ToGbk("000:Halvers公司协议_V01\r\n001:PNR\r\n"), nullptr, text);
    } catch (...) {
        PutText(std::string(), nullptr, text);
    }
}

MONPROTO_EXPORT void _ComposeCodeStr(int code, int paramCount, const double *params, int *length, char *text) {
    try {
        // Elements the caller did not pass read as 0.
        auto at = [&](int i) { return params != nullptr && (i == 0 || i <= paramCount) ? params[i] : 0.0; };
        std::string body;
        // The first element is the one-byte address, truncated and cut to its low byte: 257.9
        // gives 257, then 0x01.
        kit::AppendHex2(body, static_cast<uint8_t>(Trunc(at(0))));
        switch (code) {
        // 1000 sends only address, 0x41 and 0x00. Its two parameters become the newest analyser's
        // analog and switch counts for the reply, set under g_lock because a destroy may clear
        // g_current.
        case 1000: {
            kit::AppendHex2(body, 0x41);
            kit::AppendHex2(body, 0x00);
            std::lock_guard<std::recursive_mutex> guard(g_lock);
            if (g_current != nullptr) {
                g_current->AnalogCount = static_cast<uint8_t>(Trunc(at(1)));
                g_current->SwitchCount = static_cast<uint8_t>(Trunc(at(2)));
            }
            break;
        }
        case 1001:
            kit::AppendHex2(body, 0x46);
            kit::AppendHex2(body, 0x00);
            break;
        // 2000 sends 0x71, 0x08, 0x01, the operation, then the parameter times ten, truncated, as
        // 16 bits low byte first. For example, 25.5 gives 255, "FF00", and -5 gives -50, which is
        // 0xFFCE, "CEFF".
        case 2000: {
            kit::AppendHex2(body, 0x71);
            kit::AppendHex2(body, 0x08);
            kit::AppendHex2(body, 0x01);
            kit::AppendHex2(body, static_cast<uint8_t>(Trunc(at(1))));
            auto setting = static_cast<uint16_t>(Trunc(at(2) * 10));
            kit::AppendHex2(body, static_cast<uint8_t>(setting & 0xFF));
            kit::AppendHex2(body, static_cast<uint8_t>(setting >> 8));
            break;
        }
        // Any other code sends the address alone: 0xA0 gives "*A08F\r".
        default:
            break;
        }
        // The check covers the hex characters of the body, not the "*" and not the bytes they
        // stand for. For "014600", the characters sum to 0x12B.
        unsigned sum = 0;
        for (char c : body) sum += static_cast<unsigned char>(c);
        std::string frame = "*" + body;
        // The check is the two's complement of the sum's low byte, so body plus check sum to 0
        // modulo 256: 0x100 - 0x2B = 0xD5, giving "*014600D5\r".
        kit::AppendHex2(frame, static_cast<uint8_t>(0u - sum));
        frame += '\r';
        PutText(frame, length, text);
    } catch (...) {
        PutText(std::string(), length, text);
    }
}

// The queue call uses g_log, so g_lock is held throughout. The file name is looked up once and
// kept, and any exception gives 0.
MONPROTO_EXPORT int _GetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferLength) {
    try {
        static const std::string name = OwnFileName();
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        return ctrlqueue::HvGetControlCode(db, collectorId, buffer, bufferLength, &_ComposeCodeStr, g_log, name);
    } catch (...) {
        return 0;
    }
}

MONPROTO_EXPORT int _SetControlState(SQLHDBC db, int, int, int queueNumber, int newState) {
    // The Hv27 library writes no numbered error lines.
    return ctrlqueue::SetControlState(db, queueNumber, newState, nullptr);
}

// Any exception gives 1.
MONPROTO_EXPORT int _WriteChannelEvent(SQLHDBC db, int controlId) {
    try {
        return ctrlqueue::WriteChannelEvent(db, controlId, g_eventCounter);
    } catch (...) {
        return 1;
    }
}

}  // extern "C"
