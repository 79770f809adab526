#include "vuradacode.h"

#include <cstring>
#include <exception>

namespace hvproto {

TVuRadaCode::TVuRadaCode(protodll::FeedStamp *stamp)
    : protodll::TConstCode(kBufferCapacity, kValueCapacity), stamp_(stamp) {}

void TVuRadaCode::Discard() {
    FrameKind = -1;
    LenId = -1;
    Buffer.length = 0;
}

void TVuRadaCode::Feed(const char *chars, int count) {
    try {
        if (stamp_ != nullptr && stamp_->Expired(kDiscardMs)) {
            ResetFrame();
            Buffer.length = 0;
        }
        EventCode = CommandCode;
        BeginCommand(CommandCode);
        if (chars == nullptr || count <= 0) return;

        for (int i = 0; i < count; ++i) {
            const unsigned char c = static_cast<unsigned char>(chars[i]);
            if (Buffer.length == 0) {
                if (c == '*') PutChar(static_cast<char>(c));
                continue;
            }
            if (!PutChar(static_cast<char>(c))) {
                ReportError("数据包出现溢出现象!");
                Discard();
                continue;
            }
            const int held = Buffer.length;
            if (held == 2) FrameKind = 0;
            if (held > 5) {
                ExpectedLength = Buffer.bytes[3] * 256 + Buffer.bytes[4] + 7;
                if (ExpectedLength > Buffer.capacity) {
                    Discard();
                    ReportError("信息长度出错出现非法值!");
                    continue;
                }
                if (c == '\r' && (held == ExpectedLength || ResyncToLaterFrame() || held > ExpectedLength)) {
                    ProcessFrame();
                    Discard();
                }
            }
        }
    } catch (...) {
        // Nothing leaves Feed; the frame under reception is dropped.
        ReportError("fff");
        Discard();
    }
}

bool TVuRadaCode::ResyncToLaterFrame() {
    // A burst that looked like a header claims a length the line never
    // fills; a whole frame with its check byte right, ending at this CR and
    // starting at a later "*", is the reply the burst would swallow.
    unsigned char *b = Buffer.bytes;
    const int held = Buffer.length;
    for (int s = 1; s + 7 <= held; ++s) {
        if (b[s] != '*' || b[s + 3] * 256 + b[s + 4] + 7 != held - s) continue;
        unsigned sum = 0;
        for (int i = s + 1; i < held - 2; ++i) sum += b[i];
        if (static_cast<uint8_t>(0u - sum) != b[held - 2]) continue;
        std::memmove(b, b + s, static_cast<size_t>(held - s));
        Buffer.length = held - s;
        ReportError("帧不完整，已丢弃");
        return true;
    }
    return false;
}

void TVuRadaCode::ProcessFrame() {
    const int len = Buffer.length;  // ends with the carriage return
    const unsigned char *b = Buffer.bytes;
    unsigned sum = 0;
    for (int i = 1; i < len - 2; ++i) sum += b[i];
    if (static_cast<uint8_t>(0u - sum) != b[len - 2]) {
        State = protodll::kStateChecksum;
        return;
    }
    // Readings past the data give 0: never the check, the CR or the bytes of
    // an earlier reply.
    std::memset(Buffer.bytes + len - 2, 0, static_cast<size_t>(Buffer.capacity - (len - 2)));
    Analyse();
}

int TVuRadaCode::ReadLeSigned16(int &pos) const {
    int lo = ReadByte(pos);
    int hi = ReadByte(pos);
    return static_cast<int16_t>(static_cast<uint16_t>(hi * 256 + lo));
}

void TVuRadaCode::Analyse() {
    Header[0] = 0;
    Header[1] = 0;
    State = protodll::kStateGood;
    ExceptionMark = 0;
    Values.count = 0;

    int count = 0;
    try {
        int n = 1;  // next value index; v[0] holds the count after it
        int pos = 5;
        if (EventCode == 1000) {
            PutValue(n++, ReadByte(pos));
            for (int i = 0; i < AnalogCount; ++i) PutValue(n++, ReadLeSigned16(pos) * 0.01);
            for (int i = 0; i < SwitchCount; ++i) PutValue(n++, ReadByte(pos));
        } else if (EventCode == 1001) {
            for (int i = 0; i < 4; ++i) PutValue(n++, ReadLeSigned16(pos) * 0.1);
            for (int i = 0; i < 11; ++i) PutValue(n++, ReadByte(pos));
        }
        PutValue(0, n - 1);
        count = n;
    } catch (...) {
        ExceptionMark = 255;
        count = 0;
    }

    Values.count = count;
    if (Event.Code == nullptr) return;
    try {
        Event.Code(Event.Data, EventCode, Header, Values.values, count, State);
    } catch (...) {
        // The host's handler failing must not unwind through the library.
    }
}

}  // namespace hvproto
