#include "protodll/receiver.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/clock.h"
#include "kit/frame.h"

namespace protodll {
namespace {

// Little-endian IEEE single.
double FloatAt(const unsigned char *b) {
    const uint32_t bits = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                          (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return static_cast<double>(f);
}

// How many of the next n characters come before a "~".
int UntilSoi(const char *chars, int n) {
    if (n <= 0) return 0;
    const void *at = std::memchr(chars, kit::kSoi, static_cast<size_t>(n));
    return at ? static_cast<int>(static_cast<const char *>(at) - chars) : n;
}

// Converts whole blocks of eight pairs while every character is a hex
// digit, adding the characters to sum; returns the pairs done. The rest,
// and a block holding anything else, are the caller's.
int HexBlocks(const unsigned char *text, int pairs, unsigned char *out, uint32_t &sum) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i total = zero;
    int i = 0;
    for (; i + 8 <= pairs; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + 2 * i));
        const __m128i digit = _mm_sub_epi8(x, _mm_set1_epi8('0'));
        const __m128i letter = _mm_sub_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
        // Unsigned "below" through the signed compare, both biased.
        const __m128i isDigit = _mm_cmplt_epi8(_mm_xor_si128(digit, bias), _mm_set1_epi8(static_cast<char>(0x80 + 10)));
        const __m128i isLetter = _mm_cmplt_epi8(_mm_xor_si128(letter, bias), _mm_set1_epi8(static_cast<char>(0x80 + 6)));
        if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF) break;
        const __m128i v = _mm_or_si128(_mm_and_si128(isDigit, digit),
                                       _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
        // Little-endian 16-bit lanes: the first digit low, the second high.
        const __m128i pair = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), 4), _mm_srli_epi16(v, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(pair, pair));
        total = _mm_add_epi64(total, _mm_sad_epu8(x, zero));
    }
    sum += static_cast<uint32_t>(_mm_cvtsi128_si64(total) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
    return i;
#else
    (void)text, (void)pairs, (void)out, (void)sum;
    return 0;
#endif
}

}  // namespace

using kit::HexPairToByte;
using kit::kEoi;
using kit::kFrameOverhead;
using kit::kSoi;
using kit::LengthChecksum;

bool FeedStamp::Expired(int64_t windowMs) {
    int64_t now = kit::NowMs();
    bool expired = now - lastMs > windowMs;
    lastMs = now;
    return expired;
}

TConstCode::TConstCode(int bufferCapacity, int valueCapacity) {
    Buffer.capacity = bufferCapacity > 0 ? bufferCapacity : 1;
    Buffer.bytes = new unsigned char[static_cast<size_t>(Buffer.capacity)]();
    Values.capacity = valueCapacity > 0 ? valueCapacity : 1;
    Values.values = new double[static_cast<size_t>(Values.capacity)]();
}

TConstCode::~TConstCode() {
    delete[] Buffer.bytes;
    delete[] Values.values;
}

void TConstCode::Feed(const char *, int) {}

void TConstCode::ResetFrame() {
    FrameKind = -1;
    LenId = -1;
    State = kStateIdle;
}

void TConstCode::BeginCommand(int cid2) {
    CurrentCid2 = cid2;
    if (State != kStateIdle) ResetFrame();
    Values.count = 0;
}

bool TConstCode::PutChar(char c) {
    if (Buffer.length >= Buffer.capacity) return false;
    Buffer.bytes[Buffer.length++] = static_cast<unsigned char>(c);
    return true;
}

void TConstCode::ReportError(const char *) { State = kStateError; }

void TConstCode::SetCommand(int code, TAnalyseEvent event) {
    CommandCode = code;
    Event = event;
}

void TConstCode::RaiseEvent(int state, int count) {
    if (count < 0) count = 0;
    if (count > Values.capacity) count = Values.capacity;
    Values.count = count;
    if (Event.Code == nullptr) return;
    try {
        Event.Code(Event.Data, CommandCode, Header, Values.values, count, state);
    } catch (...) {
        // The host's handler failing must not unwind through the library.
    }
}

int TConstCode::ReadByte(int &pos) const {
    if (pos < 0 || pos >= Buffer.capacity) return 255;
    return Buffer.bytes[pos++];
}

int TConstCode::ReadWord(int &pos) const {
    int hi = ReadByte(pos);
    int lo = ReadByte(pos);
    int v = hi * 256 + lo;
    return v == 65535 ? -1 : v;
}

int TConstCode::ReadSignedWord(int &pos) const {
    int hi = ReadByte(pos);
    int lo = ReadByte(pos);
    int magnitude = (hi & 0x7F) * 256 + lo;
    return (hi & 0x80) ? -magnitude : magnitude;
}

