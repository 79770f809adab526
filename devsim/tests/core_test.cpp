// devsim_core without any transport: the device behind a Link, driven by a
// clock the test advances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "devsim/calendar.h"
#include "devsim/hv27.h"
#include "devsim/link.h"
#include "devsim/qel.h"
#include "devsim/scenario.h"
#include "kit/frame.h"

using namespace devsim;

namespace {

// Fields of a reply decoded by Parse. adr and rtn stay -1 when the text lacks the '~' start, the
// '\r' end or the 18-character minimum, so a silent or mangled reply never matches a real code.
// info holds the INFO field decoded from hex into raw bytes, and the two flags report the frame
// checks separately, so a test can expect exactly one of them to fail.
struct ParsedReply {
    int adr = -1, rtn = -1;
    std::string info;  // bytes
    bool checksumOk = false, lengthOk = false;
};

// Reads fixed positions: '~' at 0, version 1-2, address 3-4, CID1 5-6 (not decoded), RTN 7-8,
// LENGTH 9-12, INFO from 13, then four checksum characters and '\r'. 1 + 2 + 2 + 2 + 2 + 4 + 4 + 1
// gives 18, the size of a frame with empty INFO.
ParsedReply Parse(const std::string &f) {
    ParsedReply p;
    if (f.size() < 18 || f[0] != '~' || f.back() != '\r') return p;
    uint8_t a = 0, r = 0, l1 = 0, l2 = 0;
    kit::HexPairToByte(f[3], f[4], a);
    kit::HexPairToByte(f[7], f[8], r);
    kit::HexPairToByte(f[9], f[10], l1);
    kit::HexPairToByte(f[11], f[12], l2);
    p.adr = a;
    p.rtn = r;
    // The low 12 bits of LENGTH count INFO characters, and the high nibble of l1 is the length
    // checksum. For "C004", l1 = 0xC0 and l2 = 0x04, so lenid = 4 and the nibble is 0xC.
    int lenid = (l1 & 15) << 8 | l2;
    // Both the nibble and the actual INFO size must agree with lenid. A frame whose LENGTH is
    // self-consistent but disagrees with the characters present still fails.
    p.lengthOk = kit::LengthChecksum(lenid) == (l1 >> 4) && lenid == int(f.size()) - 18;
    // VerifyFrameChecksum is compared with 0 for a good frame, here and in the console tests.
    p.checksumOk = kit::VerifyFrameChecksum(f.data(), int(f.size())) == 0;
    // INFO is the size - 18 characters from position 13, decoded into bytes, so info.size() is
    // half the character count.
    kit::HexToBytes(std::string_view(f).substr(13, f.size() - 18), p.info);
    return p;
}

// Builds a request. CID2 sits where a reply carries RTN. CID1 0x90 and version 0x20 are the
// defaults. The console tests pass 0xD0 to reach the console layouts, and the version case passes
// 0x21 to provoke RTN 0x01.
std::string Request(int adr, int cid2, const std::string &infoHex = "", int cid1 = 0x90, int ver = 0x20) {
    return kit::ComposeFrame(kit::ByteToHex2(uint8_t(ver)), uint8_t(adr), uint8_t(cid1), uint8_t(cid2), infoHex);
}

// A device behind a link, with the log kept for inspection.
template <class D>
struct Rig {
    // dev and log are declared before link, so both exist when link's initializer takes dev and a
    // callback that pushes into log.
    D dev;
    std::vector<std::string> log;
    Link link{dev, [this](const std::string &l) { log.push_back(l); }};
    // Simulated milliseconds. Nothing here reads a wall clock, so a test moves time only through
    // now, Advance or the times it passes to Input and Poll.
    int64_t now = 1000;

