/*
 * Range copies, hex and dotted-quad text, and the two checksums used by the frame code. Wherever a
 * range may leave the data, reads go through At and get fillers; the raw pointer is used only for
 * the part known to lie inside.
 */
#include "ppp/codebuf.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace ppp {

// Example: Size 2, cursor -2, count 5 gives from 0 and inside 2. The target gets two fillers
// (value 2), both data bytes, then one more filler, and the cursor ends at 3. A count of 0 or less
// leaves target empty and the cursor where it was.
void TCodeBuf::CopyRange(TCodeBuf &target, int &cursor, int count) const {
    target.Clear();
    if (count <= 0) return;
    // The part inside the data in one copy; fillers only past the end.
    const int from = std::max(cursor, 0);
    const int inside = std::max(0, std::min(cursor + count, Size()) - from);
    for (int i = cursor; i < from && i < cursor + count; ++i) target.Append(At(i));
    if (inside > 0) target.Append(Data() + from, static_cast<size_t>(inside));
    for (int i = from + inside; i < cursor + count; ++i) target.Append(At(i));
    cursor += count;
}

// Two uppercase digits per byte with no separators; an empty buffer gives an empty string.
std::string TCodeBuf::ToHex() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(buf_.Size() * 2);
    for (size_t i = 0; i < buf_.Size(); ++i) {
        out += digits[buf_[i] >> 4];
        out += digits[buf_[i] & 15];
    }
    return out;
}

std::string TCodeBuf::ToDotted() const {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (i) out += '.';
        out += std::to_string(At(i));
    }
    return out;
}

void TCodeBuf::FromDotted(std::string_view text) {
    Clear();
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        size_t dot = text.find('.', pos);
        std::string_view s = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        if (s.empty() || s.size() > 3) return;
        int v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return;
            v = v * 10 + (c - '0');
        }
        if (v > 255) return;
        Append(static_cast<uint8_t>(v));
        if (dot == std::string_view::npos) return;
        pos = dot + 1;
    }
}

// Sums big-endian words, takes an odd last byte as a high byte, and folds carries back in. For
// example, 01 02 03 sums 0102+0300=0402 and returns FBFD.
uint16_t InternetChecksum(const TCodeBuf &buf, int begin, int end) {
    uint32_t sum = 0;
    int i = begin;
    if (begin >= 0 && end <= buf.Size()) {
        const uint8_t *p = buf.Data();
        for (; i + 1 < end; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    }
    for (; i + 1 < end; i += 2) sum += static_cast<uint32_t>(buf.At(i) << 8 | buf.At(i + 1));
    if (i < end) sum += static_cast<uint32_t>(buf.At(i) << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

namespace {
constexpr std::array<uint16_t, 256> MakeFcsTable() {
    std::array<uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned v = b;
        // Builds the bit-reversed RFC 1662 table, so FcsUpdate takes each byte low bit first and
        // callers append the complemented FCS low byte first.
        for (int i = 0; i < 8; ++i) v = (v & 1) ? (v >> 1) ^ 0x8408 : v >> 1;
        t[b] = static_cast<uint16_t>(v);
    }
    return t;
}
constexpr auto kFcsTable = MakeFcsTable();
}  // namespace

uint16_t FcsUpdate(uint16_t fcs, const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) fcs = static_cast<uint16_t>((fcs >> 8) ^ kFcsTable[(fcs ^ p[i]) & 0xFF]);
    return fcs;
}

}  // namespace ppp
