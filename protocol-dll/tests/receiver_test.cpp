#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/clock.h"
#include "kit/frame.h"
#include "testreceiver.h"

using namespace kit;
using namespace protodll;
using protodlltest::InfoReceiver;
using protodlltest::Recorder;

namespace {

int64_t g_now = 1000000;
int64_t FakeNow() { return g_now; }

class Receiver : public ::testing::Test {
protected:
    void SetUp() override {
        SetMonotonicClock(&FakeNow);
        rx.SetCommand(1000, rec.Handler());
    }
    void TearDown() override { SetMonotonicClock(nullptr); }
    void Feed(const std::string &s, int64_t afterMs = 0) {
        g_now += afterMs;
        rx.Feed(s.data(), static_cast<int>(s.size()));
    }

    FeedStamp stamp;
    InfoReceiver rx{&stamp};
    Recorder rec;
};

// A reply to address 1 with INFO bytes 11 22 33.
const std::string kReply = ComposeFrame(20, 1, 0x90, 0x00, "112233");

}  // namespace

TEST_F(Receiver, WholeFrameWithNoiseBefore) {
    Feed("x\x01" + kReply);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].code, 1000);
    EXPECT_EQ(rec.events[0].adr, 1);
    EXPECT_EQ(rec.events[0].values, (std::vector<double>{0x11, 0x22, 0x33}));
    EXPECT_EQ(rx.State, kStateGood);
    EXPECT_EQ(rx.CurrentCid2, 0x42);
}

TEST_F(Receiver, SeveralFramesAndNoiseInOneBlock) {
    Feed("ab" + kReply + "zz\r\n" + kReply + "~");
    EXPECT_EQ(rec.events.size(), 2u);
    EXPECT_EQ(rx.Buffer.length, 1);  // the trailing "~" begins the next frame
}

TEST_F(Receiver, SplitRepliesWithinAndBeyondFiveSeconds) {
    // Three parts one second apart are reassembled.
    Feed(kReply.substr(0, 5));
    Feed(kReply.substr(5, 10), 1000);
    Feed(kReply.substr(15), 1000);
    ASSERT_EQ(rec.events.size(), 1u);

    // A 6-second pause before the last part discards the frame, and the tail
    // is skipped until the next "~".
    Feed(kReply.substr(0, 15));
    Feed(kReply.substr(15) + "1234\r", 6000);
    EXPECT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rx.Buffer.length, 0);
    Feed(kReply, 100);
    EXPECT_EQ(rec.events.size(), 2u);

    // Exactly five seconds still counts as one reply.
    Feed(kReply.substr(0, 15));
    Feed(kReply.substr(15), 5000);
    EXPECT_EQ(rec.events.size(), 3u);
}

TEST_F(Receiver, ALaterTildeStartsAFrameAgain) {
    // LENGTH says 8 INFO characters; a "~" among them is no data but the
    // head of the next frame: the fragment before it goes, as an error.
    std::string frame = ComposeFrame(20, 1, 0x90, 0x00, "7E7E7E7E");
    std::string withTilde = frame.substr(0, 13) + "~" + frame.substr(14);
    Feed(withTilde);
    EXPECT_EQ(rec.events.size(), 0u);
    EXPECT_EQ(rx.State, kStateError);
    // A fragment right before a whole frame, in one block and in pieces.
    Feed(frame.substr(0, 15) + frame);
    EXPECT_EQ(rec.events.size(), 1u);
    Feed(frame.substr(0, 15));
    Feed(frame.substr(0, 3));
    Feed(frame.substr(3));
    EXPECT_EQ(rec.events.size(), 2u);
}

TEST_F(Receiver, LowerCaseChecksumAndSpacePairs) {
    std::string frame = kReply;
    for (size_t i = frame.size() - 5; i < frame.size() - 1; ++i) frame[i] = static_cast<char>(std::tolower(frame[i]));
    Feed(frame);
    ASSERT_EQ(rec.events.size(), 1u);
}