    // Feeds the request and polls at the same instant. It returns only what is due at that moment,
    // so with a baud rate, a late fault or a split fault the reply can be empty or partial.
    std::string Ask(const std::string &bytes) {
        link.Input(bytes, now);
        return link.Poll(now).bytes;
    }
    // Moves the clock forward and returns whatever the link releases up to the new time, including
    // timer-driven output such as active reports.
    Link::Out Advance(int64_t ms) {
        now += ms;
        return link.Poll(now);
    }
};

// Reads an IEEE float stored little-endian at b[i..i+3]. The loop starts at b[i+3] and shifts it
// up, so b[i] ends in the low byte of bits.
float FloatAt(const std::string &b, size_t i) {
    uint32_t bits = 0;
    for (int k = 3; k >= 0; --k) bits = bits << 8 | uint8_t(b[i + k]);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

TEST(FaultText, ParsesSettingsAndRejectsNonsense) {
    std::string why;
    // ParseFault yields something testable as a bool with -> access, and fills why when it
    // refuses. Every setting here is written as key=value after the kind.
    auto f = ParseFault("split cmd=0x42 pieces=3 pause=6000 rate=0.5 times=2", &why);
    ASSERT_TRUE(f) << why;
    EXPECT_EQ(f->kind, FaultKind::Split);
    EXPECT_EQ(f->command, 0x42);
    EXPECT_EQ(f->pieces, 3);
    EXPECT_EQ(f->pauseMs, 6000);
    EXPECT_DOUBLE_EQ(f->rate, 0.5);
    EXPECT_EQ(f->times, 2);
    ASSERT_TRUE(ParseFault("noise noise=00FF31", &why));
    // noise is given in hex and becomes raw bytes. The expected value is built with an explicit
    // length because its first byte is NUL.
    EXPECT_EQ(ParseFault("noise noise=00FF31", &why)->noise, std::string("\x00\xFF\x31", 3));

    // Each entry is malformed in a different way: empty text, an unknown kind, an out-of-range
    // value, a bare value without a key, or an unknown key. Each must be refused with a non-empty
    // reason, which is why why is cleared before each.
    for (const char *bad : {"", "explode", "rtn rtn=300", "split pieces=0", "late pause=-1", "checksum rate=2",
                            "checksum cmd=abc", "noise noise=0", "split 3", "late delay=5", "late after=-1"}) {
        why.clear();
        EXPECT_FALSE(ParseFault(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

TEST(FaultSet, AppliesByCommandRateAndTimes) {
    FaultSet set;
    // A fixed seed keeps the rate-driven outcomes, and so the 150 to 250 window, repeatable.
    std::mt19937 rng(7);
    set.Arm(*ParseFault("checksum cmd=0x42 times=2", nullptr));
    set.Arm(*ParseFault("late rate=0.5 pause=10", nullptr));
    // The checksum fault names 0x42, so for 0x43 only the rate-0.5 late fault can fire, giving at
    // most one fault.
    EXPECT_EQ(set.Take(0x43, rng).size() <= 1, true);
    int checksumHits = 0, lateHits = 0;
    for (int i = 0; i < 400; ++i) {
        for (auto &f : set.Take(0x42, rng)) {
            checksumHits += f.kind == FaultKind::BadChecksum;
            lateHits += f.kind == FaultKind::Late;
        }
    }
    // times=2 caps the checksum fault at two hits across all 400 takes, even though every take
    // matches its command.
    EXPECT_EQ(checksumHits, 2);
    // At rate 0.5 about 200 of 400 takes should carry the late fault. The window allows for the
    // seeded draws.
    EXPECT_GT(lateHits, 150);
    EXPECT_LT(lateHits, 250);

    // after=N lets N replies of its command pass first.
    FaultSet later;
    later.Arm(*ParseFault("none cmd=0xF7 after=3 times=1", nullptr));
    std::vector<size_t> hits;
    // Only the 0xF7 takes count toward after=3. Takes 0, 2 and 3 pass, take 4 is the fourth 0xF7
    // reply and is hit, and times=1 leaves take 5 clear. The 0x42 take at i=1 neither counts nor
    // is hit.
    for (int i = 0; i < 6; ++i) hits.push_back(later.Take(i == 1 ? 0x42 : 0xF7, rng).size());
    EXPECT_EQ(hits, (std::vector<size_t>{0, 0, 0, 0, 1, 0}));
}

TEST(QelRequest, ChecksAnswerWithReturnCodes) {
    Rig<QelDevice> rig;
    std::string good = Request(1, 0x42);
    std::string badSum = good;
    // Flips the last checksum digit before '\r', so only the checksum is wrong.
    badSum[good.size() - 2] = badSum[good.size() - 2] == '0' ? '1' : '0';
    // LENGTH with a wrong LCHKSUM nibble, CHKSUM recomputed so only LENGTH is wrong.
    std::string badLen = "~200190421000";
    // LENGTH "1000" carries nibble 1 for a length of 0, and the checksum is computed over this
    // header before '\r' is added.
    badLen += kit::WordToHex4(kit::FrameChecksum(badLen)) + "\r";
    std::string shortInfo = "~20019045C004";  // announces 4 characters, carries 2
    shortInfo += "01";
    shortInfo += kit::WordToHex4(kit::FrameChecksum(shortInfo)) + "\r";
    struct Case {
        const char *name;
        std::string frame;
        int rtn;
    } cases[] = {
        {"good", good, 0x00},
        {"checksum", badSum, 0x02},
        {"lchksum", badLen, 0x03},
        {"version", Request(1, 0x42, "", 0x90, 0x21), 0x01},
        {"cid2", Request(1, 0x9A), 0x04},
        {"cid1", Request(1, 0x42, "", 0x40), 0x04},
        {"short info", shortInfo, 0x05},
        {"bad value", Request(1, 0x45, "6301"), 0x06},
        {"address at FF", Request(0xFF, 0x50), 0x00},
        {"lower-case hex", [] {
             std::string body = "~20019045c004";
             body += "0a01";  // channel 10
             std::string sum = kit::WordToHex4(kit::FrameChecksum(body));
             for (char &c : sum) c = char(std::tolower(c));
             return body + sum + "\r";
         }(), 0x00},
    };
    // Every case, error replies included, must come back from address 1 with a valid checksum and
    // LENGTH. The RTN is the only thing that tells the cases apart.
    for (auto &c : cases) {
        ParsedReply r = Parse(rig.Ask(c.frame));
        EXPECT_EQ(r.rtn, c.rtn) << c.name;
        EXPECT_EQ(r.adr, 1) << c.name;
        EXPECT_TRUE(r.checksumOk && r.lengthOk) << c.name;
    }
    // Not for us, or not a frame: silence.
    EXPECT_EQ(rig.Ask(Request(2, 0x42)), "");
    EXPECT_EQ(rig.Ask(Request(0xFF, 0x42)), "");
    // A truncated frame draws no error reply either, only silence.
    EXPECT_EQ(rig.Ask("~20\r"), "");
    // Noise before a frame and a frame split over calls.
    rig.link.Input("\x01\x02junk" + good.substr(0, 7), rig.now);
    EXPECT_EQ(Parse(rig.Ask(good.substr(7))).rtn, 0);
    EXPECT_EQ(rig.dev.ReceivedFrames().back().raw, good);
}

TEST(QelRequest, SettersChangeStateAndRejectBadData) {
    Rig<QelDevice> rig;
    QelState &s = rig.dev.State();
    // After 0xE3 the device answers from address 7, so every later request in this test must use
    // 7.
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xE3, "07"))).adr, 7);  // answers from the new address
    EXPECT_EQ(s.address, 7);
    // FF is refused as a new address with RTN 6, and the address stays 7.
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0xE3, "FF"))).rtn, 6);
    // In this time payload 07EA is year 2026, 0C month 12, and 0E the hour 14 checked below. The
    // next request differs only in its month byte, 0D.
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0x4E, "07EA0C0C060E0509"))).rtn, 0);
    kit::LocalTime t = FromSeconds(rig.dev.ClockSeconds());
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0x4E, "07EA0D0C060E0509"))).rtn, 6);  // month 13
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0xF2, "0208001100FF000000"))).rtn, 6);  // hour 255
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0xF2, "0108001130"))).rtn, 0);
    ASSERT_EQ(s.periods.size(), 1u);
    EXPECT_EQ(s.periods[0].endMinute, 0x30);
    // FFFFFFFB is -5 in two's complement, written to the third of the long parameters.
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0x61, "0003FFFFFFFB"))).rtn, 0);
    EXPECT_EQ(s.ulongParams[2], -5);
    // 0x60 sends it back in sign-magnitude.
    ParsedReply u = Parse(rig.Ask(Request(7, 0x60)));
    // Skips the 3 bytes before the values and two 4-byte values to reach the third, the -5 written
    // above, which comes back with the sign in the top bit.
    EXPECT_EQ(kit::BytesToHex(reinterpret_cast<const uint8_t *>(u.info.data()) + 3 + 8, 4), "80000005");
    // Two analog values of two bytes each, 0001 and FFFF, then one switch byte. FFFF lands as -1
    // in int16_t.
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0xFA, "00020001FFFF000101"))).rtn, 0);
    EXPECT_EQ(s.unifiedAnalog, (std::vector<int16_t>{1, -1}));
    EXPECT_EQ(s.unifiedSwitch, (std::vector<uint8_t>{1}));
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0xFA, "0002000100"))).rtn, 5);  // cut short
    // The payload is ASCII: item number, comma, value, NUL. Item 12 lands at index 11 of table
    // "1".
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0x30, "31322C332E3500"))).rtn, 0);
    EXPECT_EQ(s.tables["1"][11], "3.5");
    // Count 0002, then comma-separated values filling the table from index 0.
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0xFB, "0002372C31302C"))).rtn, 0);
    EXPECT_EQ(s.tables["1"][0], "7");
    EXPECT_EQ(s.tables["1"][1], "10");
    // A count of 3 with only one value present is refused with RTN 5.
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0xFB, "0003372C"))).rtn, 5);
    // 0x71 sets the clock from packed decimal.
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0x71, "20300102030405"))).rtn, 0);
    EXPECT_EQ(FromSeconds(rig.dev.ClockSeconds()).year, 2030);
    // AA is not a packed decimal digit pair, so the clock request is refused with RTN 6.
    EXPECT_EQ(Parse(rig.Ask(Request(7, 0x71, "2030AA02030405"))).rtn, 6);
}

