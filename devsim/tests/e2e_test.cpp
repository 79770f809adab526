// The protocol libraries against devsim over a real line: a pseudo-terminal
// opened with the programs' serial class, and loopback TCP. Each command is composed by the
// library, answered by devsim, and the reply fed back through Feed must give
// the values devsim holds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTcpSocket>
#include <QThread>
#include <QProcess>
#include <unistd.h>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "devsim/calendar.h"
#include "devsim/hv27.h"
#include "devsim/qel.h"
#include "devsim/simulator.h"
#include "protolib.h"
#include "link/serialcontrol.h"

using namespace devsim;

namespace {

// Creates one QCoreApplication on first use and keeps it for the whole process. The statics keep
// argc and argv alive as long as the application, which Qt requires. Every fixture calls this
// before touching Qt sockets or serial ports, and repeated calls reuse the same instance.
QCoreApplication *App() {
    static int argc = 1;
    static char name[] = "devsim_e2e_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return app;
}

// The host's end of the line.
class HostLine {
public:
    virtual ~HostLine() = default;
    // Returns true when the bytes were handed to the line and flushed within the implementation's
    // own wait.
    virtual bool Write(const std::string &bytes) = 0;
    // What arrives within waitMs ("" when nothing does).
    virtual std::string Read(int waitMs) = 0;
    // True once the line has been dropped from the other end. Implementations may block briefly so
    // that the drop can show.
    virtual bool Broken() = 0;
};

// The programs' own serial class over the pseudo-terminal.
class SerialHost : public HostLine {
public:
    // Opens the pseudo-terminal at 9600 8N1 through the programs' serial class. A SerialError from
    // opening is swallowed, so the constructor never throws; callers learn of the failure only
    // through Opened().
    explicit SerialHost(const std::string &path) {
        port_.SetPortName(QString::fromStdString(path));
        port_.SetSettings("9600,N,8,1");
        port_.SetInputMode(1);
        try {
            port_.SetPortOpen(true);
        } catch (const links::SerialError &) {
        }
    }
    bool Opened() const { return port_.PortOpen(); }
    // Output may throw SerialError, which is reported as false. Afterwards the write counts as
    // done if nothing is left queued, or if the queue drains within one second.
    bool Write(const std::string &b) override {
        try {
            port_.Output(QByteArray(b.data(), static_cast<qsizetype>(b.size())));
        } catch (const links::SerialError &) {
            return false;
        }
        return port_.Port()->bytesToWrite() == 0 || port_.Port()->waitForBytesWritten(1000);
    }
    // Blocks for up to waitMs only while the input buffer is empty, then takes whatever has been
    // buffered. A call may therefore return just part of a reply, and Exchange relies on being
    // called repeatedly.
    std::string Read(int waitMs) override {
        if (!port_.PortOpen()) return {};
        if (port_.InBufferCount() == 0) port_.Port()->waitForReadyRead(waitMs);
        return port_.Input().toStdString();
    }
    // First drains pending input for up to 50 ms, then probes the line with a carriage return. A
    // failed write or a port that is no longer open counts as broken.
    bool Broken() override {
        Read(50);
        return !Write("\r") || !port_.PortOpen();
    }

private:
    links::SerialControl port_;
};

// Loopback TCP connection to the simulator's port. The constructor waits up to two seconds for the
// connect and keeps the outcome in opened_.
class TcpHost : public HostLine {
public:
    explicit TcpHost(int port) {
        sock_.connectToHost("127.0.0.1", static_cast<quint16>(port));
        opened_ = sock_.waitForConnected(2000);
    }
    bool Opened() const { return opened_; }
    bool Write(const std::string &b) override {
        sock_.write(b.data(), static_cast<qint64>(b.size()));
        return sock_.waitForBytesWritten(1000);
    }
    // Same pattern as the serial host: waits only when nothing is buffered, then returns
    // everything available, possibly only part of a reply.
    std::string Read(int waitMs) override {
        if (sock_.bytesAvailable() == 0) sock_.waitForReadyRead(waitMs);
        return sock_.readAll().toStdString();
    }
    // The wait gives Qt up to 200 ms to process a close from the peer. Only then does state()
    // leave ConnectedState; a check without it could still see a dropped connection as connected.
    bool Broken() override {
        sock_.waitForReadyRead(200);
        return sock_.state() != QAbstractSocket::ConnectedState;
    }

private:
    QTcpSocket sock_;
    bool opened_ = false;
};

// Picks the host end that matches kind: TCP to the simulator's port, or otherwise the serial class
// on its pty path. Returns null rather than a half-open line when opening fails, so fixtures can
// ASSERT on it.
std::unique_ptr<HostLine> Connect(Simulator &sim, TransportKind kind) {
    if (kind == TransportKind::Tcp) {
        auto h = std::make_unique<TcpHost>(sim.TcpPort());
        return h->Opened() ? std::move(h) : nullptr;
    }
    auto h = std::make_unique<SerialHost>(sim.PortPath());
    return h->Opened() ? std::move(h) : nullptr;
}

// Sends a frame and feeds everything that comes back until the device has
// nothing more to send. beforeBlock runs before each block after the first.
std::vector<ProtoEvent> Exchange(ProtoLib &lib, Simulator &sim, HostLine &host, int code, const std::string &frame,
                                 const std::function<void()> &beforeBlock = {}) {
    // Clearing events makes the result hold only this exchange's events. heard records the
    // simulator's frame count before sending, so the loop can tell when the device has taken this
    // frame.
    lib.events.clear();
    uint64_t heard = sim.FramesHeard();
    lib.SetCommand(code);
    EXPECT_TRUE(host.Write(frame));
    QElapsedTimer clock;
    clock.start();
    int blocks = 0;
    // The loop ends after five seconds at most, or earlier once the device is done and a last read
    // brings nothing. Reads wait 20 ms until the first event and 2 ms after it, so trailing bytes
    // such as a duplicated reply are still collected without slowing the loop.
    while (clock.elapsed() < 5000) {
        std::string b = host.Read(lib.events.empty() ? 20 : 2);
        if (!b.empty()) {
            // blocks counts non-empty reads, and the post-increment skips the hook for the first
            // one. Tests can therefore advance the library clock only between pieces of a reply; a
            // reply read in three blocks calls beforeBlock twice.
            if (blocks++ && beforeBlock) beforeBlock();
            lib.Feed(b);
            continue;
        }
        // An empty read alone is not enough to stop, because it may only be a pause inside a late
        // or split reply. The loop also needs the device to have heard a frame beyond heard and to
        // be idle.
        if (sim.FramesHeard() > heard && sim.Idle()) {
            // Everything has left the device; take what is still in flight.
            b = host.Read(10);
            if (b.empty()) break;
            if (blocks++ && beforeBlock) beforeBlock();
            lib.Feed(b);
        }
    }
    return lib.events;
}

// Compares element by element with EXPECT_DOUBLE_EQ. A NaN in want instead requires a NaN in got,
// because NaN never compares equal. A size mismatch returns before any indexing.
void ExpectValues(const std::vector<double> &got, const std::vector<double> &want, const std::string &what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " value " << i;
        } else {
            EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " value " << i;
        }
    }
}

