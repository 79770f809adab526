/*
 * Composes, receives and describes PPP frames in HDLC-like framing, and runs the PPP page's
 * negotiation on top of one engine. ComposeText encodes the current protocol's sub-frame with
 * address, control and FCS into Unescaped, then escapes it into Escaped. On the receive side,
 * FeedBytes cuts frames at 0x7E into Escaped. DecodeEscaped then unescapes the frame, checks the
 * FCS and fills the LCP, IPCP, IP or other sub-frame. A good, unmuted decode fires the frame event
 * as its last step. The session answers that event by editing the fields just decoded and
 * composing again, so a reply keeps the received frame's identifier and options.
 */
#include "ppp/pppprotocol.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdio>

// Marks the words for the translation tools; the engine has no Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace ppp {

namespace {
// Longest escaped frame we keep gathering without a closing flag; a line
// that never sends one must not grow the accumulator without bound.
constexpr int kMaxAccumulated = 16384;
}  // namespace

std::string TPppProtocol::ComposeText() {
    Unescaped.Clear();
    Unescaped.Append(0x7E);
    Unescaped.Append(Address);
    Unescaped.Append(Control);
    Unescaped.AppendWordBE(Protocol);
    switch (Protocol) {
    case kProtoIp: Unescaped.Append(Ip.Encode()); break;
    case kProtoIpcp: Unescaped.Append(Ipcp.Encode()); break;
    case kProtoLcp: Unescaped.Append(Lcp.Encode()); break;
    default: Unescaped.Append(Else.Encode()); break;
    }
    // The FCS covers address through information field, not the opening flag. It is complemented
    // and appended low byte first, as RFC 1662 frames carry it.
    Fcs = static_cast<uint16_t>(~FcsUpdate(kFcsInit, Unescaped.Data() + 1, static_cast<size_t>(Unescaped.Size() - 1)));
    Unescaped.AppendWordLE(Fcs);
    Unescaped.Append(0x7E);

    Escaped.Clear();
    Escaped.Append(0x7E);
    // Only the bytes between the two flags are escaped; the flags stay raw so a receiver can find
    // the frame edges.
    for (int i = 1; i + 1 < Unescaped.Size(); ++i) Escaped.AppendEscaped(Unescaped.At(i));
    Escaped.Append(0x7E);
    return Escaped.ToText();
}

void TPppProtocol::FeedBytes(const uint8_t *bytes, int count) {
    const uint8_t *p = bytes;
    // A negative count is taken as zero bytes.
    const uint8_t *const stop = bytes + std::max(count, 0);
    while (p < stop) {
        const auto *flag = static_cast<const uint8_t *>(std::memchr(p, 0x7E, static_cast<size_t>(stop - p)));
        const uint8_t *runEnd = flag ? flag : stop;
        // Bytes before a flag join the frame being gathered, if any.
        if (Accumulator.Size() > 0 && runEnd > p) {
            // The accumulator is only appended to when the run fits, and it is emptied or reset to
            // one flag at each flag, so its size never passes kMaxAccumulated and room is never
            // negative.
            const size_t room = static_cast<size_t>(kMaxAccumulated - Accumulator.Size());
            const size_t run = static_cast<size_t>(runEnd - p);
            if (run <= room) {
                Accumulator.Append(p, run);
            } else {
                // Past the cap: resynchronise on the next flag.
                Accumulator.Clear();
            }
        }
        if (!flag) break;
        // More than four bytes means the opening flag plus at least four content bytes. Shorter
        // runs, such as two flags in a row (size 1), just restart gathering with a fresh opening
        // flag.
        if (Accumulator.Size() > 4) {
            Accumulator.Append(0x7E);
            Escaped.Swap(Accumulator);  // both keep their capacity
            // The accumulator is left empty, not holding a flag, so bytes up to the next flag are
            // dropped. In 7E A 7E B 7E, A is decoded, B is dropped, and the last flag opens a new
            // frame.
            Accumulator.Clear();
            DecodeEscaped();
        } else {
            Accumulator.Clear();
            Accumulator.Append(0x7E);
        }
        p = flag + 1;
    }
}

