// hvproto.so loaded as a host loads it: catalogue, "*" request frames and
// the analysis of binary replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/dynlib.h"
#include "kit/textcodec.h"
#include "protoapi.h"
#include "protodll/testclock.h"

namespace {

// The library's monotonic clock in milliseconds. Tests advance it to put gaps between Feed calls.
int64_t g_nowMs = 1000000;
int64_t Monotonic() { return g_nowMs; }
// A fixed wall time for the library's test clock.
MonTestLocalTime Wall() { return MonTestLocalTime{2031, 7, 1, 9, 0, 0, 0, 2}; }

// The library loaded once per process, with one function pointer per bound export.
struct Hv {
    kit::DynLib lib;
    std::string error;  // the loader's reason, or the first name missing
    bool ready = false;  // loaded with every name bound
    MonProto_GetProtoApiVersion_t getProtoApiVersion;
    MonProto_GetCodeCount_t getCodeCount;
    MonProto_GetCodeName_t getCodeName;
    MonProto_GetCodeNameList_t getCodeNameList;
    MonProto_GetParamNameList_t getParamNameList;
    MonProto_GetCodeParamCount_t getCodeParamCount;
    MonProto_GetParamName_t getParamName;
    MonProto_DLLWorkAreaRequest_t request;
    MonProto_DLLWorkAreaDestroy_t destroy;
    MonProto_GetDllInfo_t getDllInfo;
    MonProto_ComposeCodeStr_t compose;
    MonSetTestClockFn setTestClock;

    // A function-local static: the first test to call it loads the library, and every later test
    // shares it, along with the work areas and current analyser the library keeps.
    static Hv &Get() {
        static Hv hv = Load();
        return hv;
    }
    // A failed load returns at once with the loader's reason. Otherwise every name is tried, and
    // ready is set and the clock installed only when all are bound.
    static Hv Load() {
        Hv hv{};
        if (!hv.lib.Load(HVPROTO_PATH)) {
            hv.error = hv.lib.Error();
            return hv;
        }
        bool all = true;
        // error keeps only the first failure, since all is still true when that one fails. The
        // pointers start null from Hv{}.
        auto bind = [&](auto &fn, const char *name) {
            if (!hv.lib.Bind(name, fn) && all) hv.error = hv.lib.Error();
            all = all && fn != nullptr;
        };
        bind(hv.getProtoApiVersion, "_GetProtoApiVersion");
        bind(hv.getCodeCount, "_GetCodeCount");
        bind(hv.getCodeName, "_GetCodeName");
        bind(hv.getCodeNameList, "_GetCodeNameList");
        bind(hv.getParamNameList, "_GetParamNameList");
        bind(hv.getCodeParamCount, "_GetCodeParamCount");
        bind(hv.getParamName, "_GetParamName");
        bind(hv.request, "_DLLWorkAreaRequest");
        bind(hv.destroy, "_DLLWorkAreaDestroy");
        bind(hv.getDllInfo, "_GetDllInfo");
        bind(hv.compose, "_ComposeCodeStr");
        bind(hv.setTestClock, "_MonSetTestClock");
        if (!all) return hv;
        hv.ready = true;
        hv.setTestClock(&Monotonic, &Wall);
        return hv;
    }

    // params[0] is the address, so the count passed covers only the elements after it: {1, 150,
    // 200} passes 2. The reported length must equal the text's strlen.
    std::string Compose(int code, std::vector<double> params) {
        char text[MONPROTO_TEXT_BUFFER];
        int length = -1;
        compose(code, static_cast<int>(params.size()) - 1, params.data(), &length, text);
        EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
        return std::string(text, static_cast<size_t>(length));
    }
};

// The library answers in GBK, and the tests compare against UTF-8 literals.
std::string Utf8(const std::string &gbk) { return kit::GbkToUtf8(gbk); }

// One analysis event as delivered: the command code, a copy of the values with the count in
// values[0], and the state.
struct Event {
    int code;
    std::vector<double> values;
    int state;
};

// data is the fixture's events vector. The values are copied because the analyser reuses its
// array.
void Collect(void *data, int code, const double *, const double *values, int count, int state) {
    static_cast<std::vector<Event> *>(data)->push_back({code, std::vector<double>(values, values + count), state});
}

// "*", two unexamined bytes, L high first, data, check, CR.
std::string Reply(const std::vector<uint8_t> &data, int checkOffset = 0) {
    std::string r = "*";
    r += '\x01';
    r += '\x46';
    r += static_cast<char>(data.size() >> 8);
    r += static_cast<char>(data.size() & 0xFF);
    for (uint8_t b : data) r += static_cast<char>(b);
    unsigned sum = 0;
    // Header, data and check sum to 0 modulo 256, as the analyser tests, and checkOffset shifts
    // the check to break it. For example, 01 46 00 13 plus 19 zero bytes sum to 0x5A, so the check
    // is 0xA6.
    for (size_t i = 1; i < r.size(); ++i) sum += static_cast<unsigned char>(r[i]);
    r += static_cast<char>(static_cast<uint8_t>(0u - sum + checkOffset));
    r += '\r';
    return r;
}

// Each test gets its own work area, which becomes the library's newest, so Compose(1000, ...)
// stores its counts there. Command 1001 is the default.
class HvTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves area null, so TearDown destroys nothing.
    void SetUp() override {
        ASSERT_TRUE(hv.ready) << hv.error;
        area = hv.request();
        ASSERT_NE(area, nullptr);
        Command(1001);
    }
    void TearDown() override {
        if (area != nullptr) hv.destroy(area);
    }
    // Calls go through the thunks with the Self pointers, as a host makes them, and every event
    // lands in events.
    void Command(int code) { area->SetCommand(area->SetCommandSelf, code, TAnalyseEvent{&Collect, &events}); }
    void Feed(const std::string &bytes) { area->Feed(area->FeedSelf, bytes.data(), static_cast<int>(bytes.size())); }

