// Frames composed by the engine, read back by Wireshark's dissectors
// (tshark through text2pcap): the FCS, the escaping, the IPv4 and UDP
// checksums and the LCP/IPCP fields are judged by code we did not write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ppp/pppprotocol.h"

using namespace ppp;

namespace {

// The whole stdout of the shell command is collected. A failed popen returns an empty string and
// the exit status is ignored, so a tool failure shows up as missing rows.
std::string RunCommand(const std::string &cmd) {
    std::string out;
    FILE *f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

// Both tools must be found on PATH, or the Wireshark tests skip.
bool HaveTools() { return std::system("command -v tshark >/dev/null 2>&1 && command -v text2pcap >/dev/null 2>&1") == 0; }

// Plain de-stuffing, written apart from the engine on purpose.
std::string Destuff(const std::string &escaped) {
    // Every flag byte is dropped, including any inside the data, and each 0x7D byte is removed and
    // the next byte XORed with 0x20; for example 7D 5E becomes 7E. A 0x7D at the very end is kept
    // unchanged. The FCS bytes stay in the result.
    std::string out;
    for (size_t i = 0; i < escaped.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(escaped[i]);
        if (c == 0x7E) continue;
        if (c == 0x7D && i + 1 < escaped.size()) c = static_cast<unsigned char>(escaped[++i] ^ 0x20);
        out += static_cast<char>(c);
    }
    return out;
}

// Each packet is written as one line starting at offset 0000, which text2pcap reads as the start
// of a new packet.
std::string HexDump(const std::vector<std::string> &packets) {
    std::ostringstream os;
    for (auto &p : packets) {
        os << "0000";
        // Four bytes fit a space, two hex digits and the terminating NUL.
        char b[4];
        for (unsigned char c : p) {
            std::snprintf(b, sizeof b, " %02x", c);
            os << b;
        }
        os << "\n";
    }
    return os.str();
}

// Dissect writes the packets, converts them with link type dlt, and has tshark print one line per
// packet with the requested fields split by '|'. Repeated occurrences of a field are joined with
// ','.
std::vector<std::vector<std::string>> Dissect(const std::vector<std::string> &packets, int dlt,
                                              const std::vector<std::string> &fields) {
    // Per process: other builds may run this test at the same time.
    std::string dir = ::testing::TempDir() + "/ppp_frames_" + std::to_string(getpid());
    std::string txt = dir + ".txt", pcap = dir + ".pcap";
    std::ofstream(txt) << HexDump(packets);
    // The 16-bit FCS option makes tshark check the FCS. The user DLT entry maps link type 147 to
    // the raw HDLC dissector used for the escaped pass.
    std::string cmd = "text2pcap -q -l " + std::to_string(dlt) + " " + txt + " " + pcap + " >/dev/null 2>&1 && tshark -r " + pcap +
                      " -o ppp.fcs_type:16-Bit -o ip.check_checksum:TRUE -o udp.check_checksum:TRUE"
                      " -o 'uat:user_dlts:\"User 0 (DLT=147)\",\"ppp_raw_hdlc\",\"0\",\"\",\"0\",\"\"'"
                      " -T fields -E separator='|' -E occurrence=a -E aggregator=,";
    for (auto &f : fields) cmd += " -e " + f;
    cmd += " 2>/dev/null";
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(RunCommand(cmd));
    std::remove(txt.c_str());
    std::remove(pcap.c_str());
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::string col;
        std::istringstream ls(line);
        while (std::getline(ls, col, '|')) cols.push_back(col);
        // getline drops a trailing empty column, so each row is padded to the field count before
        // callers index into it.
        cols.resize(fields.size());
        rows.push_back(cols);
    }
    return rows;
}

struct Sample {
    std::string name;
    std::string escaped;
    // Expected tshark fields, in the order of kFields; empty = not checked.
    std::vector<std::string> expect;
};

// Later checks index this list by position: 1 is the protocol, 2 the code, 3 the identifier, 5 the
// option type and 10 the UDP source port.
const std::vector<std::string> kFields = {
    "ppp.fcs.status", "ppp.protocol",  "ppp.code",           "ppp.identifier",      "ppp.length",
    "lcp.opt.type",   "lcp.opt.mru",   "ipcp.opt.ip_address", "ip.checksum.status", "udp.checksum.status",
    "udp.srcport",    "udp.dstport",   "udp.length",          "ip.len",              "lcp.rej_proto",
};

std::vector<Sample> Samples() {
    std::vector<Sample> s;
    {
        TPppProtocol p;
        // A default TPppProtocol composes an LCP request with identifier 1 and no options, so its
        // length of 4 is the header alone.
        s.push_back({"empty LCP request", p.ComposeText(), {"1", "0xc021", "1", "1", "4", "", "", "", "", "", "", "", "", "", ""}});
    }
    {
        TPppProtocol p;
        // 0x7E is 126, the identifier tshark should report.
        p.Lcp.Identifier = 0x7E;  // identifier that needs stuffing
        TLcpConfig *o = p.Lcp.Options.Add();
        o->Type = 1;
        o->Mru = 1500;
        o = p.Lcp.Options.Add();
        o->Type = 2;
        o->Data.FromText(std::string(4, '\0'));
        o = p.Lcp.Options.Add();
        o->Type = 5;
        o->Data.FromText("\x7D\x7E\x11\x13");
        // The length of 20 is the 4-byte header plus a 4-byte MRU option and two 6-byte options.
        s.push_back({"LCP request with options", p.ComposeText(), {"1", "0xc021", "1", "126", "20", "1,2,5", "1500", "", "", "", "", "", "", "", ""}});
        // The same options are composed again with only the code changed, so the reject carries
        // identical fields.
        p.Lcp.Code = 4;
        s.push_back({"LCP reject", p.ComposeText(), {"1", "0xc021", "4", "126", "20", "1,2,5", "1500", "", "", "", "", "", "", "", ""}});
    }
    {
        TPppSession ses;
        std::vector<std::string> sent;
        ses.Send = [&](const std::string &b) { sent.push_back(b); };
        TPppProtocol ccp;
        ccp.Protocol = 0x80FD;
        ccp.Else.Data.FromText(std::string("\x01\x05\x00\x04", 4));
        std::string f = ccp.ComposeText();
        ses.Feed(reinterpret_cast<const uint8_t *>(f.data()), static_cast<int>(f.size()));
        // tshark also dissects the packet carried in the reject, so there are two values. The
        // outer values are code 8, identifier 1 and length 10 (4 header, 2 protocol and 4 rejected
        // bytes); the inner values are code 1, identifier 5 and length 4.
        s.push_back({"protocol reject", sent.at(0), {"1", "0xc021", "8,1", "1,5", "10,4", "", "", "", "", "", "", "", "", "", "0x80fd"}});

        ses.LocalAddressText = "10.0.0.2";
        sent.clear();
        ses.IpcpCommand(TPppSession::kRequest);
        // A length of 10 is the 4-byte header plus the 6-byte address option.
        s.push_back({"IPCP request", sent.at(0), {"1", "0x8021", "1", "1", "10", "", "", "10.0.0.2", "", "", "", "", "", "", ""}});

        ses.RemoteHostText = "10.0.0.1";
        sent.clear();
        ses.SendUdp();
        // udp.length 18 is 8 header bytes plus 10 data bytes, and ip.len 38 adds the 20-byte IPv4
        // header.
        s.push_back({"UDP datagram", sent.at(0), {"1", "0x0021", "", "", "", "", "", "", "1", "1", "2048", "2045", "18", "38", ""}});

        // The data holds a flag, an escape byte and a zero, and the port is at the 16-bit maximum.
        // This tests stuffing inside the IP and UDP parts.
        ses.UdpDataText = std::string("\x7E\x7D\x00\x01\xFF", 5);
        ses.LocalPortText = "65535";
        ses.RemoteHostText = "192.168.200.254";
        sent.clear();
        ses.SendUdp();
        s.push_back({"UDP datagram with stuffed bytes", sent.at(0), {"1", "0x0021", "", "", "", "", "", "", "1", "1", "65535", "2045", "14", "34", ""}});
    }
    return s;
}

}  // namespace

