// A dial-up modem with a remote access server behind it. In command mode it
// answers AT commands; after CONNECT it speaks PPP like an access server:
// it requests its own LCP and IPCP options (retransmitting every 3 s until
// answered), drops what the caller rejects, acknowledges or naks the
// caller's requests, assigns the caller an address and echoes UDP
// datagrams back to their sender.
//
// The PPP side is written apart from the terminal's engine on purpose, so
// a negotiation between the two tests both.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim::modem {

struct PeerSettings {
    uint32_t serverAddress = 0x0A000001;  // 10.0.0.1
    uint32_t clientAddress = 0x0A000002;  // 10.0.0.2, assigned to the caller
    bool requestCompression = true;       // IPCP option 2 (VJ), to be rejected
    int restartMs = 3000;
    int maxRequests = 10;
};

struct PppOption {
    uint8_t type;
    std::string data;
};

class ModemPeer {
public:
    // Bytes for the line, with a short note for logs.
    using Output = std::function<void(const std::string &bytes, const std::string &note)>;

    explicit ModemPeer(PeerSettings settings = {});
    void SetOutput(Output out) { out_ = std::move(out); }

    void OnBytes(std::string_view bytes, int64_t nowMs);
    int64_t NextTimerMs() const;
    void OnTimer(int64_t nowMs);

    // Carrier detect: on from CONNECT to the hang-up. A pseudo-terminal
    // cannot carry it, so hosts and tests read it here.
    bool Carrier() const { return carrier_; }
    std::function<void(bool)> OnCarrier;

    // Negotiation state, for tests and logs.
    bool LcpLocalAcked() const { return lcpLocalAcked_; }    // our request acked
    bool LcpRemoteAcked() const { return lcpRemoteAcked_; }  // we acked the caller's
    bool IpcpLocalAcked() const { return ipcpLocalAcked_; }
    bool IpcpRemoteAcked() const { return ipcpRemoteAcked_; }
    int EchoedDatagrams() const { return echoed_; }
    const std::vector<std::string> &Events() const { return events_; }

    // Drops the call (as "ath" or "+++" do).
    void Hangup();

private:
    void CommandLine(const std::string &line, int64_t nowMs);
    void Say(const std::string &text);
    void FeedPpp(std::string_view bytes, int64_t nowMs);
    void OnFrame(const std::string &frame, int64_t nowMs);
    void OnLcp(const std::string &pkt, int64_t nowMs);
    void OnIpcp(const std::string &pkt, int64_t nowMs);
    void OnIp(const std::string &pkt);
    void SendPacket(uint16_t protocol, uint8_t code, uint8_t id, const std::string &body, const std::string &note);
    void SendLcpRequest(int64_t nowMs);
    void SendIpcpRequest(int64_t nowMs);
    void Event(const std::string &e) { events_.push_back(e); }

    PeerSettings s_;
    Output out_;
    bool online_ = false;  // PPP after CONNECT
    bool carrier_ = false;
    std::string line_;     // AT command being typed
    std::string frame_;    // PPP frame being gathered (stuffed)
    bool inFrame_ = false;

    std::vector<PppOption> lcpWanted_, ipcpWanted_;
    uint8_t lcpId_ = 0, ipcpId_ = 0;
    int lcpTries_ = 0, ipcpTries_ = 0;
    int64_t lcpDue_ = -1, ipcpDue_ = -1;
    bool lcpLocalAcked_ = false, lcpRemoteAcked_ = false;
    bool ipcpLocalAcked_ = false, ipcpRemoteAcked_ = false;
    bool ipcpStarted_ = false;
    int echoed_ = 0;
    std::vector<std::string> events_;
};

// Helpers of the peer's own framing, shared with its tests.
std::string StuffFrame(const std::string &payload);  // 7E, stuffed payload + FCS, 7E
uint16_t Fcs16(std::string_view bytes);              // RFC 1662, not complemented

}  // namespace devsim::modem
