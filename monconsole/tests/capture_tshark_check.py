#!/usr/bin/env python3
"""A console run against devsim with faults, captured, then read back by
tshark with the shipped dissector: every frame the memo shows matches the
dissector's fields, in order (command words and names, LENID, checksum
status, duplicates, response times, decoded values).

Needs MON_BINARY_DIR (the build folder); skipped (exit 77) without tshark.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

FIELDS = ["frame.number", "ydt1363.kind", "ydt1363.cid2", "ydt1363.word", "ydt1363.lenid",
          "ydt1363.chksum.status", "ydt1363.time", "ydt1363.pairing", "ydt1363.analog",
          "ydt1363.switch", "ydt1363.begins_in", "ydt1363.rtn"]
SCRIPT = ("1-2-2-0x4200-获取定点数模拟量数据-;"   # split in three pieces
          "1-2-2-0x4300-获取开关量状态-;"          # bad checksum first, then answered
          "1-1-2-0x4400-获取告警状态-;"            # answered twice
          "1-1-2-0x4200-获取定点数模拟量数据-;")
FAULTS = ["split cmd=0x42 pieces=3 pause=40 times=1", "checksum cmd=0x43 times=1", "duplicate cmd=0x44 times=1"]


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def pcapng(records):
    """A capture with one user-147 interface; records: (sent, bytes)."""
    import struct

    def block(kind, body):
        return struct.pack("<II", kind, 12 + len(body)) + body + struct.pack("<I", 12 + len(body))

    def pad(b):
        return b + b"\0" * (-len(b) % 4)
    out = block(0x0A0D0D0A, struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1))
    out += block(1, struct.pack("<HHI", 147, 0, 0))
    for i, (sent, data) in enumerate(records):
        flags = struct.pack("<HHI", 2, 4, 2 if sent else 1) + b"\0\0\0\0"
        out += block(6, struct.pack("<IIIII", 0, 0, i, len(data), len(data)) + pad(data) + flags)
    return out


def hostile(lua, work):
    """Records no console sends: the dissector marks them and never fails."""
    recs = [(True, b"*\r"), (False, b"*\x00\x00\x00\x01\x41"), (False, b"\x42\xc3\r"), (True, b"~20ZZ"),
            (True, b"D04200FFFFFDA3\r"), (False, b"~2001D000A02400"), (False, b"~~~~~~~~~~~~~~~~~~~\r"),
            (False, b"~GG01D0000000FDAE\r"), (False, b"\x7e\xff\x7d\x23\xc0\x21"), (True, b"")]
    path = os.path.join(work, "hostile.pcapng")
    with open(path, "wb") as f:
        f.write(pcapng(recs))
    out = subprocess.run(["tshark", "-r", path, "-X", "lua_script:" + lua, "-V"], capture_output=True, text=True,
                         timeout=120)
    if out.returncode != 0 or "Lua Error" in out.stdout + out.stderr or "[Malformed Packet" in out.stdout:
        fail("dissector failed on odd records:\n" + out.stdout[-3000:] + out.stderr)


def main():
    if not shutil.which("tshark"):
        print("tshark not installed")
        return 77
    bindir = os.path.join(os.environ["MON_BINARY_DIR"], "bin")
    lua = os.path.join(bindir, "wireshark", "monframe.lua")
    work = tempfile.mkdtemp(prefix="capture-tshark-")
    cmd = [os.path.join(bindir, "devsim"), "--tcp", "127.0.0.1:0"]
    for f in FAULTS:
        cmd += ["--fault", f]
    sim = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        m = re.search(r"tcp (\S+:\d+)", sim.stdout.readline())
        if not m:
            fail("devsim did not start")
        cap = os.path.join(work, "run.pcapng")
        grids = os.path.join(work, "grids")
        run = subprocess.run([os.path.join(bindir, "monconsole"), "--run", "-", "--tcp", m.group(1), "--address", "1",
                              "--interval", "400", "--capture", cap, "--dump-grids", grids],
                             input=SCRIPT, capture_output=True, text=True, timeout=120)
    finally:
        sim.terminate()
        sim.wait()
    if run.returncode != 0:
        fail("console exit %d: %s" % (run.returncode, run.stderr))
    memo = [re.sub(r"^\[\d+\] - ", "", l) for l in run.stdout.splitlines()]

    out = subprocess.run(["tshark", "-r", cap, "-X", "lua_script:" + lua, "-T", "fields", "-E", "separator=|",
                          "-E", "occurrence=a", "-E", "aggregator=;"] + sum([["-e", f] for f in FIELDS], []),
                         capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        fail("tshark: " + out.stderr)
    # One entry per frame the dissector found (a record may hold two).
    frames = []
    for line in out.stdout.splitlines():
        cols = line.split("|")
        kinds = cols[1].split(";") if cols[1] else []
        def vals(name):
            v = cols[FIELDS.index(name)]
            return v.split(";") if v else []
        # Fields every frame has line up; a response time only paired replies have.
        times = vals("ydt1363.time")
        pairing = vals("ydt1363.pairing")
        replies = 0
        for i, k in enumerate(kinds):
            f = {"record": int(cols[0]), "kind": k, "word": vals("ydt1363.word")[i] if i < len(vals("ydt1363.word")) else "",
                 "lenid": vals("ydt1363.lenid")[i], "chk": vals("ydt1363.chksum.status")[i],
                 "analog": cols[FIELDS.index("ydt1363.analog")], "begins": cols[FIELDS.index("ydt1363.begins_in")],
                 "cid2": "", "pairing": "", "time": ""}
            if k == "请求":
                f["cid2"] = vals("ydt1363.cid2")[0]
            else:
                f["pairing"] = pairing[replies]
                replies += 1
                if f["pairing"] == "已配对":
                    f["time"] = times.pop(0)
            frames.append(f)

    # What the memo showed, in order: requests, replies taken or ignored, frames dropped.
    shown = []
    last_name = None
    for l in memo:
        if l.startswith("发送码："):
            shown.append(("req", l[len("发送码："):].strip(), last_name))
        elif l.startswith("返回码："):
            shown.append(("rep", l[len("返回码："):].strip(), None))
        elif l.startswith("丢弃帧（校验和错误）"):
            shown.append(("bad", None, None))
        elif not l.startswith(("第", "[消息]", "已放弃")):
            last_name = l.strip()
    got = [f for f in frames]
    # The dropped frame's memo line follows the frame's own "返回码" line.
    expect = []
    for i, (kind, text, name) in enumerate(shown):
        if kind == "bad":
            expect[-1] = ("badrep", expect[-1][1], None)
        else:
            expect.append((kind, text, name))
    if len(expect) != len(got):
        fail("memo shows %d frames, dissector %d\n%s\n%s" % (len(expect), len(got), "\n".join(memo), out.stdout))
    splits = 0
    for (kind, text, name), f in zip(expect, got):
        frame = text.split("  ")[0]
        where = "record %d (%s)" % (f["record"], text)
        if f["lenid"] != str(len(frame) - 17):  # the memo leaves out the CR
            fail(where + ": LENID " + f["lenid"])
        if kind == "req":
            if f["kind"] != "请求" or int(f["cid2"], 16) != int(frame[7:9], 16):
                fail(where + ": request " + str(f))
            if f["word"] != name:
                fail(where + ": word %s, console %s" % (f["word"], name))
            continue
        if f["kind"] != "应答":
            fail(where + ": not a reply")
        if kind == "badrep":
            if f["chk"] != "0":
                fail(where + ": bad checksum not flagged")
            continue
        if f["chk"] != "1":
            fail(where + ": checksum flagged")
        ms = re.search(r"（(\d+) ms）", text)
        if ms:
            if f["pairing"] != "已配对" or abs(float(f["time"]) - int(ms.group(1))) > 1.5:
                fail(where + ": response time %s, console %s ms" % (f["time"], ms.group(1)))
        elif "无请求等待的应答" in text or "重复应答" in text:
            if f["pairing"] != "重复应答":
                fail(where + ": duplicate not flagged: " + str(f))
        if f["begins"]:
            splits += 1
    if splits < 1:
        fail("the split reply was not put together across records")
    if sum(1 for e in expect if e[0] == "badrep") != 1:
        fail("expected one bad checksum in the memo")
    # The last reply's values are what the console's grid holds.
    with open(os.path.join(grids, "rzstrngrdcollection.tsv"), encoding="utf-8") as g:
        rows = [r.split("\t") for r in g.read().splitlines()[2:]]
    values = ",".join(r[2] for r in rows)
    last = [f for f in got if f["kind"] == "应答"][-1]
    if last["analog"].replace(";", ",") != values:
        fail("analog values %s, console grid %s" % (last["analog"], values))
    hostile(lua, work)
    print("ok: %d frames match the console's memo" % len(got))
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
