/*
 * Loads the protocol library once and binds each export by symbol name into QelLib's function
 * pointers. Each text export is wrapped so the library writes into a guarded host buffer, whose
 * length and terminator are checked before the text becomes a string. TestClock drives the
 * library's clocks through the bound test-clock export, so time-dependent frames are fixed. Frame,
 * Reply and FloatHex build expected protocol text without the library, and Gbk and Utf8 convert
 * through iconv.
 */
#include "qellib.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

template <class F>
void Bind(kit::DynLib &lib, F &fn, const char *name) {
    // An unresolved symbol throws with the loader's message, so a missing export fails at load
    // time rather than as a call through a null pointer.
    if (!lib.Bind(name, fn)) throw std::runtime_error(lib.Error());
}

QelLib Load() {
    // Value-initialized, so pointers start null until bound.
    QelLib q{};
    if (!q.lib.Load(QELPROTO_PATH)) throw std::runtime_error(q.lib.Error());
    Bind(q.lib, q.GetProtoApiVersion, "_GetProtoApiVersion");
    Bind(q.lib, q.GetCodeCount, "_GetCodeCount");
    Bind(q.lib, q.GetCodeName, "_GetCodeName");
    Bind(q.lib, q.GetCodeNameList, "_GetCodeNameList");
    Bind(q.lib, q.GetParamNameList, "_GetParamNameList");
    Bind(q.lib, q.GetCodeParamCount, "_GetCodeParamCount");
    Bind(q.lib, q.GetParamName, "_GetParamName");
    Bind(q.lib, q.WorkAreaRequest, "_DLLWorkAreaRequest");
    Bind(q.lib, q.WorkAreaDestroy, "_DLLWorkAreaDestroy");
    Bind(q.lib, q.GetDllInfo, "_GetDllInfo");
    Bind(q.lib, q.ComposeCodeStr, "_ComposeCodeStr");
    Bind(q.lib, q.SetTestClock, "_MonSetTestClock");
    return q;
}

// The host's buffer: the contract's size, pre-filled so that writing past
// the text's zero byte would show.
struct HostBuffer {
    // The 0x5A fill lets Take detect any byte written beyond the terminator.
    std::vector<char> bytes = std::vector<char>(MONPROTO_TEXT_BUFFER, '\x5A');
    int length = -1;
    std::string Take() {
        // Take requires, in order: a length from 0 to MONPROTO_TEXT_MAX; a zero byte exactly at
        // that length; strlen agreeing, so there is no earlier zero; and every later byte still
        // 0x5A. For length 5, bytes[5] must be 0 and bytes[6] onward untouched.
        if (length < 0 || length > MONPROTO_TEXT_MAX) throw std::runtime_error("bad length out");
        if (bytes[static_cast<size_t>(length)] != '\0') throw std::runtime_error("text not zero-terminated at length");
        if (std::strlen(bytes.data()) != static_cast<size_t>(length)) throw std::runtime_error("length out differs");
        for (size_t i = static_cast<size_t>(length) + 1; i < bytes.size(); ++i)
            if (bytes[i] != '\x5A') throw std::runtime_error("written past the text");
        return std::string(bytes.data(), static_cast<size_t>(length));
    }
};

std::string Convert(const char *to, const char *from, const std::string &in) {
    iconv_t cd = iconv_open(to, from);
    std::string out(in.size() * 4 + 4, '\0');
    char *src = const_cast<char *>(in.data());
    size_t left = in.size(), room = out.size();
    char *dst = out.data();
    // Any conversion error throws instead of returning partial text.
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)) throw std::runtime_error("iconv");
    iconv_close(cd);
    // room counts the unused bytes, so out.size() - room is what iconv wrote.
    out.resize(out.size() - room);
    return out;
}

void AppendHex(std::string &out, unsigned v, int digits) {
    char b[16];
    // The width comes from digits: value 0xA with 2 digits appends "0A".
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    out += b;
}

}  // namespace

QelLib &QelLib::Get() {
    // A function-local static loads the library on first use only; a load failure throws out of
    // Get.
    static QelLib lib = Load();
    return lib;
}

std::string QelLib::Name(int code) {
    HostBuffer b;
    GetCodeName(code, &b.length, b.bytes.data());
    return b.Take();
}
std::string QelLib::List(int group) {
    HostBuffer b;
    GetCodeNameList(group, &b.length, b.bytes.data());
    return b.Take();
}
std::string QelLib::Template(int code) {
    HostBuffer b;
    GetParamNameList(code, &b.length, b.bytes.data());
    return b.Take();
}
std::string QelLib::ParamName(int code, int index) {
    HostBuffer b;
    GetParamName(code, index, &b.length, b.bytes.data());
    return b.Take();
}
std::string QelLib::Compose(int code, const std::vector<double> &params) {
    HostBuffer b;
    // The count passed excludes params[0], the address, so {1, 20} is a count of 1.
    ComposeCodeStr(code, static_cast<int>(params.size()) - 1, params.data(), &b.length, b.bytes.data());
    return b.Take();
}

int64_t TestClock::nowMs = 0;
MonTestLocalTime TestClock::wall{};

void TestClock::Install() {
    nowMs = 100000;
    wall = MonTestLocalTime{2026, 12, 12, 14, 5, 9, 0, 6};
    QelLib::Get().SetTestClock([]() -> int64_t { return nowMs; }, []() { return wall; });
}

void TestClock::Uninstall() { QelLib::Get().SetTestClock(nullptr, nullptr); }

std::string Gbk(const std::string &utf8) { return Convert("GBK", "UTF-8", utf8); }
std::string Utf8(const std::string &gbk) { return Convert("UTF-8", "GBK", gbk); }

std::string Frame(const std::string &head, const std::string &info) {
    const unsigned lenid = static_cast<unsigned>(info.size());
    // LENID, the low 12 bits, is INFO's character count, and LCHK is minus the sum of its three
    // nibbles, mod 16. For INFO "0101", LENID is 4 and LCHK is (-4) & 15 = 12, so LENGTH is
    // "C004".
    const unsigned nibbles = (lenid & 15) + ((lenid >> 4) & 15) + ((lenid >> 8) & 15);
    const unsigned lchk = (~nibbles + 1) & 15;
    std::string text = "~" + head;
    AppendHex(text, (lchk << 12) | lenid, 4);
    text += info;
    unsigned sum = 0;
    // The checksum adds every character after "~", including LENGTH and INFO, then takes the two's
    // complement mod 65536.
    for (size_t i = 1; i < text.size(); ++i) sum += static_cast<unsigned char>(text[i]);
    AppendHex(text, (~sum + 1) & 0xFFFF, 4);
    return text + "\r";
}

std::string Reply(int adr, int rtn, const std::string &info) {
    std::string head = "20";
    // Address and return code are two hex digits each, around the fixed version 20 and CID1 90.
    AppendHex(head, static_cast<unsigned>(adr), 2);
    head += "90";
    AppendHex(head, static_cast<unsigned>(rtn), 2);
    return Frame(head, info);
}

std::string FloatHex(float value) {
    unsigned char b[4];
    // The bytes are taken in memory order, so on a little-endian host 1.0f gives "0000803F".
    std::memcpy(b, &value, 4);
    std::string s;
    for (unsigned char c : b) AppendHex(s, c, 2);
    return s;
}
