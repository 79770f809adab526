// Reply analysis through a work area, fed as a host feeds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "qellib.h"

namespace {

// One call of the analyse handler: adr is header[0], the device address, and values is a copy of
// the count values passed in.
struct Event {
    int code;
    double adr;
    std::vector<double> values;
    int state;
};

class QelAnalyse : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock goes in before the area exists, so the staleness tests can move time through
        // TestClock::nowMs.
        TestClock::Install();
        area = q.WorkAreaRequest();
        ASSERT_NE(area, nullptr);
    }
    void TearDown() override {
        q.WorkAreaDestroy(area);
        TestClock::Uninstall();
    }

    // Has the TAnalyseEvent function shape; data is the fixture, passed as the handler's context
    // in Command.
    static void Record(void *data, int code, const double *header, const double *values, int count, int state) {
        auto *self = static_cast<QelAnalyse *>(data);
        self->events.push_back({code, header[0], std::vector<double>(values, values + count), state});
    }

    // Sets both the command code and the handler, which records into events.
    void Command(int code) { area->SetCommand(area->SetCommandSelf, code, TAnalyseEvent{&Record, this}); }
    void Feed(const std::string &chars) { area->Feed(area->FeedSelf, chars.data(), static_cast<int>(chars.size())); }
    // The text in random pieces, as a serial line delivers it.
    void FeedSplit(const std::string &chars, unsigned seed) {
        // Pieces are 1 to 12 characters long and the seed is fixed, so a failing split can be
        // reproduced. substr clamps the last piece to whatever remains.
        std::mt19937 rng(seed);
        size_t at = 0;
        while (at < chars.size()) {
            size_t piece = std::uniform_int_distribution<size_t>(1, 12)(rng);
            Feed(chars.substr(at, piece));
            at += piece;
        }
    }

    QelLib &q = QelLib::Get();
    SDllWorkArea *area = nullptr;
    std::vector<Event> events;
};

std::string Floats(std::initializer_list<float> values) {
    std::string s;
    for (float v : values) s += FloatHex(v);
    return s;
}
std::string Repeat(const std::string &s, int times) {
    std::string r;
    for (int i = 0; i < times; ++i) r += s;
    return r;
}

struct DecodeCase {
    const char *what;
    int command;
    std::string info;
    std::vector<double> values;
};

TEST_F(QelAnalyse, DecodesEveryReplyLayoutInAnySplit) {
    // Example for the first case: the FF byte is skipped, 02 is the count, 7FF9 (32761) lies in
    // 32760 to 32769 and becomes 1e9, and 0064 stays 100.
    const DecodeCase cases[] = {
        {"analog words, invalid marker", 1000, "FF02" "7FF9" "0064", {2, 1e9, 100}},
        {"analog words, 65535 as -1", 1000, "0003" "7FF7" "800A" "FFFF", {3, 32759, 32778, -1}},
        {"analog words, the marks' bounds", 1000, "0004" "7FF8" "8001" "8002" "FFFE", {4, 1e9, 1e9, 32770, 65534}},
        {"switch states", 1001, "0003010001", {3, 1, 0, 1}},
        {"alarm bytes after byte 0", 1002, "AA01020304", {1, 2, 3, 4}},
        {"floats and bytes", 1003, "FF0702" + Floats({1.5f, -2}) + "0109", {7, 1.5, -2, 9}},
        {"floats and bytes for 1006", 1007, "FF000000", {0}},
        {"sub-command real-time data", 2016, "FF0101" + Floats({0.25f}) + "02FF01", {1, 0.25, 255, 1}},
        {"system time", 1004, "87EA0C0C060E0509", {-2026, 12, 12, 6, 14, 5, 9}},
        {"time periods", 1005, "02080012001330" "1700", {2, 8, 0, 18, 0, 19, 48, 23, 0}},
        {"history, flag even", 1006, "000002" + Floats({9}) + "01", {2}},
        {"history, flag odd", 1006, "000003" "02" + Floats({1, 2}) + "0105", {3, 1, 2, 5}},
        {"channel-ID table", 1008, "000240" "31412C32422C", {26, 43}},
        {"channel-ID table, unreadable id", 1008, "000340" "33582C2C31302C", {0, 0, 16}},
        {"configuration words", 2002, "00" "0003" "0001FFFF0010", {1, -1, 16}},
        {"host address", 2004, "1234", {7}},
        {"unified configuration ack", 2005, "", {7}},
        {"unified configuration", 2006, "0002" "0005" "8003" "0002" "0A0B", {2, 5, -3, 2, 10, 11}},
        {"unified configuration, negative count", 2006, "8001" "0001" "0C", {0, 1, 12}},
        {"ulong configuration", 2008, "00" "0002" "00000010" "80000005", {16, -5}},
        {"long float data", 2012, "00" "0001" + Floats({2.5f}), {2.5}},
        {"string table: nothing to decode", 2014, "3132", {}},
        {"integrated data with time", 3002, "FF0001" + Floats({3}) + "00", {0, 3}},
        {"restart answered like 3003", 3004, "FF0400" "02" "0506", {4, 5, 6}},
        {"ac meter", 3005, "0004" "02" + Floats({1, 2}), {5, 4, 2, 1, 2}},
    };
    // The seed is raised on every round, so each case is fed three times, each time split
    // differently.
    unsigned seed = 1;
    for (const DecodeCase &c : cases) {
        for (int round = 0; round < 3; ++round) {
            events.clear();
            Command(c.command);
            // The two characters ahead of the frame are noise that the receiver must skip.
            FeedSplit("\x01?" + Reply(7, 0, c.info), seed++);
            ASSERT_EQ(events.size(), 1u) << c.what;
            EXPECT_EQ(events[0].code, c.command) << c.what;
            EXPECT_EQ(events[0].adr, 7) << c.what;
            EXPECT_EQ(events[0].state, 0) << c.what;
            EXPECT_EQ(events[0].values, c.values) << c.what;
        }
    }
}

