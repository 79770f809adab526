// The database exports of qelproto.so and hvproto.so, loaded with dlopen,
// against a real database (SQLite file or the fixture's PostgreSQL server,
// chosen by MON_DB). The same cases run for both libraries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/dynlib.h"
#include "kit/frame.h"
#include "protoapi.h"
#include "protodll/testclock.h"
#include "testdb.h"

namespace {

using testdb::Backend;

// A fixed local time per backend, so the two ctest runs keep apart log folders.
MonTestLocalTime g_wall;
// Installed as the library's wall clock, so every time the library writes is g_wall and Stamp()
// can compare CompleteTime and ReportStateTime exactly.
MonTestLocalTime WallClock() { return g_wall; }
// A constant monotonic time, so nothing that depends on elapsed time moves during a test.
int64_t Monotonic() { return 1000000; }

struct LibCase {
    const char *file;      // the built library
    const char *unitType;  // CfgSpUnitType.DLLName of its units
    int perCall;           // requests taken per call
    const char *logPrefix; // its log file names start with this
};

// The Qel library takes one request per call and matches units typed "qelproto.dll". The Hv27
// library takes ten per call and matches units named after its own file.
const LibCase kQel{"qelproto.so", "qelproto.dll", 1, "QelLog_No"};
const LibCase kHv{"hvproto.so", "hvproto.so", 10, "hvproto.so"};

struct Library {
    kit::DynLib lib;
    std::string error;
    MonProto_DLLWorkAreaRequest_t request = nullptr;
    MonProto_DLLWorkAreaDestroy_t destroy = nullptr;
    MonProto_GetControlCode_t getControlCode = nullptr;
    MonProto_SetControlState_t setControlState = nullptr;
    MonProto_WriteChannelEvent_t writeChannelEvent = nullptr;
    MonSetTestClockFn setTestClock = nullptr;