// Flattens a FloatSet in the order the tests expect in an event: the flag, every float, then every
// byte.
std::vector<double> SetValues(const FloatSet &s) {
    std::vector<double> v{double(s.flag)};
    for (float f : s.floats) v.push_back(f);
    for (uint8_t b : s.bytes) v.push_back(b);
    return v;
}

// The values after the version and clock that open AC and DC data.
std::vector<double> AcValues(const AcData &d) {
    // The first eight slots hold the count, version and clock; v[0] is later set to the total
    // length, itself included. For each list the vector holds a unit count, and for each unit a
    // line count, 19 floats per line, a branch count, 5 floats per branch, and 6 tail floats in
    // the second list only. One first-list unit with one line and no branches fills 8+1+1+19+1 =
    // 30 values.
    std::vector<double> v{0, 0, 0, 0, 0, 0, 0, 0};
    auto put = [&](const float *f, size_t n) {
        for (size_t i = 0; i < n; ++i) v.push_back(f[i]);
    };
    for (int list = 0; list < 2; ++list) {
        auto &units = list ? d.second : d.first;
        v.push_back(double(units.size()));
        for (auto &u : units) {
            v.push_back(double(u.lines.size()));
            for (auto &l : u.lines) put(l.data(), 19);
            v.push_back(double(u.branches.size()));
            for (auto &b : u.branches) put(b.data(), 5);
            if (list) put(u.tail.data(), 6);
        }
    }
    v[0] = double(v.size());
    return v;
}

std::vector<double> DcValues(const DcData &d) {
    // Same eight-slot header as AcValues, with v[0] the total length. After it come a group count
    // with 4 floats per group, 3 mid floats, counted singles, counted pairs of 2 floats, and
    // counted bytes.
    std::vector<double> v{0, 0, 0, 0, 0, 0, 0, 0};
    auto put = [&](const float *f, size_t n) {
        for (size_t i = 0; i < n; ++i) v.push_back(f[i]);
    };
    v.push_back(double(d.groups.size()));
    for (auto &g : d.groups) put(g.data(), 4);
    put(d.mid.data(), 3);
    v.push_back(double(d.singles.size()));
    put(d.singles.data(), d.singles.size());
    v.push_back(double(d.pairs.size()));
    for (auto &p : d.pairs) put(p.data(), 2);
    v.push_back(double(d.bytes.size()));
    for (uint8_t b : d.bytes) v.push_back(b);
    v[0] = double(v.size());
    return v;
}

// A scenario file of the test's own; "" when text is empty.
std::string WriteScenario(const std::string &name, const std::string &text) {
    // Returning an empty path leaves Options.scenario empty. Otherwise the file goes to
    // MON_BINARY_DIR or /tmp, with the process id in its name so that parallel test processes do
    // not share a file.
    if (text.empty()) return {};
    const char *dir = getenv("MON_BINARY_DIR");
    std::string path =
        std::string(dir ? dir : "/tmp") + "/devsim_e2e_" + name + "_" + std::to_string(getpid()) + ".ini";
    std::ofstream(path) << text;
    return path;
}

