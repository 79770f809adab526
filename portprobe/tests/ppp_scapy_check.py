#!/usr/bin/env python3
"""Second opinion on PPP frames, from scapy's dissectors.

Reads one frame per line: hex of the de-stuffed frame without flags
(address .. FCS). Prints one line per frame with what scapy sees:
protocol, code, identifier, option types, IPCP address, and whether the
IPv4 header and UDP checksums agree with scapy's own computation.
"""
import sys
import logging

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)
from scapy.layers.ppp import HDLC, PPP, PPP_LCP, PPP_IPCP  # noqa: E402
from scapy.layers.inet import IP, UDP  # noqa: E402


def describe(frame: bytes) -> str:
    pkt = HDLC(frame[:-2])  # the FCS is tshark's job
    out = ["proto=0x%04x" % pkt[PPP].proto]
    l = pkt[PPP].payload
    if isinstance(l, (PPP_LCP, PPP_IPCP)):
        out.append("code=%d id=%d len=%d" % (l.code, l.id, l.len))
        opts = getattr(l, "options", []) or []
        out.append("opts=" + ",".join(str(o.type) for o in opts))
        for o in opts:
            if isinstance(l, PPP_IPCP) and o.type == 3:
                out.append("addr=" + o.data)
        if hasattr(l, "rejected_protocol"):
            out.append("rejected=0x%04x" % l.rejected_protocol)
    if pkt.haslayer(IP):
        ip = pkt[IP]
        again = ip.copy()
        del again.chksum
        if again.haslayer(UDP):
            del again[UDP].chksum
        again = IP(bytes(again))
        out.append("ip_ok=%d" % (ip.chksum == again.chksum))
        if ip.haslayer(UDP):
            u = ip[UDP]
            out.append("udp_ok=%d sport=%d dport=%d ulen=%d" % (u.chksum == again[UDP].chksum, u.sport, u.dport, u.len))
    return " ".join(out)


def main() -> int:
    src = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    for line in src:
        line = line.strip()
        if line:
            print(describe(bytes.fromhex(line)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
