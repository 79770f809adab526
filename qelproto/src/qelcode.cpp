#include "qelcode.h"

#include "catalogue.h"
#include "kit/frame.h"

namespace qel {
namespace {

constexpr int kInfoStart = 7;  // INFO byte 0 in the converted frame

// Loop counts carried as floats; NaN, negatives and absurd sizes are
// tamed here, the read position bounds the loops themselves.
int64_t FloatCount(double v) {
    if (!(v > 0)) return 0;
    if (v > 1e9) return 1000000000;
    return static_cast<int64_t>(v);
}

// Identifier characters interpreted as hex; 0 when empty or unreadable.
double HexIdentifier(const unsigned char *chars, int length) {
    if (length <= 0 || length > 8) return 0;
    uint32_t v = 0;
    for (int i = 0; i < length; ++i) {
        int d = kit::HexDigit(static_cast<char>(chars[i]));
        if (d < 0) return 0;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

}  // namespace

TQelCode::TQelCode(protodll::FeedStamp *stamp) : protodll::TTildeReceiver(stamp, kBufferCapacity, kValueCapacity) {}

int TQelCode::Cid2ForCommand(int code) const { return ReplyCid2(code); }

int TQelCode::Limit(int count, int bound) const {
    if (count < 0) return 0;
    return count > bound ? bound : count;
}

void TQelCode::AnalyseReply() {
    Header[0] = 0;
    Header[1] = 0;
    State = protodll::kStateGood;
    int pos = 2;
    Header[0] = ReadByte(pos);
    pos = 4;
    const int rtn = ReadByte(pos);
    if (rtn != kit::kRtnNormal && rtn != kit::kRtnActiveReport) State = protodll::kStateError;
    if (ReadInfoLength(5) == 0 && State == protodll::kStateError) State = protodll::kStateChecksum;
    if (State != protodll::kStateGood) return;

    const int count = rtn == kit::kRtnActiveReport ? DecodeActiveReport() : Decode(CurrentCid2);
    if (count < 0) return;
    RaiseEvent(protodll::kStateGood, count);
}

int TQelCode::DecodeActiveReport() {
    int pos = kInfoStart;
    CommandCode = 1008 + ReadByte(pos);
    int c = 1;
    PutValue(c++, 2000 + ReadByte(pos));
    for (int i = 0; i < 4; ++i) PutValue(c++, ReadByte(pos));
    const int n = ReadByte(pos);
    PutValue(c++, n);
    for (int i = 0; i < n; ++i) PutValue(c++, ReadFloat(pos));
    const int m = ReadByte(pos);
    PutValue(c++, m);
    for (int i = 0; i < m; ++i) PutValue(c++, ReadByte(pos));
    PutValue(0, c - 1);
    return c;
}

int TQelCode::DecodeFloatsAndBytes(int pos, bool bounded) {
    PutValue(0, ReadByte(pos));
    const int n = ReadByte(pos);
    int c = Limit(n + 1, Values.capacity);
    if (bounded && c > kMaxFloatReply) return Refuse();
    for (int i = 1; i < c; ++i) PutValue(i, ReadFloat(pos));
    const int m = ReadByte(pos);
    if (bounded && m > kMaxFloatReply) return Refuse();
    for (int i = 0; i < m; ++i) PutValue(c + i, ReadByte(pos));
    return Limit(c + m, Values.capacity);
}

int TQelCode::Refuse() {
    State = protodll::kStateError;
    return -1;
}

int TQelCode::CutShort() {
    State = protodll::kStateError;
    RaiseEvent(protodll::kStateError, 0);
    return -1;
}

// Alternating-current data of integrated hosts and consumption units.
int TQelCode::DecodeAlternating() {
    int pos = kInfoStart;
    int c = 1;
    auto one = [&] {
        double v = ReadFloat(pos);
        PutValue(c++, v);
        return v;
    };
    // A group that could not be read whole, or that ends at the buffer's
    // end, ends the analysis.
    auto group = [&](int floats) {
        const int start = pos;
        for (int i = 0; i < floats; ++i) one();
        return pos == start + 4 * floats && pos < Buffer.capacity;
    };
    auto block = [&]() -> bool {
        const int64_t m = FloatCount(one());
        for (int64_t g = 0; g < m; ++g)
            if (!group(19)) return false;
        const int64_t p = FloatCount(one());
        for (int64_t g = 0; g < p; ++g)
            if (!group(5)) return false;
        return true;
    };
    for (int i = 0; i < 7; ++i) one();
    const int64_t n1 = FloatCount(one());
    for (int64_t i = 0; i < n1; ++i)
        if (!block()) return CutShort();
    const int64_t n2 = FloatCount(one());
    for (int64_t i = 0; i < n2; ++i) {
        if (!block()) return CutShort();
        for (int k = 0; k < 6; ++k) one();
    }
    c = Limit(c, Values.capacity);
    PutValue(0, c);
    return c;
}

// Direct-current and environment data.
int TQelCode::DecodeDirect() {
    int pos = kInfoStart;
    int c = 1;
    auto one = [&] {
        double v = ReadFloat(pos);
        PutValue(c++, v);
        return v;
    };
    auto group = [&](int floats) {
        const int start = pos;
        for (int i = 0; i < floats; ++i) one();
        return pos == start + 4 * floats && pos < Buffer.capacity;
    };
    for (int i = 0; i < 7; ++i) one();
    const int64_t n = FloatCount(one());
    for (int64_t i = 0; i < n; ++i)
        if (!group(4)) return CutShort();
    for (int i = 0; i < 3; ++i) one();
    const int64_t k = FloatCount(one());
    for (int64_t i = 0; i < k; ++i)
        if (!group(1)) return CutShort();
    const int64_t l = FloatCount(one());
    for (int64_t i = 0; i < l; ++i)
        if (!group(2)) return CutShort();
    const int j = ReadByte(pos);
    PutValue(c++, j);
    for (int i = 0; i < j; ++i) {
        PutValue(c++, ReadByte(pos));
        if (pos >= Buffer.capacity) return CutShort();
    }
    c = Limit(c, Values.capacity);
    PutValue(0, c);
    return c;
}

int TQelCode::DecodeChannelIds() {
    int pos = kInfoStart;
    const int n = Limit(ReadWord(pos), Values.capacity);
    ++pos;  // byte 2 is not part of the table
    const unsigned char *bytes = Buffer.bytes;
    // Characters are taken only while five bytes remain (CHKSUM and CR
    // close every frame).
    auto readable = [&] { return Buffer.length - pos >= 5; };
    for (int i = 0; i < n; ++i) {
        const int start = pos;
        while (readable() && bytes[pos] != ',') ++pos;
        PutValue(i, HexIdentifier(bytes + start, pos - start));
        if (readable()) ++pos;  // the comma
    }
    return n;
}

int TQelCode::Decode(int cid2) {
    int pos = kInfoStart + 1;
    int c = 0;
    if (cid2 >= 0x81 && cid2 <= 0x8F) return DecodeFloatsAndBytes(pos, true);
    switch (cid2) {
    case 0x40: {
        pos = kInfoStart + 2;
        const int flags = ReadByte(pos);
        PutValue(c++, flags);
        if (flags & 1) {
            const int n = ReadByte(pos);
            for (int i = 0; i < n; ++i) PutValue(c++, ReadFloat(pos));
            const int m = ReadByte(pos);
            for (int i = 0; i < m; ++i) PutValue(c++, ReadByte(pos));
        }
        return c;
    }
    case 0x41: return DecodeFloatsAndBytes(pos, true);
    case 0x71:
    case 0x72: return DecodeFloatsAndBytes(pos, false);
    case 0x42: {
        const int n = ReadByte(pos);
        PutValue(0, n);
        c = Limit(n + 1, Values.capacity);
        for (int i = 1; i < c; ++i) {
            const int w = ReadWord(pos);
            PutValue(i, (w >= 32760 && w <= 32769) ? 1000000000.0 : w);
        }
        return c;
    }
    case 0x43: {
        const int n = ReadByte(pos);
        PutValue(0, n);
        c = Limit(n + 1, Values.capacity);
        for (int i = 1; i < c; ++i) PutValue(i, ReadByte(pos));
        return c;
    }
    case 0x44:
        c = Limit(ReadInfoLength(5) - 1, Values.capacity);
        for (int i = 0; i < c; ++i) PutValue(i, ReadByte(pos));
        return c;
    case 0x4D:
        pos = kInfoStart;
        PutValue(0, ReadSignedWord(pos));
        for (int i = 1; i <= 6; ++i) PutValue(i, ReadByte(pos));
        return 7;
    case 0x50:
    case 0xFA:
        PutValue(0, Header[0]);
        return 1;
    case 0x51:
    case 0x53: return DecodeAlternating();
    case 0x52:
    case 0x54: return DecodeDirect();
    case 0x55: {
        PutValue(1, ReadByte(pos));
        const int b = ReadByte(pos);
        PutValue(2, b);
        for (int i = 0; i < b; ++i) PutValue(3 + i, ReadFloat(pos));
        c = 3 + b;
        PutValue(0, c);
        return c;
    }
    case 0x60:
        c = Limit(ReadWord(pos), Values.capacity / 4);
        for (int i = 0; i < c; ++i) PutValue(i, static_cast<double>(ReadSignedLong(pos)));
        return c;
    case 0x70:
        c = Limit(ReadWord(pos), Values.capacity / 4);
        for (int i = 0; i < c; ++i) PutValue(i, ReadFloat(pos));
        return c;
    case 0xF1:
        c = Limit(ReadWord(pos), Values.capacity / 2);
        for (int i = 0; i < c; ++i) PutValue(i, ReadWord(pos));
        return c;
    case 0xF3: {
        pos = kInfoStart;
        const int n = ReadByte(pos);
        PutValue(0, n);
        for (int i = 1; i <= 4 * n; ++i) PutValue(i, ReadByte(pos));
        return 4 * n + 1;
    }
    case 0xF9: {
        pos = kInfoStart;
        // Negative counts carry nothing; the list bounds the rest.
        int a = ReadSignedWord(pos);
        a = a < 0 ? 0 : Limit(a + 1, Values.capacity) - 1;
        PutValue(0, a);
        for (int i = 1; i <= a; ++i) PutValue(i, ReadSignedWord(pos));
        const int b = Limit(ReadSignedWord(pos), Values.capacity);
        PutValue(a + 1, b);
        for (int i = 0; i < b; ++i) PutValue(a + 2 + i, ReadByte(pos));
        return Limit(a + b + 2, Values.capacity);
    }
    case kChannelIdCid2: return DecodeChannelIds();
    default: return 0;
    }
}

}  // namespace qel