TEST(QelHistory, PointerNextOldestRefetchSpanAndPosition) {
    Rig<QelDevice> rig;
    QelState &s = rig.dev.State();
    // The clock is set to the 10th before the records exist. The records are stamped by moving the
    // clock to each day and calling RecordHistory.
    rig.dev.SetClock(ToSeconds({2026, 3, 10, 12, 0, 0, 0, 2}));
    s.history.clear();
    // Restarting sequence numbers on an emptied history gives the four records below known order:
    // days 8, 9, 9, 10.
    s.nextSeq = 1;
    for (int day : {8, 9, 9, 10}) {
        rig.dev.SetClock(ToSeconds({2026, 3, day, 6, 0, 0, 0, 1}));
        rig.dev.RecordHistory();
    }
    // Returns the day field (the third float after a 4-byte prefix) of the record in the reply, or
    // -1 when bit 0 of info[2] says none was sent. Every 0x40 reply in this walk must carry RTN 0.
    auto ask = [&](const std::string &infoHex) {
        ParsedReply r = Parse(rig.Ask(Request(1, 0x40, infoHex)));
        EXPECT_EQ(r.rtn, 0) << infoHex;
        if (r.info.size() < 3 || !(r.info[2] & 1)) return -1;  // no record: -1
        return int(FloatAt(r.info, 4 + 4 * 2));  // the day field
    };
    // The host time sent with each query, 2026-03-10 by its leading bytes.
    const std::string now = "07EA030A02060000";
    // Moving the pointer to the oldest returns no record itself. The following "next" requests
    // then read 8, 9, then 9 again via refetch.
    EXPECT_EQ(ask("00FFF100" + now), -1);  // pointer to the oldest
    EXPECT_EQ(ask("00000000" + now), 8);
    EXPECT_EQ(ask("00000000" + now), 9);
    // The 02 selector repeats the last reply rather than advancing, so the next plain request
    // still reads the second 9.
    EXPECT_EQ(ask("00000002" + now), 9);  // re-fetch
    EXPECT_EQ(ask("00000000" + now), 9);
    EXPECT_EQ(ask("00000000" + now), 10);
    EXPECT_EQ(ask("00000000" + now), -1);  // all read
    EXPECT_EQ(ask("00FFFF00" + now), 10);  // newest
    EXPECT_EQ(ask("00000200" + now), 9);   // position 2
    EXPECT_EQ(ask("00000900" + now), -1);
    // The span request carries two dates (1A for year 26, 03, 09) and returns nothing itself. The
    // F3 requests then walk only the two records of the 9th, then report none.
    EXPECT_EQ(ask("00FFF200001A0309001A0309"), -1);  // span 2026-03-09 only
    EXPECT_EQ(ask("00FFF300" + now), 9);
    EXPECT_EQ(ask("00FFF300" + now), 9);
    EXPECT_EQ(ask("00FFF300" + now), -1);
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0x40, "00FFF200001A0D09001A0309"))).rtn, 6);  // month 13
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0x40, "00"))).rtn, 5);
    // The ring keeps its capacity.
    s.historyCapacity = 3;
    rig.dev.RecordHistory();
    EXPECT_EQ(s.history.size(), 3u);
}

TEST(QelHistory, RefetchAfterTheLastRecordRepeatsTheEmptyReply) {
    Rig<QelDevice> rig;
    QelState &s = rig.dev.State();
    // One default record. Setting readSeq to its seq makes it the next to be read, so the first
    // plain request returns it.
    s.history.resize(1);
    s.readSeq = s.history.front().seq;
    auto flag = [&](const std::string &infoHex) {
        ParsedReply r = Parse(rig.Ask(Request(1, 0x40, infoHex)));
        return r.info.size() >= 3 ? r.info[2] & 1 : -1;
    };
    EXPECT_EQ(flag("00000000"), 1);
    EXPECT_EQ(flag("00000000"), 0);
    // After the empty reply, a refetch repeats that empty reply and does not resurrect the last
    // record.
    EXPECT_EQ(flag("00000002"), 0) << "the reply lost was the empty one";
}

TEST(QelPower, DayMonthYearRecordsOneRequestAtATime) {
    Rig<QelDevice> rig;
    // Two hourly figures, one per meter, from which every day, month and year record below is
    // built.
    rig.dev.State().power.hourly = {10, 1};
    struct Case {
        std::string info;
        size_t records;
        float firstValue;  // the first meter's consumption of the first record
    };
    // Hour 0 of the 2nd: 10 * (1 + 2 % 5 * 0.1). The 1st of a month: 10 per
    // hour, plus 10 % for every step of (day + hour) % 5 over 24 hours: 290.
    const Case cases[] = {
        {"07DE00030002" "01", 24, 12.0f},
        {"07DE00020001" "02", 28, 290.0f},
        {"07DC00010001" "03", 12, 0},
    };
    for (const Case &c : cases) {
        std::vector<float> first;
        size_t n = 0;
        // Each request returns one record. The set ends when bit 0 of info[2] is clear, and the
        // 400 cap stops a loop that would never end.
        for (;;) {
            ParsedReply r = Parse(rig.Ask(Request(1, 0xF7, c.info, 0xD0)));
            ASSERT_EQ(r.rtn, 0) << c.info;
            ASSERT_GE(r.info.size(), 3u);
            if (!(r.info[2] & 1)) break;
            ASSERT_EQ(uint8_t(r.info[3]), 4 + 2) << "year, month, day, hour and the two meters";
            // Floats 1, 2 and 4 after the 4-byte prefix, so first[2] is the first meter's value
            // following year, month, day and hour.
            if (n == 0) first = {FloatAt(r.info, 4 + 4 * 1), FloatAt(r.info, 4 + 4 * 2), FloatAt(r.info, 4 + 4 * 4)};
            ++n;
            ASSERT_LE(n, 400u);
        }
        EXPECT_EQ(n, c.records) << c.info;
        // The yearly case has firstValue 0, which means its value is not checked.
        if (c.firstValue > 0) {
            EXPECT_NEAR(first[2], c.firstValue, 0.01) << c.info;
        }
        // Done: the same request starts the set again.
        ParsedReply again = Parse(rig.Ask(Request(1, 0xF7, c.info, 0xD0)));
        EXPECT_EQ(again.info[2] & 1, 1) << c.info;
        // Issuing a different request ends the current set, so the next case starts from its own
        // first record.
        Parse(rig.Ask(Request(1, 0xF7, "07DE00010001" "01", 0xD0)));  // another request resets it
    }
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xF7, "07DE000D0001" "02", 0xD0))).rtn, 6);  // month 13
    // Selector 04 names no span and is refused with RTN 6, as is month 0D on the line before.
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xF7, "07DE00010001" "04", 0xD0))).rtn, 6);  // no such span
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xF7, "07DE", 0xD0))).rtn, 5);
}

