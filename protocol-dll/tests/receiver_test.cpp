#include <gtest/gtest.h>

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

TEST_F(Receiver, LengthOutrunsALaterTilde) {
    // LENGTH says 8 INFO characters; a "~" arrives among them and is data.
    std::string frame = ComposeFrame(20, 1, 0x90, 0x00, "7E7E7E7E");
    std::string withTilde = frame.substr(0, 13) + "~" + frame.substr(14);  // breaks the sum, not the length
    Feed(withTilde);
    EXPECT_EQ(rec.events.size(), 0u);
    EXPECT_EQ(rx.State, kStateChecksum);  // gathered to its full length, then checked
    Feed(frame);
    EXPECT_EQ(rec.events.size(), 1u);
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