    Hv &hv = Hv::Get();
    SDllWorkArea *area = nullptr;
    std::vector<Event> events;
};

// Runs first: the composer stores counts in the current analyser, of which
// there is none yet.
TEST(HvNoWorkArea, ComposeBeforeAnyWorkAreaWorks) {
    Hv &hv = Hv::Get();
    ASSERT_TRUE(hv.ready) << hv.error;
    // With no work area the counts are not stored, yet the frame is the usual one: the characters
    // of "014100" sum to 0x126, giving check 0xDA.
    EXPECT_EQ(hv.Compose(1000, {1, 2, 3}), "*014100DA\r");
}

TEST(HvCatalogue, NamesTemplatesAndInfo) {
    Hv &hv = Hv::Get();
    ASSERT_TRUE(hv.ready) << hv.error;
    EXPECT_EQ(hv.getCodeCount(0), 0);
    EXPECT_EQ(hv.getCodeCount(1), 2);
    EXPECT_EQ(hv.getCodeCount(2), 1);
    EXPECT_EQ(hv.getCodeCount(3), 0);
    EXPECT_EQ(hv.getCodeCount(4), 0);

    char text[MONPROTO_TEXT_BUFFER];
    int length = -1;
    hv.getCodeNameList(1, &length, text);
    EXPECT_EQ(Utf8(text), "1000--获取综合数据(41命令)\r\n1001--获取空调数据(46命令)\r\n");
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
    hv.getCodeNameList(2, &length, text);
    EXPECT_EQ(Utf8(text), "2000--控制空调状态(71命令)\r\n");
    hv.getCodeNameList(3, &length, text);
    EXPECT_EQ(length, 0);
    hv.getCodeName(1000, &length, text);
    // "1000--", "(41" and ")" are 10 ASCII bytes, and the eight Chinese characters add 16.
    EXPECT_EQ(length, 26) << "GBK: two bytes per Chinese character";
    hv.getCodeName(4000, &length, text);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(text, "");

    hv.getParamNameList(1000, &length, text);
    EXPECT_EQ(Utf8(text), "1-模拟量个数=150\r\n2-开关量个数=200\r\n");
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
    hv.getParamNameList(2000, &length, text);
    EXPECT_EQ(Utf8(text), "1-操作类型(1:开;2:关;3:温度;4:湿度)=0\r\n2-参数=0\r\n");
    EXPECT_EQ(hv.getCodeParamCount(1000), 2);
    EXPECT_EQ(hv.getCodeParamCount(1001), 0);
    EXPECT_EQ(hv.getCodeParamCount(2000), 2);
    // 1002 is not a command.
    EXPECT_EQ(hv.getCodeParamCount(1002), 0);
    for (int index : {0, 1}) {
        length = -1;
        hv.getParamName(2000, index, &length, text);
        EXPECT_EQ(length, 0);
        EXPECT_STREQ(text, "");
    }
    // The argument is ignored.
    hv.getDllInfo(12345, text);
    EXPECT_EQ(Utf8(text), "000:Halvers公司协议_V01\r\n001:PNR\r\n");
    EXPECT_EQ(hv.getProtoApiVersion(), MONPROTO_VERSION);
}