    // Loaded once per process: the module-wide counters live as long as that.
    static Library &Get(const char *file) {
        // Keyed by file name. A failed load stays in the map with its error, so later tests skip
        // it without retrying.
        static std::map<std::string, Library> loaded;
        auto it = loaded.find(file);
        if (it != loaded.end()) return it->second;
        Library &lib = loaded[file];
        const char *bin = std::getenv("MON_BINARY_DIR");
        std::string path = std::string(bin ? bin : ".") + "/testlibs/" + file;
        if (!lib.lib.Load(path)) {
            lib.error = lib.lib.Error();
            return lib;
        }
        // Every missing export adds to error rather than stopping, so SetUp reports them all at
        // once.
        auto bind = [&](auto &fn, const char *name) {
            if (!lib.lib.Bind(name, fn)) lib.error += " " + lib.lib.Error();
        };
        bind(lib.request, "_DLLWorkAreaRequest");
        bind(lib.destroy, "_DLLWorkAreaDestroy");
        bind(lib.getControlCode, "_GetControlCode");
        bind(lib.setControlState, "_SetControlState");
        bind(lib.writeChannelEvent, "_WriteChannelEvent");
        bind(lib.setTestClock, "_MonSetTestClock");
        return lib;
    }
};

struct Record {
    int32_t unit;
    int16_t command;
    int16_t zero;
    int32_t number;
    std::string frame;
};

// Reads a little-endian signed value. For example, bytes D0 07 give 2000 and FF FF give -1, since
// the top bit of the last byte is extended.
int64_t Le(const unsigned char *p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    // sign-extend
    if (bytes < 8 && (v >> (8 * bytes - 1)) & 1) v |= ~uint64_t(0) << (8 * bytes);
    return static_cast<int64_t>(v);
}

// Walks the records back to back and stops at the first one whose head or text would run past
// length, so a short buffer yields fewer records instead of reading beyond it.
std::vector<Record> Parse(const unsigned char *buf, int length, int count) {
    std::vector<Record> out;
    int pos = 0;
    for (int i = 0; i < count; ++i) {
        if (pos + 14 > length) break;
        Record r;
        r.unit = static_cast<int32_t>(Le(buf + pos, 4));
        r.command = static_cast<int16_t>(Le(buf + pos + 4, 2));
        r.zero = static_cast<int16_t>(Le(buf + pos + 6, 2));
        r.number = static_cast<int32_t>(Le(buf + pos + 8, 4));
        int n = static_cast<int>(Le(buf + pos + 12, 2));
        // A length of 0x8000 or more sign-extends to a negative n and ends the walk.
        if (n < 0 || pos + 14 + n > length) break;
        r.frame.assign(reinterpret_cast<const char *>(buf + pos + 14), static_cast<size_t>(n));
        out.push_back(r);
        pos += 14 + n;
    }
    return out;
}

// Appends the byte that brings the body's byte sum to zero modulo 256, written through
// kit::AppendHex2, after a leading "*", and ends the frame with a carriage return.
std::string HvFrame(const std::string &body) {
    unsigned sum = 0;
    for (char c : body) sum += static_cast<unsigned char>(c);
    std::string f = "*" + body;
    kit::AppendHex2(f, static_cast<uint8_t>(0u - sum));
    return f + "\r";
}

class BridgeTest : public ::testing::TestWithParam<LibCase> {
protected:
    void SetUp() override {
        backend_ = testdb::SelectedBackend();
        // Only the day differs between backends, which is what keeps the two log folders apart.
        g_wall = MonTestLocalTime{2031, 5, backend_ == Backend::SQLite ? 6 : 7, 7, 8, 9, 0, 2};
        lib_ = &Library::Get(GetParam().file);
        if (!lib_->lib.IsLoaded()) GTEST_SKIP() << GetParam().file << " not built: " << lib_->error;
        ASSERT_TRUE(lib_->error.empty()) << lib_->error;
        // The clock is installed before the work area is requested, so the work area's logging and
        // every time the library writes use g_wall.
        lib_->setTestClock(&Monotonic, &WallClock);
        ClearLogs();

        db_ = std::make_unique<testdb::TestDatabase>(backend_);
        std::string error;
        ASSERT_TRUE(db_->CreateSchema(error)) << testdb::BackendName(backend_) << ": " << error;
        ASSERT_TRUE(conn_.Open(db_->ConnectionString())) << conn_.Error();
        area_ = lib_->request();
        ASSERT_NE(area_, nullptr);
    }

    void TearDown() override {
        if (area_ != nullptr) lib_->destroy(area_);
        conn_.Close();
    }

    // The folder is MON_BINARY_DIR/bin/Log/ followed by g_wall's date as eight digits, which is
    // why each test fixes g_wall first.
    std::string LogFolder() const {
        const char *bin = std::getenv("MON_BINARY_DIR");
        char day[16];
        std::snprintf(day, sizeof day, "%04d%02d%02d", g_wall.year, g_wall.month, g_wall.day);
        return std::string(bin ? bin : ".") + "/bin/Log/" + day;
    }
    void ClearLogs() {
        std::error_code ec;
        std::filesystem::path dir(LogFolder());
        for (auto &e : std::filesystem::directory_iterator(dir, ec)) {
            // rfind with position 0 matches only names that start with the library's prefix, so
            // the other library's logs in the same folder stay.
            if (e.path().filename().string().rfind(GetParam().logPrefix, 0) == 0) std::filesystem::remove(e.path(), ec);
        }
    }
    // Everything this library logged during the test.
    std::string Logged() const {
        std::string all;
        std::error_code ec;
        for (auto &e : std::filesystem::directory_iterator(LogFolder(), ec)) {
            if (e.path().filename().string().rfind(GetParam().logPrefix, 0) != 0) continue;
            std::ifstream f(e.path());
            std::stringstream s;
            s << f.rdbuf();
            all += s.str();
        }
        return all;
    }