// Value 3 of a clock event is the day of week, which is checked separately. Year, month and day
// come from values 0–2 and the time from values 4–6.
int64_t EventSeconds(const ProtoEvent &e) {
    return ToSeconds({int(e.values[0]), int(e.values[1]), int(e.values[2]), int(e.values[4]), int(e.values[5]),
                      int(e.values[6]), 0, 1});
}

// Each test gets a fresh qel simulator on the parameter's transport and a connected host line. The
// simulator uses scenarioText if a derived fixture set it. TearDown closes the host before
// stopping the simulator and prints the simulator's log only when the test failed.
class QelEndToEnd : public ::testing::TestWithParam<TransportKind> {
protected:
    void SetUp() override {
        App();
        lib = std::make_unique<ProtoLib>(QELPROTO_PATH);
        ASSERT_TRUE(lib->Loaded()) << lib->Error();
        Options o;
        o.device = "qel";
        o.transport = GetParam();
        o.scenario = WriteScenario("qel", scenarioText);
        o.log = [this](const std::string &l) { log.push_back(l); };
        std::string why;
        sim = Simulator::Start(o, &why);
        ASSERT_TRUE(sim) << why;
        host = Connect(*sim, GetParam());
        ASSERT_TRUE(host);
        // The device hears nothing until it has taken the connection.
        QElapsedTimer t;
        t.start();
        while (!sim->Connected() && t.elapsed() < 2000) QThread::msleep(5);
        ASSERT_TRUE(sim->Connected());
    }
    void TearDown() override {
        // The host's end is closed first, before the simulator stops.
        host.reset();
        if (sim) sim->Stop();
        if (HasFailure())
            for (auto &l : log) std::fprintf(stderr, "  devsim: %s\n", l.c_str());
    }
    // Returns a copy of the device state taken inside sim->With. Tests therefore compare against
    // what the device holds at that moment.
    QelState Snapshot() {
        return sim->With<QelDevice>([](QelDevice &d) { return d.State(); });
    }
    // Starts from the library's default parameters at the device's current address, so commands
    // keep working after an address change. Overrides then set parameters by index, and the vector
    // grows when an index lies past its end. Overriding index 3 on a two-entry default yields four
    // entries, with index 2 set to 0. Any code that produced an event is added to answered.
    std::vector<ProtoEvent> Run(int code, std::map<int, double> overrides = {},
                                const std::function<void()> &beforeBlock = {}) {
        auto p = lib->Defaults(code, Snapshot().address);
        for (auto &[i, v] : overrides) {
            if (p.size() <= size_t(i)) p.resize(i + 1);
            p[i] = v;
        }
        auto ev = Exchange(*lib, *sim, *host, code, lib->Compose(code, p), beforeBlock);
        if (!ev.empty()) answered.insert(code);
        return ev;
    }
    // One good event for code, or a failure.
    ProtoEvent One(int code, std::map<int, double> overrides = {}) {
        // When no event arrives, a default ProtoEvent is returned so callers can keep checking.
        // State 0 is what these tests require of a good event.
        auto ev = Run(code, overrides);
        EXPECT_EQ(ev.size(), 1u) << "command " << code;
        if (ev.empty()) return {};
        EXPECT_EQ(ev[0].state, 0) << "command " << code;
        return ev[0];
    }

    std::unique_ptr<ProtoLib> lib;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<HostLine> host;
    std::vector<std::string> log;
    std::set<int> answered;  // commands that got an event
    std::string scenarioText;  // set by a derived fixture's constructor
};