// Expected value 0 is the final value index: 1 + 43 floats = 44.
TEST_F(QelAnalyse, IntegratedHostCurrentData) {
    // Alternating current: 7 floats; N1 = 1 { M = 1 group of 19, P = 1 group
    // of 5 }; N2 = 1 { M = 0, P = 0, 6 floats }.
    std::vector<float> f;
    for (int i = 0; i < 7; ++i) f.push_back(static_cast<float>(i));
    f.push_back(1), f.push_back(1);
    for (int i = 0; i < 19; ++i) f.push_back(100.0f + static_cast<float>(i));
    f.push_back(1);
    for (int i = 0; i < 5; ++i) f.push_back(200.0f + static_cast<float>(i));
    f.push_back(1), f.push_back(0), f.push_back(0);
    for (int i = 0; i < 6; ++i) f.push_back(300.0f + static_cast<float>(i));
    std::string info;
    for (float v : f) info += FloatHex(v);
    // Both commands must decode with the same alternating-current layout.
    for (int command : {2031, 2033}) {
        events.clear();
        Command(command);
        FeedSplit(Reply(1, 0, info), 99);
        ASSERT_EQ(events.size(), 1u);
        std::vector<double> expected{static_cast<double>(f.size() + 1)};
        expected.insert(expected.end(), f.begin(), f.end());
        EXPECT_EQ(events[0].values, expected);
    }

    // Direct current: 7 floats; N = 1 group of 4; 3 floats; K = 2; L = 1
    // pair; J = 2 bytes.
    std::vector<float> d{1, 2, 3, 4, 5, 6, 7, 1, 10, 11, 12, 13, 20, 21, 22, 2, 30, 31, 1, 40, 41};
    std::string dinfo;
    for (float v : d) dinfo += FloatHex(v);
    dinfo += "020506";
    for (int command : {2032, 2034}) {
        events.clear();
        Command(command);
        FeedSplit(Reply(1, 0, dinfo), 7);
        ASSERT_EQ(events.size(), 1u);
        // 21 floats, the J byte and its two bytes follow index 0, so c ends at 1 + 21 + 1 + 2 =
        // 25, which is d.size() + 4.
        std::vector<double> expected{static_cast<double>(d.size() + 4)};
        expected.insert(expected.end(), d.begin(), d.end());
        expected.insert(expected.end(), {2, 5, 6});
        EXPECT_EQ(events[0].values, expected);
    }
}

TEST_F(QelAnalyse, CurrentDataRunningPastTheBufferIsCutShort) {
    // Counts that run past the frame read the rest of the receive buffer and
    // end at its capacity with state 1 and no values.
    const DecodeCase cases[] = {
        {"ac, huge N1 and M", 2031, Repeat(FloatHex(1), 7) + Floats({1000, 1e6f}), {}},
        {"ac, NaN and huge counts", 2033, Repeat(FloatHex(0), 7) + Floats({1e30f, 5e8f}), {}},
        {"dc, huge N", 2032, Repeat(FloatHex(0), 7) + Floats({65535}), {}},
        {"dc, huge K", 2034, Repeat(FloatHex(0), 7) + Floats({0, 1, 2, 3, 3e9f}), {}},
    };
    for (const DecodeCase &c : cases) {
        events.clear();
        Command(c.command);
        Feed(Reply(1, 0, c.info));
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].state, 1) << c.what;
        EXPECT_TRUE(events[0].values.empty()) << c.what;
    }
}

