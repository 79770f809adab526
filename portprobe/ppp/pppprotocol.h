// PPP in HDLC-like framing (RFC 1662) over a serial line: composing,
// receiving and describing frames. One object serves both directions: a
// reply is the frame just decoded with some fields changed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ppp/codebuf.h"
#include "ppp/pppframes.h"

namespace ppp {

constexpr uint16_t kProtoIp = 0x0021;
constexpr uint16_t kProtoIpcp = 0x8021;
constexpr uint16_t kProtoLcp = 0xC021;

enum DecodeStatus { kDecodeGood = 0, kDecodeFcsError = 1, kDecodeTooShort = 2 };

class TPppProtocol : public TProtocolBase {
public:
    using FrameEvent = std::function<void(void *data, TPppProtocol &engine)>;

    // Receive path: delimits frames by 7E and decodes each closed one.
    void FeedBytes(const uint8_t *bytes, int count);
    void FeedBytes(std::string_view text) {
        FeedBytes(reinterpret_cast<const uint8_t *>(text.data()), static_cast<int>(text.size()));
    }
    // Decodes one escaped frame as if received (the event fires on status 0).
    void DecodeText(std::string_view text);
    // Escaped frame of the current protocol, one character per byte.
    std::string ComposeText();
    std::string Describe() const;

    void SetOnFrame(FrameEvent ev, void *data) {
        onFrame_ = std::move(ev);
        onFrameData_ = data;
    }
    // While muted, decoding raises no event (re-reading our own frames).
    void SetEventMuted(bool muted) { muted_ = muted; }

    uint8_t FlagByte = 0;
    uint16_t Fcs = 0;
    TCodeBuf Unescaped;
    TCodeBuf Escaped;
    TCodeBuf Accumulator;
    TLcpFrame Lcp;
    TIpcpFrame Ipcp;
    TIpFrame Ip;
    TElseFrame Else;
    TCodeBuf LocalAddress;
    TCodeBuf PeerAddress;
    int Status = kDecodeGood;
    uint8_t Address = 0xFF;
    uint8_t Control = 0x03;
    uint16_t Protocol = kProtoLcp;

private:
    void DecodeEscaped();
    FrameEvent onFrame_;
    void *onFrameData_ = nullptr;
    bool muted_ = false;
};

// What the PPP page does with the engine: the negotiation buttons, the
// automatic answers, the UDP send and the frame test. Output goes through
// two callbacks so the same logic drives the window and the tests.
class TPppSession {
public:
    using SendFn = std::function<void(const std::string &bytes)>;
    using LineFn = std::function<void(const std::string &line)>;

    TPppSession();
    TPppProtocol &Engine() { return engine_; }

    SendFn Send;       // writes bytes to the line unchanged
    LineFn AddLine;    // adds a line to the PPP view
    std::function<void()> OnPppFrame;     // a good frame arrived
    std::function<void()> OnLocalAddress; // IPCP acknowledged our address

    // Page settings (edits of the PPP page).
    std::string LocalAddressText = "0.0.0.0";
    std::string RemoteHostText = "192.168.1.1";
    std::string LocalPortText = "2048";
    std::string RemotePortText = "2045";
    std::string UdpDataText = "*FF1100B2";
    bool Passive = false;  // "被动显示": show only, no answers

    enum Button { kRequest, kAck, kReject, kClose };
    void LcpCommand(Button b);
    void IpcpCommand(Button b);
    void SendUdp();
    void TestFrame(std::string_view text);
    void Feed(const uint8_t *bytes, int count) { engine_.FeedBytes(bytes, count); }

    // The template datagram the UDP send starts from.
    static std::string UdpTemplateText();

private:
    void SendCurrent();
    void Answer();
    void AnswerLcp();
    void AnswerIpcp();
    TPppProtocol engine_;
};

}  // namespace ppp