TEST(QelDelivery, FaultsShapeWhatLeavesAndWhen) {
    const std::string ask = Request(1, 0x42);
    struct Case {
        const char *fault;
        // Output at t+0, t+100, t+200, t+300 after the request.
        std::vector<int> chunks;  // bytes expected per instant; -1: hang-up at that instant
    };
    QelDevice probe;
    // n is the length of a reply with 36 INFO characters, 18 + 36 = 54. The split case expects
    // three pieces of n / 3 = 18 bytes, the last taking the remainder, 54 - 36 = 18.
    const int n = int(kit::ComposeFrame("20", 1, 0x90, 0, "00" + std::string("08") + std::string(32, '0')).size());
    Case cases[] = {
        {"noreply", {0, 0, 0, 0}},
        {"late pause=200", {0, 0, n, 0}},
        {"split pieces=3 pause=100", {n / 3, n / 3, n - 2 * (n / 3), 0}},
        {"duplicate", {2 * n, 0, 0, 0}},
        {"noise noise=0102", {n + 2, 0, 0, 0}},
        {"disconnect", {-1, 0, 0, 0}},
    };
    for (auto &c : cases) {
        // Each fault gets a fresh rig so faults and link state never carry over between cases.
        Rig<QelDevice> rig;
        rig.dev.Faults().Arm(*ParseFault(c.fault, nullptr));
        rig.link.Input(ask, rig.now);
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            // The first sample polls at the request's own instant. The others step 100 ms,
            // matching pause=100 and pause=200 in the cases.
            Link::Out out = i == 0 ? rig.link.Poll(rig.now) : rig.Advance(100);
            if (c.chunks[i] < 0) {
                EXPECT_TRUE(out.hangup) << c.fault;
            } else {
                EXPECT_FALSE(out.hangup) << c.fault;
                EXPECT_EQ(int(out.bytes.size()), c.chunks[i]) << c.fault << " at step " << i;
            }
        }
        // After the last sample no output remains queued, so each fault's effect is finished
        // within 300 ms.
        EXPECT_TRUE(rig.link.Idle()) << c.fault;
    }
    // Corruptions keep the frame's shape but fail exactly one check.
    for (const char *fault : {"checksum", "length", "rtn rtn=6"}) {
        Rig<QelDevice> rig;
        rig.dev.Faults().Arm(*ParseFault(fault, nullptr));
        ParsedReply r = Parse(rig.Ask(ask));
        const std::string k = fault;
        EXPECT_EQ(r.checksumOk, k != "checksum") << k;
        EXPECT_EQ(r.lengthOk, k != "length") << k;
        // The rtn fault replaces the code with 6 and drops INFO. The other two faults must keep
        // RTN 0 with INFO.
        EXPECT_EQ(r.rtn == 6 && r.info.empty(), k == "rtn rtn=6") << k;
    }
    // times=1: only the first reply is hit.
    Rig<QelDevice> rig;
    rig.dev.Faults().Arm(*ParseFault("noreply times=1 cmd=0x42", nullptr));
    // The 0x43 reply is unaffected by a 0x42 fault, and times=1 means only the first 0x42 reply is
    // lost.
    EXPECT_EQ(rig.Ask(Request(1, 0x43)).empty(), false);
    EXPECT_EQ(rig.Ask(ask), "");
    EXPECT_EQ(rig.Ask(ask).empty(), false);
}

TEST(LinkPacing, BytesTakeTheirTimeAtTheBaudRateBothWays) {
    Rig<QelDevice> rig;
    // A byte is ten bit times here (byteMs = 10000.0 / baud below), so 1000 baud gives 10 ms per
    // byte.
    rig.link.SetBaud(1000);  // 10 ms a byte
    // The 18-byte request is heard only once its last byte has crossed.
    EXPECT_EQ(rig.Ask(Request(1, 0x50)), "");
    EXPECT_EQ(rig.link.NextDueMs(), rig.now + 10);  // its first byte
    // At 179 ms the 18th byte, due at 180, has not crossed, so the device has heard nothing.
    EXPECT_EQ(rig.Advance(179).bytes, "");
    EXPECT_TRUE(rig.dev.ReceivedFrames().empty());
    EXPECT_EQ(rig.Advance(1).bytes, "");
    EXPECT_EQ(rig.dev.ReceivedFrames().size(), 1u);
    // Each reply byte arrives one byte time after the one before it.
    EXPECT_EQ(rig.link.NextDueMs(), rig.now + 10);
    // Reply bytes are due at 10, 20 ... 90 ms after the request is heard, so 95 ms releases 9 of
    // them.
    EXPECT_EQ(rig.Advance(95).bytes.size(), 9u);
    EXPECT_EQ(rig.Advance(1000).bytes.size(), 9u);  // 18 in all
    // -1 means nothing is pending in either direction.
    EXPECT_EQ(rig.link.NextDueMs(), -1);
    // Fractions of a millisecond add up rather than round: 115200 baud.
    rig.link.SetBaud(115200);
    // At 115200 baud a byte takes about 0.0868 ms. The request is fed at a double time, and the
    // boundary is probed just before and just after 18 byte times.
    const double byteMs = 10000.0 / 115200, at = static_cast<double>(rig.now);
    rig.link.Input(Request(1, 0x50), at);
    EXPECT_EQ(rig.link.Poll(at + 18 * byteMs - 0.001).bytes, "");
    EXPECT_EQ(rig.dev.ReceivedFrames().size(), 1u);
    EXPECT_EQ(rig.link.Poll(at + 18 * byteMs + 1e-6).bytes, "");
    EXPECT_EQ(rig.dev.ReceivedFrames().size(), 2u);
    // The reply's first byte is due one byte time after the request's last, at 19 * byteMs, with
    // no rounding to whole milliseconds.
    EXPECT_NEAR(rig.link.NextDue(), at + 19 * byteMs, 1e-6);  // the reply's first byte, not rounded up
}

// A device that needs a pause after its reply before it listens again
// loses a request that comes sooner, and answers one that waits.
TEST(LinkPacing, TurnaroundLosesRequestsThatComeTooSoon) {
    // Baud 0 is run alongside 115200, so the turnaround rule is checked with and without the
    // per-byte delays of the second case.
    for (int baud : {0, 115200}) {
        SCOPED_TRACE(baud);
        Rig<QelDevice> rig;
        rig.link.SetBaud(baud);
        rig.link.SetTurnaround(20);
        // Asks, then waits for the whole reply (or 60 ms).
        auto ask = [&] {
            rig.link.Input(Request(1, 0x50), rig.now);
            std::string got = rig.link.Poll(rig.now).bytes;
            // Waits up to 60 simulated milliseconds, 1 ms at a time, for the 18 reply bytes. Every
            // call therefore also moves the clock forward.
            for (int i = 0; i < 60 && got.size() < 18; ++i) got += rig.Advance(1).bytes;
            return got;
        };
        EXPECT_EQ(ask().size(), 18u);
        const uint64_t heard = rig.dev.FramesHeard();
        rig.now += 10;  // 10 ms after the reply's last byte: too soon
        // The request lands 10 ms after the reply ended, inside the 20 ms turnaround. It is
        // dropped before the device counts it, and the link logs "not listening yet".
        EXPECT_EQ(ask(), "");
        EXPECT_EQ(rig.dev.FramesHeard(), heard);
        EXPECT_NE(std::find_if(rig.log.begin(), rig.log.end(),
                               [](const std::string &l) { return l.find("not listening yet") != std::string::npos; }),
                  rig.log.end());
        // The failed ask above already spent 60 ms waiting, so this request comes well after the
        // turnaround.
        EXPECT_EQ(ask().size(), 18u);  // long after: heard
        EXPECT_EQ(rig.dev.FramesHeard(), heard + 1);
        // 21 ms exceeds the 20 ms turnaround by one, so the request is heard.
        rig.now += 21;
        EXPECT_EQ(ask().size(), 18u);
    }
}

