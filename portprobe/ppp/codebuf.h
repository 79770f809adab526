// Byte string of the PPP engine. Reads past the end never touch memory
// outside the data: they yield the size's low byte as a filler, so a
// truncated or hostile frame decodes to harmless values.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/generallist.h"

namespace ppp {

class TCodeBuf {
public:
    void Clear() { buf_.Clear(); }
    int Size() const { return static_cast<int>(buf_.Size()); }
    uint8_t At(int i) const {
        if (i < 0 || i >= Size()) return static_cast<uint8_t>(Size() & 0xFF);
        return buf_[static_cast<size_t>(i)];
    }
    const uint8_t *Data() const { return buf_.Data(); }

    void Append(uint8_t b) { buf_.Append(b); }
    void Append(const TCodeBuf &other) { buf_.Append(other.buf_.Data(), other.buf_.Size()); }
    void Append(const uint8_t *p, size_t n) { buf_.Append(p, n); }
    void Set(int i, uint8_t b) {
        if (i >= 0 && i < Size()) buf_[static_cast<size_t>(i)] = b;
    }
    uint8_t Read(int &cursor) const { return At(cursor++); }

    void AppendWordBE(uint16_t w) {
        Append(static_cast<uint8_t>(w >> 8));
        Append(static_cast<uint8_t>(w));
    }
    uint16_t ReadWordBE(int &cursor) const {
        uint16_t hi = Read(cursor);
        return static_cast<uint16_t>(hi << 8 | Read(cursor));
    }
    void SetWordBE(int index, uint16_t w) {
        Set(index, static_cast<uint8_t>(w >> 8));
        Set(index + 1, static_cast<uint8_t>(w));
    }
    void AppendWordLE(uint16_t w) {
        Append(static_cast<uint8_t>(w));
        Append(static_cast<uint8_t>(w >> 8));
    }
    uint16_t ReadWordLE(int &cursor) const {
        uint16_t lo = Read(cursor);
        return static_cast<uint16_t>(lo | Read(cursor) << 8);
    }
    void SetWordLE(int index, uint16_t w) {
        Set(index, static_cast<uint8_t>(w));
        Set(index + 1, static_cast<uint8_t>(w >> 8));
    }

    // target = count bytes read from cursor (fillers past the end).
    void CopyRange(TCodeBuf &target, int &cursor, int count) const;

    // 00-1F, 7D and 7E go out as 7D, byte ^ 20.
    void AppendEscaped(uint8_t b) {
        if (b < 0x20 || b == 0x7D || b == 0x7E) {
            Append(0x7D);
            Append(static_cast<uint8_t>(b ^ 0x20));
        } else {
            Append(b);
        }
    }
    uint8_t ReadUnescaped(int &cursor) const {
        uint8_t b = Read(cursor);
        if (b == 0x7D) return static_cast<uint8_t>(Read(cursor) ^ 0x20);
        return b;
    }

    void FromText(std::string_view text) {
        Clear();
        buf_.Append(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    }
    std::string ToText() const { return std::string(reinterpret_cast<const char *>(buf_.Data()), buf_.Size()); }
    std::string ToHex() const;
    // First four bytes as "a.b.c.d" (fillers when shorter).
    std::string ToDotted() const;
    // Clears, then appends one byte per decimal part; stops at a bad part.
    void FromDotted(std::string_view text);

    void Swap(TCodeBuf &o) { buf_.Vector().swap(o.buf_.Vector()); }

    bool operator==(const TCodeBuf &o) const { return buf_.Vector() == o.buf_.Vector(); }

private:
    kit::TGeneralArrays<uint8_t> buf_;
};

// RFC 1071 Internet checksum over [begin, end) of a buffer.
uint16_t InternetChecksum(const TCodeBuf &buf, int begin, int end);
// RFC 1662 16-bit FCS, running value (start 0xFFFF).
uint16_t FcsUpdate(uint16_t fcs, const uint8_t *p, size_t n);
constexpr uint16_t kFcsInit = 0xFFFF;
constexpr uint16_t kFcsGood = 0xF0B8;

}  // namespace ppp
