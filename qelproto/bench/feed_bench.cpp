// The Qel reply path through a work area's Feed: the receiver gathers the
// reply, checks it and converts it, the decoder hands out the values.
//
// Peer in the same run (BM_Tight/<case>): a tight loop doing the least any
// decoder of these replies must do: check SOI, LENGTH with its LCHKSUM, the
// additive CHKSUM and the CR, convert the hex pairs, and hand the same
// values to the same event as doubles. Before timing, both must agree on
// every value. The work area gets the stream in 256-character pieces as a
// line delivers it; the tight loop walks it whole.
//
// Cases: typical replies of a few hundred characters and large ones of
// 2.4k-2.8k characters (integrated-host current data 2031/2032, channel-ID
// tables 1008). Counters: replies and values per second; the frame size;
// heap allocations per reply, which must stay 0.
//
// Second peer (BM_Pace/<case>): esphome-pace-bms decoding a battery pack's
// analog reply (pace_peer.h). The pace cases pair its 0x42 analog reply of
// a 16- and an 8-cell pack with the reply of our analog command 1000 that
// carries the same readings in a frame of the same size and header (VER 25,
// CID1 46); both streams reach their receivers in the same pieces, and
// before timing the two must agree on every reading. BM_Ratio then also
// prints speed_vs_pace.
//
// Instructions a frame: from the hardware counter where there is one;
// otherwise the bench runs itself once under callgrind, counting only the
// decode of each stream (kReplies frames) for each peer, and prints the
// table before the timings. MON_BENCH_NO_CALLGRIND=1 or --no-callgrind
// skips that.
#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "kit/frame.h"
#include "pace_peer.h"
#include "protoapi.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QEL_BENCH_CALLGRIND 1
#endif

namespace {

constexpr int kReplies = 200;
constexpr size_t kPiece = 256;
constexpr int kMaxValues = 10240;

std::string Float(float v) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    return kit::BytesToHex(b, 4);
}
std::string Floats(int n, float base) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Float(base + static_cast<float>(i));
    return s;
}
std::string Bytes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kit::ByteToHex2(static_cast<uint8_t>(i * 7));
    return s;
}

// How the tight loop reads the converted INFO: the slot of the value count,
// runs of skipped bytes, bytes as values, floats as values, words as values
// (65535 is -1, 32760-32769 no reading), or comma-separated hex
// identifiers.
enum class Run { Total, Skip, Byte, Float, Word, Ids };
struct Segment {
    Run run;
    int count;
};

struct Case {
    const char *name;
    int code;
    std::string info;
    std::vector<Segment> layout;
    const char *version = "20";
    uint8_t cid1 = 0x90;
    std::string paceInfo = {};  // the pack's 0x42 reply; empty: no pace peer here
};

// 0x41 integrated data: a flag byte, a value byte, n floats, m bytes.
Case Integrated(const char *name, int n, int m) {
    std::string info = "00" + kit::ByteToHex2(1) + kit::ByteToHex2(static_cast<uint8_t>(n)) + Floats(n, 20) +
                       kit::ByteToHex2(static_cast<uint8_t>(m)) + Bytes(m);
    return {name, 1003, info, {{Run::Skip, 1}, {Run::Byte, 1}, {Run::Skip, 1}, {Run::Float, n}, {Run::Skip, 1}, {Run::Byte, m}}};
}

// Alternating current: 7 floats, then `units` blocks of one unit each with
// `lines` groups of 19 and `branches` groups of 5, then no second part.
Case Alternating(const char *name, int units, int lines, int branches) {
    const std::string block = Float(static_cast<float>(lines)) + Floats(19 * lines, 220) +
                              Float(static_cast<float>(branches)) + Floats(5 * branches, 50);
    std::string info = Floats(7, 1) + Float(static_cast<float>(units));
    for (int u = 0; u < units; ++u) info += block;
    info += Float(0);
    const int floats = 7 + 1 + units * (2 + 19 * lines + 5 * branches) + 1;
    return {name, 2031, info, {{Run::Total, 1}, {Run::Float, floats}}};
}

