/*
 * Plays the far end of a dial-up link. Until an ATD command it answers AT command lines with
 * result codes. After that it acts as a PPP peer: it frames packets with 0x7E flags and byte
 * escaping, negotiates LCP and then IPCP, and answers IPv4 UDP datagrams and ICMP echo requests by
 * echoing them back. The caller feeds received bytes to OnBytes, asks NextTimerMs when to call
 * OnTimer, and OnTimer resends configure requests. All output goes through the out_ callback as
 * bytes plus a short note, progress goes to Event, and carrier changes go to OnCarrier.
 */
#include "devsim/modem/modempeer.h"

#include <algorithm>
#include <cctype>

namespace devsim::modem {

namespace {

// PPP protocol field values for LCP, IPCP and IPv4; kMaxFrame caps the escaped bytes collected
// between two flags.
constexpr uint16_t kLcp = 0xC021, kIpcp = 0x8021, kIp = 0x0021;
constexpr size_t kMaxFrame = 4096;

// High byte first, the order used for every PPP and IP header field written here.
void Put16(std::string &s, uint16_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xFF);
}
// Reads a big-endian 16-bit value and returns 0 when fewer than two bytes remain at the offset, so
// callers cannot tell a short buffer from a real zero.
uint16_t Get16(std::string_view s, size_t at) {
    if (at + 1 >= s.size()) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) << 8 | static_cast<uint8_t>(s[at + 1]));
}
// Four address bytes, most significant first: 0x0A000001 gives bytes 0A 00 00 01, which Dotted
// prints as 10.0.0.1.
std::string Addr(uint32_t a) {
    std::string s;
    for (int sh = 24; sh >= 0; sh -= 8) s += static_cast<char>((a >> sh) & 0xFF);
    return s;
}
std::string Dotted(std::string_view a) {
    std::string s;
    for (size_t i = 0; i < 4 && i < a.size(); ++i) {
        if (i) s += '.';
        s += std::to_string(static_cast<uint8_t>(a[i]));
    }
    return s;
}
// RFC 1071 over a byte string.
uint16_t InetSum(std::string_view s) {
    // Adds big-endian 16-bit words, pads an odd last byte as a high byte, folds carries back in
    // and complements the result, so a header whose checksum field is already correct sums to 0.
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < s.size(); i += 2) sum += Get16(s, i);
    if (s.size() % 2) sum += static_cast<uint32_t>(static_cast<uint8_t>(s.back()) << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

using Opt = PppOption;
// Options of a configure packet; false when a length runs past the packet.
bool ParseOptions(std::string_view body, std::vector<Opt> &out) {
    // Each option is type, length and data, where the length counts its own two header bytes: 03
    // 06 0A 00 00 01 gives type 3 with four data bytes. Options parsed before a failure stay in
    // out.
    size_t i = 0;
    while (i < body.size()) {
        if (i + 2 > body.size()) return false;
        uint8_t t = static_cast<uint8_t>(body[i]), len = static_cast<uint8_t>(body[i + 1]);
        if (len < 2 || i + len > body.size()) return false;
        out.push_back({t, std::string(body.substr(i + 2, len - 2))});
        i += len;
    }
    return true;
}
// Inverse of ParseOptions: each length byte is the data size plus 2.
std::string JoinOptions(const std::vector<Opt> &opts) {
    std::string s;
    for (auto &o : opts) {
        s += static_cast<char>(o.type);
        s += static_cast<char>(o.data.size() + 2);
        s += o.data;
    }
    return s;
}

}  // namespace

// Bit-reflected CRC-16 with polynomial 0x8408, starting from 0xFFFF. StuffFrame sends its
// complement, and OnFrame checks a frame by running this over the data and trailing FCS together.
uint16_t Fcs16(std::string_view bytes) {
    uint16_t fcs = 0xFFFF;
    for (unsigned char c : bytes) {
        fcs ^= c;
        for (int i = 0; i < 8; ++i) fcs = (fcs & 1) ? static_cast<uint16_t>((fcs >> 1) ^ 0x8408) : fcs >> 1;
    }
    return fcs;
}

