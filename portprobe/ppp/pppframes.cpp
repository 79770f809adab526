/*
 * Encoders, decoders and one-line descriptions for LCP and IPCP packets with options, IPv4 with
 * ICMP or UDP inside, and a raw fallback. Each Encode rebuilds Encoded from the fields and patches
 * length and checksum words once the body is in place. Each Decode reads from a cursor up to an
 * end index through TCodeBuf, so a short or inconsistent frame yields filler values instead of
 * reading outside the data. ChecksumState is 0 when a checksum is right. Every label passes
 * through Word, so one translator set with SetTextTranslator changes all descriptions.
 */
#include "ppp/pppframes.h"

#include <algorithm>
#include <cstdio>

// Marks the words for the translation tools; the engine has no Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace ppp {

namespace {
// Null until SetTextTranslator is called; while it is null, Word returns the UTF-8 text unchanged.
TextTranslator translator = nullptr;
}  // namespace

void SetTextTranslator(TextTranslator t) { translator = t; }
std::string Word(const char *utf8) { return translator ? translator(utf8) : std::string(utf8); }

namespace {
// Masked to one byte so the text is always two digits; Hex4 does the same for four.
std::string Hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}
std::string Hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}
std::string Empty() { return Word(QT_TRANSLATE_NOOP("ppp", "空")); }
// Absent options or data print a word instead of nothing, so a field's brackets are never empty.
std::string HexOrEmpty(const TCodeBuf &b) { return b.Size() ? b.ToHex() : Empty(); }
// Decoders store a checksum taken over the bytes including the received checksum field, which
// comes out 0 when it matches; any other value prints as wrong.
std::string RightWrong(int state) {
    return Word(state == 0 ? QT_TRANSLATE_NOOP("ppp", "对") : QT_TRANSLATE_NOOP("ppp", "错"));
}
// "label[" of a field.
std::string Field(const char *label) { return Word(label) + "["; }
}  // namespace

// ---- options

const TCodeBuf &TLcpConfig::Encode() {
    // Option type 1 is always written as four bytes ending in the MRU word, whatever Data holds.
    // Every other type writes Data after a length of Data's size plus 2.
    Encoded.Clear();
    Encoded.Append(Type);
    if (Type == 1) {
        Length = 4;
        Encoded.Append(Length);
        Encoded.AppendWordBE(Mru);
    } else {
        Length = static_cast<uint8_t>(Data.Size() + 2);
        Encoded.Append(Length);
        Encoded.Append(Data);
    }
    return Encoded;
}

// Each option reads at least its type and length bytes, so an option loop always advances. Type 1
// reads the MRU without checking Length; other types copy Length - 2 bytes, and a Length below 2
// copies nothing.
void TLcpConfig::Decode(const TCodeBuf &src, int &cursor, int) {
    Type = src.Read(cursor);
    Length = src.Read(cursor);
    if (Type == 1) {
        Data.Clear();
        Mru = src.ReadWordBE(cursor);
    } else {
        src.CopyRange(Data, cursor, Length - 2);
    }
}

const TCodeBuf &TIpcpConfig::Encode() {
    Encoded.Clear();
    Encoded.Append(Type);
    Length = static_cast<uint8_t>(Data.Size() + 2);
    Encoded.Append(Length);
    Encoded.Append(Data);
    return Encoded;
}

void TIpcpConfig::Decode(const TCodeBuf &src, int &cursor, int) {
    Type = src.Read(cursor);
    Length = src.Read(cursor);
    src.CopyRange(Data, cursor, Length - 2);
}

// ---- LCP / IPCP

