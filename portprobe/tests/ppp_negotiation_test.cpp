// The terminal's PPP page logic against devsim's modem and access server.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "devsim/modem/modempeer.h"
#include "ppp/pppprotocol.h"

using devsim::modem::ModemPeer;
using namespace ppp;

namespace {

// Bench joins a simulated modem to a PPP session through two byte queues, so each test decides
// when bytes cross and what clock the modem sees. toModem holds what the session sent, toTool
// holds modem output, view collects the session's display lines, and now is the simulated time in
// milliseconds passed to every modem call.
struct Bench {
    ModemPeer modem;
    TPppSession tool;
    std::deque<std::string> toModem, toTool;
    std::vector<std::string> view;
    int64_t now = 0;

    Bench() {
        // Modem output is only queued here. Nothing reaches the session until Pump delivers it or
        // TakeModemOutput discards it. The callback's second argument is ignored.
        modem.SetOutput([this](const std::string &b, const std::string &) { toTool.push_back(b); });
        tool.Send = [this](const std::string &b) { toModem.push_back(b); };
        tool.AddLine = [this](const std::string &l) { view.push_back(l); };
    }
    // Write skips the queue and hands bytes straight to the modem at the current time. Tests use
    // it for typed AT commands and hand-built frames.
    void Write(const std::string &b) { modem.OnBytes(b, now); }
    // Everything taken here is removed from toTool and never reaches tool.Feed. Tests call it to
    // swallow the dial response, as the window's dial wait would.
    std::string TakeModemOutput() {
        std::string s;
        for (auto &b : toTool) s += b;
        toTool.clear();
        return s;
    }
    // Moves bytes both ways until both sides are quiet.
    void Pump() {
        // Modem output is delivered before session output on each turn. The guard of 1000 steps
        // ends the loop even if the two sides keep answering each other; normally it ends once
        // both queues are empty.
        for (int guard = 0; guard < 1000 && (!toModem.empty() || !toTool.empty()); ++guard) {
            if (!toTool.empty()) {
                std::string b = toTool.front();
                toTool.pop_front();
                tool.Feed(reinterpret_cast<const uint8_t *>(b.data()), static_cast<int>(b.size()));
            } else {
                std::string b = toModem.front();
                toModem.pop_front();
                modem.OnBytes(b, now);
            }
        }
    }
    void Advance(int64_t ms) {
        now += ms;
        // The timer fires at most once per call, and only if one is armed (NextTimerMs is not
        // negative) and due. Advancing across several periods in one call still fires it only
        // once.
        if (modem.NextTimerMs() >= 0 && modem.NextTimerMs() <= now) modem.OnTimer(now);
    }
    // Each line is searched for the substring, so a test can match just the start of a longer
    // display line.
    bool Shown(const std::string &part) const {
        for (auto &l : view)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST(Modem, AtCommandsAndCarrier) {
    Bench b;
    std::vector<bool> carrier;
    b.modem.OnCarrier = [&](bool on) { carrier.push_back(on); };
    // Only the start of each response is compared, because dial output continues with the server's
    // first frame. Each row also fixes the carrier state after its command.
    struct Step { std::string in; std::string startsWith; bool carrier; } steps[] = {
        {"at\r", "\r\nOK\r\n", false},
        {"hello\r", "\r\nERROR\r\n", false},
        {"AT&F E0\r", "\r\nOK\r\n", false},
        {"atdt 5551234\r", "\r\nCONNECT\r\n\x7E", true},  // the server's LCP request follows
        {"ath\r", "\r\nOK\r\n", false},
        {"ATDT1\r", "\r\nCONNECT\r\n", true},
        {"+++", "\r\nOK\r\n", false},
    };
    for (auto &s : steps) {
        b.Write(s.in);
        std::string out = b.TakeModemOutput();
        EXPECT_EQ(out.substr(0, s.startsWith.size()), s.startsWith) << s.in;
        EXPECT_EQ(b.modem.Carrier(), s.carrier) << s.in;
    }
    // The carrier callback records only changes: up on each dial, down on ath and on +++.
    EXPECT_EQ(carrier, (std::vector<bool>{true, false, true, false}));
    // Split command lines are assembled; a pause before CR is no problem.
    b.Write("a");
    b.Write("t\r");
    EXPECT_EQ(b.TakeModemOutput(), "\r\nOK\r\n");
}

TEST(Modem, ServerRetransmitsItsRequestUntilAnsweredThenGivesUp) {
    Bench b;
    b.Write("atdt1\r");
    b.TakeModemOutput();  // the dial wait reads CONNECT and the first request
    int requests = 0;
    // Each 3000 ms step fires one due timer, and a tick that produces output counts as one
    // retransmission. Only 9 of the 12 ticks do, after which NextTimerMs returns -1, meaning no
    // timer is armed.
    for (int i = 0; i < 12; ++i) {
        b.Advance(3000);
        std::string out = b.TakeModemOutput();
        if (!out.empty()) ++requests;
    }
    EXPECT_EQ(requests, 9);  // ten requests in all
    EXPECT_EQ(b.modem.NextTimerMs(), -1);
}

TEST(PppNegotiation, AutomaticAnswersBringLcpAndIpcpUpThenUdpIsEchoed) {
    Bench b;
    b.tool.LocalAddressText = "0.0.0.0";
    b.tool.RemoteHostText = "192.168.1.1";
    bool addressTold = false;
    b.tool.OnLocalAddress = [&] { addressTold = true; };

    b.Write("atdt5551234\r");
    b.TakeModemOutput();  // consumed by the dial wait, as in the window
    // The first request was swallowed by TakeModemOutput, so the session first sees the server's
    // retransmission.
    b.Advance(3000);      // the server's retransmitted request reaches the engine
    b.Pump();

    EXPECT_TRUE(b.modem.LcpLocalAcked());
    EXPECT_TRUE(b.modem.LcpRemoteAcked());
    EXPECT_TRUE(b.modem.IpcpLocalAcked());
    EXPECT_TRUE(b.modem.IpcpRemoteAcked());
    EXPECT_TRUE(addressTold);
    // The session started with an all-zero address. It ends with the address the server named in
    // its Nak, and it reported the change through OnLocalAddress.
    EXPECT_EQ(b.tool.LocalAddressText, "10.0.0.2");
    EXPECT_EQ(b.tool.Engine().PeerAddress.ToDotted(), "10.0.0.1");
    EXPECT_EQ(b.modem.NextTimerMs(), -1);  // nothing left to retransmit

    // The conversation as the PPP view shows it.
    EXPECT_TRUE(b.Shown("返回<<==链路控制协议[0XC021],命令[1'配置请求'],标识号[1],配置项[1,2,5]"));
    EXPECT_TRUE(b.Shown("发送==>>链路控制协议[0XC021],命令[4'配置拒绝'],标识号[1],配置项[1,2,5]"));
    EXPECT_TRUE(b.Shown("发送==>>链路控制协议[0XC021],命令[2'配置确认'],标识号[2],配置项[空]"));
    EXPECT_TRUE(b.Shown("返回<<==网络控制协议[0X8021],命令[1'配置请求'],标识号[1],配置项[2'002D0F01',3'10.0.0.1']"));
    EXPECT_TRUE(b.Shown("发送==>>网络控制协议[0X8021],命令[4'配置拒绝'],标识号[1],配置项[2'002D0F01']"));
    EXPECT_TRUE(b.Shown("返回<<==网络控制协议[0X8021],命令[3'配置否认'],标识号[2],配置项[3'10.0.0.2']"));
    EXPECT_TRUE(b.Shown("返回<<==网络控制协议[0X8021],命令[2'配置确认'],标识号[2],配置项[3'10.0.0.2']"));

    // Clearing the view lets the Shown checks below match only the UDP exchange.
    b.view.clear();
    b.tool.SendUdp();
    b.Pump();
    EXPECT_EQ(b.modem.EchoedDatagrams(), 1);
    ASSERT_TRUE(b.Shown("返回<<==Ip协议[0X0021]")) << (b.view.empty() ? "" : b.view.back());
    // Engine().Ip holds the last decoded IP frame, which here is the echo. The echo comes from the
    // remote host to the negotiated local address, with the ports swapped relative to the sent
    // datagram.
    TIpFrame &ip = b.tool.Engine().Ip;
    EXPECT_EQ(ip.Source.ToDotted(), "192.168.1.1");
    EXPECT_EQ(ip.Dest.ToDotted(), "10.0.0.2");
    EXPECT_EQ(ip.Udp.SourcePort, 2045);
    EXPECT_EQ(ip.Udp.DestPort, 2048);
    EXPECT_EQ(ip.Udp.Data.ToText(), "*FF1100B2\r");
    EXPECT_EQ(ip.ChecksumState, 0);
    EXPECT_EQ(ip.Udp.ChecksumState, 0);
    EXPECT_TRUE(b.Shown(",校验和[对],数据区[2A46463131303042320D]"));
}

TEST(PppNegotiation, ByHandWithTheButtons) {
    Bench b;
    // In passive mode incoming frames are only shown. Nothing is answered until a command button
    // is used, which the false LcpLocalAcked check below confirms.
    b.tool.Passive = true;  // show only; the user answers
    b.Write("atdt1\r");
    b.TakeModemOutput();
    b.Advance(3000);
    b.Pump();
    EXPECT_FALSE(b.modem.LcpLocalAcked());
    // Reject the server's options, acknowledge its empty request, request ours.
    b.tool.LcpCommand(TPppSession::kReject);
    b.Pump();
    b.tool.LcpCommand(TPppSession::kAck);
    b.tool.LcpCommand(TPppSession::kRequest);
    b.Pump();
    EXPECT_TRUE(b.modem.LcpLocalAcked());
    EXPECT_TRUE(b.modem.LcpRemoteAcked());
    // IPCP: the server's request with two options; reject compression.
    b.tool.Engine().Ipcp.Options.Delete(b.tool.Engine().Ipcp.Options.Find(3));
    b.tool.IpcpCommand(TPppSession::kReject);
    b.Pump();
    b.tool.IpcpCommand(TPppSession::kAck);  // the re-request with the server address
    b.Pump();
    EXPECT_TRUE(b.modem.IpcpLocalAcked());
    // The request carries this text as the local address, so it must be set before kRequest.
    b.tool.LocalAddressText = "10.0.0.2";
    b.tool.IpcpCommand(TPppSession::kRequest);
    b.Pump();
    EXPECT_TRUE(b.modem.IpcpRemoteAcked());
    EXPECT_TRUE(b.Shown("返回<<==网络控制协议[0X8021],命令[2'配置确认'],标识号[2],配置项[3'10.0.0.2']"));
    // Closing: the server acknowledges the terminate request.
    b.tool.LcpCommand(TPppSession::kClose);
    b.Pump();
    EXPECT_TRUE(b.Shown("返回<<==链路控制协议[0XC021],命令[6'终止确认']"));
    EXPECT_FALSE(b.modem.LcpLocalAcked());
}

TEST(Modem, ServerAnswersOddTraffic) {
    Bench b;
    b.Write("atdt1\r");
    b.TakeModemOutput();
    TPppProtocol p;
    // send composes a frame from a fresh TPppProtocol changed by fill, writes it to the modem and
    // decodes the modem's reply into p, which is shared by all the calls.
    auto send = [&](auto fill) {
        TPppProtocol e;
        fill(e);
        b.Write(e.ComposeText());
        std::string out = b.TakeModemOutput();
        p.DecodeText(out);
        return out;
    };
    send([](TPppProtocol &e) {
        // Code 9 carries a four-byte zero field followed by "abc". The reply uses code 10 and
        // repeats both the identifier and the data.
        e.Lcp.Code = 9;
        e.Lcp.Identifier = 77;
        e.Lcp.Data.FromText(std::string("\x00\x00\x00\x00" "abc", 7));
    });
    EXPECT_EQ(p.Describe(), "链路控制协议[0XC021],命令[10'Echo响应'],标识号[77],代码[00000000616263]");
    send([](TPppProtocol &e) {
        // The modem does not handle protocol 0x80FD. It answers with LCP code 8, whose data starts
        // with the rejected protocol number followed by the rejected packet.
        e.Protocol = 0x80FD;
        e.Else.Data.FromText(std::string("\x01\x01\x00\x04", 4));
    });
    EXPECT_EQ(p.Lcp.Code, 8);
    EXPECT_EQ(p.Lcp.Data.ToHex(), "80FD01010004");
    send([](TPppProtocol &e) {
        // An IPCP request naming its own address is answered with a Nak carrying the address the
        // server assigns.
        e.Protocol = kProtoIpcp;
        TIpcpConfig *o = e.Ipcp.Options.Add();
        o->Type = 3;
        o->Data.FromDotted("10.9.9.9");
    });
    EXPECT_EQ(p.Describe(), "网络控制协议[0X8021],命令[3'配置否认'],标识号[1],配置项[3'10.0.0.2']");
    // A damaged frame gets no answer.
    TPppProtocol e;
    std::string bad = e.ComposeText();
    // Flipping the low bit of one byte inside the frame breaks the FCS, and the modem drops the
    // frame silently.
    bad[4] ^= 1;
    b.Write(bad);
    EXPECT_EQ(b.TakeModemOutput(), "");
}