// Steps run in order against one device, and later steps rely on earlier ones: the clock has been
// set, the history pointer moved, the parameters written and the address changed.
TEST_P(QelEndToEnd, EveryCommandYieldsTheValuesTheDeviceHolds) {
    QelState s = Snapshot();
    auto check = [&](int code, std::map<int, double> overrides, const std::vector<double> &want) {
        ProtoEvent e = One(code, overrides);
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.header[0], Snapshot().address) << code;
        ExpectValues(e.values, want, "command " + std::to_string(code));
    };

    // Real-time data.
    std::vector<double> words{double(s.analog.size())};
    // Analog values are expected as whole numbers: each value times analogScale, rounded.
    for (double a : s.analog) words.push_back(std::round(a * s.analogScale));
    check(1000, {}, words);
    std::vector<double> sw{double(s.switches.size())};
    for (uint8_t b : s.switches) sw.push_back(b);
    check(1001, {}, sw);
    check(1002, {}, std::vector<double>(s.alarms.begin(), s.alarms.end()));
    FloatSet integrated;
    integrated.flag = 1;  // an alarm is active
    for (double a : s.analog) integrated.floats.push_back(float(a));
    integrated.bytes = s.switches;
    check(1003, {}, SetValues(integrated));
    check(1007, {}, SetValues(integrated));
    // Commands 2016 to 2030 map one to one onto s.sub[0] to s.sub[14].
    for (int code = 2016; code <= 2030; ++code) check(code, {}, SetValues(s.sub[code - 2016]));
    // AC and DC data open with the version and the device clock.
    auto stamped = [&](int code, std::vector<double> want, float version) {
        ProtoEvent e = One(code);
        ASSERT_EQ(e.values.size(), want.size()) << code;
        EXPECT_EQ(e.values[1], version) << code;
        int64_t at = ToSeconds({int(e.values[2]), int(e.values[3]), int(e.values[4]), int(e.values[5]),
                                int(e.values[6]), int(e.values[7]), 0, 1});
        EXPECT_LE(std::llabs(at - sim->With<QelDevice>([](QelDevice &d) { return d.ClockSeconds(); })), 2) << code;
        std::copy(e.values.begin() + 1, e.values.begin() + 8, want.begin() + 1);
        ExpectValues(e.values, want, "command " + std::to_string(code));
    };
    stamped(2031, AcValues(s.ac), s.ac.version);
    stamped(2033, AcValues(s.meterAc), s.meterAc.version);
    stamped(2032, DcValues(s.dc), s.dc.version);
    stamped(2034, DcValues(s.meterDc), s.meterDc.version);
    // The expected list is the total count (3 plus the values), the flag, the value count, and
    // then the values.
    std::vector<double> meter{double(3 + s.meter.values.size()), double(s.meter.flag), double(s.meter.values.size())};
    for (float f : s.meter.values) meter.push_back(f);
    check(3005, {}, meter);

    // Clock.
    ProtoEvent clock = One(1004);
    int64_t deviceNow = sim->With<QelDevice>([](QelDevice &d) { return d.ClockSeconds(); });
    ASSERT_EQ(clock.values.size(), 7u);
    // The two seconds allow for the time between the reply and the read of the device clock.
    EXPECT_LE(std::llabs(EventSeconds(clock) - deviceNow), 2);
    EXPECT_EQ(clock.values[3], FromSeconds(EventSeconds(clock)).dayOfWeek);
    One(2009);  // template default: 2008-01-01 12:00:00
    // The clock set by 2009 is compared with the template default, with the same two-second slack.
    EXPECT_LE(std::llabs(sim->With<QelDevice>([](QelDevice &d) { return d.ClockSeconds(); }) -
                         ToSeconds({2008, 1, 1, 12, 0, 0, 0, 2})),
              2);

    // Periods.
    std::vector<double> periods{double(s.periods.size())};
    for (auto &p : s.periods) periods.insert(periods.end(), {double(p.startHour), double(p.startMinute), double(p.endHour), double(p.endMinute)});
    check(1005, {}, periods);
    // Parameters 2 to 5 give one period. The read that follows shows it replaced the whole list,
    // since the count is 1.
    One(2010, {{2, 7}, {3, 15}, {4, 19}, {5, 45}});
    check(1005, {}, {1, 7, 15, 19, 45});

    // History: the next unread record, then the pointer moved to the oldest.
    const HistoryRecord &first = s.history.front();
    std::vector<double> rec{1};
    for (float f : first.floats) rec.push_back(f);
    for (uint8_t b : first.bytes) rec.push_back(b);
    check(1006, {}, rec);
    // With parameter 3 overridden, the reply carries only 0, and the next plain read returns the
    // first record again.
    check(1006, {{3, 65521}}, {0});
    check(1006, {}, rec);

    // Tables.
    std::vector<double> ids;
    // Table "40" holds hex strings, which are parsed to numbers; for example "1F" gives 31.
    for (auto &id : s.tables["40"]) ids.push_back(double(std::stol(id, nullptr, 16)));
    check(1008, {}, ids);
    check(2014, {}, {});
    check(2015, {{2, 129}}, {});

    // Active reports asked for: the device answers with report table 1.
    for (int code = 1009; code <= 1018; ++code) {
        ProtoEvent r = One(code);
        EXPECT_EQ(r.code, 1008 + s.reportTable);
        ASSERT_GE(r.values.size(), 7u);
        EXPECT_EQ(r.values[6], double(s.analog.size()));
        EXPECT_FLOAT_EQ(float(r.values[7]), float(s.analog[0]));
    }

    // Parameters: set, then read back.
    One(2001, {{2, 2}, {3, 4800}});
    std::vector<double> ints;
    for (uint16_t v : Snapshot().intParams) ints.push_back(v);
    EXPECT_EQ(ints[1], 4800);
    check(2002, {}, ints);
    // A negative value checks that the sign survives the long parameters.
    One(2007, {{2, 2}, {3, -123456}});
    std::vector<double> longs;
    for (int32_t v : Snapshot().ulongParams) longs.push_back(v);
    EXPECT_EQ(longs[1], -123456);
    check(2008, {}, longs);
    check(2005, {}, {double(s.address)});
    QelState after = Snapshot();
    // By here the device holds 100 unified analog and 200 unified switch entries, all equal to 1.
    // Command 2006 reports each list with its count first.
    EXPECT_EQ(after.unifiedAnalog, std::vector<int16_t>(100, 1));
    EXPECT_EQ(after.unifiedSwitch, std::vector<uint8_t>(200, 1));
    std::vector<double> unified{100};
    unified.insert(unified.end(), 100, 1.0);
    unified.push_back(200);
    unified.insert(unified.end(), 200, 1.0);
    check(2006, {}, unified);
    std::vector<double> lf(s.longFloats.begin(), s.longFloats.end());
    check(2012, {}, lf);
    // Index 12 lands at position 11 of table "1", stored as the text "3.5".
    check(2011, {{2, 12}, {3, 3.5}}, {});
    EXPECT_EQ(Snapshot().tables["1"][11], "3.5");
    check(2013, {}, {});
    after = Snapshot();
    EXPECT_EQ(after.tables["1"][99], "1");

    // Control.
    check(2000, {{2, 3}, {3, 1}}, {});
    EXPECT_EQ(Snapshot().outputs[2], 1);
    check(3000, {}, {});
    for (double e : Snapshot().energy) EXPECT_EQ(e, 0);
    check(3001, {{2, 2}, {3, 0}}, {});
    EXPECT_EQ(Snapshot().branches[1], 0);

    // Integrated data with clock sync, latest record, restart.
    check(3002, {}, SetValues(integrated));
    EXPECT_LE(std::llabs(sim->With<QelDevice>([](QelDevice &d) { return d.ClockSeconds(); }) -
                         ToSeconds({2026, 12, 12, 14, 5, 9, 0, 6})),
              2);
    // The latest record is the last in history, with flag 1.
    FloatSet latest;
    latest.flag = 1;
    latest.floats = s.history.back().floats;
    latest.bytes = s.history.back().bytes;
    check(3003, {}, SetValues(latest));
    // The restart reply carries the same latest set, and the device counts exactly one restart.
    ProtoEvent restart = One(3004);
    EXPECT_EQ(restart.code, 3004);
    ExpectValues(restart.values, SetValues(latest), "restart");
    EXPECT_EQ(Snapshot().restarts, 1);

    // Address: read at FF, set, read again.
    check(2004, {}, {double(s.address)});
    // The reply to 2003 already carries the new address 9. Because Run takes defaults from the
    // snapshot's address, later commands go to 9.
    ProtoEvent moved = One(2003, {{2, 9}});
    EXPECT_EQ(moved.header[0], 9);
    EXPECT_EQ(Snapshot().address, 9);
    check(2004, {}, {9});
    check(1001, {}, sw);  // now asked at address 9

    // Every command of the library's catalogue was answered.
    std::set<int> all;
    for (int code = 1000; code <= 1018; ++code) all.insert(code);
    for (int code = 2000; code <= 2034; ++code) all.insert(code);
    for (int code = 3000; code <= 3005; ++code) all.insert(code);
    EXPECT_EQ(answered, all);
}