// The large alternating reply: 317 floats, two blocks of each kind.
Case AlternatingLarge() {
    std::string block = Float(3) + Floats(57, 220) + Float(3) + Floats(15, 50);
    std::string info = Floats(7, 1) + Float(2) + block + block + Float(2);
    info += block + Floats(6, 10) + block + Floats(6, 10);
    return {"2031_large", 2031, info, {{Run::Total, 1}, {Run::Float, 317}}};
}

// Direct current: 283 floats, then a count byte and 50 bytes.
Case DirectLarge() {
    std::string info = Floats(7, 1) + Float(50) + Floats(200, 48) + Floats(3, 25) + Float(30) + Floats(30, 1) +
                       Float(20) + Floats(40, 0.5f) + "32" + Bytes(50);
    return {"2032_large", 2032, info, {{Run::Total, 1}, {Run::Float, 283}, {Run::Byte, 51}}};
}

Case ChannelIds(const char *name, int n) {
    std::string ids;
    for (int i = 0; i < n; ++i) {
        char b[16];
        std::snprintf(b, sizeof b, "%06X,", 0x1A0000 + i);
        ids += b;
    }
    std::string info = kit::WordToHex4(static_cast<uint16_t>(n)) + "40" +
                       kit::BytesToHex(reinterpret_cast<const uint8_t *>(ids.data()), ids.size());
    return {name, 1008, info, {{Run::Skip, 3}, {Run::Ids, n}}};
}

std::string Word(int v) { return kit::WordToHex4(static_cast<uint16_t>(v)); }

// A battery pack's analog readings, raw as on the wire: cell millivolts,
// temperatures in tenths of a kelvin, current in tens of milliamps (signed),
// total millivolts, remaining, full and design capacity in tens of
// milliamp-hours, cycles.
// Ours (command 1000): a byte, the word count, the words, then 3 bytes that
// bring INFO to the pack reply's size. The pack's: a zero byte, its
// address, the cells with their count, the temperatures with theirs, the
// current, the voltage, the remaining capacity, the constant 03, full
// capacity, cycles, design capacity.
Case Pack(const char *name, int cells, int temps) {
    std::vector<int> words;
    int total = 0;
    for (int i = 0; i < cells; ++i) {
        words.push_back(3265 + (i * 7) % 23);
        total += words.back();
    }
    for (int i = 0; i < temps; ++i) words.push_back(2730 + 251 + i * 13);
    const int current = -225, remaining = 5513, full = 10000, cycles = 140, design = 10000;
    for (int v : {current & 0xFFFF, total, remaining, full, cycles, design}) words.push_back(v);
    const int n = static_cast<int>(words.size());

    std::string ours = "00" + kit::ByteToHex2(static_cast<uint8_t>(n));
    for (int w : words) ours += Word(w);
    ours += "000000";

    std::string pack = "00" + kit::ByteToHex2(1) + kit::ByteToHex2(static_cast<uint8_t>(cells));
    for (int i = 0; i < cells; ++i) pack += Word(words[i]);
    pack += kit::ByteToHex2(static_cast<uint8_t>(temps));
    for (int i = 0; i < temps; ++i) pack += Word(words[cells + i]);
    for (int i = 0; i < 3; ++i) pack += Word(words[cells + temps + i]);
    pack += "03";
    for (int i = 3; i < 6; ++i) pack += Word(words[cells + temps + i]);

    Case c{name, 1000, ours, {{Run::Skip, 1}, {Run::Byte, 1}, {Run::Word, n}}, "25", 0x46, pack};
    return c;
}

const std::vector<Case> &Cases() {
    static const std::vector<Case> cases = {
        Integrated("1003_typical", 30, 16), Alternating("2031_typical", 1, 1, 1), ChannelIds("1008_typical", 20),
        AlternatingLarge(),                 DirectLarge(),                        ChannelIds("1008_large", 200),
        Pack("1000_pack16", 16, 6),         Pack("1000_pack8", 8, 4),
    };
    return cases;
}

std::string Repeat(const std::string &frame) {
    std::string s;
    for (int i = 0; i < kReplies; ++i) s += frame;
    return s;
}

std::string Stream(const Case &c) { return Repeat(kit::ComposeFrame(c.version, 1, c.cid1, 0x00, c.info)); }

std::string PaceStream(const Case &c) { return Repeat(kit::ComposeFrame(c.version, 1, c.cid1, 0x00, c.paceInfo)); }