int64_t TConstCode::ReadSignedLong(int &pos) const {
    int64_t v = 0;
    int b0 = ReadByte(pos);
    v = b0 & 0x7F;
    for (int i = 0; i < 3; ++i) v = v * 256 + ReadByte(pos);
    return (b0 & 0x80) ? -v : v;
}

double TConstCode::ReadFloat(int &pos) const {
    if (pos < 0 || pos + 4 > Buffer.capacity) return 65535.0;
    const double v = FloatAt(Buffer.bytes + pos);
    pos += 4;
    return v;
}

template <int Width, class Fast, class Slow>
void TConstCode::ReadRun(int &pos, int first, int n, Fast fast, Slow slow) {
    // The readings wholly inside both the buffer and the list go unchecked;
    // the rest take the single readers' path (past the end: fixed values,
    // no advance).
    int whole = 0;
    if (n > 0 && pos >= 0 && first >= 0)
        whole = std::max(0, std::min({n, (Buffer.capacity - pos) / Width, Values.capacity - first}));
    if (whole > 0) {
        const unsigned char *in = Buffer.bytes + pos;
        double *out = Values.values + first;
        for (int i = 0; i < whole; ++i) out[i] = fast(in + i * Width);
        pos += whole * Width;
    }
    for (int i = whole; i < n; ++i) PutValue(first + i, slow(pos));
}

void TConstCode::ReadBytes(int &pos, int first, int n) {
    ReadRun<1>(pos, first, n, [](const unsigned char *b) { return static_cast<double>(b[0]); },
               [this](int &p) { return static_cast<double>(ReadByte(p)); });
}

void TConstCode::ReadWords(int &pos, int first, int n) {
    ReadRun<2>(
        pos, first, n,
        [](const unsigned char *b) {
            const int v = b[0] * 256 + b[1];
            return static_cast<double>(v == 65535 ? -1 : v);
        },
        [this](int &p) { return static_cast<double>(ReadWord(p)); });
}

void TConstCode::ReadSignedWords(int &pos, int first, int n) {
    ReadRun<2>(
        pos, first, n,
        [](const unsigned char *b) {
            const int magnitude = (b[0] & 0x7F) * 256 + b[1];
            return static_cast<double>((b[0] & 0x80) ? -magnitude : magnitude);
        },
        [this](int &p) { return static_cast<double>(ReadSignedWord(p)); });
}