    void Unit(int channel, int unitId, const std::string &typeName) {
        // Derived ids keep each unit's rows apart. For unitId 5 the type is 105 and the code is
        // 205, and the chain of channel, code, unit and type named typeName is what the unit
        // lookup joins.
        int type = unitId + 100, code = unitId + 200;
        ASSERT_TRUE(conn_.Exec("insert into CfgSpUnitType values (" + std::to_string(type) + ",'" + typeName + "')"));
        ASSERT_TRUE(conn_.Exec("insert into CfgSpUnit values (" + std::to_string(unitId) + "," + std::to_string(type) + ")"));
        ASSERT_TRUE(conn_.Exec("insert into CfgSpCode values (" + std::to_string(unitId) + "," + std::to_string(code) + ")"));
        ASSERT_TRUE(conn_.Exec("insert into CfgChannel values (" + std::to_string(code) + "," + std::to_string(channel) + ")"));
    }
    // Test texts hold no quote unless a case says so; those are doubled here.
    void Request(int number, int collector, const std::string &param, int state = 0) {
        std::string quoted;
        // Each single quote is doubled so the insert's literal holds the text exactly as given.
        for (char c : param) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        ASSERT_TRUE(conn_.Exec("insert into ControlQueue (Number, CollectID, CtrlParam, CompleteState) values (" +
                               std::to_string(number) + "," + std::to_string(collector) + ",'" + quoted + "'," +
                               std::to_string(state) + ")"))
            << conn_.Error();
    }
    std::string State(int number) {
        return conn_.Scalar("select CompleteState from ControlQueue where Number=" + std::to_string(number))
            .value_or("(none)");
    }
    std::string Count(const std::string &where) {
        return conn_.Scalar("select count(*) from ControlQueue where " + where).value_or("?");
    }
    std::string Stamp() const {
        char b[32];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", g_wall.year, g_wall.month, g_wall.day,
                      g_wall.hour, g_wall.minute, g_wall.second);
        return b;
    }
    std::string ExpectedRemoteControlFrame() const {
        if (std::string(GetParam().file) == "hvproto.so") return HvFrame("01710801030A00");
        return kit::ComposeFrame(20, 1, 0x90, 0x45, "0301");
    }

    Backend backend_{};
    Library *lib_ = nullptr;
    std::unique_ptr<testdb::TestDatabase> db_;
    testdb::Connection conn_;
    SDllWorkArea *area_ = nullptr;
    unsigned char buf_[4096] = {};
};

TEST_P(BridgeTest, TakesPendingRequestsOfTheCollectorInOrderAndMarksThem) {
    const int perCall = GetParam().perCall;
    Unit(101, 5, GetParam().unitType);
    // More than one call's worth for collector 7, inserted out of order.
    const int total = 12;
    // Inserted in descending order, so the ascending order expected below can only come from the
    // query's order by Number.
    for (int i = total; i >= 1; --i) Request(i, 7, "101,2000,3,,1,,1,");
    Request(50, 8, "101,2000,3,,1,,1,");

    std::vector<int> seen;
    // One call more than the rows could need; the loop stops at the first 0. Qel gives twelve ones
    // and then 0, while Hv27 gives 10, then 2, then 0.
    for (int call = 0; call < total + 1; ++call) {
        int n = lib_->getControlCode(conn_.Handle(), 7, buf_, sizeof buf_);
        int expected = std::min(perCall, total - static_cast<int>(seen.size()));
        ASSERT_EQ(n, expected) << "call " << call;
        if (n == 0) break;
        for (const Record &r : Parse(buf_, sizeof buf_, n)) {
            seen.push_back(r.number);
            EXPECT_EQ(State(r.number), "1");
        }
        // After each call the claimed count equals the records returned so far, so no row is
        // claimed without being delivered.
        EXPECT_EQ(Count("CompleteState=1"), std::to_string(seen.size()));
    }
    std::vector<int> inOrder;
    for (int i = 1; i <= total; ++i) inOrder.push_back(i);
    EXPECT_EQ(seen, inOrder);
    EXPECT_EQ(State(50), "0") << "another collector's request was taken";
    auto time = conn_.Scalar("select CompleteTime from ControlQueue where Number=1").value_or("");
    // Only the first 19 characters are compared, since a driver may print fractional seconds after
    // them.
    EXPECT_EQ(time.substr(0, 19), Stamp());
    if (std::string(GetParam().file) == "hvproto.so") {
        std::string log = Logged();
        EXPECT_NE(log.find("2.发送控制命令采集机ID=7"), std::string::npos) << log;
        EXPECT_NE(log.find("3.成功发送控制命令"), std::string::npos) << log;
    }
}