struct Sink {
    long events = 0;
    long values = 0;
    bool keep = false;  // the last reply's values, outside the timed runs
    std::vector<double> last;
};

void OnEvent(void *data, int, const double *, const double *values, int count, int state) {
    auto *s = static_cast<Sink *>(data);
    if (state != 0) return;
    ++s->events;
    s->values += count;
    if (s->keep) s->last.assign(values, values + count);
}

// ---- the tight loop --------------------------------------------------------

inline int Hex4(const char *p) {
    const int a = kit::HexDigit(p[0]), b = kit::HexDigit(p[1]), c = kit::HexDigit(p[2]), d = kit::HexDigit(p[3]);
    return (a | b | c | d) < 0 ? -1 : (a << 12) | (b << 8) | (c << 4) | d;
}

// Checks and decodes the reply at p in one pass over its characters; the
// number of characters it took, or 0 when it is not a good reply.
size_t TightReply(const char *p, size_t left, const std::vector<Segment> &layout, unsigned char *bytes,
                  double *values, int &count) {
    if (left < static_cast<size_t>(kit::kFrameOverhead) || p[0] != kit::kSoi) return 0;
    const int length = Hex4(p + 9);
    if (length < 0) return 0;
    const int lenid = length & 0x0FFF;
    if ((lenid & 1) != 0 || kit::LengthChecksum(lenid) != (length >> 12)) return 0;
    const size_t size = static_cast<size_t>(lenid + kit::kFrameOverhead);
    if (size > left || p[size - 1] != kit::kEoi) return 0;
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    uint32_t sum = 0;
    for (int i = 1; i < 13; ++i) sum += u[i];
    const unsigned char *info = u + 13;
    const int n = lenid / 2;
    unsigned bad = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned a = info[2 * i], b = info[2 * i + 1];
        sum += a + b;
        const unsigned v = kit::kHexPairs.hi[a] | kit::kHexPairs.lo[b];
        bad |= v;
        bytes[i] = static_cast<unsigned char>(v);
    }
    const int chk = Hex4(p + size - 5);
    if ((bad & 0x100) != 0 || chk < 0 || ((sum + static_cast<uint32_t>(chk)) & 0xFFFF) != 0) return 0;
    int at = 0, v = 0;
    for (const Segment &s : layout) {
        switch (s.run) {
        case Run::Total: ++v; break;
        case Run::Skip: at += s.count; break;
        case Run::Byte:
            for (int i = 0; i < s.count; ++i) values[v++] = bytes[at++];
            break;
        case Run::Float:
            for (int i = 0; i < s.count; ++i, at += 4) {
                float f;
                std::memcpy(&f, bytes + at, 4);
                values[v++] = f;
            }
            break;
        case Run::Word:
            for (int i = 0; i < s.count; ++i, at += 2) {
                const int w = bytes[at] * 256 + bytes[at + 1];
                values[v++] = w == 65535 ? -1.0 : (w >= 32760 && w <= 32769) ? 1000000000.0 : w;
            }
            break;
        case Run::Ids:
            for (int i = 0; i < s.count; ++i) {
                uint32_t id = 0;
                while (at < n && bytes[at] != ',') id = id * 16 + static_cast<uint32_t>(kit::HexDigit(static_cast<char>(bytes[at++])));
                ++at;
                values[v++] = id;
            }
            break;
        }
    }
    if (layout.front().run == Run::Total) values[0] = v;
    count = v;
    return size;
}

struct Tight {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(4096);
    std::vector<double> values = std::vector<double>(kMaxValues);
    double header[MONPROTO_HEADER_COUNT] = {};

    void Run(const std::string &stream, const Case &c, Sink &sink) {
        const char *p = stream.data();
        size_t left = stream.size();
        while (left > 0) {
            int count = 0;
            const size_t took = TightReply(p, left, c.layout, bytes.data(), values.data(), count);
            if (took == 0) return;
            header[0] = static_cast<unsigned char>(p[3]);  // stands for the address read
            OnEvent(&sink, c.code, header, values.data(), count, 0);
            p += took;
            left -= took;
        }
    }
};

// ---- the pace peer -----------------------------------------------------------