TEST(PppIndependent, WiresharkAgreesWithEveryComposedFrame) {
    if (!HaveTools()) GTEST_SKIP() << "tshark/text2pcap not installed";
    auto samples = Samples();
    std::vector<std::string> unescaped, escaped;
    for (auto &s : samples) {
        unescaped.push_back(Destuff(s.escaped));
        escaped.push_back(s.escaped);
    }
    // Status fields: 1 good, 0 bad. A protocol reject carries the rejected
    // packet, which tshark dissects as well (second values).
    auto rows = Dissect(unescaped, 50, kFields);
    ASSERT_EQ(rows.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        for (size_t f = 0; f < kFields.size(); ++f) {
            std::string want = samples[i].expect[f];
            if (want.empty()) continue;
            std::string got = rows[i][f];
            EXPECT_EQ(got, want) << samples[i].name << " " << kFields[f];
        }
    }

    // The stuffed form through the raw HDLC dissector dissects the same.
    auto raw = Dissect(escaped, 147, {"ppp.protocol", "ppp.code", "ppp.identifier", "udp.srcport", "lcp.opt.type"});
    ASSERT_EQ(raw.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(raw[i][0], rows[i][1]) << samples[i].name;
        EXPECT_EQ(raw[i][1], rows[i][2]) << samples[i].name;
        EXPECT_EQ(raw[i][2], rows[i][3]) << samples[i].name;
        EXPECT_EQ(raw[i][3], rows[i][10]) << samples[i].name;
        EXPECT_EQ(raw[i][4], rows[i][5]) << samples[i].name;
    }
}