TEST(QelTimers, ActiveReportsAndDrift) {
    Rig<QelDevice> rig;
    QelState &s = rig.dev.State();
    // Reports are timed from the now passed here, so the first is due exactly 5000 ms later and
    // nothing is sent at 4999.
    rig.dev.SetReportInterval(5000, rig.now);
    EXPECT_EQ(rig.Advance(4999).bytes, "");
    ParsedReply r = Parse(rig.Advance(1).bytes);
    EXPECT_EQ(r.rtn, 0xE1);
    ASSERT_GE(r.info.size(), 7u);
    EXPECT_EQ(uint8_t(r.info[0]), 1);  // table
    // info[0] is the table number and info[6] the value count, with the first value as a float
    // starting at byte 7.
    EXPECT_EQ(uint8_t(r.info[6]), s.analog.size());
    EXPECT_FLOAT_EQ(FloatAt(r.info, 7), float(s.analog[0]));
    // Interval 0 stops the periodic report. SendActiveReport then queues one for table 4 at once.
    rig.dev.SetReportInterval(0, rig.now);
    rig.dev.SendActiveReport(4, rig.now);
    EXPECT_EQ(uint8_t(Parse(rig.link.Poll(rig.now).bytes).info[0]), 4);

    s.drift = 0.5;
    std::vector<double> before = s.analog;
    rig.dev.SetDriftInterval(1000, rig.now);
    size_t records = s.history.size();
    // Advancing the device clock by one history interval makes a record due, which the drift ticks
    // below then write.
    rig.dev.SetClock(rig.dev.ClockSeconds() + s.historyIntervalS);
    for (int i = 0; i < 50; ++i) rig.Advance(1000);
    EXPECT_NE(s.analog, before);
    // Drift must move the values yet keep each within 5.0 of its base value.
    for (size_t i = 0; i < s.analog.size(); ++i) EXPECT_LE(std::fabs(s.analog[i] - s.analogBase[i]), 5.0 + 1e-9);
    EXPECT_GT(s.history.size(), records);
}

TEST(Scenario, LoadsTheExampleAndNamesTheFaultyKey) {
    // The scenario files are found through MON_SOURCE_DIR, falling back to the current directory.
    const std::string dir = std::string(getenv("MON_SOURCE_DIR") ? getenv("MON_SOURCE_DIR") : ".") + "/devsim/scenarios/";
    QelDevice q;
    std::string why;
    ASSERT_TRUE(LoadQelScenario(dir + "collector.ini", q, 0, &why)) << why;
    EXPECT_EQ(q.State().address, 1);
    EXPECT_TRUE(std::isnan(q.State().analog.back()));
    // The last analog value is NaN in the example, and it quantizes to 32767.
    EXPECT_EQ(q.QuantizedAnalog(q.State().analog.size() - 1), 32767);
    EXPECT_FALSE(q.Faults().Empty());
    EXPECT_EQ(q.State().sub[0].floats, (std::vector<float>{12.5f, 13.25f, 380.0f}));
    EXPECT_EQ(q.State().history.size(), 48u);
    // The example spells out the built-in integrated data.
    const QelState builtIn = QelDevice().State();
    // Each integrated-data block loaded from the file must equal the defaults of a freshly built
    // device.
    EXPECT_TRUE(q.State().ac == builtIn.ac);
    EXPECT_TRUE(q.State().dc == builtIn.dc);
    EXPECT_TRUE(q.State().meterAc == builtIn.meterAc);
    EXPECT_TRUE(q.State().meterDc == builtIn.meterDc);
    Hv27Device h;
    ASSERT_TRUE(LoadHv27Scenario(dir + "aircon.ini", h, 0, &why)) << why;
    EXPECT_EQ(h.State().states, Hv27Device().State().states);

    const std::string path = std::string(getenv("MON_BINARY_DIR") ? getenv("MON_BINARY_DIR") : "/tmp") + "/devsim_bad.ini";
    // 1001 integers, one more than the loader accepts.
    std::string manyInts = "[params]\nint=0";
    for (int i = 0; i < 1000; ++i) manyInts += ",7";
    // 501 singles, enough that the 0x52 reply would not fit one frame.
    std::string manySingles = "[dc]\nsingles=0";
    for (int i = 0; i < 500; ++i) manySingles += ",1";
    struct Case {
        std::string text;
        const char *mentions;
        bool hv27 = false;
    } cases[] = {
        {"[device]\naddress=300\n", "[device] address"},
        {"[analog]\nvalues=1,2,x\n", "\"x\""},
        {"[device]\nclock=2026-13-01 00:00:00\n", "[device] clock"},
        {"[params]\nperiods=25:00-26:00\n", "[params] periods"},
        {"[faults]\n1=explode\n", "unknown fault kind"},
        {"[device]\nversion=2G\n", "[device] version"},
        {"[sub 8F]\nbytes=1,256\n", "[sub 8F] bytes"},
        {manyInts, "more than 1000 values"},
        {"[switch]\nvalues=1.5\n", "\"1.5\" is not a whole number"},
        {"[ac first 1]\nlines=1,2,3\n", "[ac first 1] lines: group 1 has 3 values, not 19"},
        {"[ac second 1]\nbranches=1,2,3,4,5 | 1,2,3,4\n", "[ac second 1] branches: group 2 has 4"},
        {"[ac first 1]\ntail=1,2,3,4,5,6\n", "[ac first 1] tail: only units of the second list"},
        {"[ac]\nfirst=2\n[AC first 3]\nlines=\n", "[AC first 3]: no such unit"},
        {"[meter ac]\nversion=x\n", "[meter ac] version"},
        {"[dc]\nmid=1,2\n", "[dc] mid: want 3 values, not 2"},
        {"[meter dc]\nbytes=1,300\n", "[meter dc] bytes"},
        {manySingles, "[dc] singles: the 0x52 reply outgrows one frame"},
        // Units added by a count take room too.
        {"[meter ac]\nsecond=200\n", "the 0x53 reply outgrows one frame"},
        {"[aircon]\nreturn=3276.8\n", "[aircon] return", true},
        {"[aircon]\nset_humidity=101\n", "[aircon] set_humidity", true},
        {"[aircon]\nstates=2,0\n", "[aircon] states: the first byte is the running flag", true},
        {"[aircon]\nrunning=1\nstates=0\n", "[aircon] running", true},
    };
    for (auto &c : cases) {
        // The temporary ofstream is destroyed at the end of the statement, so the text is flushed
        // and the file closed before the loader opens it. Each case overwrites the same path.
        std::ofstream(path) << c.text;
        QelDevice d;
        Hv27Device hd;
        why.clear();
        EXPECT_FALSE(c.hv27 ? LoadHv27Scenario(path, hd, 0, &why) : LoadQelScenario(path, d, 0, &why)) << c.text;
        // Every refusal must name the offending section and key, or the rule broken, in why.
        EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
    }
    EXPECT_FALSE(LoadQelScenario("/nonexistent/x.ini", q, 0, &why));
    EXPECT_NE(why.find("cannot read"), std::string::npos);
}