void TPppProtocol::DecodeText(std::string_view text) {
    // Text frames take the same path as received bytes, event included.
    Escaped.FromText(text);
    DecodeEscaped();
}

void TPppProtocol::DecodeEscaped() {
    Unescaped.Clear();
    // Runs between escapes are copied whole.
    const uint8_t *p = Escaped.Data();
    const uint8_t *const stop = p + Escaped.Size();
    while (p < stop) {
        const auto *esc = static_cast<const uint8_t *>(std::memchr(p, 0x7D, static_cast<size_t>(stop - p)));
        const uint8_t *runEnd = esc ? esc : stop;
        if (runEnd > p) Unescaped.Append(p, static_cast<size_t>(runEnd - p));
        if (!esc) break;
        // An escape as the last byte takes the size's low byte, as a read past the end does.
        Unescaped.Append(static_cast<uint8_t>((esc + 1 < stop ? esc[1] : static_cast<uint8_t>(Escaped.Size() & 0xFF)) ^ 0x20));
        p = esc + 2;
    }
    int cursor = 0;
    // Unescaped still holds both flags. Under five bytes nothing is decoded and the sub-frames
    // keep their previous fields.
    if (Unescaped.Size() - cursor < 5) {
        Status = kDecodeTooShort;
        return;
    }
    // Over address through the two FCS bytes, both flags excluded, an intact frame yields the
    // constant good value. A mismatch stops here without an event.
    if (FcsUpdate(kFcsInit, Unescaped.Data() + 1, static_cast<size_t>(Unescaped.Size() - 2)) != kFcsGood) {
        Status = kDecodeFcsError;
        return;
    }
    Status = kDecodeGood;
    FlagByte = Unescaped.Read(cursor);
    Address = Unescaped.Read(cursor);
    Control = Unescaped.Read(cursor);
    Protocol = Unescaped.ReadWordBE(cursor);
    // End excludes the two FCS bytes and the closing flag. With n payload bytes the size is n+8,
    // the cursor is 5 and the payload spans [5, n+5).
    int end = Unescaped.Size() - 3;
    switch (Protocol) {
    case kProtoIp: Ip.Decode(Unescaped, cursor, end); break;
    case kProtoIpcp: Ipcp.Decode(Unescaped, cursor, end); break;
    case kProtoLcp: Lcp.Decode(Unescaped, cursor, end); break;
    default: Else.Decode(Unescaped, cursor, end); break;
    }
    // The event fires after every field is filled, so a handler may compose a reply, which
    // overwrites Unescaped and Escaped.
    if (onFrame_ && !muted_) onFrame_(onFrameData_, *this);
}

std::string TPppProtocol::Describe() const {
    std::string name;
    switch (Protocol) {
    case kProtoIp: name = Word(QT_TRANSLATE_NOOP("ppp", "Ip协议")); break;
    case kProtoIpcp: name = Word(QT_TRANSLATE_NOOP("ppp", "网络控制协议")); break;
    case kProtoLcp: name = Word(QT_TRANSLATE_NOOP("ppp", "链路控制协议")); break;
    default: name = Word(QT_TRANSLATE_NOOP("ppp", "未知协议")); break;
    }
    char hex[8];
    // The protocol is printed as four uppercase hex digits, so 0xC021 gives "[0XC021],".
    std::snprintf(hex, sizeof hex, "%04X", Protocol);
    std::string s = name + "[0X" + hex + "],";
    switch (Protocol) {
    case kProtoIp: return s + DescribeIp(Ip);
    case kProtoIpcp: return s + DescribeIpcp(Ipcp);
    case kProtoLcp: return s + DescribeLcp(Lcp);
    // An unknown protocol is shown as its raw information bytes in hex.
    default: return s + Word(QT_TRANSLATE_NOOP("ppp", "数据")) + "[" + Else.Data.ToHex() + "]";
    }
}

// ---- the PPP page's logic

