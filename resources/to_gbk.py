"""Copies a UTF-8 text file as GBK (CR LF line ends), as the Windows tools
that share the console's ini files read them."""
import sys

src, dst = sys.argv[1], sys.argv[2]
text = open(src, encoding="utf-8").read().replace("\r\n", "\n").replace("\n", "\r\n")
with open(dst, "wb") as f:
    f.write(text.encode("gbk"))