TEST(Hv27, AnswersBinaryRepliesAndFollowsControl) {
    Rig<Hv27Device> rig;
    auto request = [](const std::string &hex) {
        // The request is hex text after '*', followed by its check byte in hex and '\r'. For
        // "014100" that byte is DA.
        return "*" + hex + kit::ByteToHex2(Hv27Device::TextCheck(hex)) + "\r";
    };
    EXPECT_EQ(request("014100"), "*014100DA\r");
    std::string r = rig.Ask(request("014100"));
    const Hv27State &s = rig.dev.State();
    // l counts two bytes per analog value, one per switch and one more byte. The reply adds '*',
    // address, command, two length bytes, the check byte and '\r', giving l + 7.
    size_t l = s.analog.size() * 2 + s.switches.size() + 1;
    ASSERT_EQ(r.size(), l + 7);
    EXPECT_EQ(r.substr(0, 3), "*\x01\x41");
    EXPECT_EQ(size_t(uint8_t(r[3]) << 8 | uint8_t(r[4])), l);
    unsigned sum = 0;
    for (size_t i = 1; i < r.size() - 1; ++i) sum += uint8_t(r[i]);
    // Bytes 1 through the check byte sum to 0 modulo 256, so the check byte is the two's
    // complement of the rest.
    EXPECT_EQ(sum % 256, 0u);  // check byte included
    // Analog values are little-endian int16 in hundredths, starting at byte 6.
    int16_t first = int16_t(uint8_t(r[6]) | uint8_t(r[7]) << 8);
    EXPECT_EQ(first, std::lround(s.analog[0] * 100));

    // Control: temperature 25.5 -> 71 08 01 03 FF 00.
    r = rig.Ask(request("01710801" "03FF00"));
    ASSERT_EQ(r.size(), 8u);
    // Byte 5 of a control reply is the result: 0 accepted, 1 for an unknown operation.
    EXPECT_EQ(r[5], '\0');
    EXPECT_DOUBLE_EQ(rig.dev.State().setTemp, 25.5);
    EXPECT_EQ(rig.Ask(request("01710801" "090000"))[5], '\x01');  // unknown operation
    rig.Ask(request("01710801" "020000"));
    EXPECT_FALSE(rig.dev.State().running);

    // Wrong check, other address, unknown command: silence.
    EXPECT_EQ(rig.Ask("*014100DB\r"), "");
    EXPECT_EQ(rig.Ask(request("024100")), "");
    EXPECT_EQ(rig.Ask(request("015500")), "");

    // Running again with a set point of 20: the room cools towards it.
    rig.Ask(request("01710801" "010000"));
    // C800 is 200 tenths, a set point of 20.0. Over 100 one-second drift ticks the return
    // temperature settles near it, with supply 8.5 below.
    rig.Ask(request("01710801" "03C800"));
    rig.dev.SetDriftInterval(1000, rig.now);
    for (int i = 0; i < 100; ++i) rig.Advance(1000);
    EXPECT_NEAR(rig.dev.State().returnTemp, 20.0, 0.5);
    EXPECT_NEAR(rig.dev.State().supplyTemp, rig.dev.State().returnTemp - 8.5, 0.05);

    rig.dev.Faults().Arm(*ParseFault("checksum times=1", nullptr));
    r = rig.Ask(request("014600"));
    sum = 0;
    for (size_t i = 1; i < r.size() - 1; ++i) sum += uint8_t(r[i]);
    // The checksum fault leaves the reply's shape intact but breaks its sum.
    EXPECT_NE(sum % 256, 0u);
}

TEST(Calendar, RoundTripsAndWeekdays) {
    // Each value must convert to a date and back unchanged, and the weekday from FromSeconds must
    // match kit::DayOfWeek.
    for (int64_t s : {int64_t(0), int64_t(951782400), int64_t(1765548309), int64_t(4102444799)}) {
        kit::LocalTime t = FromSeconds(s);
        EXPECT_EQ(ToSeconds(t), s);
        EXPECT_EQ(t.dayOfWeek, kit::DayOfWeek(t.year, t.month, t.day));
    }
    EXPECT_TRUE(ValidDateTime(2024, 2, 29, 23, 59, 59));
    // 2026 is not a leap year, so 29 February is refused while 2024's is accepted.
    EXPECT_FALSE(ValidDateTime(2026, 2, 29, 0, 0, 0));
}

namespace {
// Hex text of raw bytes, used to build expected INFO from readable text.
std::string Hex(const std::string &text) {
    return kit::BytesToHex(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}
}  // namespace

TEST(QelConsole, DeviceInformationGoesOutAsCharactersFilledToWidth) {
    Rig<QelDevice> rig;
    rig.dev.State().info.remark = "AB";
    const std::string f = rig.Ask(Request(1, 0x12, "", 0xD0));
    // This reply's INFO is 100 plain characters, not hex pairs, so it is sliced from the frame
    // directly instead of through Parse.
    ASSERT_GE(f.size(), 18u + 100u);
    EXPECT_EQ(kit::VerifyFrameChecksum(f.data(), int(f.size())), 0);
    const std::string info = f.substr(13, f.size() - 18);
    ASSERT_EQ(info.size(), 100u);
    EXPECT_EQ(info.substr(0, 4), "0001");
    EXPECT_EQ(info.substr(4, 6), "V2.50 ");
    EXPECT_EQ(info.substr(56, 24), "000007DE000004B200000008");
    // The remark is padded with spaces to 20 characters.
    EXPECT_EQ(info.substr(80), "AB" + std::string(18, ' '));
}

TEST(QelConsole, LineSettingsAndOperationLogFromTheCatalogue) {
    Rig<QelDevice> rig;
    QelState &s = rig.dev.State();
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xA1, "06", 0xD0))).rtn, 0);
    EXPECT_EQ(s.baudChoice, 6);
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xA2, "07", 0xD0))).rtn, 6);
    // The refused 0xA2 request leaves checkChoice at its earlier value, 1.
    EXPECT_EQ(s.checkChoice, 1);

    const std::string path = ::testing::TempDir() + "/catalogue.ini";
    std::ofstream(path) << "[DeviceNo]\nCount=1\n0=C\n1=D\n[DeviceNoC]\nCount=1\n1=op\n"
                           "[DeviceNoCop]\nCount=4\n1=t-DateTime\n2=n-int\n3=c-char\n4=f-float\n"
                           "[DeviceNoD]\nCount=3\n1=a\n2=b\n3=c\n";
    // The catalogue gives item C one operation with four typed fields. D has three items and no
    // such entry.
    ASSERT_TRUE(LoadOperationLog(s, path, ToSeconds({2014, 12, 2, 8, 5, 9, 0, 1})));
    const ParsedReply r = Parse(rig.Ask(Request(1, 0xE2, "000100", 0xD0)));
    ASSERT_EQ(r.rtn, 0);
    // Flag, time (an hour earlier), an unread byte, then 7 + 2 + 1 + 4 field bytes.
    ASSERT_EQ(r.info.size(), 9u + 14u);
    // Flag 01, then 07DE 0C 02 07 05 09, the 08:05:09 load time an hour earlier, then the unread
    // 00.
    EXPECT_EQ(Hex(r.info.substr(0, 9)), "0107DE0C0207050900");
    // Bytes 16-17 are the int field and byte 18 the char field, after the 7-byte date-time at
    // 9-15. The 4-byte float follows at 19.
    EXPECT_EQ(Hex(r.info.substr(16, 3)), "006603");
    EXPECT_FLOAT_EQ(FloatAt(r.info, 19), 4.5f);
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xE2, "010300", 0xD0))).info), "00") << "every fourth has no log";
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xE2, "090100", 0xD0))).info), "00") << "unknown: no log";
}