// The pieces a line delivers, as the pack's UART hands them out.
class PieceUart : public pace::UartComponent {
public:
    void Set(const char *p, size_t n) {
        p_ = p;
        left_ = n;
    }
    int available() override { return static_cast<int>(left_); }
    bool read_array(uint8_t *data, size_t len) override {
        if (len > left_) return false;
        std::memcpy(data, p_, len);
        p_ += len;
        left_ -= len;
        return true;
    }

private:
    const char *p_ = nullptr;
    size_t left_ = 0;
};

struct PaceSink {
    long events = 0;
    long values = 0;
    bool keep = false;
    pace::AnalogInformation last;
};

struct Pace {
    PieceUart uart;
    pace::Component bms{&uart, 1};

    explicit Pace(PaceSink &sink) {
        bms.RegisterAnalogCallback([&sink](pace::AnalogInformation &a) {
            ++sink.events;
            sink.values += a.cellCount + a.temperatureCount + 6;
            if (sink.keep) sink.last = a;
        });
    }
    // Each reply answers a request: one is armed whenever none is waiting.
    void Run(const std::string &stream) {
        for (size_t at = 0; at < stream.size(); at += kPiece) {
            const size_t n = stream.size() - at < kPiece ? stream.size() - at : kPiece;
            uart.Set(stream.data() + at, n);
            while (uart.available() != 0) {
                if (!bms.Outstanding()) bms.Arm();
                bms.Loop();
            }
        }
    }
};

// ---- the benchmarks ----------------------------------------------------------

void FeedPieces(SDllWorkArea *area, const std::string &stream) {
    for (size_t at = 0; at < stream.size(); at += kPiece) {
        const size_t n = stream.size() - at < kPiece ? stream.size() - at : kPiece;
        area->Feed(area->FeedSelf, stream.data() + at, static_cast<int>(n));
    }
}

void Report(benchmark::State &state, const std::string &stream, long events, long values, long replies) {
    if (events != replies) state.SkipWithError("a reply was not analysed");
    state.SetItemsProcessed(replies);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.counters["values"] = benchmark::Counter(static_cast<double>(values), benchmark::Counter::kIsRate);
    state.counters["frame_chars"] = static_cast<double>(stream.size() / kReplies);
}

void BM_Feed(benchmark::State &state, const Case &c) {
    const std::string stream = Stream(c);
    SDllWorkArea *area = _DLLWorkAreaRequest();
    Sink sink;
    area->SetCommand(area->SetCommandSelf, c.code, TAnalyseEvent{&OnEvent, &sink});
    const long allocsBefore = AllocationCount();
    for (auto _ : state) FeedPieces(area, stream);
    const long allocs = AllocationCount() - allocsBefore;
    _DLLWorkAreaDestroy(area);
    const long replies = static_cast<long>(state.iterations()) * kReplies;
    Report(state, stream, sink.events, sink.values, replies);
    state.counters["allocs_per_reply"] = static_cast<double>(allocs) / static_cast<double>(replies);
}

void BM_Tight(benchmark::State &state, const Case &c) {
    const std::string stream = Stream(c);
    Tight tight;
    Sink sink;
    for (auto _ : state) tight.Run(stream, c, sink);
    Report(state, stream, sink.events, sink.values, static_cast<long>(state.iterations()) * kReplies);
}

void BM_Pace(benchmark::State &state, const Case &c) {
    const std::string stream = PaceStream(c);
    PaceSink sink;
    Pace peer(sink);
    const long allocsBefore = AllocationCount();
    for (auto _ : state) peer.Run(stream);
    const long allocs = AllocationCount() - allocsBefore;
    const long replies = static_cast<long>(state.iterations()) * kReplies;
    Report(state, stream, sink.events, sink.values, replies);
    state.counters["allocs_per_reply"] = static_cast<double>(allocs) / static_cast<double>(replies);
}

int64_t ThreadCpuNs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Instructions retired in user space on this thread, from the hardware
// counter; -1 where the machine gives none (many virtual machines).
class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr a{};
        a.type = PERF_TYPE_HARDWARE;
        a.size = sizeof a;
        a.config = PERF_COUNT_HW_INSTRUCTIONS;
        a.disabled = 0;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0) close(fd_);
    }
    int64_t Read() const {
        int64_t v = 0;
        return fd_ >= 0 && read(fd_, &v, sizeof v) == sizeof v ? v : -1;
    }
    bool Works() const { return Read() >= 0; }