TEST_P(BridgeTest, RemoteControlRecordLayout) {
    Unit(101, 5, GetParam().unitType);
    Request(31, 7, "101,2000,3,,1,,1,");
    std::memset(buf_, 0xEE, sizeof buf_);
    ASSERT_EQ(lib_->getControlCode(conn_.Handle(), 7, buf_, sizeof buf_), 1);

    const std::string frame = ExpectedRemoteControlFrame();
    // int32 unit, int16 command, int16 zero, int32 number, int16 length, text.
    const unsigned char head[14] = {5, 0, 0, 0, 0xD0, 0x07, 0, 0, 31, 0, 0, 0,
                                    static_cast<unsigned char>(frame.size()), 0};
    EXPECT_EQ(0, std::memcmp(buf_, head, sizeof head));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf_ + 14), frame.size()), frame);
    // The rest of the buffer is cleared.
    for (size_t i = 14 + frame.size(); i < sizeof buf_; ++i) ASSERT_EQ(buf_[i], 0) << "byte " << i;
}

TEST_P(BridgeTest, ReadCommandFromTheQueue) {
    Unit(101, 5, GetParam().unitType);
    Request(1, 7, "101,1000,3,,1,5,7,");
    ASSERT_EQ(lib_->getControlCode(conn_.Handle(), 7, buf_, sizeof buf_), 1);
    auto records = Parse(buf_, sizeof buf_, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].command, 1000);
    bool hv = std::string(GetParam().file) == "hvproto.so";
    // Each library's composer gives its own frame for the same command 1000.
    EXPECT_EQ(records[0].frame, hv ? "*014100DA\r" : "~200190420000FDAE\r");
}

TEST_P(BridgeTest, RequestWithoutAUnitOfThisLibraryStaysPending) {
    Unit(102, 6, "otherproto.so");
    Request(1, 7, "999,2000,3,,1,,1,");  // no unit at all
    Request(2, 7, "102,2000,3,,1,,1,");  // a unit another library serves
    // Neither row is refused: both stay pending, so the other library or a later configuration can
    // still take them.
    EXPECT_EQ(lib_->getControlCode(conn_.Handle(), 7, buf_, sizeof buf_), 0);
    EXPECT_EQ(State(1), "0");
    EXPECT_EQ(State(2), "0");
}

TEST_P(BridgeTest, ABadRequestAheadOfGoodOnesIsRefusedOnceAndTheQueueGoesOn) {
    Unit(101, 5, GetParam().unitType);
    Unit(102, 6, "otherproto.so");
    Request(1, 7, "101,20x0,3,,1,,1,");  // does not read
    Request(2, 7, "102,2000,3,,1,,1,");  // another library's: stays, but is passed over
    Request(3, 7, "101,2000,3,,1,,1,");
    Request(4, 7, "101,2000,3,,1,,1,");
    std::vector<int> seen;
    // Five calls are more than enough: the refusal, the two good requests, and calls that must
    // find nothing new.
    for (int call = 0; call < 5; ++call) {
        int n = lib_->getControlCode(conn_.Handle(), 7, buf_, sizeof buf_);
        for (const Record &r : Parse(buf_, sizeof buf_, n)) seen.push_back(r.number);
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 4}));
    EXPECT_EQ(State(1), "-1");
    EXPECT_EQ(State(2), "0");
    const std::string log = Logged();
    const size_t first = log.find("控制参数无效,Number=1,");
    ASSERT_NE(first, std::string::npos) << log;
    // Searching again past the first match shows the refusal was logged once, even though later
    // calls scanned the queue again.
    EXPECT_EQ(log.find("控制参数无效,Number=1,", first + 1), std::string::npos) << "logged again:\n" << log;
}