TEST(QelConsole, TablesByRowsInTheConsolesLayout) {
    Rig<QelDevice> rig;
    QelState &s = rig.dev.State();
    s.tables["39"] = {"1250", "7"};
    // The table item first, counted; the library's layout stays as it was.
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xFC, Hex("39,"), 0xD0))).info), "0003" + Hex(",39,1250,7,"));
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xFC, Hex("39,"), 0x90))).info), "0002" + Hex(",1250,7,"));
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFB, "0003" + Hex(",39,100,2,"), 0xD0))).rtn, 0);
    EXPECT_EQ(s.tables["39"], (std::vector<std::string>{"100", "2"}));
    // Table 77 does not exist, so the write is refused and no table is made.
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFB, "0003" + Hex(",77,1,2,"), 0xD0))).rtn, 6) << "no such table";
    // Too long for one frame: the table item alone.
    s.tables["40"].assign(600, "0101");
    // 600 items of "0101" do not fit one frame, so the reply carries only the table item with
    // count 1.
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xFC, Hex("40,"), 0xD0))).info), "0001" + Hex(",40,"));
}

TEST(QelConsole, TablesByBlocks) {
    Rig<QelDevice> rig;
    QelState &s = rig.dev.State();
    s.tables["40"].clear();
    // 1200 entries whose values are their own indexes, so the first value of each block shows
    // where it started.
    for (int i = 0; i < 1200; ++i) s.tables["40"].push_back(kit::WordToHex4(uint16_t(i)));
    size_t got = 0;
    std::vector<size_t> sizes;
    // 0x28 is table 40. FF asks for the first block and 00 for the next one.
    for (const char *sel : {"28FF", "2800", "2800", "2800"}) {
        const ParsedReply r = Parse(rig.Ask(Request(1, 0xFD, sel, 0xD0)));
        ASSERT_EQ(r.rtn, 0);
        ASSERT_TRUE(r.lengthOk && r.checksumOk);
        const size_t n = uint8_t(r.info[0]) << 8 | uint8_t(r.info[1]);
        ASSERT_EQ(r.info.size(), 2 + 4 * n);
        if (n) {
            EXPECT_EQ(Hex(r.info.substr(2, 4)), "0000" + kit::WordToHex4(uint16_t(got)));
        }
        got += n;
        sizes.push_back(n);
    }
    // Blocks hold at most 511 four-byte values: 511 + 511 + 178 = 1200, then an empty block once
    // all is read.
    EXPECT_EQ(sizes, (std::vector<size_t>{511, 511, 178, 0}));
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFD, "28FF", 0xD0))).info.size(), 2u + 4 * 511) << "FF starts again";

    // Three values in two blocks: header (3, 1 without bits 0xF000, 2 with), values.
    const std::string data = "000300010002" "00000101" "0000F001" "12345678";
    auto block = [](const std::string &sel, const std::string &part) {
        // A write block is the table byte, a selector, the part's length in characters as four hex
        // digits, then the part.
        return "28" + sel + kit::WordToHex4(uint16_t(part.size())) + part;
    };
    // The first block carries the 12-character header and the first value. The second carries the
    // remaining two values.
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFE, block("FF00", data.substr(0, 20)), 0xD0))).rtn, 0);
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFE, block("0001", data.substr(20)), 0xD0))).rtn, 0);
    EXPECT_EQ(s.tables["40"], (std::vector<std::string>{"101", "F001", "12345678"}));
    // A header that does not add up changes nothing.
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFE, block("FF01", "000300030000" "00000101" "0000F001" "12345678"), 0xD0))).rtn, 6);
    EXPECT_EQ(s.tables["40"].size(), 3u);
    // A continuation block with no FF block before it is refused.
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFE, block("0001", "00000101"), 0xD0))).rtn, 6) << "no first block";
}

TEST(QelConsole, ArmingPeriodsWalkAndWrite) {
    Rig<QelDevice> rig;
    QelState &s = rig.dev.State();
    s.armingPeriods = {{1, 0, 0, 0, 0, 0x80, 0x41}};
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xF3, "01", 0xD0))).info), "0101000000008041");
    // Asking past the last kept period returns only the period number.
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xF3, "02", 0xD0))).info), "02") << "past the last: the number alone";
    const struct {
        std::string info;
        int rtn;
    } writes[] = {
        {"030000FF0000007F", 0},
        {"030000FF000000FF", 6},  // week-day bit 7
        {"210000000000007F", 6},  // beyond the periods kept
        {"0300", 5},
    };
    for (const auto &w : writes) EXPECT_EQ(Parse(rig.Ask(Request(1, 0xF2, w.info, 0xD0))).rtn, w.rtn) << w.info;
    ASSERT_EQ(s.armingPeriods.size(), 3u) << "period 2 is kept empty";
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xF3, "03", 0xD0))).info), "030000FF0000007F");
    // Period 2 reads back as all zeros.
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xF3, "02", 0xD0))).info), "0200000000000000");
}

