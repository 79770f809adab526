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
#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "kit/frame.h"
#include "protoapi.h"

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
// runs of skipped bytes, bytes as values, floats as values, or
// comma-separated hex identifiers.
enum class Run { Total, Skip, Byte, Float, Ids };
struct Segment {
    Run run;
    int count;
};

struct Case {
    const char *name;
    int code;
    std::string info;
    std::vector<Segment> layout;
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

const std::vector<Case> &Cases() {
    static const std::vector<Case> cases = {
        Integrated("1003_typical", 30, 16), Alternating("2031_typical", 1, 1, 1), ChannelIds("1008_typical", 20),
        AlternatingLarge(),                 DirectLarge(),                        ChannelIds("1008_large", 200),
    };
    return cases;
}

std::string Stream(const Case &c) {
    const std::string frame = kit::ComposeFrame("20", 1, 0x90, 0x00, c.info);
    std::string s;
    for (int i = 0; i < kReplies; ++i) s += frame;
    return s;
}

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

// ---- the benchmarks ----------------------------------------------------------

void FeedPieces(SDllWorkArea *area, const std::string &stream) {
    for (size_t at = 0; at < stream.size(); at += kPiece) {
        const size_t n = stream.size() - at < kPiece ? stream.size() - at : kPiece;
        area->Feed(area->FeedSelf, stream.data() + at, static_cast<int>(n));
    }
}

void Report(benchmark::State &state, const std::string &stream, const Sink &sink, long replies) {
    if (sink.events != replies) state.SkipWithError("a reply was not analysed");
    state.SetItemsProcessed(replies);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.counters["values"] = benchmark::Counter(static_cast<double>(sink.values), benchmark::Counter::kIsRate);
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
    Report(state, stream, sink, replies);
    state.counters["allocs_per_reply"] = static_cast<double>(allocs) / static_cast<double>(replies);
}

void BM_Tight(benchmark::State &state, const Case &c) {
    const std::string stream = Stream(c);
    Tight tight;
    Sink sink;
    for (auto _ : state) tight.Run(stream, c, sink);
    Report(state, stream, sink, static_cast<long>(state.iterations()) * kReplies);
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

// Both in turn within each iteration, timed on this thread's CPU clock, so
// load from elsewhere weighs on both alike. speed_vs_tight is the work
// area's speed as a share of the tight loop's.
void BM_Ratio(benchmark::State &state, const Case &c) {
    const std::string stream = Stream(c);
    SDllWorkArea *area = _DLLWorkAreaRequest();
    Sink fed, tightSink;
    area->SetCommand(area->SetCommandSelf, c.code, TAnalyseEvent{&OnEvent, &fed});
    Tight tight;
    InstructionCounter counter;
    int64_t feedNs = 0, tightNs = 0, feedIns = 0, tightIns = 0;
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
    }
    _DLLWorkAreaDestroy(area);
    const long replies = static_cast<long>(state.iterations()) * kReplies;
    if (fed.events != replies || tightSink.events != replies) state.SkipWithError("a reply was not analysed");
    state.counters["speed_vs_tight"] = feedNs > 0 ? static_cast<double>(tightNs) / static_cast<double>(feedNs) : 0;
    state.counters["ns_per_frame"] = static_cast<double>(feedNs) / static_cast<double>(replies);
    state.counters["tight_ns_per_frame"] = static_cast<double>(tightNs) / static_cast<double>(replies);
    if (counter.Works()) {
        state.counters["instr_per_frame"] = static_cast<double>(feedIns) / static_cast<double>(replies);
        state.counters["tight_instr_per_frame"] = static_cast<double>(tightIns) / static_cast<double>(replies);
    } else {
        state.counters["instr_per_frame"] = -1;  // no hardware counter here; see main's note
    }
}

// The two must hand out the same values, or the comparison means nothing.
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
    return fed.events == kReplies && tight.events == kReplies && fed.last == tight.last;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    for (const Case &c : Cases()) {
        if (!SameValues(c)) {
            std::fprintf(stderr, "%s: the work area and the tight loop disagree\n", c.name);
            return 1;
        }
        benchmark::RegisterBenchmark((std::string("BM_Feed/") + c.name).c_str(), BM_Feed, c);
        benchmark::RegisterBenchmark((std::string("BM_Tight/") + c.name).c_str(), BM_Tight, c);
    }
    for (const Case &c : Cases()) benchmark::RegisterBenchmark((std::string("BM_Ratio/") + c.name).c_str(), BM_Ratio, c);
    if (!InstructionCounter().Works())
        std::fprintf(stderr,
                     "note: no hardware instruction counter on this machine (perf_event_open); instr_per_frame is -1.\n"
                     "      Count them with: valgrind --tool=callgrind --toggle-collect='*FeedThunk*' %s "
                     "--benchmark_filter=BM_Feed/<case>\n",
                     argv[0]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
