#!/usr/bin/env python3
"""Writes the Wireshark dissector with the console's command words filled in.

The names are the ones the console's own step texts and deployment lists
give each word ("0x4200-获取定点数模拟量数据-"), so the dissector shows a
command as the console's memo names it. Usage:
    make_dissector.py TEMPLATE OUTPUT SOURCE...
"""
import collections
import re
import sys

STEP = re.compile(r'0x([0-9A-Fa-f]{4})--?([^-;"\\\s%][^-;"\\%]*)-')


def main():
    template, output, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    names = collections.OrderedDict()  # cid2 -> Counter of names, in order seen
    for path in sources:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for word, name in STEP.findall(text):
            cid2 = int(word, 16) >> 8
            names.setdefault(cid2, collections.Counter())[name.strip()] += 1
    lines = ["local WORDS = {"]
    for cid2 in sorted(names):
        counted = names[cid2]
        # The most used name first; the others follow in the tree.
        ordered = sorted(counted, key=lambda n: -counted[n])
        quoted = ", ".join('"%s"' % n.replace("\\", "\\\\").replace('"', '\\"') for n in ordered)
        lines.append("    [0x%02X] = {%s}," % (cid2, quoted))
    lines.append("}")
    with open(template, encoding="utf-8") as f:
        body = f.read()
    if "-- @WORDS@" not in body:
        sys.exit("make_dissector.py: no -- @WORDS@ line in " + template)
    with open(output, "w", encoding="utf-8") as f:
        f.write(body.replace("-- @WORDS@", "\n".join(lines)))


if __name__ == "__main__":
    main()