TEST(QelConsole, PasswordGroups) {
    Rig<QelDevice> rig;
    QelState &s = rig.dev.State();
    s.disarmPasswords = {};
    s.armPasswords = {"7", "12345678"};
    // Disarm count 00 and arm count 02, then each password as 8 bytes of single digits,
    // left-padded with zeros.
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0x13, "", 0xD0))).info), "00" "02" "0000000000000007" "0102030405060708");
    // One count for both groups: ten disarming ones, then the arming ones.
    std::string info = "0B";
    // Count 0x0B is 11 passwords. Password k is digit 1 followed by the two digits of k, so k = 0
    // gives "100" and k = 10 gives "110".
    for (int k = 0; k < 11; ++k) info += "0000000000010" + std::to_string(k / 10) + "0" + std::to_string(k % 10);
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0x14, info, 0xD0))).rtn, 0);
    EXPECT_EQ(s.disarmPasswords.size(), 10u);
    // The first ten go to the disarming group, and the eleventh becomes the only arming password.
    EXPECT_EQ(s.disarmPasswords[0], "100");
    EXPECT_EQ(s.armPasswords, std::vector<std::string>{"110"});
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0x14, "01000000000000000A", 0xD0))).rtn, 6) << "not a digit";
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0x14, "0200000000000000", 0xD0))).rtn, 5) << "count and length differ";
    // Both refused writes above leave the arming group as the successful write left it.
    EXPECT_EQ(s.armPasswords, std::vector<std::string>{"110"}) << "a refused write changes nothing";
}

TEST(QelConsole, LinkageTables) {
    Rig<QelDevice> rig;
    // Four zero fields of 48, 96, 48 and 48 characters. With the table item and 24 "00," items,
    // that makes 0x1D = 29 items.
    const std::string zeros = std::string(48, '0') + "," + std::string(96, '0') + "," + std::string(48, '0') + "," +
                              std::string(48, '0') + ",";
    std::string text = "2," + zeros;
    for (int k = 0; k < 24; ++k) text += "00,";
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xFC, Hex("2,"), 0xD0))).info), "001D" + Hex("," + text));
    // Codes the console does not offer are kept as they come.
    std::string written = "2," + std::string(46, '0') + "32," + zeros.substr(49);
    for (int k = 0; k < 23; ++k) written += "00,";
    written += "03&020565,";
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFB, "001D" + Hex("," + written), 0xD0))).rtn, 0);
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xFC, Hex("2,"), 0xD0))).info), "001D" + Hex("," + written));
    std::string bad = written;
    // 04 in place of 03 no longer matches the inputs after '&', so the write is refused with RTN
    // 6.
    bad.replace(bad.size() - 10, 9, "04&020565");
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFB, "001D" + Hex("," + bad), 0xD0))).rtn, 6) << "count and inputs differ";
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xFC, Hex("1,"), 0x90))).info).substr(0, 4), "0003")
        << "the library's string table 1 stays apart";
}

TEST(QelConsole, RawDataBlocksSerialStateAndCdmaWiring) {
    Rig<QelDevice> rig;
    QelState &s = rig.dev.State();
    // Block 1 carries 4 bytes per entry of table "40".
    ASSERT_EQ(s.dataBlocks[1].size(), 4 * s.tables["40"].size()) << "the channel-ID table as longs";
    s.dataBlocks[0] = std::string("\x01\x02\x03\x04\x05", 5);
    // Type, FF00, the most bytes wanted: the count and as many bytes.
    struct Case { const char *ask; std::string info; };
    // Type 00, FF00 to start or 0000 to continue, then the most bytes wanted. Reads of 3 and then
    // 2 reach the end, after which the count is 0. FF00 with 0x100 starts over and returns all
    // five bytes.
    for (const Case &c : {Case{"00FF000003", "0003" "010203"}, Case{"0000000010", "0002" "0405"},
                          Case{"0000000010", "0000"}, Case{"00FF000100", "0005" "0102030405"}}) {
        const ParsedReply r = Parse(rig.Ask(Request(1, 0xFD, c.ask, 0xD0)));
        ASSERT_EQ(r.rtn, 0) << c.ask;
        EXPECT_EQ(Hex(r.info), c.info) << c.ask;
    }
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFD, "07FF000010", 0xD0))).rtn, 6) << "no such type";

    // Type, FF, the length in characters, the data; a length that does not
    // match the data changes nothing.
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFE, "00FF000A" "A1B2C3D4E5", 0xD0))).rtn, 0);
    EXPECT_EQ(Hex(s.dataBlocks[0]), "A1B2C3D4E5");
    // 000C claims 12 characters, but the data has 10. RTN 5 is returned and the block keeps its
    // previous bytes.
    EXPECT_EQ(Parse(rig.Ask(Request(1, 0xFE, "00FF000C" "A1B2C3D4E5", 0xD0))).rtn, 5);
    EXPECT_EQ(Hex(s.dataBlocks[0]), "A1B2C3D4E5");
    EXPECT_EQ(Hex(Parse(rig.Ask(Request(1, 0xFD, "00FF000400", 0xD0))).info), "0005" "A1B2C3D4E5");

    // field is a pointer to the QelState member the request changes, and value is what that member
    // must hold after the request, refused or not.
    struct Choice { int cid2; const char *info; int rtn; int QelState::*field; int value; };
    // The refused 03 leaves serialState at 2, and the empty 0x99 request leaves cdmaWiring at 1.
    for (const Choice &c : {Choice{0x11, "02", 0, &QelState::serialState, 2}, Choice{0x11, "03", 6, &QelState::serialState, 2},
                            Choice{0x99, "01", 0, &QelState::cdmaWiring, 1}, Choice{0x99, "", 5, &QelState::cdmaWiring, 1}}) {
        EXPECT_EQ(Parse(rig.Ask(Request(1, c.cid2, c.info, 0xD0))).rtn, c.rtn) << c.cid2 << " " << c.info;
        EXPECT_EQ(s.*c.field, c.value) << c.cid2 << " " << c.info;
    }
}

// The host resends a block whose reply it lost: answered, taken once.
TEST(QelConsole, ResentBlocksAreTakenOnce) {
    Rig<QelDevice> rig;
    QelState &s = rig.dev.State();
    // Header: 3 values, 2 of one kind and 1 of the other, then 101, F001 and 203 as 4-byte values
    // split across three blocks.
    const std::string data = "000300020001" "00000101" "0000F001" "00000203";
    auto block = [](const std::string &sel, const std::string &part) {
        return "29" + sel + kit::WordToHex4(uint16_t(part.size())) + part;
    };
    const std::string blocks[] = {block("FF00", data.substr(0, 20)), block("0000", data.substr(20, 8)),
                                  block("0001", data.substr(28))};
    // Each block is sent twice and both sends get RTN 0. The table still ends with three values,
    // not six.
    for (const std::string &b : blocks)
        for (int send = 0; send < 2; ++send) ASSERT_EQ(Parse(rig.Ask(Request(1, 0xFE, b, 0xD0))).rtn, 0) << b;
    EXPECT_EQ(s.tables["41"], (std::vector<std::string>{"101", "F001", "203"}));
    // A new write of the same table starts over.
    ASSERT_EQ(Parse(rig.Ask(Request(1, 0xFE, block("FF01", "000100010000" "00000777"), 0xD0))).rtn, 0);
    EXPECT_EQ(s.tables["41"], (std::vector<std::string>{"777"}));
}