namespace {
// Leading decimal digits are parsed and trailing text is ignored, so "80x" gives 80. Empty or
// non-numeric text gives 0, and values over 65535 wrap, so 70000 gives 4464.
uint16_t PortNumber(const std::string &text) {
    unsigned v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() ? static_cast<uint16_t>(v) : 0;
}
// True only when the buffer holds at least four bytes and all of the first four are zero.
bool IsZeroAddress(const TCodeBuf &a) {
    for (int i = 0; i < 4; ++i)
        if (a.At(i)) return false;
    return a.Size() >= 4;
}
}  // namespace

TPppSession::TPppSession() {
    engine_.SetOnFrame(
        [this](void *, TPppProtocol &) {
            if (OnPppFrame) OnPppFrame();
            if (AddLine) {
                AddLine("");
                AddLine(Word(QT_TRANSLATE_NOOP("ppp", "返回")) + "<<==" + engine_.Describe());
            }
            // In passive mode frames are only logged.
            if (!Passive) Answer();
        },
        this);
}

// Composes from whatever fields the engine holds now, so callers set Protocol and the code first.
void TPppSession::SendCurrent() {
    std::string text = engine_.ComposeText();
    if (Send) Send(text);
    if (AddLine) AddLine(Word(QT_TRANSLATE_NOOP("ppp", "发送")) + "==>>" + engine_.Describe());
}

void TPppSession::LcpCommand(Button b) {
    TLcpFrame &f = engine_.Lcp;
    engine_.Protocol = kProtoLcp;
    switch (b) {
    // Request sends a Configure-Request without options. Ack and Reject keep the options and
    // identifier of the last LCP frame, so they answer it. Close sends a Terminate-Request without
    // options.
    case kRequest: f.Code = 1; f.Options.Clear(); break;
    case kAck: f.Code = 2; break;
    case kReject: f.Code = 4; break;
    case kClose: f.Code = 5; f.Options.Clear(); break;
    }
    SendCurrent();
}

void TPppSession::IpcpCommand(Button b) {
    TIpcpFrame &f = engine_.Ipcp;
    engine_.Protocol = kProtoIpcp;
    switch (b) {
    case kRequest: {
        f.Options.Clear();
        // Our request carries one option of type 3 (IP-Address) filled from LocalAddressText.
        TIpcpConfig *o = f.Options.Add();
        o->Type = 3;
        o->Data.FromDotted(LocalAddressText);
        f.Code = 1;
        break;
    }
    case kAck: f.Code = 2; break;
    case kReject: f.Code = 4; break;
    case kClose: f.Code = 5; f.Options.Clear(); break;
    }
    SendCurrent();
}

void TPppSession::Answer() {
    switch (engine_.Protocol) {
    // IP frames get no automatic answer.
    case kProtoIp: return;
    case kProtoLcp: AnswerLcp(); return;
    case kProtoIpcp: AnswerIpcp(); return;
    default: {
        // Protocol-Reject: the refused protocol, then its information field.
        TLcpFrame &f = engine_.Lcp;
        f.Code = 8;
        f.Data.Clear();
        f.Data.AppendWordBE(engine_.Protocol);
        f.Data.Append(engine_.Else.Data);
        // Switching to LCP makes ComposeText encode the Lcp frame with code 8 (Protocol-Reject).
        engine_.Protocol = kProtoLcp;
        SendCurrent();
    }
    }
}

void TPppSession::AnswerLcp() {
    TLcpFrame &f = engine_.Lcp;
    // A Configure-Request with any option has all its options echoed back as a Configure-Reject.
    // Without options it is acked, and then our own option-less request follows in the same frame.
    if (f.Code == 1 && f.Options.Count() > 0) {
        f.Code = 4;
        SendCurrent();
    } else if (f.Code == 1) {
        f.Code = 2;
        SendCurrent();
        f.Code = 1;
        SendCurrent();
    } else if (f.Code == 5) {
        f.Code = 6;
        SendCurrent();
    }
}