// The same frames through scapy's PPP, LCP, IPCP, IPv4 and UDP layers.
TEST(PppIndependent, ScapyAgreesOnFieldsAndChecksums) {
    // Scapy's absence leads to a skip, but a missing MON_SOURCE_DIR fails the test, because the
    // check script is found through it.
    std::string python = std::system("test -x /usr/bin/python3") == 0 ? "/usr/bin/python3" : "python3";
    if (std::system((python + " -c 'import scapy.layers.ppp' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3-scapy not installed";
    const char *src = std::getenv("MON_SOURCE_DIR");
    ASSERT_TRUE(src);
    auto samples = Samples();
    std::string file = ::testing::TempDir() + "/ppp_scapy_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(file);
        // Each destuffed packet is written as one line of hex digits without separators for the
        // script.
        for (auto &s : samples) {
            std::string u = Destuff(s.escaped);
            char b[4];
            for (unsigned char c : u) {
                std::snprintf(b, sizeof b, "%02x", c);
                out << b;
            }
            out << "\n";
        }
    }
    std::istringstream in(RunCommand(python + " " + src + "/portprobe/tests/ppp_scapy_check.py " + file + " 2>&1"));
    std::remove(file.c_str());
    std::vector<std::string> got;
    std::string line;
    while (std::getline(in, line)) got.push_back(line);
    const std::vector<std::string> want = {
        "proto=0xc021 code=1 id=1 len=4 opts=",
        "proto=0xc021 code=1 id=126 len=20 opts=1,2,5",
        "proto=0xc021 code=4 id=126 len=20 opts=1,2,5",
        "proto=0xc021 code=8 id=1 len=10 opts= rejected=0x80fd",
        "proto=0x8021 code=1 id=1 len=10 opts=3 addr=10.0.0.2",
        "proto=0x0021 ip_ok=1 udp_ok=1 sport=2048 dport=2045 ulen=18",
        "proto=0x0021 ip_ok=1 udp_ok=1 sport=65535 dport=2045 ulen=14",
    };
    // The script prints one line per packet in sample order, so the counts must match before lines
    // are compared pairwise.
    ASSERT_EQ(got.size(), want.size()) << (got.empty() ? "" : got.back());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << samples[i].name;
}

TEST(PppIndependent, WiresharkSeesACorruptedFrameAsBad) {
    if (!HaveTools()) GTEST_SKIP() << "tshark/text2pcap not installed";
    TPppSession ses;
    std::string sent;
    ses.Send = [&](const std::string &b) { sent = b; };
    ses.SendUdp();
    std::string u = Destuff(sent);
    // Both the FCS and the IPv4 header checksum cover this byte, so tshark should report each
    // status as 0.
    u[20] ^= 0x01;  // inside the IP header
    auto rows = Dissect({u}, 50, {"ppp.fcs.status", "ip.checksum.status"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "0");
    EXPECT_EQ(rows[0][1], "0");
}