namespace {
// The length word goes in as 0 and is patched after the body is appended. For example, code 1,
// identifier 5 and one four-byte option give 8 bytes and a length of 8.
template <class Frame>
void EncodePacket(Frame &f, bool withOptions) {
    f.Encoded.Clear();
    f.Encoded.Append(f.Code);
    f.Encoded.Append(f.Identifier);
    f.Encoded.AppendWordBE(0);
    if (withOptions)
        f.Encoded.Append(f.Options.Encode());
    else
        f.Encoded.Append(f.Data);
    f.Length = static_cast<uint16_t>(f.Encoded.Size());
    f.Encoded.SetWordBE(2, f.Length);
}

template <class Frame>
void DecodePacket(Frame &f, bool withOptions, const TCodeBuf &src, int &cursor, int end) {
    f.Code = src.Read(cursor);
    f.Identifier = src.Read(cursor);
    f.Length = src.ReadWordBE(cursor);
    if (withOptions) {
        f.Options.Clear();
        while (cursor < end) f.Options.Add()->Decode(src, cursor, end);
    } else {
        src.CopyRange(f.Data, cursor, end - cursor);
    }
}

// Codes 1 to 4 (configure request, ack, nak and reject) carry options; all other codes carry raw
// Data.
bool IsConfigureCode(int code) { return code >= 1 && code <= 4; }
}  // namespace

const TCodeBuf &TLcpFrame::Encode() {
    EncodePacket(*this, IsConfigureCode(Code));
    return Encoded;
}
void TLcpFrame::Decode(const TCodeBuf &src, int &cursor, int end) {
    // The code is peeked with At, without moving the cursor, to choose the layout before
    // DecodePacket reads it.
    DecodePacket(*this, IsConfigureCode(src.At(cursor)), src, cursor, end);
}

const TCodeBuf &TIpcpFrame::Encode() {
    EncodePacket(*this, true);
    return Encoded;
}
// IPCP is always decoded as options, whatever its code.
void TIpcpFrame::Decode(const TCodeBuf &src, int &cursor, int end) { DecodePacket(*this, true, src, cursor, end); }

// ---- UDP / ICMP / IP

const TCodeBuf &TUdpFrame::Encode() {
    // Needs PseudoHeader to already hold the addresses, zero byte and protocol from
    // PreparePseudoHeader. Encode appends the UDP length and the segment, so the checksum covers
    // the twelve-byte pseudo header too. Four data bytes give a length of 12.
    Encoded.Clear();
    Length = static_cast<uint16_t>(Data.Size() + 8);
    Encoded.AppendWordBE(SourcePort);
    Encoded.AppendWordBE(DestPort);
    Encoded.AppendWordBE(Length);
    Encoded.AppendWordBE(0);
    Encoded.Append(Data);
    PseudoHeader.AppendWordBE(Length);
    PseudoHeader.Append(Encoded);
    Checksum = InternetChecksum(PseudoHeader, 0, PseudoHeader.Size());
    // A computed 0 goes out as FFFF: 0 on the wire means "no checksum".
    if (Checksum == 0) Checksum = 0xFFFF;
    Encoded.SetWordBE(6, Checksum);
    // A frame just built counts as having a right checksum.
    ChecksumState = 0;
    return Encoded;
}

void TUdpFrame::Decode(const TCodeBuf &src, int &cursor, int end) {
    // Has the same precondition as Encode. The pseudo header's length word becomes the number of
    // bytes actually between cursor and end, not the Length field read below. The received
    // checksum is included in the sum, so computed is 0 when the frame is consistent.
    int lengthAt = PseudoHeader.Size();
    PseudoHeader.AppendWordBE(0);
    const int count = std::max(0, end - cursor);
    // Copies directly when the range lies inside the data; otherwise it goes byte by byte through
    // At, with fillers.
    if (cursor >= 0 && end <= src.Size()) {
        if (count) PseudoHeader.Append(src.Data() + cursor, static_cast<size_t>(count));
    } else {
        for (int i = cursor; i < end; ++i) PseudoHeader.Append(src.At(i));
    }
    PseudoHeader.SetWordBE(lengthAt, static_cast<uint16_t>(count));
    uint16_t computed = InternetChecksum(PseudoHeader, 0, PseudoHeader.Size());
    SourcePort = src.ReadWordBE(cursor);
    DestPort = src.ReadWordBE(cursor);
    Length = src.ReadWordBE(cursor);
    Checksum = src.ReadWordBE(cursor);
    // A received checksum of 0 means none was sent, and it counts as right.
    ChecksumState = Checksum == 0 ? 0 : computed;
    src.CopyRange(Data, cursor, end - cursor);
}

const TCodeBuf &TIcmpFrame::Encode() {
    Encoded.Clear();
    Encoded.Append(Type);
    Encoded.Append(Code);
    Encoded.AppendWordBE(0);
    Encoded.Append(Data);
    // The checksum field stays 0 while the sum is taken over the whole message, then it is patched
    // in.
    Encoded.SetWordBE(2, InternetChecksum(Encoded, 0, Encoded.Size()));
    return Encoded;
}