std::string StuffFrame(const std::string &payload) {
    // The complemented FCS goes after the payload, low byte first. Then every byte below 0x20, and
    // every 0x7D or 0x7E, is written as 0x7D followed by the byte XOR 0x20, so the 03 of the FF 03
    // header goes out as 7D 23 and a data 7E as 7D 5E.
    uint16_t fcs = static_cast<uint16_t>(Fcs16(payload) ^ 0xFFFF);
    std::string body = payload;
    body += static_cast<char>(fcs & 0xFF);
    body += static_cast<char>(fcs >> 8);
    std::string out = "\x7E";
    for (unsigned char c : body) {
        if (c < 0x20 || c == 0x7D || c == 0x7E) {
            out += '\x7D';
            out += static_cast<char>(c ^ 0x20);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '\x7E';
    return out;
}

ModemPeer::ModemPeer(PeerSettings settings) : s_(settings) {}

// The note is the text without CR and LF, for the log line shown beside the raw bytes.
void ModemPeer::Say(const std::string &text) {
    std::string note;
    for (char c : text)
        if (c != '\r' && c != '\n') note += c;
    if (out_) out_(text, note);
}

void ModemPeer::OnBytes(std::string_view bytes, int64_t nowMs) {
    // Only a chunk that is exactly +++, optionally followed by CR, escapes; +++ inside a larger
    // chunk is handled as line or frame bytes.
    if (online_ && (bytes == "+++" || bytes == "+++\r")) {
        // The escape arrives on its own (the guard time of a real modem).
        Event("escape");
        Hangup();
        Say("\r\nOK\r\n");
        return;
    }
    // While online, bytes between flags build a frame; all other bytes, online or not, build a
    // command line.
    for (char ch : bytes) {
        if (online_ && ch == '\x7E') {
            // A flag that closes a non-empty frame dispatches it and leaves the framer idle. A
            // flag while idle, or after an empty frame, opens a new frame, so back-to-back flags
            // do no harm.
            if (inFrame_ && !frame_.empty()) {
                std::string raw = frame_;
                frame_.clear();
                inFrame_ = false;
                OnFrame(raw, nowMs);
            } else {
                frame_.clear();
                inFrame_ = true;
            }
            continue;
        }
        if (online_ && inFrame_) {
            // An overlong frame is thrown away, and the framer stays idle until the next flag.
            if (frame_.size() >= kMaxFrame) {
                frame_.clear();
                inFrame_ = false;
            } else {
                frame_ += ch;
            }
            continue;
        }
        if (ch == '\r') {
            std::string l = line_;
            line_.clear();
            CommandLine(l, nowMs);
        } else if (ch != '\n' && line_.size() < 256) {
            line_ += ch;
        }
    }
}

void ModemPeer::CommandLine(const std::string &raw, int64_t nowMs) {
    // Spaces are removed and letters upper-cased, so "at d 123" becomes ATD123.
    std::string l;
    for (char c : raw)
        if (c != ' ') l += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (l.empty()) return;
    // Text that does not start with AT gets ERROR only in command mode; while online it is ignored
    // without a reply.
    if (l.rfind("AT", 0) != 0) {
        if (!online_) Say("\r\nERROR\r\n");
        return;
    }
    Event("cmd " + l);
    if (l.rfind("ATD", 0) == 0) {
        // Dialling again while online gets no reply.
        if (online_) return;
        Say("\r\nCONNECT\r\n");
        online_ = true;
        carrier_ = true;
        if (OnCarrier) OnCarrier(true);
        // Both wish lists are rebuilt on each dial because Nak and Reject replies rewrite them
        // during negotiation; the IPCP list asks for serverAddress as this end's address.
        lcpWanted_ = {{1, std::string("\x05\xDC", 2)}, {2, std::string(4, '\0')}, {5, std::string("\x12\x34\x56\x78")}};
        ipcpWanted_.clear();
        if (s_.requestCompression) ipcpWanted_.push_back({2, std::string("\x00\x2D\x0F\x01", 4)});
        ipcpWanted_.push_back({3, Addr(s_.serverAddress)});
        lcpTries_ = ipcpTries_ = 0;
        // Only LCP starts here; IPCP waits until both LCP directions are acknowledged.
        SendLcpRequest(nowMs);
        return;
    }
    if (l.rfind("ATH", 0) == 0) {
        Hangup();
        Say("\r\nOK\r\n");
        return;
    }
    // Any other AT command is accepted with OK and has no effect.
    Say("\r\nOK\r\n");
}

void ModemPeer::Hangup() {
    // Only a hang-up that drops a live carrier logs and calls OnCarrier, so a repeated ATH stays
    // quiet. lcpId_ and ipcpId_ are not reset and keep counting across calls.
    bool was = carrier_;
    online_ = false;
    carrier_ = false;
    inFrame_ = false;
    frame_.clear();
    lcpLocalAcked_ = lcpRemoteAcked_ = ipcpLocalAcked_ = ipcpRemoteAcked_ = ipcpStarted_ = false;
    lcpDue_ = ipcpDue_ = -1;
    if (was) {
        Event("hangup");
        if (OnCarrier) OnCarrier(false);
    }
}

// -1 means no timer is armed; otherwise the result is the earlier of the two deadlines.
int64_t ModemPeer::NextTimerMs() const {
    if (lcpDue_ < 0) return ipcpDue_;
    if (ipcpDue_ < 0) return lcpDue_;
    return std::min(lcpDue_, ipcpDue_);
}

void ModemPeer::OnTimer(int64_t nowMs) {
    if (lcpDue_ >= 0 && nowMs >= lcpDue_) {
        // With maxRequests 3, the dial sends try 1 and two expiries resend it; the third expiry
        // gives up. Giving up only disarms the timer, and the line stays online.
        if (lcpTries_ < s_.maxRequests) {
            --lcpId_;  // a retransmission keeps its identifier
            SendLcpRequest(nowMs);
        } else {
            lcpDue_ = -1;
            Event("lcp gave up");
        }
    }
    if (ipcpDue_ >= 0 && nowMs >= ipcpDue_) {
        if (ipcpTries_ < s_.maxRequests) {
            --ipcpId_;
            SendIpcpRequest(nowMs);
        } else {
            ipcpDue_ = -1;
            Event("ipcp gave up");
        }
    }
}

// Builds code, identifier, a big-endian length that counts the four header bytes, then the body;
// an empty Terminate-Ack therefore has length 4. The packet is prefixed with FF 03 and the
// protocol, then framed by StuffFrame.
void ModemPeer::SendPacket(uint16_t protocol, uint8_t code, uint8_t id, const std::string &body,
                           const std::string &note) {
    std::string pkt;
    pkt += static_cast<char>(code);
    pkt += static_cast<char>(id);
    Put16(pkt, static_cast<uint16_t>(body.size() + 4));
    pkt += body;
    std::string payload = "\xFF\x03";
    Put16(payload, protocol);
    payload += pkt;
    if (out_) out_(StuffFrame(payload), note);
}

// Each send takes a new identifier, counts a try and rearms the timer restartMs from now; a
// matching Ack must carry this identifier.
void ModemPeer::SendLcpRequest(int64_t nowMs) {
    ++lcpId_;
    ++lcpTries_;
    lcpDue_ = nowMs + s_.restartMs;
    SendPacket(kLcp, 1, lcpId_, JoinOptions(lcpWanted_), "LCP Configure-Request");
}

void ModemPeer::SendIpcpRequest(int64_t nowMs) {
    ++ipcpId_;
    ++ipcpTries_;
    ipcpDue_ = nowMs + s_.restartMs;
    // Set on the first request so that OnLcp does not start IPCP a second time.
    ipcpStarted_ = true;
    SendPacket(kIpcp, 1, ipcpId_, JoinOptions(ipcpWanted_), "IPCP Configure-Request");
}

void ModemPeer::OnFrame(const std::string &raw, int64_t nowMs) {
    std::string f;
    // Removes the escaping; a frame that ends in a lone 0x7D is dropped without an event.
    for (size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == 0x7D) {
            if (++i >= raw.size()) return;
            c = static_cast<unsigned char>(raw[i] ^ 0x20);
        }
        f += static_cast<char>(c);
    }
    // Running Fcs16 over the data and its appended complemented FCS gives the fixed residue 0xF0B8
    // when the frame is intact.
    if (f.size() < 6 || Fcs16(f) != 0xF0B8) {
        Event("bad frame");
        return;
    }
    // At least four bytes remain after the FCS is cut, so the header reads below stay in range.
    f.resize(f.size() - 2);
    size_t at = 0;
    // The FF 03 address and control bytes are optional, and a protocol whose first byte is odd is
    // read as a single compressed byte.
    if (static_cast<uint8_t>(f[0]) == 0xFF && static_cast<uint8_t>(f[1]) == 0x03) at = 2;
    uint16_t protocol;
    if (static_cast<uint8_t>(f[at]) & 1) {
        protocol = static_cast<uint8_t>(f[at]);
        at += 1;
    } else {
        protocol = Get16(f, at);
        at += 2;
    }
    std::string info = f.substr(std::min(at, f.size()));
    switch (protocol) {
    case kLcp: OnLcp(info, nowMs); break;
    case kIpcp: OnIpcp(info, nowMs); break;
    case kIp: OnIp(info); break;
    // An unknown protocol is refused with an LCP Protocol-Reject under a new LCP identifier; it
    // carries the protocol number and the rejected information.
    default: {
        Event("protocol reject");
        std::string body;
        Put16(body, protocol);
        body += info;
        SendPacket(kLcp, 8, ++lcpId_, body, "LCP Protocol-Reject");
    }
    }
}

namespace {
// Code, identifier and the body cut to the packet's own length.
bool SplitPacket(const std::string &pkt, uint8_t &code, uint8_t &id, std::string &body) {
    // The length field must be at least 4 and fit in the packet; bytes past it count as padding
    // and are cut off.
    if (pkt.size() < 4) return false;
    code = static_cast<uint8_t>(pkt[0]);
    id = static_cast<uint8_t>(pkt[1]);
    uint16_t len = Get16(pkt, 2);
    if (len < 4 || len > pkt.size()) return false;
    body = pkt.substr(4, len - 4);
    return true;
}
// Removes every wanted option whose type appears in the reject list.
void DropTypes(std::vector<Opt> &wanted, const std::vector<Opt> &rejected) {
    std::erase_if(wanted, [&](const Opt &w) {
        return std::any_of(rejected.begin(), rejected.end(), [&](const Opt &r) { return r.type == w.type; });
    });
}
// Copies a suggested value into the wanted option of the same type; suggested types that were not
// wanted are ignored.
void Adopt(std::vector<Opt> &wanted, const std::vector<Opt> &suggested) {
    for (auto &s : suggested)
        for (auto &w : wanted)
            if (w.type == s.type) w.data = s.data;
}
}  // namespace

void ModemPeer::OnLcp(const std::string &pkt, int64_t nowMs) {
    uint8_t code, id;
    std::string body;
    if (!SplitPacket(pkt, code, id, body)) return;
    auto &wanted = lcpWanted_;
    switch (code) {
    case 1: {
        std::vector<Opt> opts, bad;
        // A request holding only types 1, 2 and 5, whatever their values, is acknowledged with its
        // own identifier and body. Otherwise the other options are rejected and nothing is
        // acknowledged.
        if (!ParseOptions(body, opts)) return;
        for (auto &o : opts)
            if (o.type != 1 && o.type != 2 && o.type != 5) bad.push_back(o);
        if (!bad.empty()) {
            SendPacket(kLcp, 4, id, JoinOptions(bad), "LCP Configure-Reject");
            return;
        }
        SendPacket(kLcp, 2, id, body, "LCP Configure-Ack");
        lcpRemoteAcked_ = true;
        Event("lcp remote acked");
        break;
    }
    case 2:
        // An Ack for an older request is ignored; only the identifier of the latest request
        // counts.
        if (id != lcpId_) return;
        lcpLocalAcked_ = true;
        lcpDue_ = -1;
        Event("lcp local acked");
        break;
    case 3:
    case 4: {
        if (id != lcpId_) return;
        std::vector<Opt> opts;
        if (!ParseOptions(body, opts)) return;
        // A Reject removes those options from the next request and a Nak adopts the peer's values.
        // Tries restart at zero, and a request with a new identifier goes out at once.
        code == 4 ? DropTypes(wanted, opts) : Adopt(wanted, opts);
        Event(code == 4 ? "lcp rejected" : "lcp naked");
        lcpTries_ = 0;
        SendLcpRequest(nowMs);
        return;
    }
    case 5:
        // Negotiation flags and both timers are cleared, but the link stays online with the
        // carrier up.
        SendPacket(kLcp, 6, id, "", "LCP Terminate-Ack");
        lcpLocalAcked_ = lcpRemoteAcked_ = ipcpLocalAcked_ = ipcpRemoteAcked_ = ipcpStarted_ = false;
        lcpDue_ = ipcpDue_ = -1;
        Event("lcp terminated");
        return;
    case 6: case 7: case 8: case 10: case 11: return;
    case 9: {
        // The reply keeps the data after the first four bytes and sends zeros in their place.
        std::string reply = std::string(4, '\0') + body.substr(std::min<size_t>(4, body.size()));
        SendPacket(kLcp, 10, id, reply, "LCP Echo-Reply");
        return;
    }
    // Unknown codes get a Code-Reject that carries the whole packet.
    default: SendPacket(kLcp, 7, ++lcpId_, pkt, "LCP Code-Reject"); return;
    }
    // Reached only after acknowledging a Configure-Request or receiving an Ack, so IPCP starts as
    // soon as both LCP directions are done.
    if (lcpLocalAcked_ && lcpRemoteAcked_ && !ipcpStarted_) {
        ipcpTries_ = 0;
        SendIpcpRequest(nowMs);
    }
}

void ModemPeer::OnIpcp(const std::string &pkt, int64_t nowMs) {
    uint8_t code, id;
    std::string body;
    if (!SplitPacket(pkt, code, id, body)) return;
    auto &wanted = ipcpWanted_;
    switch (code) {
    case 1: {
        std::vector<Opt> opts, bad, nak;
        if (!ParseOptions(body, opts)) return;
        for (auto &o : opts) {
            if (o.type != 3 || o.data.size() != 4)
                bad.push_back(o);
            else if (o.data != Addr(s_.clientAddress))
                nak.push_back({3, Addr(s_.clientAddress)});
        }
        // When a request holds both kinds of problem, Reject wins over Nak.
        if (!bad.empty()) {
            SendPacket(kIpcp, 4, id, JoinOptions(bad), "IPCP Configure-Reject");
        } else if (!nak.empty()) {
            SendPacket(kIpcp, 3, id, JoinOptions(nak), "IPCP Configure-Nak");
            Event("ipcp nak " + Dotted(nak[0].data));
        } else {
            SendPacket(kIpcp, 2, id, body, "IPCP Configure-Ack");
            ipcpRemoteAcked_ = true;
            Event("ipcp remote acked");
        }
        return;
    }
    case 2:
        if (id != ipcpId_) return;
        ipcpLocalAcked_ = true;
        ipcpDue_ = -1;
        Event("ipcp local acked");
        return;
    case 3:
    case 4: {
        if (id != ipcpId_) return;
        std::vector<Opt> opts;
        if (!ParseOptions(body, opts)) return;
        code == 4 ? DropTypes(wanted, opts) : Adopt(wanted, opts);
        Event(code == 4 ? "ipcp rejected" : "ipcp naked");
        ipcpTries_ = 0;
        SendIpcpRequest(nowMs);
        return;
    }
    case 5:
        // ipcpStarted_ stays set, so later LCP traffic does not restart IPCP.
        SendPacket(kIpcp, 6, id, "", "IPCP Terminate-Ack");
        ipcpLocalAcked_ = ipcpRemoteAcked_ = false;
        ipcpDue_ = -1;
        return;
    default: return;
    }
}

void ModemPeer::OnIp(const std::string &pkt) {
    // Accepts IPv4 only, with a header of at least 20 bytes and a total length that fits in the
    // packet; bytes beyond the total length are ignored.
    if (pkt.size() < 20 || (static_cast<uint8_t>(pkt[0]) >> 4) != 4) return;
    size_t ihl = (static_cast<uint8_t>(pkt[0]) & 15) * 4u;
    size_t total = Get16(pkt, 2);
    if (ihl < 20 || total < ihl || total > pkt.size()) return;
    if (InetSum(std::string_view(pkt).substr(0, ihl)) != 0) {
        Event("bad ip checksum");
        return;
    }
    uint8_t proto = static_cast<uint8_t>(pkt[9]);
    std::string src = pkt.substr(12, 4), dst = pkt.substr(16, 4);
    std::string payload = pkt.substr(ihl, total - ihl);
    std::string reply;
    if (proto == 17) {
        if (payload.size() < 8) return;
        uint16_t ulen = Get16(payload, 4);
        if (ulen < 8 || ulen > payload.size()) return;
        // The UDP length decides the payload size; a checksum of zero means none was sent, so the
        // check is skipped.
        payload.resize(ulen);
        std::string pseudo = src + dst + '\0' + static_cast<char>(17);
        Put16(pseudo, ulen);
        if (Get16(payload, 6) != 0 && InetSum(pseudo + payload) != 0) {
            Event("bad udp checksum");
            return;
        }
        // The reply swaps source and destination ports, keeps the length and echoes the data. Its
        // checksum uses a pseudo-header with the addresses swapped as well.
        reply = payload.substr(2, 2) + payload.substr(0, 2);
        Put16(reply, ulen);
        Put16(reply, 0);
        reply += payload.substr(8);
        std::string rpseudo = dst + src + '\0' + static_cast<char>(17);
        Put16(rpseudo, ulen);
        uint16_t cs = InetSum(rpseudo + reply);
        // A computed zero is sent as 0xFFFF, because zero in this field means no checksum.
        if (cs == 0) cs = 0xFFFF;
        reply[6] = static_cast<char>(cs >> 8);
        reply[7] = static_cast<char>(cs & 0xFF);
        Event("udp echo " + Dotted(src) + ":" + std::to_string(Get16(payload, 0)));
        ++echoed_;
    } else if (proto == 1 && !payload.empty() && static_cast<uint8_t>(payload[0]) == 8) {
        reply = payload;
        reply[0] = 0;
        reply[2] = reply[3] = 0;
        uint16_t cs = InetSum(reply);
        reply[2] = static_cast<char>(cs >> 8);
        reply[3] = static_cast<char>(cs & 0xFF);
        Event("icmp echo");
    } else {
        return;
    }
    // A new 20-byte header with no options: version and length byte 0x45, Don't Fragment set, TTL
    // 0x40, and the request's destination as the new source.
    std::string ip;
    ip += '\x45';
    ip += '\0';
    Put16(ip, static_cast<uint16_t>(20 + reply.size()));
    ip += pkt.substr(4, 2);  // identification of the request
    ip += std::string("\x40\x00", 2);
    ip += '\x40';
    ip += static_cast<char>(proto);
    Put16(ip, 0);
    ip += dst + src;
    uint16_t hcs = InetSum(ip);
    ip[10] = static_cast<char>(hcs >> 8);
    ip[11] = static_cast<char>(hcs & 0xFF);
    ip += reply;
    std::string payloadOut = "\xFF\x03";
    Put16(payloadOut, kIp);
    if (out_) out_(StuffFrame(payloadOut + ip), proto == 17 ? "UDP echo" : "ICMP echo reply");
}

}  // namespace devsim::modem