void TPppSession::AnswerIpcp() {
    TIpcpFrame &f = engine_.Ipcp;
    // Index of the IP-Address option, or -1 when the frame has none.
    int at = f.Options.Find(3);
    // A request with at most one option but no IP-Address gets no answer.
    if (f.Code == 1 && f.Options.Count() < 2) {
        if (at < 0) return;
        TIpcpConfig *o = f.Options.Item(at);
        engine_.PeerAddress = o->Data;
        // A non-zero address is acked, then our own address is requested in the same option. A
        // zero address asks us to assign one, so a Nak (code 3) proposes RemoteHostText.
        if (!IsZeroAddress(o->Data)) {
            f.Code = 2;
            SendCurrent();
            o->Data.FromDotted(LocalAddressText);
            f.Code = 1;
            SendCurrent();
        } else {
            o->Data.FromDotted(RemoteHostText);
            f.Code = 3;
            SendCurrent();
        }
    } else if (f.Code == 1) {
        // With two or more options, the IP-Address option is removed and the rest are rejected.
        if (at >= 0) f.Options.Delete(at);
        f.Code = 4;
        SendCurrent();
    } else if (f.Code == 2) {
        if (at < 0) return;
        // An Ack of our request makes the acknowledged address the local one, in the engine and in
        // the page text.
        engine_.LocalAddress = f.Options.Item(at)->Data;
        LocalAddressText = engine_.LocalAddress.ToDotted();
        if (OnLocalAddress) OnLocalAddress();
    } else if (f.Code == 3) {
        // A Nak's option holds the suggested address, so resending it as a request adopts that
        // address.
        f.Code = 1;
        SendCurrent();
    } else if (f.Code == 5) {
        f.Code = 6;
        SendCurrent();
    }
}

std::string TPppSession::UdpTemplateText() {
    // 45 00 .. 9D01 0000 80 11: IPv4, 20-byte header, no flags, TTL 128, UDP.
    static const std::string text = [] {
        TPppProtocol p;
        p.Protocol = kProtoIp;
        p.Ip.Identification = 0x9D01;
        p.Ip.DontFragment = 0;
        p.Ip.TimeToLive = 128;
        p.Ip.Protocol = 17;
        return p.ComposeText();
    }();
    return text;
}

void TPppSession::SendUdp() {
    // Muted, so neither the template nor the read-back of our own datagram raises an event or an
    // automatic answer.
    engine_.SetEventMuted(true);
    // Decoding the template resets the IP and UDP fields to its values before the page settings
    // are applied.
    engine_.DecodeText(UdpTemplateText());
    TIpFrame &ip = engine_.Ip;
    ip.Source.FromDotted(LocalAddressText);
    ip.Dest.FromDotted(RemoteHostText);
    ip.Udp.SourcePort = PortNumber(LocalPortText);
    ip.Udp.DestPort = PortNumber(RemotePortText);
    // The payload is the data text followed by a carriage return.
    ip.Udp.Data.FromText(UdpDataText + "\r");
    engine_.Protocol = kProtoIp;
    std::string text = engine_.ComposeText();
    if (Send) Send(text);
    // The logged description is read back from the bytes actually sent.
    engine_.DecodeText(text);
    engine_.SetEventMuted(false);
    if (AddLine) AddLine(Word(QT_TRANSLATE_NOOP("ppp", "发送")) + ":" + DescribeIp(engine_.Ip));
}

void TPppSession::TestFrame(std::string_view text) {
    // The first decode is muted so its description line comes before the event's own lines.
    engine_.SetEventMuted(true);
    engine_.DecodeText(text);
    engine_.SetEventMuted(false);
    if (AddLine) AddLine(Word(QT_TRANSLATE_NOOP("ppp", "测试")) + "==>>" + engine_.Describe());
    // A good test frame then goes the way of a received one: the event, the
    // lines and the automatic answer, so a negotiation can be rehearsed.
    if (engine_.Status == kDecodeGood) engine_.DecodeText(text);
}

}  // namespace ppp