TEST_P(QelEndToEnd, FaultsGiveTheHostOutcomes) {
    // A clean reply's values become the reference that every event under a fault must still match.
    std::vector<double> ok;
    {
        auto e = Run(1000);
        ASSERT_EQ(e.size(), 1u);
        ok = e[0].values;
    }
    struct Case {
        const char *fault;
        size_t events;
        int state;  // analysis state after the exchange; -2: nothing was fed
    } cases[] = {
        {"noreply", 0, -2},
        {"checksum", 0, 2},
        {"length", 0, 1},
        {"rtn rtn=1", 0, 2},  // an error reply without INFO
        {"rtn rtn=2 keep=1", 0, 1},
        {"rtn rtn=3 keep=1", 0, 1},
        {"rtn rtn=4 keep=1", 0, 1},
        {"rtn rtn=5 keep=1", 0, 1},
        {"rtn rtn=6 keep=1", 0, 1},
        {"rtn rtn=0x80 keep=1", 0, 1},
        {"noise noise=0D0A5500", 1, 0},
        {"noise noise=2455", 1, 0},  // "$" starts a frame too, and the reply's "~" starts one afresh
        {"late pause=200", 1, 0},
        {"duplicate", 2, 0},
        {"split pieces=4 pause=150", 1, 0},
    };
    for (auto &c : cases) {
        std::string why;
        // " times=1" makes each fault fire once, so the following exchange must be clean again.
        auto f = ParseFault(std::string(c.fault) + " times=1", &why);
        ASSERT_TRUE(f) << why;
        sim->Arm(*f);
        auto ev = Run(1000);
        EXPECT_EQ(ev.size(), c.events) << c.fault;
        if (c.state != -2) {
            EXPECT_EQ(lib->State(), c.state) << c.fault;
        }
        for (auto &e : ev) ExpectValues(e.values, ok, c.fault);
        // The next exchange is clean again.
        auto again = Run(1000);
        ASSERT_EQ(again.size(), 1u) << "after " << c.fault;
    }
}

TEST_P(QelEndToEnd, SplitReplyIsDiscardedAfterFiveSecondsOnTheLibraryClock) {
    // beforeBlock advances ProtoLib::nowMs between pieces of the split reply, so the library sees
    // a long gap without the test waiting. A 4000 ms step still yields the event; a 6000 ms step
    // loses it. The follow-up exchange must then succeed either way.
    for (int pauseMs : {4000, 6000}) {
        sim->Arm(*ParseFault("split pieces=3 pause=300 times=1", nullptr));
        auto ev = Run(1003, {}, [&] { ProtoLib::nowMs += pauseMs; });
        EXPECT_EQ(ev.size(), pauseMs < 5000 ? 1u : 0u) << pauseMs;
        auto again = Run(1003);
        EXPECT_EQ(again.size(), 1u) << "after a pause of " << pauseMs;
    }
}