private:
    int fd_ = -1;
};

// Instructions a frame counted under callgrind, by "<peer>/<case>" with
// peer feed, tight or pace; empty when not counted.
std::map<std::string, double> &CountedInstructions() {
    static std::map<std::string, double> counted;
    return counted;
}

double Counted(const std::string &peer, const Case &c) {
    const auto &counted = CountedInstructions();
    const auto it = counted.find(peer + "/" + c.name);
    return it == counted.end() ? -1 : it->second;
}

// The peers in turn within each iteration, timed on this thread's CPU clock,
// so load from elsewhere weighs on them alike. speed_vs_tight is the work
// area's speed as a share of the tight loop's; speed_vs_pace, for the pace
// cases, how many times the pace peer's time the work area's is.
void BM_Ratio(benchmark::State &state, const Case &c) {
    const std::string stream = Stream(c);
    const bool withPace = !c.paceInfo.empty();
    const std::string paceStream = withPace ? PaceStream(c) : std::string();
    SDllWorkArea *area = _DLLWorkAreaRequest();
    Sink fed, tightSink;
    area->SetCommand(area->SetCommandSelf, c.code, TAnalyseEvent{&OnEvent, &fed});
    Tight tight;
    PaceSink paceSink;
    Pace pacePeer(paceSink);
    InstructionCounter counter;
    int64_t feedNs = 0, tightNs = 0, paceNs = 0, feedIns = 0, tightIns = 0, paceIns = 0;
    for (auto _ : state) {
        const int64_t i0 = counter.Read();
        const int64_t t0 = ThreadCpuNs();
        FeedPieces(area, stream);
        const int64_t t1 = ThreadCpuNs();
        const int64_t i1 = counter.Read();
        tight.Run(stream, c, tightSink);
        const int64_t t2 = ThreadCpuNs();
        const int64_t i2 = counter.Read();
        feedNs += t1 - t0;
        tightNs += t2 - t1;
        feedIns += i1 - i0;
        tightIns += i2 - i1;
        if (withPace) {
            const int64_t t3 = ThreadCpuNs();
            pacePeer.Run(paceStream);
            paceNs += ThreadCpuNs() - t3;
            paceIns += counter.Read() - i2;
        }
    }
    _DLLWorkAreaDestroy(area);
    const long replies = static_cast<long>(state.iterations()) * kReplies;
    if (fed.events != replies || tightSink.events != replies || (withPace && paceSink.events != replies))
        state.SkipWithError("a reply was not analysed");
    const auto perFrame = [replies](int64_t v) { return static_cast<double>(v) / static_cast<double>(replies); };
    state.counters["speed_vs_tight"] = feedNs > 0 ? static_cast<double>(tightNs) / static_cast<double>(feedNs) : 0;
    state.counters["ns_per_frame"] = perFrame(feedNs);
    state.counters["tight_ns_per_frame"] = perFrame(tightNs);
    if (withPace) {
        state.counters["speed_vs_pace"] = feedNs > 0 ? static_cast<double>(paceNs) / static_cast<double>(feedNs) : 0;
        state.counters["pace_ns_per_frame"] = perFrame(paceNs);
    }
    if (counter.Works()) {
        state.counters["instr_per_frame"] = perFrame(feedIns);
        state.counters["tight_instr_per_frame"] = perFrame(tightIns);
        if (withPace) state.counters["pace_instr_per_frame"] = perFrame(paceIns);
    } else {
        // Counted under callgrind before the timings, or -1 (see main).
        state.counters["instr_per_frame"] = Counted("feed", c);
        state.counters["tight_instr_per_frame"] = Counted("tight", c);
        if (withPace) state.counters["pace_instr_per_frame"] = Counted("pace", c);
    }
}

