// A protocol library of our own for the bench's tests: a tiny catalogue, a
// composer that echoes its values, and a receiver that understands
// "OK v1 v2 ...\r", "ERR\r" and "THROW\r" (a library that breaks the
// no-exception rule). With FAKEPROTO_LOG set it appends "request",
// "destroy" and "unload" lines to that file; FAKEPROTO_API_VERSION (a
// number) is the contract version it claims.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#define MONPROTO_BUILDING
#include "protoapi.h"

namespace {

// Appends what plus a newline to the file named by FAKEPROTO_LOG; nothing happens when the
// variable is unset or the file won't open. The file is closed after each line, so tests can read
// it while the library stays loaded.
void Note(const char *what) {
    const char *path = std::getenv("FAKEPROTO_LOG");
    if (!path) return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", what);
        std::fclose(f);
    }
}

// Copies s with its terminating zero, so text must hold s.size() + 1 bytes; length gets the size
// without the zero and may be null.
void Put(const std::string &s, int *length, char *text) {
    std::memcpy(text, s.c_str(), s.size() + 1);
    if (length) *length = static_cast<int>(s.size());
}

// GBK: 读取 = B6C1 C8A1, 版本号 = B0E6 B1BE BAC5
const char *Name(int code) {
    switch (code) {
    case 1000: return "1000--\xB6\xC1\xC8\xA1";
    case 1001: return "1001--read-two";
    case 3000: return "3000--special";
    default: return "";
    }
}

// Templates hold one "n-name=default" per line; code 3000's last line has no line break, and Count
// gives each code's line count.
const char *Template(int code) {
    switch (code) {
    case 1000: return "1-\xB0\xE6\xB1\xBE\xBA\xC5=20\r\n2-value=1.5\r\n";
    case 3000: return "1-a=1\r\n2-b=\r\n3-c=3";
    default: return "";
    }
}

int Count(int code) {
    switch (code) {
    case 1000: return 2;
    case 3000: return 3;
    default: return 0;
    }
}

// One per work area: SetCommand fills code and event, and buffer holds received bytes not yet
// ended by '\r'.
struct Analyser {
    int code = 0;
    TAnalyseEvent event{nullptr, nullptr};
    std::string buffer;
};

// Splits the stream at each '\r', so a reply may arrive in pieces: "OK 1 -2.5" then "
// 12345.67891\r" makes one frame with three values. Other frames are dropped.
void Feed(void *self, const char *chars, int count) {
    Analyser *a = static_cast<Analyser *>(self);
    a->buffer.append(chars, static_cast<size_t>(count));
    size_t cr;
    while ((cr = a->buffer.find('\r')) != std::string::npos) {
        std::string frame = a->buffer.substr(0, cr);
        a->buffer.erase(0, cr + 1);
        // Only the first header value is 1; the rest are zero.
        double header[MONPROTO_HEADER_COUNT] = {1};
        // Thrown before the event check, so THROW breaks the caller even when no command is set.
        if (frame == "THROW") throw std::runtime_error("broken library");
        if (!a->event.Code) continue;
        if (frame == "ERR") {
            a->event.Code(a->event.Data, a->code, header, nullptr, 0, 1);
        } else if (frame.rfind("OK", 0) == 0) {
            // Reads numbers until the first token that is not one; a bare "OK" reports zero
            // values.
            std::istringstream in(frame.substr(2));
            std::vector<double> v;
            double d;
            while (in >> d) v.push_back(d);
            a->event.Code(a->event.Data, a->code, header, v.data(), static_cast<int>(v.size()), 0);
        }
    }
}

void SetCommand(void *self, int code, TAnalyseEvent event) {
    Analyser *a = static_cast<Analyser *>(self);
    // Throws before storing, so a refused 3000 leaves the previous code and event in place.
    if (code == 3000) throw std::runtime_error("refused");
    a->code = code;
    a->event = event;
}

// A static object whose destructor notes "unload" when the library is unloaded or the process
// ends.
struct Unload {
    ~Unload() { Note("unload"); }
} unloadNote;

}  // namespace

extern "C" {

MONPROTO_EXPORT int _GetProtoApiVersion(void) {
    const char *v = std::getenv("FAKEPROTO_API_VERSION");
    return v ? std::atoi(v) : MONPROTO_VERSION;
}
// Group 1 holds codes 1000 and 1001, group 3 holds 3000, and every other group none.
MONPROTO_EXPORT int _GetCodeCount(int group) { return group == 1 ? 2 : group == 3 ? 1 : 0; }
MONPROTO_EXPORT void _GetCodeName(int code, int *length, char *text) { Put(Name(code), length, text); }
MONPROTO_EXPORT void _GetCodeNameList(int group, int *length, char *text) {
    std::string s;
    for (int c = group * 1000; c < group * 1000 + _GetCodeCount(group); ++c) s += std::string(Name(c)) + "\r\n";
    Put(s, length, text);
}
MONPROTO_EXPORT void _GetParamNameList(int code, int *length, char *text) { Put(Template(code), length, text); }
MONPROTO_EXPORT int _GetCodeParamCount(int code) { return Count(code); }
MONPROTO_EXPORT void _GetParamName(int, int, int *length, char *text) { Put("", length, text); }
MONPROTO_EXPORT SDllWorkArea *_DLLWorkAreaRequest(void) {
    Note("request");
    Analyser *a = new Analyser;
    // The same Analyser fills three slots; Destroy frees it through the Analyser member.
    return new SDllWorkArea{&Feed, a, &SetCommand, a, a};
}
MONPROTO_EXPORT void _DLLWorkAreaDestroy(SDllWorkArea *area) {
    if (!area) return;
    Note("destroy");
    delete static_cast<Analyser *>(area->Analyser);
    delete area;
}
MONPROTO_EXPORT void _GetDllInfo(int, char *text) { Put("fake protocol 1.0", nullptr, text); }
MONPROTO_EXPORT void _ComposeCodeStr(int code, int paramCount, const double *params, int *length, char *text) {
    std::ostringstream out;
    out << "F" << code << ":";
    // Writes paramCount + 1 numbers from params[0]: paramCount 2 with {3, 20, 7.25} gives
    // "F1000:3,20,7.25\r".
    for (int i = 0; i <= paramCount; ++i) out << (i ? "," : "") << params[i];
    out << "\r";
    Put(out.str(), length, text);
}
MONPROTO_EXPORT int _GetControlCode(SQLHDBC, int collectorId, unsigned char *buffer, int bufferLength) {
    const char frame[] = "~20010A450000FDAB\r";
    const int n = static_cast<int>(sizeof frame - 1);
    // n is 18, so the buffer needs at least 32 bytes; a shorter one gets 0 and nothing is written.
    if (bufferLength < 14 + n) return 0;
    std::memset(buffer, 0, static_cast<size_t>(bufferLength));
    TCtrlStruct r{collectorId, 2000, 0, 7, static_cast<short>(n)};
    std::memcpy(buffer, &r, sizeof r);
    std::memcpy(buffer + sizeof r, frame, static_cast<size_t>(n));
    return 1;
}
// Succeeds only for a positive queue number.
MONPROTO_EXPORT int _SetControlState(SQLHDBC, int, int, int queueNumber, int) { return queueNumber > 0 ? 1 : 0; }
MONPROTO_EXPORT int _WriteChannelEvent(SQLHDBC, int) { return 1; }
}