TEST_P(QelEndToEnd, ActiveReportArrivesUnasked) {
    // No frame is sent: the device pushes report 3 on its own, and the event arrives as code 1011,
    // which is 1008 + 3.
    sim->With<QelDevice>([](QelDevice &d) { d.SendActiveReport(3, Simulator::NowMs()); });
    lib->events.clear();
    lib->SetCommand(1000);
    QElapsedTimer t;
    t.start();
    while (lib->events.empty() && t.elapsed() < 3000) lib->Feed(host->Read(20));
    ASSERT_EQ(lib->events.size(), 1u);
    EXPECT_EQ(lib->events[0].code, 1011);
    // Value 1 is expected to be 2000 plus the device year modulo 100, because % binds tighter than
    // +.
    EXPECT_EQ(lib->events[0].values[1], 2000 + FromSeconds(sim->With<QelDevice>([](QelDevice &d) {
                                                   return d.ClockSeconds();
                                               })).year % 100);
}

TEST_P(QelEndToEnd, DisconnectDropsTheLineAndTheDeviceServesAgain) {
    // The one-shot fault drops the line instead of answering. The host must reconnect through
    // Connect, and the simulator then answers the new connection.
    sim->Arm(*ParseFault("disconnect times=1", nullptr));
    auto ev = Run(1000);
    EXPECT_TRUE(ev.empty());
    EXPECT_TRUE(host->Broken());
    host = Connect(*sim, GetParam());
    ASSERT_TRUE(host);
    EXPECT_EQ(Run(1000).size(), 1u);
}

// An existing serial device: devsim on one end of a socat pty pair, the
// host's serial class on the other, the line paced at 9600 baud.
TEST(SerialEndToEnd, DeviceOnAnExistingSerialLine) {
    App();
    // The test is skipped rather than failed when socat is absent.
    if (access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "socat is not installed";
    const std::string dir = std::string(getenv("MON_BINARY_DIR") ? getenv("MON_BINARY_DIR") : "/tmp");
    const std::string tag = std::to_string(getpid());
    const std::string a = dir + "/devsim_serial_a" + tag, b = dir + "/devsim_serial_b" + tag;
    // Links left over from an earlier process with the same id are removed first.
    unlink(a.c_str());
    unlink(b.c_str());
    QProcess socat;
    socat.start("/usr/bin/socat", {QString::fromStdString("pty,raw,echo=0,link=" + a),
                                   QString::fromStdString("pty,raw,echo=0,link=" + b)});
    ASSERT_TRUE(socat.waitForStarted(2000));
    // The destructor terminates socat on every exit path, including an ASSERT that returns early.
    struct Stop {
        QProcess &p;
        ~Stop() {
            p.terminate();
            p.waitForFinished(2000);
        }
    } stopSocat{socat};
    QElapsedTimer t;
    t.start();
    while ((access(a.c_str(), F_OK) != 0 || access(b.c_str(), F_OK) != 0) && t.elapsed() < 3000) QThread::msleep(20);
    ASSERT_EQ(access(b.c_str(), F_OK), 0) << "socat made no pty pair";

    Options o;
    o.transport = TransportKind::Serial;
    o.path = a;
    // Pacing at 9600 baud makes the device send at line speed, which the elapsed-time check below
    // depends on.
    o.paceLine = true;
    o.baud = 9600;
    o.log = [](const std::string &) {};
    std::string why;
    auto sim = Simulator::Start(o, &why);
    ASSERT_TRUE(sim) << why;
    SerialHost host(b);
    ASSERT_TRUE(host.Opened());
    ProtoLib lib(QELPROTO_PATH);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    QElapsedTimer took;
    took.start();
    auto ev = Exchange(lib, *sim, host, 1003, lib.Compose(1003, {1, 20}));
    ASSERT_EQ(ev.size(), 1u);
    // The reply's 122 characters take 127 ms at 9600 baud.
    EXPECT_GE(took.elapsed(), 120);
    auto state = sim->With<QelDevice>([](QelDevice &d) { return d.State(); });
    // The event holds one leading value followed by every analog and every switch value.
    EXPECT_EQ(ev[0].values.size(), 1 + state.analog.size() + state.switches.size());
    sim->Stop();
}

// AC, DC and meter data from a scenario reach the host as written; keys left
// out keep the built-in values.
class QelScenarioEndToEnd : public QelEndToEnd {
protected:
    // The constructor runs before SetUp, so the base SetUp writes this text to a file and starts
    // the simulator with it.
    QelScenarioEndToEnd() {
        scenarioText = R"(
[ac]
version=2.5
second=2
[ac first 1]
lines=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,-19.5
branches=
[ac second 1]
lines=
branches=0.5, 1.5, 2.5, 3.5, 4.5
tail=-1,-2,-3,-4,-5,-6
[dc]
version=3
groups=
mid=7,8,9
singles=0.25
pairs=10,20 | 30,40 | 50,60
bytes=255,0,7
[meter ac]
first=0
second=0
[meter dc]
bytes=
[meter]
flag=3
values=-1.5
)";
    }
    // The values of code after its version and clock, which are checked here.
    std::vector<double> Data(int code, double version) {
        // Value 0 must equal the event's total length. Version and clock are checked as in the
        // main test, and only the values after the first eight are returned. An event with fewer
        // than eight values is a failure.
        ProtoEvent e = One(code);
        if (e.values.size() < 8) {
            ADD_FAILURE() << "command " << code << ": " << e.values.size() << " values";
            return {};
        }
        EXPECT_EQ(e.values[0], double(e.values.size())) << code;
        EXPECT_EQ(e.values[1], version) << code;
        int64_t at = ToSeconds({int(e.values[2]), int(e.values[3]), int(e.values[4]), int(e.values[5]),
                                int(e.values[6]), int(e.values[7]), 0, 1});
        EXPECT_LE(std::llabs(at - sim->With<QelDevice>([](QelDevice &d) { return d.ClockSeconds(); })), 2) << code;
        return {e.values.begin() + 8, e.values.end()};
    }
};