void TIcmpFrame::Decode(const TCodeBuf &src, int &cursor, int end) {
    // The sum is taken over the whole message including its checksum field, so 0 means right.
    ChecksumState = InternetChecksum(src, cursor, end);
    Type = src.Read(cursor);
    Code = src.Read(cursor);
    // The checksum word is skipped: it is checked, not stored.
    src.ReadWordBE(cursor);
    src.CopyRange(Data, cursor, end - cursor);
}

TIpFrame::TIpFrame() {
    for (int i = 0; i < 4; ++i) {
        Source.Append(0);
        Dest.Append(0);
    }
}

// Source, destination, a zero byte and the protocol make ten bytes; TUdpFrame then appends the
// two-byte UDP length.
void TIpFrame::PreparePseudoHeader() {
    Udp.PseudoHeader.Clear();
    for (int i = 0; i < 4; ++i) Udp.PseudoHeader.Append(Source.At(i));
    for (int i = 0; i < 4; ++i) Udp.PseudoHeader.Append(Dest.At(i));
    Udp.PseudoHeader.Append(0);
    Udp.PseudoHeader.Append(Protocol);
}

const TCodeBuf &TIpFrame::Encode() {
    Encoded.Clear();
    HeaderLength = 20 + Options.Size();
    // Version goes in the high nibble and the header length in 32-bit words in the low nibble;
    // Version 4 with no options gives 0x45.
    Encoded.Append(static_cast<uint8_t>(Version * 16 + HeaderLength / 4));
    Encoded.Append(TypeOfService);
    Encoded.AppendWordBE(0);
    Encoded.AppendWordBE(Identification);
    // The flag bits go in the high byte of the flags word; the fragment offset is always written
    // as 0.
    Encoded.Append(static_cast<uint8_t>((DontFragment ? 64 : 0) + (MoreFragments ? 32 : 0)));
    Encoded.Append(0);
    Encoded.Append(TimeToLive);
    Encoded.Append(Protocol);
    Encoded.AppendWordBE(0);
    for (int i = 0; i < 4; ++i) Encoded.Append(Source.At(i));
    for (int i = 0; i < 4; ++i) Encoded.Append(Dest.At(i));
    Encoded.Append(Options);
    // For UDP, Data is replaced by a freshly encoded segment, which needs the pseudo header first;
    // other protocols send Data as it stands.
    if (Protocol == 17) {
        PreparePseudoHeader();
        Data = Udp.Encode();
    }
    Encoded.Append(Data);
    TotalLength = static_cast<uint16_t>(HeaderLength + Data.Size());
    Encoded.SetWordBE(2, TotalLength);
    // The header checksum is computed last, after the total length is patched, and over the header
    // only, while its own field is still 0.
    Encoded.SetWordBE(10, InternetChecksum(Encoded, 0, HeaderLength));
    ChecksumState = 0;
    return Encoded;
}

// HeaderLength comes from the first byte. The checksum over that many bytes, field included, is 0
// when right.
void TIpFrame::Decode(const TCodeBuf &src, int &cursor, int end) {
    int start = cursor;
    uint8_t b = src.Read(cursor);
    Version = b >> 4;
    HeaderLength = (b & 15) * 4;
    ChecksumState = InternetChecksum(src, start, start + HeaderLength);
    TypeOfService = src.Read(cursor);
    TotalLength = src.ReadWordBE(cursor);
    Identification = src.ReadWordBE(cursor);
    uint8_t flags = src.Read(cursor);
    DontFragment = (flags >> 6) & 1;
    MoreFragments = (flags >> 5) & 1;
    src.Read(cursor);
    TimeToLive = src.Read(cursor);
    Protocol = src.Read(cursor);
    src.ReadWordBE(cursor);
    src.CopyRange(Source, cursor, 4);
    src.CopyRange(Dest, cursor, 4);
    // A header length under 20 copies no options and leaves Options empty.
    src.CopyRange(Options, cursor, HeaderLength - 20);
    // The payload start is kept apart from the cursor. ICMP and UDP decode up to end, and other
    // protocols skip TotalLength minus the header length. Data is then copied from that start by
    // the same size, with fillers if the frame is shorter.
    int payload = cursor;
    int dataSize = TotalLength - HeaderLength;
    if (Protocol == 1) {
        Icmp.Decode(src, cursor, end);
    } else if (Protocol == 17) {
        PreparePseudoHeader();
        Udp.Decode(src, cursor, end);
    } else if (dataSize > 0) {
        cursor += dataSize;
    }
    src.CopyRange(Data, payload, dataSize);
}

