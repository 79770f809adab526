#include "kit/textcodec.h"

#include <iconv.h>

#include <cerrno>

namespace kit {
namespace {

// Converts with iconv; an invalid or incomplete sequence becomes '?' and
// conversion goes on after one byte.
std::string Convert(const char *to, const char *from, std::string_view in) {
    std::string out;
    if (in.empty()) return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    out.reserve(in.size() * 2);
    char *src = const_cast<char *>(in.data());
    size_t left = in.size();
    char buf[1024];
    while (left > 0) {
        char *dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one byte
            out.push_back('?');
            ++src;
            --left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) { return Convert("GBK", "UTF-8", utf8); }
std::string GbkToUtf8(std::string_view gbk) { return Convert("UTF-8", "GBK", gbk); }

bool IsValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra;
        if (c < 0x80) extra = 0;
        else if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        if (extra > 0 && i + static_cast<size_t>(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) return false;
        }
        if (extra == 2) {
            unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) return false;
        } else if (extra == 3) {
            unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return false;
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

bool IsValidGbk(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) continue;
        if (c == 0x80 || c == 0xFF || i + 1 >= s.size()) return false;
        const auto t = static_cast<unsigned char>(s[++i]);
        if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
    }
    return true;
}

bool LooksLikeGbk(std::string_view s) {
    if (!IsValidUtf8(s)) return true;
    // Valid UTF-8 whose every character outside ASCII takes two bytes (Latin,
    // Greek, Cyrillic, Hebrew...) is, in a Chinese tool's files, far more
    // likely GBK text that happens to form such pairs; Chinese in UTF-8 takes
    // three bytes a character.
    bool twoByteOnly = true;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xE0) {
            twoByteOnly = false;
            break;
        }
    }
    return twoByteOnly && IsValidGbk(s);
}

std::string AnyToUtf8(std::string_view bytes) {
    return LooksLikeGbk(bytes) ? GbkToUtf8(bytes) : std::string(bytes);
}

}  // namespace kit