void TConstCode::ReadSignedLongs(int &pos, int first, int n) {
    ReadRun<4>(
        pos, first, n,
        [](const unsigned char *b) {
            const int64_t magnitude = (static_cast<int64_t>(b[0] & 0x7F) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
            return static_cast<double>((b[0] & 0x80) ? -magnitude : magnitude);
        },
        [this](int &p) { return static_cast<double>(ReadSignedLong(p)); });
}

void TConstCode::ReadFloats(int &pos, int first, int n) {
    ReadRun<4>(pos, first, n, &FloatAt, [this](int &p) { return ReadFloat(p); });
}

int TConstCode::ReadInfoLength(int pos) const {
    int hi = ReadByte(pos);
    int lo = ReadByte(pos);
    int lenid = ((hi & 0x0F) << 8) | lo;
    if (LengthChecksum(lenid) != (hi >> 4)) return 0;
    return lenid / 2;
}

TTildeReceiver::TTildeReceiver(FeedStamp *stamp, int bufferCapacity, int valueCapacity)
    : TConstCode(bufferCapacity, valueCapacity),
      stamp_(stamp),
      converted_(new unsigned char[static_cast<size_t>(Buffer.capacity / 2 + 1)]) {}

void TTildeReceiver::Feed(const char *chars, int count) {
    if (stamp_ != nullptr && stamp_->Expired(kDiscardMs)) {
        ResetFrame();
        Buffer.length = 0;
    }
    BeginCommand(Cid2ForCommand(CommandCode));
    if (chars == nullptr || count <= 0) return;

    // Dropping a frame keeps the state an error set, so the host can tell.
    auto discard = [this] {
        FrameKind = -1;
        LenId = -1;
        Buffer.length = 0;
    };
    unsigned char *buf = Buffer.bytes;
    for (int i = 0; i < count; ++i) {
        if (LenId == -1 && Buffer.length > 0 && Buffer.length < kFrameOverhead - 1) {
            // Header characters are not examined before the one that
            // completes LENGTH: take them in one copy too.
            const int take = UntilSoi(chars + i, std::min({kFrameOverhead - 1 - Buffer.length, count - i,
                                                           Buffer.capacity - Buffer.length}));
            if (take > 0) {
                std::memcpy(buf + Buffer.length, chars + i, static_cast<size_t>(take));
                Buffer.length += take;
                if (Buffer.length >= 4 && FrameKind == -1) FrameKind = 0;
                i += take - 1;
                continue;
            }
        }
        if (LenId != -1 && Buffer.length + 1 < ExpectedLength) {
            // Inside a frame of known length nothing is examined until its
            // last character: take the body in one copy.
            const int take = UntilSoi(chars + i, std::min(ExpectedLength - 1 - Buffer.length, count - i));
            if (take > 0) {
                std::memcpy(buf + Buffer.length, chars + i, static_cast<size_t>(take));
                Buffer.length += take;
                i += take - 1;
                continue;
            }
        }
        const char c = chars[i];
        if (c == kSoi && Buffer.length > 0) {
            // No frame holds a "~" but at its head: what was gathered is a
            // fragment (a burst, a reply cut off), and the frame that starts
            // here must not be swallowed into its claimed LENGTH.
            discard();
            ReportError("帧不完整，已丢弃");
        }
        if (Buffer.length == 0) {
            if (c != kSoi && c != '$') continue;
            FrameKind = -1;
            LenId = -1;
        }
        if (Buffer.length >= Buffer.capacity) {
            discard();
            ReportError("数据包出现溢出现象!");
            continue;
        }
        buf[Buffer.length++] = static_cast<unsigned char>(c);
        const int len = Buffer.length;
        if (len >= 4 && FrameKind == -1) FrameKind = 0;
        if (FrameKind != -1 && LenId == -1) {
            if (len < 18) continue;
            uint8_t hi, lo;
            bool ok = HexPairToByte(static_cast<char>(buf[9]), static_cast<char>(buf[10]), hi) &&
                      HexPairToByte(static_cast<char>(buf[11]), static_cast<char>(buf[12]), lo);
            int lenid = ok ? (((hi & 0x0F) << 8) | lo) : -1;
            if (!ok || LengthChecksum(lenid) != (hi >> 4) || lenid + kFrameOverhead > Buffer.capacity) {
                discard();
                ReportError("信息长度出错出现非法值!");
                continue;
            }
            LenId = lenid;
            ExpectedLength = lenid + kFrameOverhead;
        }
        if (LenId != -1 && len >= ExpectedLength) {
            if (c == kEoi) ProcessFrame();
            discard();
        }
    }
}

void TTildeReceiver::ProcessFrame() {
    static const char kBadText[] = "Ascii码包转化为Hex时,返回包中存在错误!";
    // SOI, characters 1 .. length-6 summed and paired, CHKSUM, EOI.
    const unsigned char *text = Buffer.bytes;
    const int length = Buffer.length;
    const int body = length - 6;
    if (body < 0 || body % 2 != 0) {
        // Unpairable: only the checksum can still decide the state.
        if (kit::VerifyFrameChecksum(reinterpret_cast<const char *>(text), length) != 0) State = kStateChecksum;
        else ReportError(kBadText);
        return;
    }
    const int pairs = body / 2;
    unsigned char *out = converted_.get();
    uint32_t sum = 0;
    unsigned marks = 0;  // above 0xFF when some pair was not two hex digits
    for (int i = HexBlocks(text + 1, pairs, out, sum); i < pairs; ++i) {
        const unsigned a = text[1 + 2 * i], b = text[2 + 2 * i];
        sum += a + b;
        const unsigned v = kit::kHexPairs.hi[a] | kit::kHexPairs.lo[b];
        marks |= v;
        out[i] = static_cast<unsigned char>(v);
    }
    int bad = -1;  // the first pair that is neither hex nor two spaces
    if (marks > 0xFF) {
        for (int i = 0; i < pairs && bad < 0; ++i) {
            uint8_t v;
            if (HexPairToByte(static_cast<char>(text[1 + 2 * i]), static_cast<char>(text[2 + 2 * i]), v)) out[i] = v;
            else bad = i;
        }
    }
    uint32_t chk = 0;
    for (int i = length - 5; i <= length - 2; ++i) {
        const int d = kit::HexDigit(static_cast<char>(text[i]));
        if (d < 0) {
            State = kStateChecksum;  // an unreadable CHKSUM never matches
            return;
        }
        chk = chk * 16 + static_cast<uint32_t>(d);
    }
    // A checksum error wins over a bad pair.
    if (((sum + chk) & 0xFFFF) != 0) {
        State = kStateChecksum;
        return;
    }
    unsigned char *buf = Buffer.bytes;
    if (bad >= 0) {
        // The pairs before the fault stay converted, as a stepwise
        // conversion would have left them.
        std::memcpy(buf + 1, out, static_cast<size_t>(bad));
        ReportError(kBadText);
        return;
    }
    std::memcpy(buf + 1, out, static_cast<size_t>(pairs));
    buf[1 + pairs] = static_cast<unsigned char>(chk >> 8);
    buf[2 + pairs] = static_cast<unsigned char>(chk & 0xFF);
    buf[3 + pairs] = kEoi;
    Buffer.length = 4 + pairs;
    try {
        AnalyseReply();
    } catch (...) {
        ReportError("fff");
    }
}

}  // namespace protodll
