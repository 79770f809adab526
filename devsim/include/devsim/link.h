// The device's end of a connection, free of any file descriptor: queues
// what the device sends, releases it when due (pauses, line speed) and
// fires the device's timers. The transport thread and the tests drive it
// with their own clock.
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

    // Bytes take as long as at this baud rate (10 bits a byte); 0: no pacing.
    void SetBaud(int baud);

    // Bytes from the host.
    void Input(std::string_view bytes, int64_t nowMs);

    struct Out {
        std::string bytes;
        bool hangup = false;
    };
    // Fires due timers and returns what leaves the device up to nowMs.
    Out Poll(int64_t nowMs);
    // When Poll next has work, or -1.
    int64_t NextDueMs() const;
    bool Idle() const { return queue_.empty(); }

    void Send(int64_t atMs, std::string bytes, std::string note) override;
    void Hangup(int64_t atMs) override;
    void Log(const std::string &line) override;

    Device &GetDevice() { return device_; }

private:
    struct Chunk {
        int64_t atMs;
        std::string bytes;
        std::string note;
        bool hangup = false;
        size_t sent = 0;
    };
    Device &device_;
    LogSink log_;
    std::deque<Chunk> queue_;
    double byteMs_ = 0;
    double lineFreeMs_ = 0;  // when the last paced byte has left
};

}  // namespace devsim
