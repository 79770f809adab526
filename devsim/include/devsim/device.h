// A simulated device: bytes in, bytes out, with timers. The device never
// touches a file descriptor; a Line carries what it sends and decides when
// each byte leaves (pauses, line speed, hang-ups).
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

// The device's side of the connection.
class Line {
public:
    virtual ~Line() = default;
    // Queues bytes to leave at atMs (or as soon as what is queued before
    // them has left). note is shown in the log line of the chunk.
    virtual void Send(int64_t atMs, std::string bytes, std::string note) = 0;
    // Drops the connection once everything queued before has left.
    virtual void Hangup(int64_t atMs) = 0;
    // One readable log line.
    virtual void Log(const std::string &line) = 0;
};

enum class FaultKind {
    NoReply,     // swallow the reply
    BadChecksum, // CHKSUM (or the Hv27 check byte) off by one
    BadLength,   // LCHKSUM nibble wrong (Hv27: L one too large)
    ErrorRtn,    // reply with an error return code instead of data
    Split,       // reply in pieces with pauses between them
    Noise,       // junk bytes before the reply
    Late,        // whole reply delayed
    Duplicate,   // reply sent twice
    Disconnect,  // connection dropped instead of a reply
};

struct Fault {
    FaultKind kind = FaultKind::NoReply;
    int command = -1;     // CID2 (Qel) or command byte (Hv27); -1: every reply
    double rate = 1.0;    // chance per reply, 0..1
    int times = -1;       // replies it still applies to; -1: no limit
    int after = 0;        // matching replies that pass untouched first
    int rtn = 0x04;       // ErrorRtn
    bool keepInfo = false; // ErrorRtn: keep the reply's INFO (most devices send none)
    int pieces = 2;       // Split
    int pauseMs = 0;      // Split: pause between pieces; Late: the delay
    std::string noise = std::string("\x00\x55 noise\xFF", 10);  // Noise
};

// "split cmd=0x42 pieces=3 pause=6000 rate=0.5 times=1 after=5" and the like. Kinds:
// none|noreply, checksum, length, rtn (rtn=N keep=1), split, noise (noise=hex),
// late (pause=ms), duplicate, disconnect.
std::optional<Fault> ParseFault(std::string_view text, std::string *error);
std::string FaultName(FaultKind kind);

// Faults armed on a device, chosen per reply.
class FaultSet {
public:
    void Arm(const Fault &f) { faults_.push_back(f); }
    void Clear() { faults_.clear(); }
    bool Empty() const { return faults_.empty(); }
    // The faults that hit a reply to command; counts down their times.
    std::vector<Fault> Take(int command, std::mt19937 &rng);

private:
    std::vector<Fault> faults_;
};

// A frame as the device received it, for tests and the log.
struct Received {
    int64_t atMs = 0;
    std::string raw;   // as on the line
    int command = -1;  // CID2 or command byte; -1 when it did not parse
    bool good = false; // framing and checks passed
};

class Device {
public:
    virtual ~Device() = default;
    virtual const char *Kind() const = 0;

    void Attach(Line *line) { line_ = line; }
    // Bytes from the line at nowMs.
    virtual void OnBytes(std::string_view bytes, int64_t nowMs) = 0;
    // Earliest absolute time the device wants OnTimer, or -1.
    virtual int64_t NextTimerMs() const { return -1; }
    virtual void OnTimer(int64_t /*nowMs*/) {}

    FaultSet &Faults() { return faults_; }
    void Seed(uint32_t seed) { rng_.seed(seed); }
    // The latest frames (the oldest are dropped past 10000).
    const std::vector<Received> &ReceivedFrames() const { return received_; }
    // Frames heard since the start, never dropped.
    uint64_t FramesHeard() const { return heard_; }
    // Replies that went out on the line (a withheld one does not count).
    uint64_t RepliesSent() const { return sent_; }
    void ClearReceived() { received_.clear(); }

protected:
    // Sends a reply through the delivery faults (no reply, noise, late,
    // split, duplicate, disconnect). Format faults are the device's job.
    void Deliver(const std::string &frame, const std::vector<Fault> &faults, int64_t nowMs,
                 const std::string &note);
    void Record(Received r);

    Line *line_ = nullptr;
    FaultSet faults_;
    std::mt19937 rng_{1};
    std::vector<Received> received_;
    uint64_t heard_ = 0;
    uint64_t sent_ = 0;
};

// Readable form of line bytes: printable ASCII as is, CR as "<CR>", other
// bytes as "<XX>".
std::string Printable(std::string_view bytes);
std::string HexBytes(std::string_view bytes);

}  // namespace devsim