// Each failure sets the state it names and raises no event.
TEST_F(Receiver, FailureTable) {
    std::string badLchk = kReply;
    badLchk[9] = 'F';  // LCHKSUM nibble no longer matches
    std::string notHexLength = kReply;
    notHexLength[10] = 'X';
    std::string tooLong = "~20019000" + WordToHex4(LengthField(4095)) + std::string(10, '0');
    std::string badSum = kReply;
    badSum[kReply.size() - 2] = badSum[kReply.size() - 2] == '0' ? '1' : '0';
    std::string badBody = FinishFrame("~20019000" "11G3");
    std::string noCr = kReply;
    noCr.back() = '\n';

    struct Case {
        const char *name;
        std::string input;
        int state;
        bool throwInAnalyse = false;
    } cases[] = {
        // (An overflow cannot arise here: LENGTH is checked long before the
        // buffer fills, and a LENGTH beyond the buffer is refused.)
        {"long noise after a start", "~" + std::string(5000, '0'), kStateIdle},
        {"lchksum", badLchk, kStateError},
        {"length not hex", notHexLength, kStateError},
        {"length beyond buffer", tooLong, kStateError},
        {"checksum", badSum, kStateChecksum},
        {"body not hex", badBody, kStateError},
        {"analyse throws", kReply, kStateError, true},
        {"no carriage return", noCr, kStateIdle},
    };
    for (const Case &c : cases) {
        FeedStamp st;
        InfoReceiver r(&st);
        Recorder events;
        r.SetCommand(1000, events.Handler());
        r.throwInAnalyse = c.throwInAnalyse;
        r.Feed(c.input.data(), static_cast<int>(c.input.size()));
        EXPECT_EQ(r.State, c.state) << c.name;
        EXPECT_TRUE(events.events.empty()) << c.name;
        // The next Feed returns to idle and a good frame still gets through.
        r.throwInAnalyse = false;
        r.Feed(kReply.data(), static_cast<int>(kReply.size()));
        EXPECT_EQ(events.events.size(), 1u) << c.name;
    }
}

// The checksum and the pairs are read in one pass: a pair of two spaces
// reads 255, a checksum error wins over a bad pair, and a refused frame
// leaves the buffer as a check-then-convert receiver would.
TEST_F(Receiver, ChecksumAndPairsInOnePass) {
    auto frame = [](const std::string &info) { return ComposeFrame(20, 1, 0x90, 0x00, info); };
    auto breakSum = [](std::string f) {
        char &c = f[f.size() - 2];
        c = c == '0' ? '1' : '0';
        return f;
    };
    std::string spacedSum = frame("1122");
    spacedSum.replace(spacedSum.size() - 5, 4, "    ");
    struct Case {
        const char *name;
        std::string frame;
        int state;
        std::vector<double> values;  // when good
    } cases[] = {
        {"two spaces", frame("11  33"), kStateGood, {0x11, 255, 0x33}},
        {"spaces only", frame("    "), kStateGood, {255, 255}},
        {"lower case", frame("ab0cFf"), kStateGood, {0xAB, 0x0C, 0xFF}},
        {"space and digit", frame("1 2233"), kStateError, {}},
        {"digit and space", frame("112 33"), kStateError, {}},
        {"bad pair last", frame("11223G"), kStateError, {}},
        {"bad pair, bad checksum", breakSum(frame("11G233")), kStateChecksum, {}},
        {"spaces, bad checksum", breakSum(frame("11  33")), kStateChecksum, {}},
        {"odd info", frame("11223"), kStateError, {}},
        {"odd info, bad checksum", breakSum(frame("11223")), kStateChecksum, {}},
        {"spaces for the checksum", spacedSum, kStateChecksum, {}},
        // Long INFO: whole blocks of pairs are converted together, the rest one by one.
        {"long, both cases", frame("0123456789abcdefABCDEF00fF10" "2030405060708090A0B0"),
         kStateGood, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF, 0x00, 0xFF, 0x10,
                      0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0}},
        {"long, spaces in a later block", frame("00112233445566778899AABBCCDD  FF0011"), kStateGood,
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 255, 0xFF, 0x00, 0x11}},
        {"long, bad pair in a later block", frame("00112233445566778899AABBCCDD:0FF0011"), kStateError, {}},
        {"long, letter past F", frame("00112233445566778899AABBCCDDEEFG0011"), kStateError, {}},
        {"long, bad pair, bad checksum", breakSum(frame("00112233445566778899AABBCCDDEEF@0011")), kStateChecksum, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeedStamp st;
        InfoReceiver r(&st);
        Recorder events;
        r.SetCommand(1000, events.Handler());
        r.Feed(c.frame.data(), static_cast<int>(c.frame.size()));
        EXPECT_EQ(r.State, c.state);
        if (c.state == kStateGood) {
            ASSERT_EQ(events.events.size(), 1u);
            EXPECT_EQ(events.events[0].values, c.values);
        } else {
            EXPECT_TRUE(events.events.empty());
        }
    }

    // What a refused frame leaves behind (decoders reading past a later,
    // shorter frame see it): a checksum error, the text as received; a bad
    // pair, the pairs before it converted and the rest as received.
    const std::string refused = breakSum(frame("1122334455"));
    rx.Feed(refused.data(), static_cast<int>(refused.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rx.Buffer.bytes), refused.size()), refused);
    const std::string badPair = frame("11223G4455");
    rx.Feed(badPair.data(), static_cast<int>(badPair.size()));
    std::string expected = badPair;
    const char converted[] = {'\x20', '\x01', '\x90', '\x00', '\x60', '\x0A', '\x11', '\x22'};
    expected.replace(1, sizeof converted, converted, sizeof converted);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rx.Buffer.bytes), badPair.size()), expected);
    // The same past a whole block of pairs.
    const std::string lateBad = frame("00112233445566778899G0");
    rx.Feed(lateBad.data(), static_cast<int>(lateBad.size()));
    expected = lateBad;
    const char lateConverted[] = {'\x20', '\x01', '\x90', '\x00', '\x90', '\x16', '\x00', '\x11', '\x22', '\x33',
                                  '\x44', '\x55', '\x66', '\x77', '\x88', '\x99'};
    expected.replace(1, sizeof lateConverted, lateConverted, sizeof lateConverted);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rx.Buffer.bytes), lateBad.size()), expected);
}