TEST(HvCompose, RequestFrames) {
    Hv &hv = Hv::Get();
    ASSERT_TRUE(hv.ready) << hv.error;
    struct Case {
        int code;
        std::vector<double> params;
        const char *frame;
    } cases[] = {
        {1000, {1, 150, 200}, "*014100DA\r"},
        {1001, {1}, "*014600D5\r"},
        // operation 3 (temperature), 25.5 -> 255 low byte first
        {2000, {1, 3, 25.5}, "*0171080103FF001F\r"},
        {2000, {0x1F, 2, -5}, "*1F71080102CEFFE2\r"},
        {2000, {1, 4, 2.99}, "*01710801041D0035\r"},   // 29.9 truncated to 29
        {3000, {0xA0}, "*A08F\r"},                      // unknown code: address and check only
        {1000, {257.9, 1, 1}, "*014100DA\r"},          // address keeps its low byte
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // For {0x1F, 2, -5}, -50 is 0xFFCE, sent low byte first as "CEFF". For 2.99, 29.9
        // truncates to 29, giving "1D00".
        EXPECT_EQ(hv.Compose(c.code, c.params), c.frame);
    }
    // Elements the count does not cover read as 0, and no array at all works.
    char text[64];
    int length = 0;
    double addressOnly[] = {1};
    // paramCount 0 leaves only the address read, so operation and setting are both 0.
    hv.compose(2000, 0, addressOnly, &length, text);
    EXPECT_STREQ(text, "*017108010000004E\r");
    // A null array reads every element as 0, the address included.
    hv.compose(1001, 0, nullptr, &length, text);
    EXPECT_STREQ(text, "*004600D6\r");
}

TEST_F(HvTest, Reply1001Values) {
    // Four little-endian 16-bit readings are scaled by 0.1: 0x1234 = 4660 gives 466.0, 0xFFCE =
    // -50 gives -5.0, and 0x0010 = 16 gives 1.6. Bytes 1..11 follow unchanged.
    std::vector<uint8_t> data = {0x34, 0x12, 0xCE, 0xFF, 0x00, 0x00, 0x10, 0x00};
    for (int i = 0; i < 11; ++i) data.push_back(static_cast<uint8_t>(i + 1));
    Feed(Reply(data));
    ASSERT_EQ(events.size(), 1u);
    const Event &e = events[0];
    EXPECT_EQ(e.code, 1001);
    EXPECT_EQ(e.state, 0);
    ASSERT_EQ(e.values.size(), 16u);
    // The count after values[0] is 4 + 11 = 15.
    EXPECT_EQ(e.values[0], 15);
    EXPECT_DOUBLE_EQ(e.values[1], 466.0);
    EXPECT_DOUBLE_EQ(e.values[2], -5.0);
    EXPECT_DOUBLE_EQ(e.values[3], 0.0);
    EXPECT_DOUBLE_EQ(e.values[4], 1.6);
    EXPECT_EQ(e.values[5], 1);
    EXPECT_EQ(e.values[15], 11);
}

TEST_F(HvTest, Reply1000UsesTheCountsTheComposerStored) {
    // Stores 2 analog and 3 switch counts in this fixture's analyser.
    hv.Compose(1000, {1, 2, 3});
    Command(1000);
    Feed(Reply({7, 0x10, 0x27, 0xFF, 0xFF, 1, 0, 1}));
    ASSERT_EQ(events.size(), 1u);
    // The first byte 7 is taken as is, 0x2710 = 10000 times 0.01 gives 100.0, and 0xFFFF = -1
    // gives -0.01, then come the three switch bytes; the count is 6.
    EXPECT_EQ(events[0].values, (std::vector<double>{6, 7, 100.0, -0.01, 1, 0, 1}));

    // The template defaults, and the largest counts a byte holds, fit the list.
    for (double n : {150.0, 255.0}) {
        events.clear();
        // With the switch count capped at 255, 150/200 give 352 values and 255/255 give 512, the
        // whole value capacity.
        hv.Compose(1000, {1, n, n + 50 > 255 ? 255 : n + 50});
        // 766 data bytes cover the largest counts and, with 7 framing bytes, fit the 2048-byte
        // buffer.
        std::vector<uint8_t> data(1 + 2 * 255 + 255, 1);
        Feed(Reply(data));
        ASSERT_EQ(events.size(), 1u);
        int expected = static_cast<int>(2 + n + (n + 50 > 255 ? 255 : n + 50));
        EXPECT_EQ(static_cast<int>(events[0].values.size()), expected);
        EXPECT_EQ(events[0].values[0], expected - 1);
    }
}

