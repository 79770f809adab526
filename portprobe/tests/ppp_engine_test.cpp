/*
 * Tests the PPP engine in layers. TCodeBuf is the byte buffer whose reads past the end give a
 * filler byte. TPppProtocol composes escaped frames with an FCS, splits a byte stream into frames
 * and describes them as text. TPppSession answers LCP and IPCP by itself and runs the button and
 * UDP commands. The helpers build frames through a fresh TPppProtocol, WrapFrame builds them by
 * hand around raw bytes, and Recorder captures what a session sends and shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ppp/pppprotocol.h"

using namespace ppp;

namespace {

// Turns byte values into a string, so zeros and values above 0x7F keep their place.
std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

// Hex of a raw string, produced by TCodeBuf's own ToHex.
std::string Hex(const std::string &s) {
    TCodeBuf b;
    b.FromText(s);
    return b.ToHex();
}

// Collects the frames a session sends and the lines it shows.
struct Recorder {
    TPppSession s;
    std::vector<std::string> sent;
    std::vector<std::string> lines;
    Recorder() {
        s.Send = [this](const std::string &b) { sent.push_back(b); };
        s.AddLine = [this](const std::string &l) { lines.push_back(l); };
    }
    // Feed passes the bytes in as received input, which may trigger answers through Send.
    void Feed(const std::string &b) { s.Feed(reinterpret_cast<const uint8_t *>(b.data()), static_cast<int>(b.size())); }
};

// Escaped frame around raw bytes (address .. information), with its FCS.
std::string WrapFrame(const TCodeBuf &body) {
    // The FCS runs over the body from kFcsInit and is complemented, and its low byte is written
    // first. Body and FCS bytes are escaped, and only the two flags are written bare.
    uint16_t fcs = static_cast<uint16_t>(~FcsUpdate(kFcsInit, body.Data(), static_cast<size_t>(body.Size())));
    TCodeBuf out;
    out.Append(0x7E);
    for (int i = 0; i < body.Size(); ++i) out.AppendEscaped(body.At(i));
    out.AppendEscaped(static_cast<uint8_t>(fcs));
    out.AppendEscaped(static_cast<uint8_t>(fcs >> 8));
    out.Append(0x7E);
    return out.ToText();
}

// Composes a frame with a fresh engine prepared by fn.
template <class Fn>
std::string Compose(Fn fn) {
    TPppProtocol p;
    fn(p);
    return p.ComposeText();
}

// Option type 1 carries its value in Mru as 1500; every other type carries the raw bytes given.
std::string LcpRequest(uint8_t id, std::initializer_list<std::pair<uint8_t, std::string>> opts) {
    return Compose([&](TPppProtocol &p) {
        p.Protocol = kProtoLcp;
        p.Lcp.Code = 1;
        p.Lcp.Identifier = id;
        for (auto &[t, d] : opts) {
            TLcpConfig *o = p.Lcp.Options.Add();
            o->Type = t;
            if (t == 1)
                o->Mru = 1500;
            else
                o->Data.FromText(d);
        }
    });
}

// Option type 3 is filled from dotted text, every other type from raw bytes.
std::string IpcpFrame(uint8_t code, uint8_t id, std::initializer_list<std::pair<uint8_t, std::string>> opts) {
    return Compose([&](TPppProtocol &p) {
        p.Protocol = kProtoIpcp;
        p.Ipcp.Code = code;
        p.Ipcp.Identifier = id;
        for (auto &[t, d] : opts) {
            TIpcpConfig *o = p.Ipcp.Options.Add();
            o->Type = t;
            if (t == 3)
                o->Data.FromDotted(d);
            else
                o->Data.FromText(d);
        }
    });
}

}  // namespace

// A read past the end returns the buffer's size as the byte. At offset 2 of a 3-byte buffer, the
// big-endian word is 0x56 followed by 3, giving 0x5603, and the cursor still moves by 2. Set
// beyond the end changes nothing. CopyRange from 1 for 4 bytes gives 34 56 and then two fillers of
// 03.
TEST(CodeBuf, ReadsPastTheEndGiveTheSizeFillerAndSetIgnoresThem) {
    TCodeBuf b;
    b.FromText(Bytes({0x12, 0x34, 0x56}));
    int c = 2;
    EXPECT_EQ(b.ReadWordBE(c), 0x5603);  // second byte is the filler (size 3)
    EXPECT_EQ(c, 4);
    b.Set(7, 0xAA);
    EXPECT_EQ(b.Size(), 3);
    TCodeBuf t;
    c = 1;
    b.CopyRange(t, c, 4);
    EXPECT_EQ(t.ToHex(), "34560303");
    c = 0;
    EXPECT_EQ(b.ReadWordLE(c), 0x3412);
}

// The bulk copy must read exactly what byte-by-byte reads would, fillers
// included, wherever the range starts and ends.
TEST(CodeBuf, CopyRangeMatchesByteReadsInsideAndOutsideTheData) {
    // From and count run over negative, inside and beyond-end values. A negative count copies
    // nothing and leaves the cursor where it was.
    TCodeBuf b;
    b.FromText(Bytes({0x10, 0x20, 0x30, 0x40, 0x50}));
    for (int from = -3; from <= 7; ++from) {
        for (int count = -1; count <= 9; ++count) {
            std::string want;
            for (int i = from; i < from + count; ++i) want += static_cast<char>(b.At(i));
            TCodeBuf t;
            t.Append(0xEE);  // stale contents go
            int c = from;
            b.CopyRange(t, c, count);
            EXPECT_EQ(t.ToText(), want) << from << "+" << count;
            EXPECT_EQ(c, from + std::max(count, 0)) << from << "+" << count;
        }
    }
}

TEST(CodeBuf, DottedAddressStopsAtTheFirstBadPart) {
    struct Case { const char *text; const char *hex; } cases[] = {
        {"192.168.1.20", "C0A80114"}, {"10.0.x.1", "0A00"}, {"", ""}, {"256.1.1.1", ""}, {"1.2.3", "010203"},
    };
    for (auto &c : cases) {
        TCodeBuf b;
        b.FromDotted(c.text);
        EXPECT_EQ(b.ToHex(), c.hex) << c.text;
    }
    TCodeBuf a;
    a.FromDotted("10.64.0.255");
    EXPECT_EQ(a.ToDotted(), "10.64.0.255");
}

TEST(CodeBuf, InternetChecksumOfDataWithItsChecksumVerifiesToZero) {
    TCodeBuf b;  // RFC 1071 example words, plus an odd trailing byte
    b.FromText(Bytes({0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7, 0xAB}));
    // Appending this checksum after the data makes the checksum over the whole buffer come out 0.
    uint16_t cs = InternetChecksum(b, 0, b.Size());
    b.Append(0x00);  // pad the odd byte so the checksum lands on a word
    b.AppendWordBE(cs);
    EXPECT_EQ(InternetChecksum(b, 0, b.Size()), 0);
}

// A default engine composes an LCP request with code 1, id 1 and length 4. In the escaped text
// each byte below 0x20 becomes 7D followed by the byte XOR 0x20: 03 gives 7D23, 01 gives 7D21, 00
// gives 7D20 and 04 gives 7D24. FF, C0, 21 and the FCS bytes pass unchanged.
TEST(PppCompose, EmptyLcpRequestIsEscapedWithRfc1662Fcs) {
    TPppProtocol p;
    std::string text = p.ComposeText();
    EXPECT_EQ(p.Unescaped.ToHex(), "7EFF03C02101010004D1B57E");
    EXPECT_EQ(Hex(text), "7EFF7D23C0217D217D217D207D24D1B57E");
}

// 0x7E, 0x7D and 0x1F become 7D5E, 7D5D and 7D3F; 0x20 passes as is, and 0x00 becomes 7D20.
TEST(PppCompose, EscapesFlagEscapeAndControlBytesInsideTheFrame) {
    std::string text = Compose([](TPppProtocol &p) {
        p.Protocol = 0x4021;
        p.Else.Data.FromText(Bytes({0x7E, 0x7D, 0x1F, 0x20, 0x00}));
    });
    std::string hex = Hex(text);
    EXPECT_NE(hex.find("7D5E7D5D7D3F207D20"), std::string::npos) << hex;
    EXPECT_EQ(text.find('\x7E', 1), text.size() - 1);  // no bare flag inside
}

// A closing flag does not also open the next frame, so a second frame missing its opening flag is
// lost. Bytes before the first flag are dropped, as are frames with a bad FCS and frames too short
// to decode. Extra flags between frames are skipped.
TEST(PppReceive, DelimitsFramesByTheirOwnFlags) {
    std::string lcp = LcpRequest(7, {});
    std::string second = LcpRequest(9, {});
    struct Case {
        const char *name;
        std::string stream;
        std::vector<int> ids;  // identifiers decoded, in order
    } cases[] = {
        {"garbage before the first flag", Bytes({0x41, 0x54, 0x0D, 0x7D, 0x23}) + lcp, {7}},
        {"two frames sharing one flag", lcp + second.substr(1), {7}},
        {"two frames with their own flags", lcp + second, {7, 9}},
        {"bad FCS dropped", lcp.substr(0, lcp.size() - 2) + "\x01\x7E" + second, {9}},
        {"short frame dropped", Bytes({0x7E, 0xFF, 0x03, 0xC0, 0x21, 0x7E}) + second, {9}},
        {"flags between frames", "\x7E\x7E\x7E" + lcp + "\x7E" + second, {7, 9}},
    };
    for (auto &c : cases) {
        TPppProtocol p;
        std::vector<int> ids;
        p.SetOnFrame([&](void *, TPppProtocol &e) { ids.push_back(e.Lcp.Identifier); }, nullptr);
        p.FeedBytes(c.stream);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

// Feeding one byte per FeedBytes call still yields exactly one frame, with the MRU and the raw
// option decoded.
TEST(PppReceive, FrameSplitOverManyBlocksIsAssembled) {
    std::string frame = LcpRequest(42, {{1, ""}, {5, Bytes({1, 2, 3, 4})}});
    TPppProtocol p;
    int n = 0;
    p.SetOnFrame([&](void *, TPppProtocol &) { ++n; }, nullptr);
    for (char c : frame) p.FeedBytes(std::string(1, c));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(p.Lcp.Identifier, 42);
    ASSERT_EQ(p.Lcp.Options.Count(), 2);
    EXPECT_EQ(p.Lcp.Options.Item(0)->Mru, 1500);
    EXPECT_EQ(p.Lcp.Options.Item(1)->Data.ToHex(), "01020304");
}

// Options are reused from packet to packet: each decode must look exactly
// like a fresh engine's decode of the same frame.
TEST(PppReceive, ReusedOptionsCarryNothingOver) {
    // Each frame is decoded by the reused engine and by a fresh one, and the option dumps,
    // descriptions and recomposed text must match. The second frame puts raw data where the first
    // had the MRU. The IPCP frames follow the LCP ones, so each protocol's list gets reused.
    const std::string frames[] = {
        LcpRequest(1, {{1, ""}, {5, Bytes({1, 2, 3, 4})}, {3, Bytes({0xC0, 0x23})}}),
        LcpRequest(2, {{5, Bytes({9, 8, 7, 6})}}),  // the slot of the MRU option now holds data
        LcpRequest(3, {}),
        LcpRequest(4, {{2, Bytes({0, 0, 0, 0})}, {1, ""}, {7, ""}, {8, ""}}),
        IpcpFrame(1, 5, {{3, "10.0.0.2"}, {129, Bytes({8, 8, 8, 8})}}),
        IpcpFrame(3, 6, {{3, "192.168.1.1"}}),
    };
    // The options of the packet just decoded (the other protocol's stay).
    auto options = [](const TPppProtocol &p) {
        std::string s;
        for (int i = 0; p.Protocol == kProtoLcp && i < p.Lcp.Options.Count(); ++i) {
            const TLcpConfig *o = p.Lcp.Options.Item(i);
            s += "L" + std::to_string(o->Type) + "/" + std::to_string(o->Length) + "/" + std::to_string(o->Mru) + "/" +
                 o->Data.ToHex() + "/" + o->Encoded.ToHex() + " ";
        }
        for (int i = 0; p.Protocol == kProtoIpcp && i < p.Ipcp.Options.Count(); ++i) {
            const TIpcpConfig *o = p.Ipcp.Options.Item(i);
            s += "I" + std::to_string(o->Type) + "/" + std::to_string(o->Length) + "/" + o->Data.ToHex() + "/" +
                 o->Encoded.ToHex() + " ";
        }
        return s;
    };
    TPppProtocol reused;
    for (const std::string &f : frames) {
        TPppProtocol fresh;
        fresh.DecodeText(f);
        reused.DecodeText(f);
        EXPECT_EQ(options(reused), options(fresh)) << Hex(f);
        EXPECT_EQ(reused.Describe(), fresh.Describe());
        EXPECT_EQ(reused.ComposeText(), fresh.ComposeText());
    }
    // Deleting keeps the others where they are; an option added later is new.
    TIpcpConfigs &list = reused.Ipcp.Options;
    list.Clear();
    for (uint8_t t : {3, 129, 131}) list.Add()->Type = t;
    TIpcpConfig *last = list.Item(2);
    last->Data.FromText("x");
    // After deleting item 1, index 1 holds the very object that was at index 2, so pointers to
    // later items stay valid. Find then reports type 129 as absent with -1.
    list.Delete(1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(0)->Type, 3);
    EXPECT_EQ(list.Item(1), last);
    EXPECT_EQ(list.Find(129), -1);
    // An added item has zero type, length and data, and an index past Count gives nullptr.
    TIpcpConfig *added = list.Add();
    EXPECT_EQ(added->Type, 0);
    EXPECT_EQ(added->Length, 0);
    EXPECT_EQ(added->Data.Size(), 0);
    EXPECT_EQ(list.Item(3), nullptr);
}

// Status reports the three outcomes: too few bytes, a flipped bit in byte 5 that breaks the FCS,
// and a good frame.
TEST(PppReceive, StatusesOfDecodeText) {
    TPppProtocol p;
    p.DecodeText(Bytes({0x7E, 0xFF, 0x7E}));
    EXPECT_EQ(p.Status, kDecodeTooShort);
    std::string bad = LcpRequest(1, {});
    bad[5] ^= 0x01;
    p.DecodeText(bad);
    EXPECT_EQ(p.Status, kDecodeFcsError);
    p.DecodeText(LcpRequest(1, {}));
    EXPECT_EQ(p.Status, kDecodeGood);
}

// A flag followed by 100000 bytes and no closing flag must leave the accumulator at 16384 bytes or
// less. A whole frame sent after that still decodes.
TEST(PppReceive, EndlessFrameWithoutClosingFlagDoesNotGrowWithoutBound) {
    TPppProtocol p;
    std::string junk(100000, 'A');
    p.FeedBytes("\x7E" + junk);
    EXPECT_LE(p.Accumulator.Size(), 16384);
    int n = 0;
    p.SetOnFrame([&](void *, TPppProtocol &) { ++n; }, nullptr);
    p.FeedBytes(LcpRequest(3, {}));
    EXPECT_EQ(n, 1);
}

// One engine decodes every case, so each description also checks that nothing carries over from
// the previous frame. Unknown LCP code 12 gets an empty name, and the default identifier is 1.
TEST(PppDescribe, TextsOfEveryProtocol) {
    TPppProtocol p;
    struct Case { std::string frame; std::string text; } cases[] = {
        {LcpRequest(1, {}), "链路控制协议[0XC021],命令[1'配置请求'],标识号[1],配置项[空]"},
        {LcpRequest(2, {{1, ""}, {2, Bytes({0, 0, 0, 0})}, {5, "abcd"}}),
         "链路控制协议[0XC021],命令[1'配置请求'],标识号[2],配置项[1,2,5]"},
        {Compose([](TPppProtocol &e) {
             e.Lcp.Code = 9;
             e.Lcp.Identifier = 4;
             e.Lcp.Data.FromText(Bytes({0x12, 0x34, 0x56, 0x78}));
         }),
         "链路控制协议[0XC021],命令[9'Echo请求'],标识号[4],代码[12345678]"},
        {Compose([](TPppProtocol &e) { e.Lcp.Code = 12; }), "链路控制协议[0XC021],命令[12''],标识号[1],代码[]"},
        {IpcpFrame(3, 5, {{3, "10.0.0.2"}, {2, Bytes({0x00, 0x2D, 0x0F, 0x01})}}),
         "网络控制协议[0X8021],命令[3'配置否认'],标识号[5],配置项[3'10.0.0.2',2'002D0F01']"},
        {IpcpFrame(1, 1, {}), "网络控制协议[0X8021],命令[1'配置请求'],标识号[1],配置项[空]"},
        {Compose([](TPppProtocol &e) {
             e.Protocol = 0x80FD;
             e.Else.Data.FromText(Bytes({1, 2}));
         }),
         "未知协议[0X80FD],数据[0102]"},
    };
    for (auto &c : cases) {
        p.DecodeText(c.frame);
        ASSERT_EQ(p.Status, kDecodeGood);
        EXPECT_EQ(p.Describe(), c.text);
    }
}

// The IP length of 31 is the 20-byte header, the 8-byte UDP header and 3 data bytes. The UDP
// length of 11 is 8 + 3.
TEST(PppDescribe, UdpDatagramWithItsChecksums) {
    std::string frame = Compose([](TPppProtocol &e) {
        e.Protocol = kProtoIp;
        e.Ip.Identification = 0x9D01;
        e.Ip.DontFragment = 0;
        e.Ip.TimeToLive = 128;
        e.Ip.Source.FromDotted("10.0.0.2");
        e.Ip.Dest.FromDotted("10.0.0.1");
        e.Ip.Udp.SourcePort = 2048;
        e.Ip.Udp.DestPort = 2045;
        e.Ip.Udp.Data.FromText("AB\r");
    });
    TPppProtocol p;
    p.DecodeText(frame);
    ASSERT_EQ(p.Status, kDecodeGood);
    std::string head =
        "Ip协议[0X0021],版本号[4],包头长度[20],源Ip[10.0.0.2],目的Ip[10.0.0.1],标识号[0x9D01],"
        "上层协议[17'UDP'],服务类型[0x00],Ip帧长[31],分段标志[0,0],生存时间[128],校验和[对],"
        "选项与填充[空],数据部分[080007FD000B";
    std::string tail = "41420D]\r\n  上层协议{UDP}:源端口[2048],目的端口[2045],长度[11],校验和[对],数据区[41420D]";
    std::string s = p.Describe();
    EXPECT_EQ(s.substr(0, head.size()), head);
    ASSERT_GE(s.size(), tail.size());
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);

    // UDP checksum 0 means "none" and counts as correct; any other wrong value,
    // or a damaged IP header, is shown as wrong.
    struct Case { int at; int value; const char *ip; const char *udp; } cases[] = {
        {26, 0x0000, "校验和[对]", "校验和[对],数据区"},
        {26, 0x1234, "校验和[对]", "校验和[错],数据区"},
        {10, 0x0000, "校验和[错]", "校验和[对],数据区"},
    };
    // Each case re-encodes the IP packet and overwrites one word. Offset 26 (20-byte IP header
    // plus 6) is the UDP checksum, and offset 10 is the IP header checksum. Zero in the IP header
    // checksum shows as wrong, while zero in the UDP checksum shows as right.
    for (auto &c : cases) {
        TCodeBuf body;  // address, control, protocol, IP packet
        body.FromText(Bytes({0xFF, 0x03, 0x00, 0x21}));
        TCodeBuf ip = p.Ip.Encoded;
        TPppProtocol e;
        e.DecodeText(frame);
        ip = e.Ip.Encode();
        ip.SetWordBE(c.at, static_cast<uint16_t>(c.value));
        body.Append(ip);
        TPppProtocol d;
        d.DecodeText(WrapFrame(body));
        ASSERT_EQ(d.Status, kDecodeGood);
        std::string t = d.Describe();
        EXPECT_NE(t.find(std::string(",生存时间[128],") + c.ip), std::string::npos) << t;
        EXPECT_NE(t.find(c.udp), std::string::npos) << t;
    }
}

// The ICMP checksum F7FE is the complement of 0x0800 + 0x0001, the sum of the other two words, so
// ChecksumState is 0. Upper protocol 6 is named TCP and gets its own heading; none of its fields
// are checked.
TEST(PppDescribe, IcmpEchoRequestAndUnknownUpperProtocol) {
    TPppProtocol p;
    p.Protocol = kProtoIp;
    p.Ip.Protocol = 1;
    p.Ip.Data.FromText(Bytes({8, 0, 0xF7, 0xFE, 0, 1}));  // checksum filled in by hand: valid
    std::string frame = p.ComposeText();
    TPppProtocol d;
    d.DecodeText(frame);
    ASSERT_EQ(d.Status, kDecodeGood);
    std::string s = d.Describe();
    EXPECT_NE(s.find("上层协议[1'ICMP']"), std::string::npos) << s;
    EXPECT_NE(s.find("上层协议{ICMP}:类型[8'回送请求'],Code[0],ICMP数据[0001]"), std::string::npos) << s;
    EXPECT_EQ(d.Ip.Icmp.ChecksumState, 0);

    p.Ip.Protocol = 6;
    d.DecodeText(p.ComposeText());
    EXPECT_NE(d.Describe().find("上层协议[6'TCP']"), std::string::npos);
    EXPECT_NE(d.Describe().find("上层协议{TCP}:"), std::string::npos);
}

// Header byte 0x4F gives version 4 and 15 words, which is 60 bytes, and total 0x03E8 is 1000. So
// the options take 60 - 20 = 40 bytes and the data 1000 - 60 = 940, all read past the 6-byte
// source as the filler 6.
TEST(PppDecode, TruncatedIpPacketReadsFillersAndNeverOverruns) {
    // An IP header claiming 60 bytes of header and 1000 of total in a 6-byte payload.
    TCodeBuf src;
    src.FromText(Bytes({0x4F, 0x00, 0x03, 0xE8, 0x00, 0x11}));
    TIpFrame ip;
    int c = 0;
    ip.Decode(src, c, src.Size());
    EXPECT_EQ(ip.HeaderLength, 60);
    EXPECT_EQ(ip.TotalLength, 1000);
    EXPECT_EQ(ip.Options.Size(), 40);
    EXPECT_EQ(ip.Data.Size(), 940);
    EXPECT_EQ(ip.Data.At(0), 6);  // filler: the source's size

    // The same through the whole receive path, UDP this time.
    TCodeBuf body;
    // Total length 0xFFFF and protocol 0x11 in a 10-byte packet still decode as good and reach the
    // UDP description.
    body.FromText(Bytes({0xFF, 0x03, 0x00, 0x21, 0x45, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0x40, 0x11}));
    TPppProtocol p;
    p.DecodeText(WrapFrame(body));
    EXPECT_EQ(p.Status, kDecodeGood);
    EXPECT_NE(p.Describe().find("上层协议{UDP}:"), std::string::npos);
}

// A request with options gets every option rejected under the same identifier (0x37 shows as 55).
// A request with none gets an ack, then the session's own empty request. A terminate request (code
// 5) gets code 6. An ack needs no answer, and with Passive set nothing is sent.
TEST(PppAutoAnswer, LcpRequestsAreRejectedOrAcknowledgedWithTheirIdentifier) {
    Recorder r;
    r.Feed(LcpRequest(0x37, {{1, ""}, {2, Bytes({0, 0, 0, 0})}}));
    ASSERT_EQ(r.sent.size(), 1u);
    TPppProtocol d;
    d.DecodeText(r.sent[0]);
    EXPECT_EQ(d.Lcp.Code, 4);
    EXPECT_EQ(d.Lcp.Identifier, 0x37);
    EXPECT_EQ(d.Lcp.Options.Count(), 2);  // every option rejected
    ASSERT_GE(r.lines.size(), 3u);
    // Each received frame is shown after an empty line, followed by each answer sent.
    EXPECT_EQ(r.lines[0], "");
    EXPECT_EQ(r.lines[1], "返回<<==链路控制协议[0XC021],命令[1'配置请求'],标识号[55],配置项[1,2]");
    EXPECT_EQ(r.lines[2], "发送==>>链路控制协议[0XC021],命令[4'配置拒绝'],标识号[55],配置项[1,2]");

    r.sent.clear();
    r.Feed(LcpRequest(0x38, {}));
    ASSERT_EQ(r.sent.size(), 2u);
    d.DecodeText(r.sent[0]);
    EXPECT_EQ(d.Lcp.Code, 2);
    EXPECT_EQ(d.Lcp.Identifier, 0x38);
    d.DecodeText(r.sent[1]);
    EXPECT_EQ(d.Lcp.Code, 1);
    EXPECT_EQ(d.Lcp.Options.Count(), 0);

    r.sent.clear();
    r.Feed(Compose([](TPppProtocol &e) { e.Lcp.Code = 5; e.Lcp.Identifier = 0x40; }));
    ASSERT_EQ(r.sent.size(), 1u);
    d.DecodeText(r.sent[0]);
    EXPECT_EQ(d.Lcp.Code, 6);
    EXPECT_EQ(d.Lcp.Identifier, 0x40);

    r.sent.clear();  // echo replies and acks need no answer; passive mode answers nothing
    r.Feed(Compose([](TPppProtocol &e) { e.Lcp.Code = 2; }));
    r.s.Passive = true;
    r.Feed(LcpRequest(0x41, {}));
    EXPECT_TRUE(r.sent.empty());
}

// The session keeps the peer's address from its request, acks it, and requests LocalAddressText
// under the same identifier. A nak carrying an address makes that address the new request. The ack
// that follows sets LocalAddressText and calls OnLocalAddress.
TEST(PppAutoAnswer, IpcpAddressNegotiation) {
    Recorder r;
    r.s.LocalAddressText = "0.0.0.0";
    r.s.RemoteHostText = "172.16.0.9";
    TPppProtocol d;

    // The server's own address: acknowledge, then request ours.
    r.Feed(IpcpFrame(1, 3, {{3, "10.0.0.1"}}));
    ASSERT_EQ(r.sent.size(), 2u);
    EXPECT_EQ(r.s.Engine().PeerAddress.ToDotted(), "10.0.0.1");
    d.DecodeText(r.sent[0]);
    EXPECT_EQ(d.Describe(), "网络控制协议[0X8021],命令[2'配置确认'],标识号[3],配置项[3'10.0.0.1']");
    d.DecodeText(r.sent[1]);
    EXPECT_EQ(d.Describe(), "网络控制协议[0X8021],命令[1'配置请求'],标识号[3],配置项[3'0.0.0.0']");

    // Nak with a suggestion: request it; its ack makes it our address.
    r.sent.clear();
    r.Feed(IpcpFrame(3, 3, {{3, "10.0.0.2"}}));
    ASSERT_EQ(r.sent.size(), 1u);
    d.DecodeText(r.sent[0]);
    EXPECT_EQ(d.Describe(), "网络控制协议[0X8021],命令[1'配置请求'],标识号[3],配置项[3'10.0.0.2']");
    bool told = false;
    r.s.OnLocalAddress = [&] { told = true; };
    r.Feed(IpcpFrame(2, 3, {{3, "10.0.0.2"}}));
    EXPECT_TRUE(told);
    EXPECT_EQ(r.s.LocalAddressText, "10.0.0.2");

    // A peer asking for an address gets the remote host's in a nak.
    r.sent.clear();
    r.Feed(IpcpFrame(1, 8, {{3, "0.0.0.0"}}));
    ASSERT_EQ(r.sent.size(), 1u);
    d.DecodeText(r.sent[0]);
    EXPECT_EQ(d.Describe(), "网络控制协议[0X8021],命令[3'配置否认'],标识号[8],配置项[3'172.16.0.9']");

    // Two or more options: everything but the address is rejected.
    r.sent.clear();
    // With three options, the two that are not the address are rejected in their order, and that
    // reject is the only frame sent.
    r.Feed(IpcpFrame(1, 9, {{2, Bytes({0x00, 0x2D, 0x0F, 0x01})}, {3, "10.0.0.1"}, {129, Bytes({0, 0, 0, 0})}}));
    ASSERT_EQ(r.sent.size(), 1u);
    d.DecodeText(r.sent[0]);
    EXPECT_EQ(d.Describe(), "网络控制协议[0X8021],命令[4'配置拒绝'],标识号[9],配置项[2'002D0F01',129'00000000']");

    r.sent.clear();
    // A terminate request (code 5) gets a terminate ack (code 6), as with LCP.
    r.Feed(IpcpFrame(5, 10, {}));
    ASSERT_EQ(r.sent.size(), 1u);
    d.DecodeText(r.sent[0]);
    EXPECT_EQ(d.Ipcp.Code, 6);
}

// The protocol reject carries the unknown protocol number followed by its information, as LCP
// data.
TEST(PppAutoAnswer, UnknownProtocolIsRejectedWithItsNumberAndInformation) {
    Recorder r;
    r.Feed(Compose([](TPppProtocol &e) {
        e.Protocol = 0x80FD;  // CCP
        e.Else.Data.FromText(Bytes({0x01, 0x02, 0x00, 0x04}));
    }));
    ASSERT_EQ(r.sent.size(), 1u);
    TPppProtocol d;
    d.DecodeText(r.sent[0]);
    EXPECT_EQ(d.Describe(), "链路控制协议[0XC021],命令[8'协议拒绝'],标识号[1],代码[80FD01020004]");
    r.sent.clear();
    r.Feed(Compose([](TPppProtocol &e) { e.Protocol = kProtoIp; }));
    EXPECT_TRUE(r.sent.empty());  // IP is shown, never answered
}

// Each button composes one frame with identifier 1 and shows it with the send prefix. LCP buttons
// carry no options. The IPCP request, ack and reject carry LocalAddressText as option 3, and the
// IPCP close carries nothing.
TEST(PppCommands, ButtonsOfBothTabs) {
    Recorder r;
    r.s.LocalAddressText = "10.1.2.3";
    TPppProtocol d;
    struct Case {
        bool lcp;
        TPppSession::Button b;
        const char *text;
    } cases[] = {
        {true, TPppSession::kRequest, "链路控制协议[0XC021],命令[1'配置请求'],标识号[1],配置项[空]"},
        {true, TPppSession::kAck, "链路控制协议[0XC021],命令[2'配置确认'],标识号[1],配置项[空]"},
        {true, TPppSession::kReject, "链路控制协议[0XC021],命令[4'配置拒绝'],标识号[1],配置项[空]"},
        {true, TPppSession::kClose, "链路控制协议[0XC021],命令[5'终止请求'],标识号[1],代码[]"},
        {false, TPppSession::kRequest, "网络控制协议[0X8021],命令[1'配置请求'],标识号[1],配置项[3'10.1.2.3']"},
        {false, TPppSession::kAck, "网络控制协议[0X8021],命令[2'配置确认'],标识号[1],配置项[3'10.1.2.3']"},
        {false, TPppSession::kReject, "网络控制协议[0X8021],命令[4'配置拒绝'],标识号[1],配置项[3'10.1.2.3']"},
        {false, TPppSession::kClose, "网络控制协议[0X8021],命令[5'终止请求'],标识号[1],配置项[空]"},
    };
    for (auto &c : cases) {
        r.sent.clear();
        r.lines.clear();
        c.lcp ? r.s.LcpCommand(c.b) : r.s.IpcpCommand(c.b);
        ASSERT_EQ(r.sent.size(), 1u);
        d.DecodeText(r.sent[0]);
        EXPECT_EQ(d.Describe(), c.text);
        EXPECT_EQ(r.lines.back(), std::string("发送==>>") + c.text);
    }
}

// SendUdp fills a fixed UDP template with the two addresses, sends it and shows its IP description
// as sent. Reading back its own datagram does not count as a received frame.
TEST(PppCommands, UdpSendFillsTheTemplateAndTestFrameActsAsReceived) {
    Recorder r;
    r.s.LocalAddressText = "10.0.0.2";
    r.s.RemoteHostText = "10.0.0.1";
    int frames = 0;
    r.s.OnPppFrame = [&] { ++frames; };
    r.s.SendUdp();
    ASSERT_EQ(r.sent.size(), 1u);
    TPppProtocol d;
    d.DecodeText(r.sent[0]);
    ASSERT_EQ(d.Status, kDecodeGood);
    EXPECT_EQ(d.Ip.Identification, 0x9D01);
    EXPECT_EQ(d.Ip.TimeToLive, 128);
    EXPECT_EQ(d.Ip.DontFragment, 0);
    EXPECT_EQ(d.Ip.Udp.SourcePort, 2048);
    EXPECT_EQ(d.Ip.Udp.DestPort, 2045);
    EXPECT_EQ(d.Ip.Udp.Data.ToText(), "*FF1100B2\r");
    EXPECT_EQ(d.Ip.ChecksumState, 0);
    EXPECT_EQ(d.Ip.Udp.ChecksumState, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "发送:" + DescribeIp(d.Ip));
    EXPECT_EQ(frames, 0);  // re-reading our own datagram is no received frame

    r.lines.clear();
    // TestFrame first describes the text with the test prefix and then feeds it as received. So
    // OnPppFrame fires, and the ack and the session's own request follow the UDP frame in sent.
    r.s.TestFrame(LcpRequest(1, {}));
    // Described first, then taken as received: the event and the answer
    // (confirm, then the tool's own empty request).
    ASSERT_GE(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], "测试==>>链路控制协议[0XC021],命令[1'配置请求'],标识号[1],配置项[空]");
    EXPECT_EQ(r.lines[2], "返回<<==链路控制协议[0XC021],命令[1'配置请求'],标识号[1],配置项[空]");
    EXPECT_EQ(frames, 1);
    ASSERT_EQ(r.sent.size(), 3u);
    TPppProtocol ack;
    ack.DecodeText(r.sent[1]);
    EXPECT_EQ(ack.Lcp.Code, 2);

    // A frame that does not decode is only described.
    r.lines.clear();
    // A 4-byte frame fails to decode, so it is only described: no event fires and nothing is sent.
    r.s.TestFrame(std::string("\x7e\xff\x03\x7e", 4));
    EXPECT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(r.sent.size(), 3u);
}