TEST_F(Receiver, DollarStartsAFrameAndSmallBuffersHoldTheirBound) {
    std::string dollar = kReply;
    dollar[0] = '$';
    Feed(dollar);
    EXPECT_EQ(rec.events.size(), 1u);

    FeedStamp st;
    InfoReceiver small(&st, 20);  // LENGTH of 4 INFO chars needs 22
    Recorder r;
    small.SetCommand(1000, r.Handler());
    std::string f = ComposeFrame(20, 1, 0x90, 0x00, "1122");
    small.Feed(f.data(), static_cast<int>(f.size()));
    EXPECT_EQ(small.State, kStateError);
    EXPECT_TRUE(r.events.empty());
}

TEST_F(Receiver, BinaryReaders) {
    // Converted frame: SOI, VER, ADR, CID1, RTN, LENGTH(2), INFO...
    unsigned char *b = rx.Buffer.bytes;
    const unsigned char bytes[] = {'~', 0x20, 0x01, 0x90, 0x00, 0xC0, 0x04, 0xFF, 0xFF, 0x80, 0x05,
                                   0x80, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 0x3F};
    std::copy(std::begin(bytes), std::end(bytes), b);
    int p = 7;
    EXPECT_EQ(rx.ReadWord(p), -1);
    EXPECT_EQ(rx.ReadSignedWord(p), -5);
    EXPECT_EQ(rx.ReadSignedLong(p), -256);
    EXPECT_EQ(rx.ReadFloat(p), 1.0);
    EXPECT_EQ(p, 19);
    EXPECT_EQ(rx.ReadInfoLength(5), 2);
    b[5] = 0xD0;  // wrong LCHKSUM for LENID 4
    EXPECT_EQ(rx.ReadInfoLength(5), 0);

    // Past the capacity: fixed values, no advance.
    p = rx.Buffer.capacity;
    EXPECT_EQ(rx.ReadByte(p), 255);
    EXPECT_EQ(p, rx.Buffer.capacity);
    p = rx.Buffer.capacity - 2;
    EXPECT_EQ(rx.ReadFloat(p), 65535.0);
    EXPECT_EQ(p, rx.Buffer.capacity - 2);
    p = rx.Buffer.capacity - 1;
    EXPECT_EQ(rx.ReadWord(p), 255);  // last byte 0, then the fixed 255
}

