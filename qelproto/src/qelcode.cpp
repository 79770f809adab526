#include "qelcode.h"

#include <algorithm>

#include "catalogue.h"
#include "kit/frame.h"

namespace qel {
namespace {

constexpr int kInfoStart = 7;  // INFO byte 0 in the converted frame
// Analog words 32760-32769 mark a channel with no reading.
constexpr unsigned kNoReadingFirst = 32760;
constexpr double kNoReading = 1000000000.0;

// Loop counts carried as floats; NaN, negatives and absurd sizes are
// tamed here, the read position bounds the loops themselves.
int64_t FloatCount(double v) {
    if (!(v > 0)) return 0;
    if (v > 1e9) return 1000000000;
    return static_cast<int64_t>(v);
}

}  // namespace

TQelCode::TQelCode(protodll::FeedStamp *stamp) : protodll::TTildeReceiver(stamp, kBufferCapacity, kValueCapacity) {}

int TQelCode::Cid2ForCommand(int code) const {
    // Asked on every Feed: the catalogue is looked up when the code changes.
    if (code != cid2Code_) {
        cid2Code_ = code;
        cid2_ = ReplyCid2(code);
    }
    return cid2_;
}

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
    if (State == protodll::kStateError && ReadInfoLength(5) == 0) State = protodll::kStateChecksum;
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
    ReadBytes(pos, c, 4);
    c += 4;
    const int n = ReadByte(pos);
    PutValue(c++, n);
    ReadFloats(pos, c, n);
    c += n;
    const int m = ReadByte(pos);
    PutValue(c++, m);
    ReadBytes(pos, c, m);
    c += m;
    PutValue(0, c - 1);
    return c;
}