TEST_P(BridgeTest, SetControlState) {
    Request(9, 7, "101,2000,3,,1,,1,", 1);
    // A number with no row still reports 1 and changes no row.
    EXPECT_EQ(lib_->setControlState(conn_.Handle(), 0, 0, 4242, 2), 1);
    EXPECT_EQ(Count("CompleteState=2"), "0");
    EXPECT_EQ(lib_->setControlState(conn_.Handle(), 0, 0, 9, 2), 1);
    EXPECT_EQ(State(9), "2");
}

TEST_P(BridgeTest, BufferTooSmallWritesNothingPastItAndLeavesTheRequest) {
    Unit(101, 5, GetParam().unitType);
    Request(1, 7, "101,2000,3,,1,,1,");
    Request(2, 7, "101,2000,3,,1,,1,");
    const int record = 14 + static_cast<int>(ExpectedRemoteControlFrame().size());

    std::memset(buf_, 0xEE, sizeof buf_);
    // A zero length returns before the buffer is cleared, so even its first byte keeps the fill.
    EXPECT_EQ(lib_->getControlCode(conn_.Handle(), 7, buf_, 0), 0);
    EXPECT_EQ(buf_[0], 0xEE);
    // One byte short of a record: the buffer is cleared up to its end, but the record does not
    // fit, so nothing is claimed and the byte just past the end keeps its fill.
    EXPECT_EQ(lib_->getControlCode(conn_.Handle(), 7, buf_, record - 1), 0);
    EXPECT_EQ(buf_[record - 1], 0xEE) << "written past the buffer";
    EXPECT_EQ(Count("CompleteState=0"), "2");

    // Room for one record and a bit: one is taken, the other waits.
    EXPECT_EQ(lib_->getControlCode(conn_.Handle(), 7, buf_, record + 10), 1);
    EXPECT_EQ(buf_[record + 10], 0xEE);
    EXPECT_EQ(State(1), "1");
    EXPECT_EQ(State(2), "0");
}

TEST_P(BridgeTest, LostConnectionGivesNoRecordAndMarksNothing) {
    Unit(101, 5, GetParam().unitType);
    Request(1, 7, "101,2000,3,,1,,1,");
    conn_.Disconnect();
    std::memset(buf_, 0xEE, sizeof buf_);
    // The disconnected handle is still passed, so the failure comes from the driver while the
    // pending rows are read.
    EXPECT_EQ(lib_->getControlCode(conn_.Handle(), 7, buf_, sizeof buf_), 0);
    EXPECT_EQ(lib_->setControlState(conn_.Handle(), 0, 0, 1, 2), 0);
    EXPECT_EQ(lib_->getControlCode(nullptr, 7, buf_, sizeof buf_), 0);
    EXPECT_EQ(lib_->setControlState(nullptr, 0, 0, 1, 2), 0);
    if (std::string(GetParam().file) == "qelproto.so") {
        // Only the Qel variant logs numbered errors, so only it writes the line for a failed read.
        EXPECT_NE(Logged().find("20.定时取数据出错!"), std::string::npos) << Logged();
    }
    ASSERT_TRUE(conn_.Open(db_->ConnectionString())) << conn_.Error();
    EXPECT_EQ(State(1), "0");
    EXPECT_EQ(lib_->getControlCode(conn_.Handle(), 7, buf_, sizeof buf_), 1);
}

