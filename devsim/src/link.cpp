#include "devsim/link.h"

#include <cmath>

namespace devsim {

Link::Link(Device &device, LogSink log) : device_(device), log_(std::move(log)) { device_.Attach(this); }

Link::~Link() { device_.Attach(nullptr); }

void Link::SetBaud(int baud) { byteMs_ = baud > 0 ? 10000.0 / baud : 0; }

void Link::Hand(std::string_view bytes, double atMs) {
    if (turnaroundMs_ > 0 && atMs < lastSentMs_ + turnaroundMs_) {
        // Still turning round: these bytes go unheard (one line a turnaround).
        if (deafLoggedFor_ != lastSentMs_)
            Log("-- not listening yet: bytes lost within the " + std::to_string(static_cast<int>(turnaroundMs_)) +
                " ms turnaround");
        deafLoggedFor_ = lastSentMs_;
        return;
    }
    const double whole = std::floor(atMs);
    inCall_ = true;
    callFraction_ = atMs - whole;
    device_.OnBytes(bytes, static_cast<int64_t>(whole));
    inCall_ = false;
}

void Link::Input(std::string_view bytes, double nowMs) {
    if (bytes.empty()) return;
    if (byteMs_ <= 0) {
        Hand(bytes, nowMs);
        return;
    }
    // Paced: byte by byte, each heard once it has crossed the line.
    double t = std::max(hearFreeMs_, nowMs);
    for (char c : bytes) {
        t += byteMs_;
        heard_.push_back({t, std::string(1, c)});
    }
    hearFreeMs_ = t;
}

void Link::Send(int64_t atMs, std::string bytes, std::string note) {
    if (bytes.empty()) return;
    queue_.push_back({DeviceTime(atMs), std::move(bytes), std::move(note)});
}

void Link::Hangup(int64_t atMs) { queue_.push_back({DeviceTime(atMs), {}, {}, true}); }

void Link::Log(const std::string &line) {
    if (log_) log_(line);
}

Link::Out Link::Poll(double nowMs) {
    lastPollMs_ = nowMs;
    // What has crossed the line, in runs that share a turnaround verdict.
    while (!heard_.empty() && heard_.front().atMs <= nowMs) {
        std::string run;
        double at = 0;
        const bool deaf = turnaroundMs_ > 0 && heard_.front().atMs < lastSentMs_ + turnaroundMs_;
        while (!heard_.empty() && heard_.front().atMs <= nowMs &&
               deaf == (turnaroundMs_ > 0 && heard_.front().atMs < lastSentMs_ + turnaroundMs_)) {
            run += heard_.front().bytes;
            at = heard_.front().atMs;
            heard_.pop_front();
        }
        Hand(run, at);
    }
    int64_t due = device_.NextTimerMs();
    const auto whole = static_cast<int64_t>(std::floor(nowMs));
    // Timers may queue output, which may itself be due at once.
    for (int guard = 0; due >= 0 && due <= whole && guard < 100; ++guard) {
        device_.OnTimer(whole);
        due = device_.NextTimerMs();
    }
    Out out;
    while (!queue_.empty()) {
        Chunk &c = queue_.front();
        if (c.atMs > nowMs) break;
        if (c.hangup) {
            out.hangup = true;
            queue_.pop_front();
            lineFreeMs_ = 0;
            heard_.clear();
            hearFreeMs_ = 0;
            break;  // nothing after a hang-up goes out in the same poll
        }
        if (c.sent == 0 && !c.note.empty()) Log(c.note);
        if (byteMs_ <= 0) {
            out.bytes += c.bytes.substr(c.sent);
            queue_.pop_front();
            lastSentMs_ = nowMs;
            continue;
        }
        // Paced: each byte has left one byte time after the one before it.
        double t = std::max(lineFreeMs_, c.atMs);
        while (c.sent < c.bytes.size() && t + byteMs_ <= nowMs) {
            out.bytes += c.bytes[c.sent++];
            t += byteMs_;
            lastSentMs_ = t;
        }
        lineFreeMs_ = t;
        if (c.sent < c.bytes.size()) break;
        queue_.pop_front();
    }
    return out;
}

double Link::NextDue() const {
    double due = static_cast<double>(device_.NextTimerMs());
    auto earliest = [&due](double at) { due = due < 0 ? at : std::min(due, at); };
    // Within a run of bytes a wake a millisecond is enough; the first and
    // the last byte of each run keep their exact times (the host's
    // assembler starts on the first, a reply is cut after the last).
    auto batched = [this](double next, double last) { return std::min(last, std::max(next, lastPollMs_ + kBatchMs)); };
    if (!heard_.empty()) earliest(batched(heard_.front().atMs, heard_.back().atMs));
    if (!queue_.empty()) {
        const Chunk &c = queue_.front();
        double at = c.atMs;
        if (byteMs_ > 0 && !c.hangup) {
            const double start = std::max(at, lineFreeMs_);
            at = start + byteMs_;
            if (c.sent > 0) at = batched(at, start + static_cast<double>(c.bytes.size() - c.sent) * byteMs_);
        } else if (byteMs_ > 0) {
            at = std::max(at, lineFreeMs_);
        }
        earliest(at);
    }
    return due;
}

int64_t Link::NextDueMs() const {
    const double due = NextDue();
    return due < 0 ? -1 : static_cast<int64_t>(std::ceil(due));
}

}  // namespace devsim