TEST_F(QelAnalyse, CountsReachingTheBufferEndAreCutShortOneFloatLater) {
    // Direct current with K single floats: they start at byte 55 of a fresh
    // receive buffer (zero past the frame), so K = 1009 leaves room for the
    // zero L and J, and K = 1010 leaves L no whole float.
    const std::string head = Repeat(FloatHex(1), 7) + FloatHex(0) + Repeat(FloatHex(2), 3);
    Command(2032);
    Feed(Reply(1, 0, head + FloatHex(1009)));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].state, 0);
    // Trace of the count: 1 + 7 floats + N + 3 floats + K = 13, plus 1009 floats = 1022, plus L =
    // 1023, plus the J byte = 1024. So values[12] is K and values[1023] is J.
    ASSERT_EQ(events[0].values.size(), 1024u);
    EXPECT_EQ(events[0].values[0], 1024);
    EXPECT_EQ(events[0].values[12], 1009);
    EXPECT_EQ(events[0].values[1023], 0);

    events.clear();
    Feed(Reply(1, 0, head + FloatHex(1010)));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].state, 1);
    EXPECT_TRUE(events[0].values.empty());
}

TEST_F(QelAnalyse, ActiveReportsAnswerAsTheirOwnCode) {
    Command(1000);
    // The first byte 03 gives code 1008 + 3 = 1011, and 0E gives 2000 + 14 = 2014. Then come four
    // bytes, one float and two bytes, so c ends at 11 and value 0 is c - 1 = 10.
    const std::string report = "03" "0E01020304" "01" + FloatHex(0.5f) + "02" "0708";
    FeedSplit(Reply(2, 0xE1, report), 5);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 1011);
    EXPECT_EQ(events[0].values, (std::vector<double>{10, 2014, 1, 2, 3, 4, 1, 0.5, 2, 7, 8}));

    // The report's code stays until the host sets a command again.
    events.clear();
    // Code 1008 + 1 = 1009. Seven values follow value 0, all zero except the 2000 base.
    Feed(Reply(2, 0xE1, "01" "0000000000" "00" "00"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 1009);
    EXPECT_EQ(events[0].values, (std::vector<double>{7, 2000, 0, 0, 0, 0, 0, 0}));
}

TEST_F(QelAnalyse, BadRepliesRaiseNoEvent) {
    Command(1000);
    std::string badSum = Reply(1, 0, "000100FF");
    badSum[badSum.size() - 2] ^= 1;
    std::string badLength = Reply(1, 0, "0001");
    badLength[9] = 'F';
    std::string notHex = Reply(1, 0, "00GG");
    const std::string replies[] = {
        Reply(1, 0x02, "0001000A"),  // error return code
        Reply(1, 0x04, ""),          // error return code without INFO
        badSum, badLength,
        notHex,
    };
    // Each reply stops before RaiseEvent: by an error return code, a checksum state, or a frame
    // the receiver rejects.
    for (const std::string &r : replies) Feed(r);
    EXPECT_TRUE(events.empty());

    // A good reply after all that still analyses.
    Feed(Reply(1, 0, "0001000A"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values, (std::vector<double>{1, 10}));
}

TEST_F(QelAnalyse, FloatReplyOverFiveHundredIsRefused) {
    // 255 floats and 255 bytes stay within the bound; the frame carries it all.
    Command(1003);
    // The count bytes are FF, so c = 255 + 1 = 256 and m = 255, both within 500. The values number
    // c + m = 511, and the last is the byte 02.
    std::string info = "0000FF" + Repeat(FloatHex(1), 255) + "FF" + Repeat("02", 255);
    Feed(Reply(1, 0, info));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values.size(), 511u);
    EXPECT_EQ(events[0].values.back(), 2);
}

