/*
 * Implements the line-time arithmetic, the reply wait and the request bookkeeping declared in the
 * header. ReplyWait keeps a deadline that starts one interval after the request's last byte left
 * the line. Progress can only push that deadline later, and never past bound_. Exchange drives the
 * wait: Open starts an attempt, Written or NotWritten start its wait, Judge classifies each good
 * frame, and Take, TimedOut or Close end the attempt. Each of these counts into the own or shared
 * Counters, and the writtenMs = -1 resets keep an attempt from being counted twice.
 */
#include "exchange/exchange.h"

#include <algorithm>

namespace xchg {

int BitsPerChar(int dataBits, bool parity, int stopBits) {
    // The clamps keep odd settings in range; for example 8 data bits, no parity and 1 stop bit
    // give 1+8+0+1 = 10, and 8 data bits with parity and 2 stop bits give 12.
    return 1 + std::clamp(dataBits, 5, 8) + (parity ? 1 : 0) + std::clamp(stopBits, 1, 2);
}

int64_t LineMs(int64_t chars, int baud, int bitsPerChar) {
    if (chars <= 0) return 0;
    const int64_t b = baud > 0 ? baud : kNominalBaud;
    // Ceiling division, so a partial millisecond counts as a whole one: 4113 characters at 9600
    // baud and 10 bits give 41130000/9600 = 4284.4, returned as 4285.
    return (chars * bitsPerChar * 1000 + b - 1) / b;
}

void ReplyWait::Start(int64_t writtenMs, int64_t lineMs, int intervalMs, int baud, int bitsPerChar) {
    active_ = true;
    written_ = writtenMs;
    // A negative line time is treated as zero, so the reply is waited for from the write itself.
    const int64_t sentMs = writtenMs + std::max<int64_t>(0, lineMs);
    sent_ = sentMs;
    baud_ = baud;
    bits_ = bitsPerChar;
    // The interval is at least 1 ms, so the deadline always lies after sent_.
    deadline_ = sentMs + std::max(1, intervalMs);
    // The cap leaves room for one longest frame at this link's speed plus slack; at 1200 baud that
    // adds LineMs(4113, 1200) = 34275 ms plus 200 ms after the deadline.
    bound_ = deadline_ + LineMs(kLongestFrame, baud, bitsPerChar) + kSlackMs;
}

bool ReplyWait::Progress(int64_t nowMs, int64_t beganMs, int have, int total) {
    // A frame that began before the request left is not its reply.
    if (!active_ || beganMs < written_) return false;
    // With LENGTH known, the wait covers the characters still missing. With LENGTH unknown, it
    // covers the rest of the 18-character envelope, and at least one character: with 5 characters
    // in hand that is 13.
    const int rest = total > 0 ? std::max(0, total - have) : std::max(1, 18 - have);
    // The new deadline is capped at bound_, so a stray start that claims a huge frame cannot
    // stretch the wait without limit.
    const int64_t want = std::min(bound_, nowMs + LineMs(rest, baud_, bits_) + kSlackMs);
    // The deadline only ever moves later; progress that asks for less changes nothing and returns
    // false.
    if (want <= deadline_) return false;
    deadline_ = want;
    return true;
}

int ReplyWait::RemainingMs(int64_t nowMs) const {
    // Callers that arm a timer with this value never get zero, a negative number or an int
    // overflow.
    return static_cast<int>(std::clamp<int64_t>(deadline_ - nowMs, 1, INT32_MAX));
}

int64_t ReplyWait::ResponseMs(int64_t cutMs) const {
    // If the cut came before the line time was over (as on a pseudo-terminal), the time counts
    // from the write instead of from sent_.
    return std::max<int64_t>(0, cutMs >= sent_ ? cutMs - sent_ : cutMs - written_);
}

void Counters::AddResponse(int64_t ms) {
    ms = std::max<int64_t>(0, ms);
    ++rtCount;
    rtSumMs += ms;
    rtMaxMs = std::max(rtMaxMs, ms);
    // rtMinMs stays -1 until the first response, so the first value always becomes the minimum.
    rtMinMs = rtMinMs < 0 ? ms : std::min(rtMinMs, ms);
}

void Exchange::Open(int word, const std::string &name, int attempt, int64_t nowMs) {
    // An attempt abandoned while it waited still ends as unanswered.
    if (req_.inFlight && req_.writtenMs >= 0 && !req_.answered) ++figures_->noAnswer;
    // Only the next attempt of the same word, following the one in flight, counts as a resend. A
    // resend keeps openedMs and the listening start, so a late reply to attempt 1 still judges as
    // Answer; anything else starts with firstWrittenMs and listenFromMs at -1.
    const bool resend = req_.inFlight && attempt > 1 && req_.attempt == attempt - 1 && req_.word == word;
    const int64_t opened = resend ? req_.openedMs : nowMs;
    const int64_t firstWritten = resend ? req_.firstWrittenMs : -1;
    const int64_t listen = resend ? req_.listenFromMs : -1;
    req_ = Request{};
    req_.firstWrittenMs = firstWritten;
    req_.listenFromMs = listen;
    req_.word = word;
    req_.name = name;
    req_.attempt = std::max(1, attempt);
    req_.openedMs = opened;
    req_.inFlight = true;
    wait_.Stop();
}

void Exchange::Written(int64_t nowMs, int64_t lineMs, int intervalMs, int baud, int bitsPerChar) {
    if (!req_.inFlight) return;
    // Packets: the attempt counts once, when its last packet went.
    if (req_.writtenMs < 0) ++figures_->sent;
    req_.writtenMs = nowMs;
    if (req_.firstWrittenMs < 0) req_.firstWrittenMs = nowMs;
    wait_.Start(nowMs, lineMs, intervalMs, baud, bitsPerChar);
}

void Exchange::NotWritten(int64_t nowMs, int intervalMs) {
    req_.writtenMs = -1;
    // The listening start is set only when no attempt of the request was ever written, and it
    // keeps the earliest such moment.
    if (req_.firstWrittenMs < 0 && req_.listenFromMs < 0) req_.listenFromMs = nowMs;
    // Baud 0 makes any later Progress reckon line time at kNominalBaud.
    wait_.Start(nowMs, 0, intervalMs, 0);
}

Exchange::Verdict Exchange::Judge(int64_t beganMs) const {
    if (!req_.inFlight) return Verdict::NoRequest;
    if (req_.answered) return Verdict::Again;
    // A frame may answer an earlier attempt of the same request (same
    // command), never anything that began before the request first left.
    const int64_t from = req_.firstWrittenMs >= 0 ? req_.firstWrittenMs : req_.listenFromMs;
    // With nothing written and nothing listened for, every frame is too early.
    if (from < 0 || beganMs < from) return Verdict::Early;
    return Verdict::Answer;
}

int64_t ReplyWait::ResponseMs(int64_t beganMs, int64_t cutMs, int chars) const {
    // onLine is the latest moment the reply's first byte could have been on the line. In the test,
    // Start(100, 19, 1000, 9600) with ResponseMs(130, 130, 18) gives LineMs = 19 and onLine = 111,
    // so from = max(100, min(119, 111)) = 111 and the result is 19.
    const int64_t onLine = baud_ > 0 ? std::min(beganMs, cutMs - LineMs(chars, baud_, bits_)) : beganMs;
    const int64_t from = std::max(written_, std::min(sent_, onLine));
    return std::max<int64_t>(0, cutMs - from);
}

int64_t Exchange::Take(int64_t cutMs) { return Take(-1, cutMs, 0); }

int64_t Exchange::Take(int64_t beganMs, int64_t cutMs, int chars) {
    req_.answered = true;
    const int64_t rt = beganMs < 0 ? wait_.ResponseMs(cutMs) : wait_.ResponseMs(beganMs, cutMs, chars);
    // A reply taken in a NotWritten wait ends the attempt and returns its time, but is not counted
    // as answered, so answered never exceeds sent.
    if (req_.writtenMs >= 0) {
        ++figures_->answered;
        figures_->AddResponse(rt);
    }
    return rt;
}

void Exchange::TimedOut() {
    if (req_.writtenMs >= 0 && !req_.answered) ++figures_->noAnswer;
    // The request stays in flight for a resend; resetting writtenMs and answered means the next
    // Written counts a fresh send.
    req_.writtenMs = -1;
    req_.answered = false;
    wait_.Stop();
}

void Exchange::Close() {
    if (req_.inFlight && req_.writtenMs >= 0 && !req_.answered) ++figures_->noAnswer;
    req_.writtenMs = -1;
    req_.inFlight = false;
    wait_.Stop();
}

}  // namespace xchg