TEST_P(QelScenarioEndToEnd, IntegratedDataAsTheScenarioSetsThem) {
    std::vector<double> ac{1, 1};  // first list: one unit of one line
    for (int i = 1; i <= 18; ++i) ac.push_back(i);
    ac.insert(ac.end(), {-19.5, 0});  // no branches
    // second=2 gives the second list two units, and only the first is described. That unit has no
    // lines, one branch of five floats and a six-float tail.
    ac.insert(ac.end(), {2, 0, 1, 0.5, 1.5, 2.5, 3.5, 4.5, -1, -2, -3, -4, -5, -6});
    ac.insert(ac.end(), {0, 0, 0, 0, 0, 0, 0, 0});  // the added unit starts empty
    ExpectValues(Data(2031, 2.5), ac, "2031");
    // Expected in order: no groups, mid, 1 single, 3 pairs and 3 bytes.
    ExpectValues(Data(2032, 3), {0, 7, 8, 9, 1, 0.25, 3, 10, 20, 30, 40, 50, 60, 3, 255, 0, 7}, "2032");
    ExpectValues(Data(2033, 1), {0, 0}, "2033");
    // Only the bytes were set: the rest is built in.
    ExpectValues(Data(2034, 1),
                 {2, 48, 12.5, 600, 1024, 48, 3.25, 156, 96.5, 25.5, 60, 1, 3, 4.5, 5.5, 6.5, 2, 1, 2, 3, 4, 0}, "2034");
    ProtoEvent meter = One(3005);
    // The expected values are total count 4, flag 3, one value, and the value itself.
    ExpectValues(meter.values, {4, 3, 1, -1.5}, "3005");
}

INSTANTIATE_TEST_SUITE_P(Tcp, QelScenarioEndToEnd, ::testing::Values(TransportKind::Tcp),
                         [](const auto &) { return "Tcp"; });

// The parameter name becomes the test suffix. The scenario fixture runs only over TCP, the base
// fixture over both Pty and TCP.
INSTANTIATE_TEST_SUITE_P(Lines, QelEndToEnd, ::testing::Values(TransportKind::Pty, TransportKind::Tcp),
                         [](const auto &info) { return info.param == TransportKind::Pty ? "Pty" : "Tcp"; });

// ---- Hv27 -----------------------------------------------------------------

class Hv27EndToEnd : public ::testing::TestWithParam<TransportKind> {
protected:
    // Unlike the qel fixture, this one does not wait for Connected. It takes one state snapshot at
    // SetUp, so tests that change the device read it again through With.
    void SetUp() override {
        App();
        lib = std::make_unique<ProtoLib>(HVPROTO_PATH);
        ASSERT_TRUE(lib->Loaded()) << lib->Error();
        Options o;
        o.device = "hv27";
        o.transport = GetParam();
        o.scenario = WriteScenario("hv27", scenarioText);
        o.log = [this](const std::string &l) { log.push_back(l); };
        std::string why;
        sim = Simulator::Start(o, &why);
        ASSERT_TRUE(sim) << why;
        host = Connect(*sim, GetParam());
        ASSERT_TRUE(host);
        state = sim->With<Hv27Device>([](Hv27Device &d) { return d.State(); });
    }
    void TearDown() override {
        host.reset();
        if (sim) sim->Stop();
        if (HasFailure())
            for (auto &l : log) std::fprintf(stderr, "  devsim: %s\n", l.c_str());
    }
    // The parameters are passed whole; no library defaults are filled in.
    std::vector<ProtoEvent> Run(int code, std::vector<double> p, const std::function<void()> &beforeBlock = {}) {
        return Exchange(*lib, *sim, *host, code, lib->Compose(code, p), beforeBlock);
    }
    // Address, analog count and switch count, the parameters command 1000 is given here.
    std::vector<double> OverviewParams() const {
        return {double(state.address), double(state.analog.size()), double(state.switches.size())};
    }

    std::unique_ptr<ProtoLib> lib;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<HostLine> host;
    std::vector<std::string> log;
    Hv27State state;
    std::string scenarioText;  // set by a derived fixture's constructor
};

