// What the setup imposes on one request-reply cycle of the console against
// devsim paced at a baud rate (10 bits a character both ways): the limit a
// benchmark's rate is weighed against. A measured rate above it means the
// limit leaves something out, and fails the run.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "exchange/exchange.h"

namespace benchlimit {

struct Cycle {
    double stepPauseMs = 2;    // the step's pause after a reply
    double writePauseMs = 100; // the pause before each write
    double requestMs = 0;      // the request crossing the line
    double firstByteMs = 0;    // the reply's first character crossing
    double assembleMs = 0;     // from that character to the tick that cuts the frame
    double Total() const { return stepPauseMs + writePauseMs + requestMs + firstByteMs + assembleMs; }
};

// The wait rule's own line arithmetic: 10 bits a character.
inline double CharMs(int baud) { return xchg::CharMs(baud, 10); }

// The assembler ticks every tickMs from the reply's first character; the
// frame is cut at the first tick on or after its last character.
inline Cycle Limit(int requestChars, int replyChars, int baud, double writePauseMs, double tickMs, double stepPauseMs) {
    Cycle c;
    c.stepPauseMs = stepPauseMs;
    c.writePauseMs = writePauseMs;
    c.requestMs = requestChars * CharMs(baud);
    c.firstByteMs = CharMs(baud);
    const double rest = (replyChars - 1) * CharMs(baud);
    c.assembleMs = std::max(1.0, std::ceil(rest / tickMs)) * tickMs;
    return c;
}

// Counters and a line on standard error: the limit and its parts, the
// rate measured, their ratio; a ratio above 1 fails the run.
inline void Report(benchmark::State &state, const char *what, const Cycle &c, double perSecond) {
    const double limit = 1000.0 / c.Total();
    const double ratio = perSecond / limit;
    state.counters["limit_ms"] = c.Total();
    state.counters["limit_per_s"] = limit;
    state.counters[std::string(what) + "_per_s"] = perSecond;
    state.counters["ratio"] = ratio;
    std::fprintf(stderr,
                 "%s: limit %.3f ms a cycle (step pause %.1f + write pause %.1f + request %.3f + reply's first "
                 "character %.3f + to the cutting tick %.1f) = %.3f/s; measured %.3f/s; ratio %.4f\n",
                 what, c.Total(), c.stepPauseMs, c.writePauseMs, c.requestMs, c.firstByteMs, c.assembleMs, limit,
                 perSecond, ratio);
    if (ratio > 1.0) state.SkipWithError("ratio above 1: the limit is wrong");
}

// Mean times of a cycle's two halves as the console lives them: from a
// reply's cut to the next request's write (the limit: step pause + write
// pause), and from the write to the next cut (the limit: the request, the
// reply's first character, the ticks).
class PhaseClock {
public:
    void Written() { written_ = Now(); }
    void Cut() {
        const double now = Now();
        if (cut_ > 0 && written_ > cut_) {
            toWrite_ += written_ - cut_;
            toCut_ += now - written_;
            ++n_;
        }
        cut_ = now;
    }
    void Report(benchmark::State &state, const Cycle &c) const {
        if (n_ == 0) return;
        state.counters["cut_to_write_ms"] = toWrite_ / n_;
        state.counters["write_to_cut_ms"] = toCut_ / n_;
        std::fprintf(stderr, "  per cycle: cut to write %.3f ms (limit %.3f), write to cut %.3f ms (limit %.3f)\n",
                     toWrite_ / n_, c.stepPauseMs + c.writePauseMs, toCut_ / n_,
                     c.requestMs + c.firstByteMs + c.assembleMs);
    }

private:
    static double Now() {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    double written_ = 0, cut_ = 0, toWrite_ = 0, toCut_ = 0;
    long n_ = 0;
};

}  // namespace benchlimit
