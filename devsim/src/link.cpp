#include "devsim/link.h"

#include <cmath>

namespace devsim {

Link::Link(Device &device, LogSink log) : device_(device), log_(std::move(log)) { device_.Attach(this); }

Link::~Link() { device_.Attach(nullptr); }

void Link::SetBaud(int baud) { byteMs_ = baud > 0 ? 10000.0 / baud : 0; }

void Link::Input(std::string_view bytes, int64_t nowMs) { device_.OnBytes(bytes, nowMs); }

void Link::Send(int64_t atMs, std::string bytes, std::string note) {
    if (bytes.empty()) return;
    queue_.push_back({atMs, std::move(bytes), std::move(note)});
}

void Link::Hangup(int64_t atMs) { queue_.push_back({atMs, {}, {}, true}); }

void Link::Log(const std::string &line) {
    if (log_) log_(line);
}

Link::Out Link::Poll(int64_t nowMs) {
    int64_t due = device_.NextTimerMs();
    // Timers may queue output, which may itself be due at once.
    for (int guard = 0; due >= 0 && due <= nowMs && guard < 100; ++guard) {
        device_.OnTimer(nowMs);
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
            break;  // nothing after a hang-up goes out in the same poll
        }
        if (c.sent == 0 && !c.note.empty()) Log(c.note);
        if (byteMs_ <= 0) {
            out.bytes += c.bytes.substr(c.sent);
            queue_.pop_front();
            continue;
        }
        // Paced: each byte leaves one byte time after the one before it.
        double t = std::max<double>(lineFreeMs_, static_cast<double>(c.atMs));
        while (c.sent < c.bytes.size() && t <= static_cast<double>(nowMs)) {
            out.bytes += c.bytes[c.sent++];
            t += byteMs_;
        }
        lineFreeMs_ = t;
        if (c.sent < c.bytes.size()) break;
        queue_.pop_front();
    }
    return out;
}

int64_t Link::NextDueMs() const {
    int64_t due = device_.NextTimerMs();
    if (!queue_.empty()) {
        const Chunk &c = queue_.front();
        int64_t at = c.atMs;
        if (byteMs_ > 0) at = std::max<int64_t>(at, static_cast<int64_t>(std::ceil(lineFreeMs_)));
        due = due < 0 ? at : std::min(due, at);
    }
    return due;
}

}  // namespace devsim