// The peers must hand out the same values, or the comparison means nothing.
bool SameValues(const Case &c) {
    const std::string stream = Stream(c);
    Sink fed, tight;
    fed.keep = tight.keep = true;
    SDllWorkArea *area = _DLLWorkAreaRequest();
    area->SetCommand(area->SetCommandSelf, c.code, TAnalyseEvent{&OnEvent, &fed});
    FeedPieces(area, stream);
    _DLLWorkAreaDestroy(area);
    Tight t;
    t.Run(stream, c, tight);
    if (fed.events != kReplies || tight.events != kReplies || fed.last != tight.last) return false;
    if (c.paceInfo.empty()) return true;

    // The pack's readings in its units against our raw words.
    PaceSink sink;
    sink.keep = true;
    Pace peer(sink);
    peer.Run(PaceStream(c));
    if (sink.events != kReplies) return false;
    const pace::AnalogInformation &a = sink.last;
    std::vector<double> theirs;
    for (int i = 0; i < a.cellCount; ++i) theirs.push_back(a.cellVoltagesMillivolts[i]);
    for (int i = 0; i < a.temperatureCount; ++i) theirs.push_back(a.temperaturesTenthsCelcius[i]);
    theirs.insert(theirs.end(), {static_cast<double>(a.currentMilliamps), static_cast<double>(a.totalVoltageMillivolts),
                                 static_cast<double>(a.remainingCapacityMilliampHours),
                                 static_cast<double>(a.fullCapacityMilliampHours), static_cast<double>(a.cycleCount),
                                 static_cast<double>(a.designCapacityMilliampHours)});
    const std::vector<double> &ours = fed.last;
    if (ours.size() != theirs.size() + 1 || ours[0] != static_cast<double>(theirs.size())) return false;
    const int cells = a.cellCount, temps = a.temperatureCount;
    for (size_t i = 0; i < theirs.size(); ++i) {
        const int w = static_cast<int>(ours[i + 1]);
        const int k = static_cast<int>(i) - cells - temps;  // past the temperatures: current, voltage, ...
        double mine = w;
        if (static_cast<int>(i) >= cells && k < 0) mine = w - 2730;
        else if (k == 0) mine = static_cast<int16_t>(w) * 10;
        else if (k == 2 || k == 3 || k == 5) mine = w * 10;
        if (mine != theirs[i]) return false;
    }
    return true;
}

// ---- instructions under callgrind -------------------------------------------

constexpr const char *kCallgrindChild = "--callgrind-child";

#ifdef QEL_BENCH_CALLGRIND
void Dump(const char *peer, const Case &c) {
    // Named: the request reads the text after the expression that built it.
    const std::string name = std::string(peer) + "/" + c.name;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
}
#endif

// Run under callgrind (collection off at start): decodes each case's stream
// once per peer with collection on, each into a dump of its own.
int CallgrindChild() {
#ifdef QEL_BENCH_CALLGRIND
    for (const Case &c : Cases()) {
        const std::string stream = Stream(c);
        SDllWorkArea *area = _DLLWorkAreaRequest();
        Sink fed, tightSink;
        area->SetCommand(area->SetCommandSelf, c.code, TAnalyseEvent{&OnEvent, &fed});
        Tight tight;
        PaceSink paceSink;
        Pace pacePeer(paceSink);
        const std::string paceStream = c.paceInfo.empty() ? std::string() : PaceStream(c);
        // Once uncounted, so first-use costs stay out.
        FeedPieces(area, stream);
        tight.Run(stream, c, tightSink);
        if (!paceStream.empty()) pacePeer.Run(paceStream);

        CALLGRIND_TOGGLE_COLLECT;
        FeedPieces(area, stream);
        CALLGRIND_TOGGLE_COLLECT;
        Dump("feed", c);
        CALLGRIND_TOGGLE_COLLECT;
        tight.Run(stream, c, tightSink);
        CALLGRIND_TOGGLE_COLLECT;
        Dump("tight", c);
        if (!paceStream.empty()) {
            CALLGRIND_TOGGLE_COLLECT;
            pacePeer.Run(paceStream);
            CALLGRIND_TOGGLE_COLLECT;
            Dump("pace", c);
        }
        _DLLWorkAreaDestroy(area);
        if (fed.events != 2 * kReplies || tightSink.events != 2 * kReplies ||
            (!paceStream.empty() && paceSink.events != 2 * kReplies))
            return 1;
    }
    return 0;
#else
    return 2;
#endif
}

