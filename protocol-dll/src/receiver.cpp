#include "protodll/receiver.h"

#include <algorithm>
#include <cstring>

#include "kit/clock.h"
#include "kit/frame.h"

namespace protodll {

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
    uint32_t bits = static_cast<uint32_t>(Buffer.bytes[pos]) | (static_cast<uint32_t>(Buffer.bytes[pos + 1]) << 8) |
                    (static_cast<uint32_t>(Buffer.bytes[pos + 2]) << 16) |
                    (static_cast<uint32_t>(Buffer.bytes[pos + 3]) << 24);
    pos += 4;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return static_cast<double>(f);
}

int TConstCode::ReadInfoLength(int pos) const {
    int hi = ReadByte(pos);
    int lo = ReadByte(pos);
    int lenid = ((hi & 0x0F) << 8) | lo;
    if (LengthChecksum(lenid) != (hi >> 4)) return 0;
    return lenid / 2;
}

TTildeReceiver::TTildeReceiver(FeedStamp *stamp, int bufferCapacity, int valueCapacity)
    : TConstCode(bufferCapacity, valueCapacity), stamp_(stamp) {}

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
        if (LenId != -1 && Buffer.length + 1 < ExpectedLength) {
            // Inside a frame of known length nothing is examined until its
            // last character: take the body in one copy.
            int take = std::min(ExpectedLength - 1 - Buffer.length, count - i);
            std::memcpy(buf + Buffer.length, chars + i, static_cast<size_t>(take));
            Buffer.length += take;
            i += take - 1;
            continue;
        }
        const char c = chars[i];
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
    if (kit::VerifyFrameChecksum(reinterpret_cast<const char *>(Buffer.bytes), Buffer.length) != 0) {
        State = kStateChecksum;
        return;
    }
    if (!AsciiToBinary()) return;
    try {
        AnalyseReply();
    } catch (...) {
        ReportError("fff");
    }
}

bool TTildeReceiver::AsciiToBinary() {
    // Characters 1 .. length-2 (the CR excluded), pairwise, written back
    // from index 1; the SOI stays at index 0.
    const int last = Buffer.length - 2;
    const int chars = last;  // count of characters from index 1 to last
    if (chars < 0 || chars % 2 != 0) {
        ReportError("Ascii码包转化为Hex时,返回包中存在错误!");
        return false;
    }
    unsigned char *buf = Buffer.bytes;
    int out = 1;
    for (int i = 1; i + 1 <= last; i += 2) {
        uint8_t b;
        if (!HexPairToByte(static_cast<char>(buf[i]), static_cast<char>(buf[i + 1]), b)) {
            ReportError("Ascii码包转化为Hex时,返回包中存在错误!");
            return false;
        }
        buf[out++] = b;
    }
    buf[out++] = kEoi;
    Buffer.length = out;
    return true;
}

}  // namespace protodll
