// One request, one answer: what every program that asks a device and waits
// for its reply shares. A request is in flight from the moment it is
// composed until it is answered, times out for good or is abandoned; a
// reply answers only the request in flight, once. Anything else (a
// duplicate, an answer to an earlier attempt that arrives after the resend,
// a frame that began before the request left) is told, never taken.
//
// The wait for a reply follows one rule (ReplyWait): it starts when the
// request's last byte has left, lasts the caller's interval for a device
// that stays silent, and is extended while a frame that began after the
// send is being assembled, by at most the line time the rest of that frame
// needs at the link's speed. Bytes that extend no such frame extend
// nothing, and the whole wait is bounded by the interval plus the line
// time of the longest frame. Links without a baud (TCP, a communication
// library) are reckoned at kNominalBaud.
//
// No Qt, no clock of its own: callers pass monotonic milliseconds.
#pragma once
#include <cstdint>
#include <string>

namespace xchg {

// The longest monitoring frame: 18 characters of envelope and 4095 of INFO.
constexpr int kLongestFrame = 18 + 4095;
// Links with no baud are bounded as if they ran at this speed.
constexpr int kNominalBaud = 9600;
// Head-room on top of pure line time while a frame comes in: the assembler's
// tick, a USB adapter handing bytes over in bursts, and a busy machine whose
// scheduler runs the reader (or the device's sender) late. Only a frame
// that is really cut short waits this long.
constexpr int kSlackMs = 200;

// Bits one character takes on the line: start, data, parity, stop.
int BitsPerChar(int dataBits, bool parity, int stopBits);
// Milliseconds one character takes at `baud` (0 or less: kNominalBaud),
// unrounded: what limits and estimates over many characters add up.
inline double CharMs(int baud, int bitsPerChar = 10) {
    return bitsPerChar * 1000.0 / (baud > 0 ? baud : kNominalBaud);
}
// Milliseconds `chars` characters take at `baud` (0 or less: kNominalBaud),
// rounded up.
int64_t LineMs(int64_t chars, int baud, int bitsPerChar = 10);

// The wait for the reply of one request.
class ReplyWait {
public:
    // The request's last byte was written at writtenMs and leaves the line
    // lineMs later; frames that began from writtenMs on may be its reply.
    void Start(int64_t writtenMs, int64_t lineMs, int intervalMs, int baud, int bitsPerChar = 10);
    void Stop() { active_ = false; }
    bool Active() const { return active_; }

    // A frame is being assembled: it began at beganMs and holds `have`
    // characters of `total` (0 while its LENGTH is unread). True when this
    // moved the deadline.
    bool Progress(int64_t nowMs, int64_t beganMs, int have, int total);