// Each run reader against the single reader it stands for, at every
// position around both ends of a small buffer and a small value list.
TEST(ConstCode, RunReadersMatchSingleReads) {
    constexpr int kBuffer = 37, kValues = 23;
    TConstCode single(kBuffer, kValues), run(kBuffer, kValues);
    for (int i = 0; i < kBuffer; ++i) single.Buffer.bytes[i] = run.Buffer.bytes[i] = static_cast<unsigned char>(i * 73 + 5);
    single.Buffer.bytes[3] = run.Buffer.bytes[3] = 0xFF;  // a 65535 word and a negative sign
    single.Buffer.bytes[4] = run.Buffer.bytes[4] = 0xFF;

    using Single = double (*)(TConstCode &, int &);
    using Run = void (TConstCode::*)(int &, int, int);
    struct Reader {
        const char *name;
        Single one;
        Run many;
    } readers[] = {
        {"bytes", [](TConstCode &c, int &p) -> double { return c.ReadByte(p); }, &TConstCode::ReadBytes},
        {"words", [](TConstCode &c, int &p) -> double { return c.ReadWord(p); }, &TConstCode::ReadWords},
        {"signed words", [](TConstCode &c, int &p) -> double { return c.ReadSignedWord(p); }, &TConstCode::ReadSignedWords},
        {"signed longs", [](TConstCode &c, int &p) -> double { return static_cast<double>(c.ReadSignedLong(p)); },
         &TConstCode::ReadSignedLongs},
        {"floats", [](TConstCode &c, int &p) -> double { return c.ReadFloat(p); }, &TConstCode::ReadFloats},
    };
    for (const Reader &r : readers) {
        for (int pos = -2; pos <= kBuffer + 2; ++pos) {
            for (int first : {-2, 0, 5, kValues - 3, kValues}) {
                for (int n : {0, 1, 3, 12}) {
                    for (int i = 0; i < kValues; ++i) single.Values.values[i] = run.Values.values[i] = -7;
                    int p1 = pos, p2 = pos;
                    for (int i = 0; i < n; ++i) single.PutValue(first + i, r.one(single, p1));
                    (run.*r.many)(p2, first, n);
                    ASSERT_EQ(p1, p2) << r.name << " pos " << pos << " first " << first << " n " << n;
                    ASSERT_EQ(0, std::memcmp(single.Values.values, run.Values.values, sizeof(double) * kValues))
                        << r.name << " pos " << pos << " first " << first << " n " << n;
                }
            }
        }
    }
}

TEST(ConstCode, CommandBookkeeping) {
    InfoReceiver rx(nullptr);
    rx.State = kStateError;
    rx.FrameKind = 0;
    rx.Values.count = 5;
    rx.Buffer.length = 3;
    rx.BeginCommand(0x44);
    EXPECT_EQ(rx.CurrentCid2, 0x44);
    EXPECT_EQ(rx.State, kStateIdle);
    EXPECT_EQ(rx.FrameKind, -1);
    EXPECT_EQ(rx.Values.count, 0);
    EXPECT_EQ(rx.Buffer.length, 3);  // the buffer is not BeginCommand's
    rx.Buffer.length = rx.Buffer.capacity;
    EXPECT_FALSE(rx.PutChar('x'));
    rx.Buffer.length = 0;
    EXPECT_TRUE(rx.PutChar('x'));
    // A handler that throws does not unwind through the receiver.
    TAnalyseEvent ev{[](void *, int, const double *, const double *, int, int) { throw 1; }, nullptr};
    rx.SetCommand(1002, ev);
    EXPECT_NO_THROW(rx.RaiseEvent(0, 1));
    EXPECT_EQ(rx.CommandCode, 1002);
}