// Reads the dumps' "desc: Trigger: Client Request: <name>" and "totals:".
std::map<std::string, double> ReadDumps(const std::string &dir) {
    std::map<std::string, double> counted;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return counted;
    while (const dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, "cg.out", 6) != 0) continue;
        std::ifstream in(dir + "/" + e->d_name);
        std::string line, name;
        double total = -1;
        static const std::string kTrigger = "desc: Trigger: Client Request: ";
        while (std::getline(in, line)) {
            if (line.rfind(kTrigger, 0) == 0) name = line.substr(kTrigger.size());
            else if (line.rfind("totals: ", 0) == 0) total = std::atof(line.c_str() + 8);
        }
        if (!name.empty() && total >= 0) counted[name] = total / kReplies;
    }
    closedir(d);
    return counted;
}

void RemoveDir(const std::string &dir) {
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (e->d_name[0] != '.') std::remove((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(dir.c_str());
}

// Runs this program under callgrind; false (with the reason on stderr) when
// it could not.
bool CountUnderCallgrind() {
#ifndef QEL_BENCH_CALLGRIND
    std::fprintf(stderr, "note: built without valgrind/callgrind.h; instr_per_frame is -1.\n");
    return false;
#else
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = '\0';
    char dir[] = "/tmp/qelproto_bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    const std::string d = dir;
    const std::string command = "valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file='" + d +
                                "/cg.out' '" + self + "' " + kCallgrindChild + " >'" + d + "/log' 2>&1";
    std::fprintf(stderr, "counting instructions under callgrind (MON_BENCH_NO_CALLGRIND=1 skips this) ...\n");
    const int rc = std::system(command.c_str());
    CountedInstructions() = ReadDumps(d);
    if (rc != 0 || CountedInstructions().empty()) {
        std::fprintf(stderr, "note: callgrind did not count (is valgrind installed? exit %d); instr_per_frame is -1.\n",
                     rc);
        CountedInstructions().clear();
        RemoveDir(d);
        return false;
    }
    RemoveDir(d);
    return true;
#endif
}

void PrintCounted() {
    std::printf("Instructions a frame (callgrind, the decode of %d frames each):\n", kReplies);
    std::printf("%-14s %10s %10s %10s %12s %12s\n", "case", "ours", "tight", "pace", "ours/tight", "pace/ours");
    for (const Case &c : Cases()) {
        const double ours = Counted("feed", c), tight = Counted("tight", c), pace = Counted("pace", c);
        char paceText[32] = "-", paceRatio[32] = "-";
        if (pace > 0) {
            std::snprintf(paceText, sizeof paceText, "%.0f", pace);
            std::snprintf(paceRatio, sizeof paceRatio, "%.2f", pace / ours);
        }
        std::printf("%-14s %10.0f %10.0f %10s %12.2f %12s\n", c.name, ours, tight, paceText, ours / tight, paceRatio);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], kCallgrindChild) == 0) return CallgrindChild();
    bool callgrind = true;
    if (const char *skip = std::getenv("MON_BENCH_NO_CALLGRIND"); skip != nullptr && *skip != '\0' && *skip != '0')
        callgrind = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-callgrind") == 0) callgrind = false;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    for (const Case &c : Cases()) {
        if (!SameValues(c)) {
            std::fprintf(stderr, "%s: the peers disagree\n", c.name);
            return 1;
        }
        benchmark::RegisterBenchmark((std::string("BM_Feed/") + c.name).c_str(), BM_Feed, c);
        benchmark::RegisterBenchmark((std::string("BM_Tight/") + c.name).c_str(), BM_Tight, c);
        if (!c.paceInfo.empty()) benchmark::RegisterBenchmark((std::string("BM_Pace/") + c.name).c_str(), BM_Pace, c);
    }
    // With --benchmark_repetitions=N each repetition is a round; min and max
    // go beside the median.
    for (const Case &c : Cases())
        benchmark::RegisterBenchmark((std::string("BM_Ratio/") + c.name).c_str(), BM_Ratio, c)
            ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
            ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
    if (!InstructionCounter().Works()) {
        std::fprintf(stderr, "note: no hardware instruction counter on this machine (perf_event_open).\n");
        if (callgrind && CountUnderCallgrind()) PrintCounted();
        else std::fprintf(stderr, "note: instr_per_frame is -1.\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