const TCodeBuf &TElseFrame::Encode() {
    // Unknown protocols pass their bytes through unchanged.
    Encoded = Data;
    return Encoded;
}
void TElseFrame::Decode(const TCodeBuf &src, int &cursor, int end) { src.CopyRange(Data, cursor, end - cursor); }

// ---- descriptions

std::string CodeName(int code) {
    static const char *names[] = {
        QT_TRANSLATE_NOOP("ppp", "配置请求"), QT_TRANSLATE_NOOP("ppp", "配置确认"), QT_TRANSLATE_NOOP("ppp", "配置否认"),
        QT_TRANSLATE_NOOP("ppp", "配置拒绝"), QT_TRANSLATE_NOOP("ppp", "终止请求"), QT_TRANSLATE_NOOP("ppp", "终止确认"),
        QT_TRANSLATE_NOOP("ppp", "代码拒绝"), QT_TRANSLATE_NOOP("ppp", "协议拒绝"), QT_TRANSLATE_NOOP("ppp", "Echo请求"),
        QT_TRANSLATE_NOOP("ppp", "Echo响应"), QT_TRANSLATE_NOOP("ppp", "丢弃请求")};
    // Codes 1 to 11 index the table; any other code gets an empty name.
    return code >= 1 && code <= 11 ? Word(names[code - 1]) : "";
}

namespace {
template <class Frame>
std::string PacketHead(const Frame &f) {
    // Without a translator, code 9 and identifier 2 read as 命令[9'Echo请求'],标识号[2].
    return Field(QT_TRANSLATE_NOOP("ppp", "命令")) + std::to_string(f.Code) + "'" + CodeName(f.Code) + "']" + "," +
           Field(QT_TRANSLATE_NOOP("ppp", "标识号")) + std::to_string(f.Identifier) + "]";
}
}  // namespace

std::string DescribeLcp(const TLcpFrame &f) {
    std::string s = PacketHead(f);
    // Configure codes list only the option types; other codes show Data in hex.
    if (IsConfigureCode(f.Code)) {
        s += "," + Field(QT_TRANSLATE_NOOP("ppp", "配置项"));
        if (f.Options.Count() == 0) s += Empty();
        for (int i = 0; i < f.Options.Count(); ++i) {
            if (i) s += ",";
            s += std::to_string(f.Options.Item(i)->Type);
        }
        s += "]";
    } else {
        s += "," + Field(QT_TRANSLATE_NOOP("ppp", "代码")) + f.Data.ToHex() + "]";
    }
    return s;
}

std::string DescribeIpcp(const TIpcpFrame &f) {
    std::string s = PacketHead(f) + "," + Field(QT_TRANSLATE_NOOP("ppp", "配置项"));
    if (f.Options.Count() == 0) s += Empty();
    for (int i = 0; i < f.Options.Count(); ++i) {
        const TIpcpConfig *o = f.Options.Item(i);
        if (i) s += ",";
        // Option type 3 is shown as a dotted address, and every other option as hex.
        s += std::to_string(o->Type) + "'" + (o->Type == 3 ? o->Data.ToDotted() : o->Data.ToHex()) + "'";
    }
    return s + "]";
}