TEST_F(HvTest, ReadsPastAShortReplyGiveZeroNotAnEarlierReply) {
    hv.Compose(1000, {1, 2, 0});
    Command(1000);
    // The one-byte reply sits where the first left 0x2710, but the analyser zeroes from the check
    // onward, so both its analog readings come out 0.
    Feed(Reply({1, 0x10, 0x27, 0x10, 0x27}));
    Feed(Reply({1}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].values, (std::vector<double>{3, 1, 0, 0}));
}

TEST_F(HvTest, EveryGoodReplyRaisesTheEventWhateverTheCommand) {
    // 2000 has no analysis of its own; the good reply still raises the event, carrying only the
    // count 0.
    Command(2000);
    Feed(Reply({0x71, 0x00}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 2000);
    EXPECT_EQ(events[0].values, (std::vector<double>{0}));
}

TEST_F(HvTest, FramingFaultsRaiseNoEvent) {
    std::vector<uint8_t> data(19, 0);
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"check off by one", Reply(data, 1)},
        {"length beyond the buffer", std::string("*\x01\x46\x08\x00", 5) + std::string(2100, '\0') + "\r"},
        {"overflow without CR", "*" + std::string("\x01\x46\x07\xF9", 4) + std::string(2050, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // A bad check stops before analysis. L = 0x0800 gives 2055, over the buffer, so the frame
        // drops at its sixth byte. L = 0x07F9 gives exactly 2048, which is allowed, but the next
        // byte overflows. The bytes after each drop hold no "*" and are skipped.
        Feed(c.bytes);
        EXPECT_TRUE(events.empty());
        // The receiver is ready for the next good reply.
        Feed(Reply(data));
        EXPECT_EQ(events.size(), 1u);
    }
}

TEST_F(HvTest, ReassemblyNoiseAndCarriageReturnsInsideData) {
    // A CR ends a frame only when the held count reaches L + 7 or a later frame is found, so CRs
    // inside the data do not cut it short.
    std::vector<uint8_t> data(19, 0x0D);  // CRs in the data and in the header's length byte
    std::string reply = Reply(data);
    // "noise\r" holds no "*" and is skipped; the rest arrives one byte per Feed with the clock
    // still.
    Feed("noise\r" + reply.substr(0, 3));
    for (size_t i = 3; i < reply.size(); ++i) Feed(reply.substr(i, 1));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values.size(), 16u);

    // A reply that reaches its length without a CR keeps gathering until one.
    events.clear();
    std::string noCr = reply.substr(0, reply.size() - 1);
    // 0x01 takes the 26th place, so the frame ends at the CR in the 27th place, and the check is
    // read from 0x01, which fails.
    Feed(noCr + "\x01\r");
    EXPECT_TRUE(events.empty()) << "the check is read before the last CR";
    Feed(reply);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(HvTest, AStaleFragmentNeverSwallowsTheRepliesAfterIt) {
    // A header claiming 2032 bytes, and the monitoring burst, 500 ms before
    // the replies: well inside the quiet gap, yet the replies analyse.
    const std::string reply = Reply(std::vector<uint8_t>(19, 0));
    const struct {
        const char *name;
        std::string burst;
    } cases[] = {
        {"the Hv27 header claiming 2032", std::string("*\x01\x41\x07\xF0", 5)},
        {"the monitoring burst", "~2001D0007FA0"},
        {"a reply cut off", reply.substr(0, 12)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // 0x07F0 + 7 = 2039 fits the buffer and the cut reply claims 26, so at the next reply's CR
        // ResyncToLaterFrame moves that reply to the head. The monitoring burst holds no "*" and
        // never enters the buffer.
        Feed(c.burst);
        g_nowMs += 500;
        Feed(reply);
        g_nowMs += 500;
        // The second reply arrives in parts of 7 and 19 bytes, and both replies must raise events.
        Feed(reply.substr(0, 7));
        Feed(reply.substr(7));
        EXPECT_EQ(events.size(), 2u);
        g_nowMs += 500;
    }
}

TEST_F(HvTest, PartsMoreThanOneSecondApartAreDiscarded) {
    std::string reply = Reply(std::vector<uint8_t>(19, 0));
    Feed(reply.substr(0, 10));
    // After 2000 ms, Feed finds the stamp Expired and empties the buffer; the rest starts at a
    // data byte and holds no "*".
    g_nowMs += 2000;
    Feed(reply.substr(10));
    EXPECT_TRUE(events.empty());

    Feed(reply.substr(0, 10));
    g_nowMs += 1000;  // exactly one second still belongs to the same reply
    Feed(reply.substr(10));
    EXPECT_EQ(events.size(), 1u);
}

}  // namespace