TEST_P(BridgeTest, HostileCtrlParamNeitherBreaksTheQueryNorMatchesOtherRows) {
    Unit(101, 5, GetParam().unitType);
    // A unit on channel 0 means "0 or 1=1" would find a real unit if the text ever became SQL.
    Unit(0, 6, GetParam().unitType);
    // Each text fails to read: words or quotes in whole-number fields, an exponent the fixed
    // format stops at, empty channel and command, or a text over the 4096-byte limit.
    const std::string hostile[] = {
        "101 or 1=1,2000,3,,1,,1,",
        "0 or 1=1,2000,3,,1,,1,",
        "101' or '1'='1,2000,3,,1,,1,",
        "101;delete from ControlQueue,2000,3,,1,,1,",
        "101,2000 or 1=1,3,,1,,1,",
        "101,2000,3'; update ControlQueue set CompleteState=1;--,,1,,1,",
        "101,2000,3,,1) or (1=1,,1,",
        "101,2000,3,,1,,1e999,",
        "",
        ",,,,,,,",
        "101,2000,3,,1,,1," + std::string(5000, 'x'),  // longer than any request
    };
    // Another collector's row, which must come through every case unchanged.
    Request(90, 8, "101,2000,3,,1,,1,");
    for (const std::string &text : hostile) {
        SCOPED_TRACE(text.substr(0, 80));
        Request(1, 7, text);
        EXPECT_EQ(lib_->getControlCode(conn_.Handle(), 7, buf_, sizeof buf_), 0);
        EXPECT_EQ(State(1), "-1");  // refused: never sent, never in the way again
        // "1=1" counts every row, so 2 means row 90 and the refused row are both still there.
        EXPECT_EQ(Count("1=1"), "2") << "rows went missing";
        EXPECT_EQ(State(90), "0");
        // Removed so the next text can use number 1 again.
        ASSERT_TRUE(conn_.Exec("delete from ControlQueue where Number=1"));
    }
    // The text reaches the database as written and is read back unchanged.
    Request(1, 7, "101,2000,3,,1,,1,'\"--");
    // The quotes sit in the eighth field, which is never read, so the request is composed and
    // delivered.
    EXPECT_EQ(lib_->getControlCode(conn_.Handle(), 7, buf_, sizeof buf_), 1);
}

TEST_P(BridgeTest, CtrlParamWithoutLastCommaOrExtraFields) {
    Unit(101, 5, GetParam().unitType);
    // Missing final comma, and fields beyond the seventh; both must give the same frame as the
    // plain request.
    Request(1, 7, "101,2000,3,,1,,1");
    Request(2, 7, "101,2000,3,,1,,1,8,9,10,");
    std::vector<Record> got;
    for (int call = 0; call < 2 && got.size() < 2; ++call) {
        int n = lib_->getControlCode(conn_.Handle(), 7, buf_, sizeof buf_);
        for (const Record &r : Parse(buf_, sizeof buf_, n)) got.push_back(r);
    }
    ASSERT_EQ(got.size(), 2u);
    for (const Record &r : got) EXPECT_EQ(r.frame, ExpectedRemoteControlFrame()) << r.number;
}

// The counter starts at 21, so call 1 refreshes and resets it to 0. Calls 2 to 21 raise it to 20,
// call 22 finds it past 20 and refreshes again, and so on at call 43.
TEST_P(BridgeTest, WriteChannelEventRefreshesTheDoorOnThe1st22ndAnd43rdCall) {
    ASSERT_TRUE(conn_.Exec("insert into MjCfgDoor values (3, 1, null)"));
    ASSERT_TRUE(conn_.Exec("insert into MjCfgDoor values (4, 1, null)"));
    std::vector<int> refreshed;
    for (int call = 1; call <= 43; ++call) {
        ASSERT_EQ(lib_->writeChannelEvent(conn_.Handle(), 3), 1);
        if (conn_.Scalar("select DoorState from MjCfgDoor where ControlID=3") == "0") {
            refreshed.push_back(call);
            ASSERT_TRUE(conn_.Exec("update MjCfgDoor set DoorState=1 where ControlID=3"));
        }
    }
    EXPECT_EQ(refreshed, (std::vector<int>{1, 22, 43}));
    // Only the ControlID passed in is refreshed; the other door keeps its state.
    EXPECT_EQ(conn_.Scalar("select DoorState from MjCfgDoor where ControlID=4"), "1");
    auto time = conn_.Scalar("select ReportStateTime from MjCfgDoor where ControlID=3").value_or("");
    EXPECT_EQ(time.substr(0, 19), Stamp());
}

// Tests are named by the first two letters of the file, "qe" and "hv".
INSTANTIATE_TEST_SUITE_P(Libraries, BridgeTest, ::testing::Values(kQel, kHv),
                         [](const auto &info) { return std::string(info.param.file).substr(0, 2); });

}  // namespace