int TQelCode::DecodeFloatsAndBytes(int pos, bool bounded) {
    PutValue(0, ReadByte(pos));
    const int n = ReadByte(pos);
    int c = Limit(n + 1, Values.capacity);
    if (bounded && c > kMaxFloatReply) return Refuse();
    ReadFloats(pos, 1, c - 1);
    const int m = ReadByte(pos);
    if (bounded && m > kMaxFloatReply) return Refuse();
    ReadBytes(pos, c, m);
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

bool TQelCode::ReadGroups(int &pos, int &c, int64_t count, int floats) {
    // A group that could not be read whole, or that ends at the buffer's
    // end, ends the analysis; the groups before it all end short of it.
    const int width = 4 * floats;
    const int64_t fit = pos < Buffer.capacity ? (Buffer.capacity - 1 - pos) / width : 0;
    const int whole = static_cast<int>(count < fit ? count : fit);
    ReadFloats(pos, c, whole * floats);
    c += whole * floats;
    return whole == count;
}

// Alternating-current data of integrated hosts and consumption units.
int TQelCode::DecodeAlternating() {
    int pos = kInfoStart;
    int c = 1;
    auto one = [&] {
        const double v = ReadFloat(pos);
        PutValue(c++, v);
        return v;
    };
    auto block = [&] {
        return ReadGroups(pos, c, FloatCount(one()), 19) && ReadGroups(pos, c, FloatCount(one()), 5);
    };
    ReadFloats(pos, c, 7);
    c += 7;
    const int64_t n1 = FloatCount(one());
    for (int64_t i = 0; i < n1; ++i)
        if (!block()) return CutShort();
    const int64_t n2 = FloatCount(one());
    for (int64_t i = 0; i < n2; ++i) {
        if (!block()) return CutShort();
        ReadFloats(pos, c, 6);
        c += 6;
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
        const double v = ReadFloat(pos);
        PutValue(c++, v);
        return v;
    };
    ReadFloats(pos, c, 7);
    c += 7;
    if (!ReadGroups(pos, c, FloatCount(one()), 4)) return CutShort();
    ReadFloats(pos, c, 3);
    c += 3;
    if (!ReadGroups(pos, c, FloatCount(one()), 1)) return CutShort();
    if (!ReadGroups(pos, c, FloatCount(one()), 2)) return CutShort();
    const int j = ReadByte(pos);
    PutValue(c++, j);
    // The bytes must end before the buffer does.
    if (j > 0 && pos + j >= Buffer.capacity) return CutShort();
    ReadBytes(pos, c, j);
    c += j;
    c = Limit(c, Values.capacity);
    PutValue(0, c);
    return c;
}

int TQelCode::DecodeChannelIds() {
    int pos = kInfoStart;
    const int n = Limit(ReadWord(pos), Values.capacity);
    ++pos;  // byte 2 is not part of the table
    const unsigned char *bytes = Buffer.bytes;
    // Characters are taken only up to here (CHKSUM and CR close every
    // frame).
    const int stop = Buffer.length - 5;
    double *values = Values.values;
    for (int i = 0; i < n; ++i) {
        // The identifier is read as hex while it is scanned; it counts only
        // when it has one to eight characters, all hex.
        const int start = pos;
        uint32_t v = 0;
        int digits = 0;  // negative once a character is not hex
        for (; pos <= stop && bytes[pos] != ','; ++pos) {
            const int d = kit::HexDigit(static_cast<char>(bytes[pos]));
            digits |= d;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        const int length = pos - start;
        values[i] = (digits < 0 || length == 0 || length > 8) ? 0.0 : static_cast<double>(v);
        if (pos <= stop) ++pos;  // the comma
    }
    return n;
}

void TQelCode::ReadAnalogWords(int &pos, int first, int n) {
    // The analog poll is the commonest reply: its words are read and marked
    // in one pass; what lies past the buffer takes the word reader's path.
    int whole = 0;
    if (n > 0 && pos >= 0) whole = std::max(0, std::min(n, (Buffer.capacity - pos) / 2));
    const unsigned char *in = Buffer.bytes + pos;
    double *out = Values.values + first;
    for (int i = 0; i < whole; ++i) {
        const unsigned w = in[2 * i] * 256u + in[2 * i + 1];
        out[i] = w == 65535 ? -1.0 : w - kNoReadingFirst < 10 ? kNoReading : static_cast<double>(w);
    }
    pos += 2 * whole;
    if (whole == n) return;
    ReadWords(pos, first + whole, n - whole);
    for (int i = whole; i < n; ++i)
        if (out[i] >= kNoReadingFirst && out[i] < kNoReadingFirst + 10) out[i] = kNoReading;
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
            ReadFloats(pos, c, n);
            c += n;
            const int m = ReadByte(pos);
            ReadBytes(pos, c, m);
            c += m;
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
        ReadAnalogWords(pos, 1, c - 1);
        return c;
    }
    case 0x43: {
        const int n = ReadByte(pos);
        PutValue(0, n);
        c = Limit(n + 1, Values.capacity);
        ReadBytes(pos, 1, c - 1);
        return c;
    }
    case 0x44:
        c = Limit(ReadInfoLength(5) - 1, Values.capacity);
        ReadBytes(pos, 0, c);
        return c;
    case 0x4D:
        pos = kInfoStart;
        PutValue(0, ReadSignedWord(pos));
        ReadBytes(pos, 1, 6);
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
        ReadFloats(pos, 3, b);
        c = 3 + b;
        PutValue(0, c);
        return c;
    }
    case 0x60:
        c = Limit(ReadWord(pos), Values.capacity / 4);
        ReadSignedLongs(pos, 0, c);
        return c;
    case 0x70:
        c = Limit(ReadWord(pos), Values.capacity / 4);
        ReadFloats(pos, 0, c);
        return c;
    case 0xF1:
        c = Limit(ReadWord(pos), Values.capacity / 2);
        ReadWords(pos, 0, c);
        return c;
    case 0xF3: {
        pos = kInfoStart;
        const int n = ReadByte(pos);
        PutValue(0, n);
        ReadBytes(pos, 1, 4 * n);
        return 4 * n + 1;
    }
    case 0xF9: {
        pos = kInfoStart;
        // Negative counts carry nothing; the list bounds the rest.
        int a = ReadSignedWord(pos);
        a = a < 0 ? 0 : Limit(a + 1, Values.capacity) - 1;
        PutValue(0, a);
        ReadSignedWords(pos, 1, a);
        const int b = Limit(ReadSignedWord(pos), Values.capacity);
        PutValue(a + 1, b);
        ReadBytes(pos, a + 2, b);
        return Limit(a + b + 2, Values.capacity);
    }
    case kChannelIdCid2: return DecodeChannelIds();
    default: return 0;
    }
}

}  // namespace qel