TEST_P(Hv27EndToEnd, CommandsYieldTheDeviceValues) {
    auto ev = Run(1000, OverviewParams());
    ASSERT_EQ(ev.size(), 1u);
    std::vector<double> want{0, double(state.status)};
    // Analog values are rounded to hundredths, so the comparison uses a 1e-9 tolerance. For
    // example, 21.456 gives lround(2145.6) = 2146, then 21.46. want[0] counts the values after it.
    for (double a : state.analog) want.push_back(std::lround(a * 100) * 0.01);
    for (uint8_t b : state.switches) want.push_back(b);
    want[0] = double(want.size() - 1);
    ASSERT_EQ(ev[0].values.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(ev[0].values[i], want[i], 1e-9) << i;

    ev = Run(1001, {double(state.address)});
    ASSERT_EQ(ev.size(), 1u);
    ASSERT_EQ(ev[0].values.size(), 16u);
    EXPECT_NEAR(ev[0].values[1], state.returnTemp, 1e-9);
    EXPECT_NEAR(ev[0].values[3], state.humidity, 1e-9);
    EXPECT_EQ(ev[0].values[5], state.running ? 1 : 0);

    // Sub-command 3 with 25.5 sets the set temperature; sub-command 2 with 0 leaves running false.
    ev = Run(2000, {double(state.address), 3, 25.5});
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_DOUBLE_EQ(sim->With<Hv27Device>([](Hv27Device &d) { return d.State().setTemp; }), 25.5);
    Run(2000, {double(state.address), 2, 0});
    EXPECT_FALSE(sim->With<Hv27Device>([](Hv27Device &d) { return d.State().running; }));
}

TEST_P(Hv27EndToEnd, FaultsAndTheOneSecondRule) {
    struct Case {
        const char *fault;
        size_t events;
        int state;        // analysis state after the exchange; -2: not checked
        int64_t pauseMs;  // library clock between pieces
    } cases[] = {
        {"checksum", 0, 2, 0},
        {"noreply", 0, -2, 0},
        // L one too many: the host waits for a byte that never comes.
        {"length", 0, -1, 0},
        {"duplicate", 2, 0, 0},
        {"noise noise=0055", 1, 0, 0},
        {"late pause=200", 1, 0, 0},
        {"split pieces=2 pause=300", 1, 0, 500},
        {"split pieces=2 pause=300", 0, -1, 2000},
    };
    for (auto &c : cases) {
        sim->Arm(*ParseFault(std::string(c.fault) + " times=1", nullptr));
        // The two split cases differ only in the clock step between pieces: 500 ms still yields
        // the event, 2000 ms does not.
        auto ev = Run(1000, OverviewParams(), [&] { ProtoLib::nowMs += c.pauseMs; });
        EXPECT_EQ(ev.size(), c.events) << c.fault << " " << c.pauseMs;
        if (c.state != -2) {
            EXPECT_EQ(lib->State(), c.state) << c.fault << " " << c.pauseMs;
        }
        // A host polls less often than once a second: what was left over is discarded.
        ProtoLib::nowMs += 1500;
        // The follow-up must give exactly one event whatever the fault left behind.
        EXPECT_EQ(Run(1000, OverviewParams()).size(), 1u) << "after " << c.fault;
    }
}

class Hv27ScenarioEndToEnd : public Hv27EndToEnd {
protected:
    Hv27ScenarioEndToEnd() {
        scenarioText = R"(
[device]
status=7
[analog]
values=-327.68, 327.67, 1.01
[switch]
values=0, 255
[aircon]
return=-12.3
supply=3276.7
humidity=-3276.8
set_temp=0.1
states=0,9,8,7,6,5,4,3,2,1,255
)";
    }
};

TEST_P(Hv27ScenarioEndToEnd, RepliesAsTheScenarioSetsThem) {
    auto check = [&](int code, std::vector<double> params, const std::vector<double> &want) {
        auto ev = Run(code, params);
        ASSERT_EQ(ev.size(), 1u) << code;
        ASSERT_EQ(ev[0].values.size(), want.size()) << code;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(ev[0].values[i], want[i], 1e-9) << code << " value " << i;
    };
    // The first value, 6, counts the status, three analogs and two switches that follow.
    check(1000, {1, 3, 2}, {6, 7, -327.68, 327.67, 1.01, 0, 255});
    // The first state byte says the unit is off.
    check(1001, {1}, {15, -12.3, 3276.7, -3276.8, 0.1, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 255});
    // state is the snapshot from SetUp, already taken with the scenario applied.
    EXPECT_FALSE(state.running);
    // Switched on, the first byte follows; the others stay.
    Run(2000, {1, 1, 0});
    check(1001, {1}, {15, -12.3, 3276.7, -3276.8, 0.1, 1, 9, 8, 7, 6, 5, 4, 3, 2, 1, 255});
}

INSTANTIATE_TEST_SUITE_P(Tcp, Hv27ScenarioEndToEnd, ::testing::Values(TransportKind::Tcp),
                         [](const auto &) { return "Tcp"; });

INSTANTIATE_TEST_SUITE_P(Lines, Hv27EndToEnd, ::testing::Values(TransportKind::Pty, TransportKind::Tcp),
                         [](const auto &info) { return info.param == TransportKind::Pty ? "Pty" : "Tcp"; });

}  // namespace