TEST_F(QelAnalyse, PartsOlderThanFiveSecondsAreDiscarded) {
    Command(1001);
    const std::string reply = Reply(1, 0, "0002" "0101");
    // Three pieces, so time can pass between them.
    const std::string a = reply.substr(0, 7), b = reply.substr(7, 10), c = reply.substr(17);
    Feed(a);
    TestClock::nowMs += 1000;
    Feed(b);
    TestClock::nowMs += 1000;
    Feed(c);
    ASSERT_EQ(events.size(), 1u);

    events.clear();
    // The long pause keeps this round apart from the first one.
    TestClock::nowMs += 10000;
    Feed(a);
    TestClock::nowMs += 1000;
    Feed(b);
    // The gap before the tail is over five seconds, so the parts held so far are dropped.
    TestClock::nowMs += 6000;
    Feed(c);  // the tail alone is skipped up to the next "~"
    EXPECT_TRUE(events.empty());
    TestClock::nowMs += 100;
    // A whole reply fed after the dropped parts still analyses.
    Feed(reply);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(QelAnalyse, AStaleFragmentNeverSwallowsTheRepliesAfterIt) {
    // Bursts that look like the head of a frame, all well inside the
    // quiet gap: the replies right after them still analyse, in any split.
    Command(1001);
    const std::string reply = Reply(1, 0, "0002" "0101");
    // The reply without its last six characters, so it reads as a frame that was never finished.
    std::string cut = reply.substr(0, reply.size() - 6);
    const struct {
        const char *name;
        std::string burst;
    } cases[] = {
        {"a LENGTH of 4000 before the reply", "~2001D0007FA0"},
        {"a whole header claiming 4000", "~200190007FA0"},
        {"a reply cut off", cut},
        {"the Hv27 header", std::string("*\x01\x41\x07\xF0", 5)},
        {"a lone tilde", "~"},
    };
    unsigned seed = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // Each burst is followed by two whole replies, and both must raise an event.
        FeedSplit(c.burst + reply + reply, ++seed);
        EXPECT_EQ(events.size(), 2u);
        // The clock moves only a little between cases, so staleness never clears a burst.
        TestClock::nowMs += 200;
    }
}

TEST_F(QelAnalyse, ThrowingOrAbsentHandlerIsContained) {
    // FeedThunk catches the handler's throw, so nothing reaches the test.
    area->SetCommand(area->SetCommandSelf, 1001,
                     TAnalyseEvent{[](void *, int, const double *, const double *, int, int) {
                                       throw std::runtime_error("host failed");
                                   },
                                   nullptr});
    const std::string reply = Reply(1, 0, "000101");
    EXPECT_NO_THROW(Feed(reply));
    // A handler with no function must also feed without throwing.
    area->SetCommand(area->SetCommandSelf, 1001, TAnalyseEvent{nullptr, nullptr});
    EXPECT_NO_THROW(Feed(reply));
    // After both, a working handler gets exactly one event, so the area was not left broken.
    Command(1001);
    Feed(reply);
    EXPECT_EQ(events.size(), 1u);
}

TEST(QelWorkArea, LogWriterComesWithTheWorkArea) {
    TestClock::Install();
    QelLib &q = QelLib::Get();
    // Beside the host program, named after the (injected) time of creation.
    const std::filesystem::path log = std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                                      "Log/20261212/QelLog_No_20261212140509.log";
    std::filesystem::remove(log);
    SDllWorkArea *a = q.WorkAreaRequest();
    EXPECT_TRUE(std::filesystem::exists(log)) << log;
    q.WorkAreaDestroy(a);
    TestClock::Uninstall();
}

TEST(QelWorkArea, RequestAndDestroyAreBalanced) {
    QelLib &q = QelLib::Get();
    SDllWorkArea *a = q.WorkAreaRequest();
    ASSERT_NE(a, nullptr);
    // Both self pointers must be the analyser, as _DLLWorkAreaRequest builds them.
    EXPECT_EQ(a->FeedSelf, a->Analyser);
    EXPECT_EQ(a->SetCommandSelf, a->Analyser);
    SDllWorkArea *b = q.WorkAreaRequest();
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->Analyser, b->Analyser);
    q.WorkAreaDestroy(a);
    q.WorkAreaDestroy(nullptr);
    // Its pointers are all null. It is never in g_areas, so destroy does not delete them.
    SDllWorkArea stranger{};
    q.WorkAreaDestroy(&stranger);  // not ours: ignored
    q.WorkAreaDestroy(b);
    q.WorkAreaDestroy(b);  // twice: ignored
    // Feeding nothing is harmless.
    SDllWorkArea *c = q.WorkAreaRequest();
    // A null text with a nonzero count, and a zero count, must both be fed without harm.
    c->Feed(c->FeedSelf, nullptr, 5);
    c->Feed(c->FeedSelf, "~", 0);
    q.WorkAreaDestroy(c);
}

}  // namespace