namespace {
std::string UpperName(int protocol) {
    switch (protocol) {
    case 1: return "ICMP";
    case 6: return "TCP";
    case 17: return "UDP";
    default: return Word(QT_TRANSLATE_NOOP("ppp", "未知"));
    }
}
std::string IcmpTypeName(int t) {
    switch (t) {
    case 0: return Word(QT_TRANSLATE_NOOP("ppp", "回送应答"));
    case 3: return Word(QT_TRANSLATE_NOOP("ppp", "目的站不可达"));
    case 4: return Word(QT_TRANSLATE_NOOP("ppp", "源站抑制"));
    case 5: return Word(QT_TRANSLATE_NOOP("ppp", "重定向"));
    case 8: return Word(QT_TRANSLATE_NOOP("ppp", "回送请求"));
    case 11: return Word(QT_TRANSLATE_NOOP("ppp", "超时"));
    case 17: return Word(QT_TRANSLATE_NOOP("ppp", "地址掩码请求"));
    case 18: return Word(QT_TRANSLATE_NOOP("ppp", "地址掩码响应"));
    default: return Word(QT_TRANSLATE_NOOP("ppp", "未知"));
    }
}
}  // namespace

std::string DescribeUdp(const TUdpFrame &f) {
    return Field(QT_TRANSLATE_NOOP("ppp", "源端口")) + std::to_string(f.SourcePort) + "]" + "," +
           Field(QT_TRANSLATE_NOOP("ppp", "目的端口")) + std::to_string(f.DestPort) + "]" + "," +
           Field(QT_TRANSLATE_NOOP("ppp", "长度")) + std::to_string(f.Length) + "]" + "," +
           Field(QT_TRANSLATE_NOOP("ppp", "校验和")) + RightWrong(f.ChecksumState) + "]" + "," +
           Field(QT_TRANSLATE_NOOP("ppp", "数据区")) + f.Data.ToHex() + "]";
}

std::string DescribeIcmp(const TIcmpFrame &f) {
    return Field(QT_TRANSLATE_NOOP("ppp", "类型")) + std::to_string(f.Type) + "'" + IcmpTypeName(f.Type) + "']" +
           ",Code[" + std::to_string(f.Code) + "]" + "," + Field(QT_TRANSLATE_NOOP("ppp", "ICMP数据")) + f.Data.ToHex() +
           "]";
}

std::string DescribeIp(const TIpFrame &f) {
    std::string name = UpperName(f.Protocol);
    const std::string upper = Word(QT_TRANSLATE_NOOP("ppp", "上层协议"));
    std::string s = Field(QT_TRANSLATE_NOOP("ppp", "版本号")) + std::to_string(f.Version) + "]" + "," +
                    Field(QT_TRANSLATE_NOOP("ppp", "包头长度")) + std::to_string(f.HeaderLength) + "]" + "," +
                    Field(QT_TRANSLATE_NOOP("ppp", "源Ip")) + f.Source.ToDotted() + "]" + "," +
                    Field(QT_TRANSLATE_NOOP("ppp", "目的Ip")) + f.Dest.ToDotted() + "]" + "," +
                    Field(QT_TRANSLATE_NOOP("ppp", "标识号")) + "0x" + Hex4(f.Identification) + "]" + "," + upper + "[" +
                    std::to_string(f.Protocol) + "'" + name + "']" + "," +
                    Field(QT_TRANSLATE_NOOP("ppp", "服务类型")) + "0x" + Hex2(f.TypeOfService) + "]" + "," +
                    Field(QT_TRANSLATE_NOOP("ppp", "Ip帧长")) + std::to_string(f.TotalLength) + "]" + "," +
                    Field(QT_TRANSLATE_NOOP("ppp", "分段标志")) + std::to_string(f.DontFragment) + "," +
                    std::to_string(f.MoreFragments) + "]" + "," + Field(QT_TRANSLATE_NOOP("ppp", "生存时间")) +
                    std::to_string(f.TimeToLive) + "]" + "," + Field(QT_TRANSLATE_NOOP("ppp", "校验和")) +
                    RightWrong(f.ChecksumState) + "]" + "," + Field(QT_TRANSLATE_NOOP("ppp", "选项与填充")) +
                    HexOrEmpty(f.Options) + "]" + "," + Field(QT_TRANSLATE_NOOP("ppp", "数据部分")) + HexOrEmpty(f.Data) +
                    "]";
    // A second, indented line describes the upper layer. Only ICMP and UDP add fields; any other
    // protocol ends after its label.
    s += "\r\n  " + upper + "{" + name + "}:";
    if (f.Protocol == 1) s += DescribeIcmp(f.Icmp);
    if (f.Protocol == 17) s += DescribeUdp(f.Udp);
    return s;
}

}  // namespace ppp
