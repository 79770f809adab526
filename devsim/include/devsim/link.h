// The device's end of a connection, free of any file descriptor: queues
// what the device sends, releases it when due (pauses, line speed), hands
// the device what it hears when it has crossed the line, and fires the
// device's timers. The transport thread and the tests drive it with their
// own clock, in milliseconds (fractions count: a byte at 115200 baud takes
// 0.087 ms).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "devsim/device.h"

namespace devsim {

class Link : public Line {
public:
    using LogSink = std::function<void(const std::string &)>;
    Link(Device &device, LogSink log);
    ~Link() override;

    // Bytes take as long as at this baud rate (10 bits a byte), both ways;
    // 0: no pacing.
    void SetBaud(int baud);
    // A slow device: after the last byte it sent it hears nothing for this
    // long (bytes arriving sooner are lost, so such a request goes
    // unanswered). 0: it listens at once.
    void SetTurnaround(double ms) { turnaroundMs_ = ms; }

    // Bytes from the host, written at nowMs. Paced, the device hears each
    // byte one byte time after the one before it.
    void Input(std::string_view bytes, double nowMs);

    struct Out {
        std::string bytes;
        bool hangup = false;
    };
    // Hands the device what it has heard by nowMs, fires due timers and
    // returns what leaves the device up to nowMs.
    Out Poll(double nowMs);
    // When Poll next has work, or -1.
    double NextDue() const;
    int64_t NextDueMs() const;
    bool Idle() const { return queue_.empty() && heard_.empty(); }

    void Send(int64_t atMs, std::string bytes, std::string note) override;
    void Hangup(int64_t atMs) override;
    void Log(const std::string &line) override;

    Device &GetDevice() { return device_; }

private:
    struct Chunk {
        double atMs;
        std::string bytes;
        std::string note;
        bool hangup = false;
        size_t sent = 0;
    };
    struct Heard {
        double atMs;  // its last byte has crossed the line
        std::string bytes;
    };
    // The device's clock is whole milliseconds; what it schedules during a
    // call keeps the call's fraction, so pacing never starts early.
    void Hand(std::string_view bytes, double atMs);
    double DeviceTime(int64_t atMs) const { return inCall_ ? static_cast<double>(atMs) + callFraction_ : static_cast<double>(atMs); }

    Device &device_;
    LogSink log_;
    std::deque<Chunk> queue_;
    std::deque<Heard> heard_;
    double byteMs_ = 0;
    double lineFreeMs_ = 0;    // when the last paced byte has left
    double hearFreeMs_ = 0;    // when the last byte heard has crossed
    double lastSentMs_ = -1e18;  // when the device's last byte left
    double turnaroundMs_ = 0;
    double deafLoggedFor_ = -1e18;  // the reply whose turnaround was told
    double lastPollMs_ = -1e18;
    static constexpr double kBatchMs = 1.0;
    bool inCall_ = false;
    double callFraction_ = 0;
};

}  // namespace devsim