    int64_t SentMs() const { return sent_; }
    int64_t WrittenMs() const { return written_; }
    // From the last byte sent to cutMs (from the write where the reply
    // came sooner than the line time, as on a pseudo-terminal).
    int64_t ResponseMs(int64_t cutMs) const;
    // The same for a reply of `chars` characters whose first byte came at
    // beganMs. Its first byte was on the line its line time before the cut
    // at the latest; a reply that began before the request could have left
    // shows the request left sooner (buffered, heard at once), so it counts
    // from then: never less than the reply's own time on the line.
    int64_t ResponseMs(int64_t beganMs, int64_t cutMs, int chars) const;
    int64_t Deadline() const { return deadline_; }
    int64_t Bound() const { return bound_; }
    // Milliseconds until the deadline, at least 1.
    int RemainingMs(int64_t nowMs) const;
    bool Expired(int64_t nowMs) const { return active_ && nowMs >= deadline_; }

private:
    bool active_ = false;
    int64_t written_ = 0, sent_ = 0, deadline_ = 0, bound_ = 0;
    int baud_ = 0, bits_ = 10;
};

// Session figures: every attempt sent ends as answered or as no answer.
struct Counters {
    int64_t sent = 0;
    int64_t answered = 0;
    int64_t noAnswer = 0;
    int64_t badFrames = 0;  // dropped: checksum, LENGTH, no CR, cut off
    int64_t late = 0;       // complete frames that answered no request in flight
    int64_t mismatched = 0; // replies in the wait that answer another command (also answered)
    int64_t reports = 0;    // reports the device sent by itself; they answer nothing
    int64_t rtCount = 0, rtSumMs = 0, rtMaxMs = 0, rtMinMs = -1;
    void AddResponse(int64_t ms);
    int64_t MeanMs() const { return rtCount ? (rtSumMs + rtCount / 2) / rtCount : 0; }
    void Reset() { *this = Counters{}; }
};

// The request in flight and the judgement of the frames that arrive.
class Exchange {
public:
    struct Request {
        int word = 0;          // what the reply is decoded as; a chain may rewrite it within the request
        std::string name;      // shown in the lines about it
        int attempt = 0;       // 1 for the first send of a step
        int64_t openedMs = 0;  // the first attempt was handed to the link
        int64_t firstWrittenMs = -1;  // the first attempt's last write call
        int64_t listenFromMs = -1;    // nothing was written: frames from here on may still answer
        int64_t writtenMs = -1;  // this attempt's last write call; -1 until written
        bool inFlight = false;
        bool answered = false;   // a reply was taken for this attempt
    };

    // A request was composed and handed to the link (attempt 1 opens it; a
    // resend of the same step passes attempt + 1 and keeps openedMs).
    void Open(int word, const std::string &name, int attempt, int64_t nowMs);
    // Its last byte was written at nowMs and leaves the line lineMs later:
    // the wait starts then.
    void Written(int64_t nowMs, int64_t lineMs, int intervalMs, int baud, int bitsPerChar = 10);
    // Nothing went out for this attempt: it waits the interval for a reply
    // the device sends by itself (a step that only names the word it expects).
    void NotWritten(int64_t nowMs, int intervalMs);

    enum class Verdict {
        Answer,      // the reply of the request in flight
        NoRequest,   // nothing in flight: a duplicate, a late answer or a report
        Early,       // began before the request left: the answer to something earlier
        Again,       // the request already took its reply: a duplicate
    };
    // A complete frame with a good checksum that began at beganMs.
    Verdict Judge(int64_t beganMs) const;
    // The frame judged Answer was taken (accepted or not by the decoder):
    // counted, and its response time returned (from the last byte sent).
    int64_t Take(int64_t cutMs);
    // The same for a frame of `chars` characters whose first byte came at beganMs.
    int64_t Take(int64_t beganMs, int64_t cutMs, int chars);
    // The frame was not taken.
    void Untaken() { ++figures_->late; }
    // The frame judged Answer carries another command's reply: taken (the
    // wait is over) and counted apart, never decoded as this request's.
    int64_t TakeMismatched(int64_t beganMs, int64_t cutMs, int chars) {
        ++figures_->mismatched;
        return Take(beganMs, cutMs, chars);
    }
    // A report the device sent by itself: shown, never an answer.
    void Report() { ++figures_->reports; }
    void BadFrame() { ++figures_->badFrames; }

    // The wait ran out with no reply taken for this attempt.
    void TimedOut();
    // The request is over (answered, out of attempts, stopped).
    void Close();

    bool InFlight() const { return req_.inFlight; }
    Request &Current() { return req_; }
    const Request &Current() const { return req_; }
    ReplyWait &Wait() { return wait_; }
    const ReplyWait &Wait() const { return wait_; }

    // The figures this exchange counts into: its own, or ones it shares
    // with other exchanges of the same session.
    Counters &Figures() { return *figures_; }
    const Counters &Figures() const { return *figures_; }
    void ShareCounters(Counters *shared) { figures_ = shared ? shared : &own_; }

    Exchange() = default;
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

private:
    Counters own_;
    Counters *figures_ = &own_;
    Request req_;
    ReplyWait wait_;
};

}  // namespace xchg
