/*
 * Simulates a polled device on a serial line. OnBytes gathers the characters between a start
 * marker and an end marker into frames. HandleFrame checks each frame's header, address, checksums
 * and length, then finds the handler for the command byte in a static table; the handler reads or
 * changes the shared QelState and returns a Reply. SendReply turns that reply into a hex frame,
 * applies any faults taken for the command, and hands the frame to Deliver. OnTimer, scheduled
 * through NextTimerMs, drifts the analog values, appends history records when the device clock
 * passes the next record time, and sends unrequested reports. DefaultQelState seeds the values,
 * tables and a day of history that the handlers read.
 */
#include "devsim/qel.h"

#include <cmath>
#include <cstring>

#include "devsim/calendar.h"
#include "kit/frame.h"
#include "kit/textcodec.h"

namespace devsim {

namespace {

// A request may hold at most 4096 info characters plus the fixed framing, because the twelve-bit
// length field cannot count more than 4095. OnBytes drops anything longer before it is parsed.
constexpr size_t kMaxRequestChars = 4096 + kit::kFrameOverhead;

void Put8(std::string &o, unsigned v) { o += static_cast<char>(v & 0xFF); }
// Big-endian: Put16(o, 0x1234) appends 0x12 then 0x34. Put32 likewise puts the high word first.
void Put16(std::string &o, unsigned v) {
    Put8(o, v >> 8);
    Put8(o, v);
}
void Put32(std::string &o, uint32_t v) {
    Put16(o, v >> 16);
    Put16(o, v);
}
// Sign-magnitude, as the host reads signed fields.
void PutSm16(std::string &o, int v) {
    // Bit 15 holds the sign and the magnitude sits below it, clamped to 0x7FFF. So -3 becomes
    // 0x8003 and 40000 becomes 0x7FFF.
    unsigned mag = static_cast<unsigned>(std::min(std::abs(v), 0x7FFF));
    Put16(o, (v < 0 ? 0x8000u : 0u) | mag);
}
void PutSm32(std::string &o, int32_t v) {
    // Widened to 64 bits so that negating the most negative int32 cannot overflow. For example, -5
    // goes out as 0x80000005.
    int64_t a = v;
    uint32_t mag = static_cast<uint32_t>(std::min<int64_t>(a < 0 ? -a : a, 0x7FFFFFFF));
    Put32(o, (v < 0 ? 0x80000000u : 0u) | mag);
}
void PutFloat(std::string &o, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) Put8(o, bits >> (8 * i));  // lowest byte first
}
void PutFloats(std::string &o, const float *f, size_t n) {
    for (size_t i = 0; i < n; ++i) PutFloat(o, f[i]);
}
// Layout: the data flag, the set's own flag, a float count and the floats, then a byte count and
// the bytes. Each list is cut to 255 so its count fits in one byte.
void PutFloatSet(std::string &o, uint8_t dataFlag, const FloatSet &s) {
    Put8(o, dataFlag);
    Put8(o, s.flag);
    size_t n = std::min<size_t>(s.floats.size(), 255);
    Put8(o, static_cast<unsigned>(n));
    PutFloats(o, s.floats.data(), n);
    size_t m = std::min<size_t>(s.bytes.size(), 255);
    Put8(o, static_cast<unsigned>(m));
    o.append(reinterpret_cast<const char *>(s.bytes.data()), m);
}

// No bounds check here; the calling handlers check the info length before reading.
unsigned U8(const std::string &s, size_t i) { return static_cast<unsigned char>(s[i]); }
unsigned U16(const std::string &s, size_t i) { return U8(s, i) << 8 | U8(s, i + 1); }

// Returns -1 when either nibble is above 9, so 0x59 gives 59 but 0x5A gives -1. Callers treat -1
// as bad data.
int FromBcd(unsigned b) {
    if ((b >> 4) > 9 || (b & 15) > 9) return -1;
    return static_cast<int>((b >> 4) * 10 + (b & 15));
}

// Text fields of the string commands: characters up to a terminator.
std::vector<std::string> SplitFields(const std::string &info, char sep) {
    // Splits at each separator. A trailing empty field is dropped but an inner one is kept, so
    // "a,,b," gives "a", "" and "b".
    std::vector<std::string> out;
    std::string cur;
    for (char c : info) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Ok carries return code 0 and the given info; Err carries a code with empty info. SendReply
// frames either kind.
QelDevice::Reply Ok(std::string info = {}) { return {0, std::move(info), -1, false}; }
QelDevice::Reply Err(uint8_t rtn) { return {rtn, {}, -1, false}; }

}  // namespace

// Starts from the default state, with the seeded history timed back from the current device clock.
QelDevice::QelDevice() { DefaultQelState(state_, ClockSeconds()); }

// Built once on first use and shared by all instances. Some command bytes share a handler that
// branches on cid2: 0x51 and 0x53 go to AcReply, 0x52 and 0x54 to DcReply. Every byte from 0x81 to
// 0x8F goes to SubCommand.
const std::map<uint8_t, QelDevice::Handler> &QelDevice::Commands() {
    static const std::map<uint8_t, Handler> table = {
        {0x30, &QelDevice::SetString},   {0x40, &QelDevice::History},
        {0x41, &QelDevice::Integrated},  {0x42, &QelDevice::Analog},
        {0x43, &QelDevice::Switches},    {0x44, &QelDevice::Alarms},
        {0x45, &QelDevice::RemoteControl}, {0x4D, &QelDevice::ReadClock},
        {0x4E, &QelDevice::SetClockCmd}, {0x50, &QelDevice::ReadAddress},
        {0x51, &QelDevice::AcReply},     {0x52, &QelDevice::DcReply},
        {0x53, &QelDevice::AcReply},     {0x54, &QelDevice::DcReply},
        {0x55, &QelDevice::MeterReply},  {0x60, &QelDevice::ReadUlongs},
        {0x61, &QelDevice::UlongOrAcHistory},    {0x70, &QelDevice::LongFloats},
        {0x71, &QelDevice::IntegratedClock}, {0x72, &QelDevice::LatestRecord},
        {0x73, &QelDevice::Restart},     {0x81, &QelDevice::SubCommand},
        {0x82, &QelDevice::SubCommand},  {0x83, &QelDevice::SubCommand},
        {0x84, &QelDevice::SubCommand},  {0x85, &QelDevice::SubCommand},
        {0x86, &QelDevice::SubCommand},  {0x87, &QelDevice::SubCommand},
        {0x88, &QelDevice::SubCommand},  {0x89, &QelDevice::SubCommand},
        {0x8A, &QelDevice::SubCommand},  {0x8B, &QelDevice::SubCommand},
        {0x8C, &QelDevice::SubCommand},  {0x8D, &QelDevice::SubCommand},
        {0x8E, &QelDevice::SubCommand},  {0x8F, &QelDevice::SubCommand},
        {0xE1, &QelDevice::ActiveReportCmd}, {0xE3, &QelDevice::SetAddress},
        {0xE6, &QelDevice::BranchSwitch}, {0xEE, &QelDevice::EnergyReset},
        {0xF0, &QelDevice::SetInt},      {0xF1, &QelDevice::ReadInts},
        {0xF2, &QelDevice::SetPeriods},  {0xF3, &QelDevice::ReadPeriods},
        {0xF9, &QelDevice::ReadUnified}, {0xFA, &QelDevice::SetUnified},
        {0xFB, &QelDevice::SetStrings},  {0xFC, &QelDevice::ReadTable},
        {0x12, &QelDevice::DeviceInfoCmd}, {0xA1, &QelDevice::SetBaud},
        {0xA2, &QelDevice::SetCheckMode}, {0xE2, &QelDevice::OperationLogCmd},
        {0xFD, &QelDevice::ReadBlock},   {0xFE, &QelDevice::WriteBlock},
        {0x13, &QelDevice::ReadPasswords}, {0x14, &QelDevice::SetPasswords},
        {0x11, &QelDevice::SerialState}, {0x99, &QelDevice::CdmaWiring},
        {0x48, &QelDevice::HostIntegrated}, {0x62, &QelDevice::DcHistory},
        {0x15, &QelDevice::SpecialValue},
        {0xF7, &QelDevice::PowerHistory},
    };
    return table;
}

// ---- receiving -----------------------------------------------------------

void QelDevice::OnBytes(std::string_view bytes, int64_t nowMs) {
    // A start marker always opens a new frame and drops any half-received one. Characters outside
    // a frame are ignored. An end marker hands the whole frame, markers included, to HandleFrame.
    for (char c : bytes) {
        if (c == kit::kSoi) {
            if (!rx_.empty() && line_) line_->Log("RX dropped unfinished " + Printable(rx_));
            rx_.assign(1, c);
            continue;
        }
        if (rx_.empty()) continue;  // noise between frames
        rx_ += c;
        if (c == kit::kEoi) {
            std::string frame;
            // Swapping leaves rx_ empty, so the following characters count as noise until another
            // start marker arrives.
            frame.swap(rx_);
            HandleFrame(frame, nowMs);
        } else if (rx_.size() > kMaxRequestChars) {
            if (line_) line_->Log("RX overlong frame dropped");
            rx_.clear();
        }
    }
}

void QelDevice::HandleFrame(const std::string &frame, int64_t nowMs) {
    // Every frame, good or bad, is recorded exactly once. The command stays -1 until the header
    // parses, and good is set only when rtn stays 0.
    Received rec{nowMs, frame, -1, false};
    auto log = [&](const std::string &why) {
        if (line_) line_->Log("RX " + Printable(frame) + " | " + why);
    };
    Request req;
    req.nowMs = nowMs;
    const int n = static_cast<int>(frame.size());
    uint8_t len1 = 0, len2 = 0;
    // Hex pairs after the start marker: version at 1-2, address at 3-4, cid1 at 5-6, cid2 at 7-8,
    // length at 9-12, and info from 13 on. A frame with an unreadable header gets no reply.
    if (n < kit::kFrameOverhead || !kit::HexPairToByte(frame[1], frame[2], req.version) ||
        !kit::HexPairToByte(frame[3], frame[4], req.adr) || !kit::HexPairToByte(frame[5], frame[6], req.cid1) ||
        !kit::HexPairToByte(frame[7], frame[8], req.cid2)) {
        Record(rec);
        log("unreadable header, ignored");
        return;
    }
    rec.command = req.cid2;
    // A frame for another address gets no reply. The broadcast address 0xFF is accepted only
    // together with cid2 0x50, which is ReadAddress.
    bool forUs = req.adr == state_.address || (req.adr == 0xFF && req.cid2 == 0x50);
    if (!forUs) {
        Record(rec);
        log("for address " + kit::ByteToHex2(req.adr) + ", not us");
        return;
    }
    uint8_t rtn = 0;
    bool lengthOk = kit::HexPairToByte(frame[9], frame[10], len1) && kit::HexPairToByte(frame[11], frame[12], len2);
    // LENID is the low twelve bits; the top nibble of the first length byte is checked against
    // LengthChecksum. LENID counts hex characters, so 6 info bytes give a LENID of 12.
    int lenid = (len1 & 0x0F) << 8 | len2;
    // The checks run in this order and the first failure sets rtn. A frame with both a bad
    // checksum and a wrong version is therefore answered with the checksum code.
    if (kit::VerifyFrameChecksum(frame.data(), n) != 0) {
        rtn = kit::kRtnChecksum;
    } else if (!lengthOk || kit::LengthChecksum(lenid) != (len1 >> 4)) {
        rtn = kit::kRtnLengthChecksum;
    } else if (lenid != n - kit::kFrameOverhead) {
        rtn = kit::kRtnFormat;
    } else if (req.version != state_.version) {
        rtn = kit::kRtnVersion;
    } else if (req.cid1 != 0x90 && req.cid1 != 0xD0) {
        rtn = kit::kRtnCid2;
    } else if (!kit::HexToBytes(std::string_view(frame).substr(13, lenid), req.info)) {
        rtn = kit::kRtnFormat;
    }
    auto cmd = Commands().find(req.cid2);
    // An unknown command is reported only when every earlier check has passed.
    if (rtn == 0 && cmd == Commands().end()) rtn = kit::kRtnCid2;
    rec.good = rtn == 0;
    Record(rec);
    log("ADR " + kit::ByteToHex2(req.adr) + " CID2 " + kit::ByteToHex2(req.cid2) +
        (req.info.empty() ? "" : " INFO " + HexBytes(req.info)) +
        (rtn ? " -> error " + kit::ByteToHex2(rtn) : ""));
    // Faults are taken before the error branch, so they also shape error replies.
    auto faults = faults_.Take(req.cid2, rng_);
    if (rtn != 0) {
        SendReply(req, Err(rtn), faults);
        return;
    }
    // MoveOnPoll and the handler run only for frames that passed every check. A silent reply sends
    // nothing back.
    MoveOnPoll(req.cid2);
    Reply reply = (this->*(cmd->second))(req);
    if (!reply.silent) SendReply(req, reply, faults);
}

void QelDevice::SendReply(const Request &req, const Reply &replyIn, const std::vector<Fault> &faults) {
    // Works on a copy, so faults do not alter the handler's reply.
    Reply reply = replyIn;
    for (const Fault &f : faults) {
        // An ErrorRtn fault replaces the return code and drops the info unless keepInfo is set.
        // When several apply, the last one wins.
        if (f.kind == FaultKind::ErrorRtn) {
            reply.rtn = static_cast<uint8_t>(f.rtn);
            if (!f.keepInfo) reply.info.clear();
        }
    }
    // 2047 bytes go out as 4094 hex characters, the most whole bytes a twelve-bit LENID (at most
    // 4095) can count.
    if (reply.info.size() > 2047) {
        // LENID has twelve bits: a longer reply cannot be framed.
        if (line_) line_->Log("-- reply of " + std::to_string(reply.info.size()) + " bytes does not fit a frame");
        reply.rtn = kit::kRtnData;
        reply.info.clear();
    }
    uint8_t adr = reply.adr >= 0 ? static_cast<uint8_t>(reply.adr) : state_.address;
    // The reply echoes the request's cid1; a zero cid1 falls back to 0x90.
    uint8_t cid1 = req.cid1 ? req.cid1 : 0x90;
    // textInfo replies go out as their bytes unchanged; all other replies are hex-encoded, two
    // characters per byte.
    std::string infoHex = reply.textInfo
                              ? reply.info
                              : kit::BytesToHex(reinterpret_cast<const uint8_t *>(reply.info.data()), reply.info.size());
    std::string frame = kit::ComposeFrame(kit::ByteToHex2(state_.version), adr, cid1, reply.rtn, infoHex);
    for (const Fault &f : faults) {
        if (f.kind == FaultKind::BadLength) {
            // frame[9] holds the length checksum nibble, and adding 1 modulo 16 breaks only that
            // value, so 'F' becomes '0'. The frame checksum is then recomputed over everything
            // except the last five characters (four checksum digits and the end marker), so only
            // the length check fails.
            int nib = kit::HexDigit(frame[9]);
            frame[9] = kit::ByteToHex2(static_cast<uint8_t>((nib + 1) & 0x0F))[1];
            std::string body = frame.substr(0, frame.size() - 5);
            frame = body + kit::WordToHex4(kit::FrameChecksum(body)) + kit::kEoi;
        }
    }
    for (const Fault &f : faults) {
        // Runs after the length fault, so the offset checksum covers any length change. The
        // correct sum plus one makes only the frame checksum wrong.
        if (f.kind == FaultKind::BadChecksum) {
            size_t at = frame.size() - 5;
            std::string body = frame.substr(0, at);
            frame = body + kit::WordToHex4(static_cast<uint16_t>(kit::FrameChecksum(body) + 1)) + kit::kEoi;
        }
    }
    Deliver(frame, faults, req.nowMs, "TX " + Printable(frame) + " | RTN " + kit::ByteToHex2(reply.rtn));
}

// ---- timers --------------------------------------------------------------

int64_t QelDevice::NextTimerMs() const {
    // A negative value means not scheduled. Returns the earlier of the two times, or -1 when
    // neither timer runs.
    int64_t a = nextReportMs_, b = nextDriftMs_;
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

void QelDevice::OnTimer(int64_t nowMs) {
    // Each timer is rescheduled from nowMs rather than from its due time, so a late poll fires it
    // once instead of catching up.
    if (nextDriftMs_ >= 0 && nowMs >= nextDriftMs_) {
        nextDriftMs_ = nowMs + driftMs_;
        Drift();
        int64_t now = ClockSeconds();
        // Here history is sampled only on drift ticks, so a drift interval longer than
        // historyIntervalS sets the pace of records. A zero historyIntervalS stops recording.
        if (state_.historyIntervalS > 0 && now >= state_.nextRecordAt) {
            RecordHistory();
            // The next record time counts from the clock now, not from the due time that was
            // passed.
            state_.nextRecordAt = now + state_.historyIntervalS;
        }
    }
    if (nextReportMs_ >= 0 && nowMs >= nextReportMs_) {
        nextReportMs_ = nowMs + reportMs_;
        SendActiveReport(state_.reportTable, nowMs);
    }
}

void QelDevice::SetReportInterval(int intervalMs, int64_t nowMs) {
    reportMs_ = intervalMs;
    // A zero or negative interval disables the timer by setting -1. Otherwise it first fires one
    // interval after nowMs, so 5000 set at 1000 is due at 6000.
    nextReportMs_ = intervalMs > 0 ? nowMs + intervalMs : -1;
}

void QelDevice::SetDriftInterval(int intervalMs, int64_t nowMs) {
    driftMs_ = intervalMs;
    nextDriftMs_ = intervalMs > 0 ? nowMs + intervalMs : -1;
}

void QelDevice::Drift() {
    // Each tick moves every non-NaN channel by a uniform step in [-drift, drift], keeps it within
    // ten drifts of its base, and rounds it to hundredths. With drift 0.5 and base 220.5 the value
    // stays in 215.5..225.5. A channel without a base measures the bound from its current value,
    // so it is not held.
    if (state_.drift <= 0) return;
    std::uniform_real_distribution<double> step(-state_.drift, state_.drift);
    for (size_t i = 0; i < state_.analog.size(); ++i) {
        double &v = state_.analog[i];
        if (std::isnan(v)) continue;
        double base = i < state_.analogBase.size() ? state_.analogBase[i] : v;
        double bound = 10 * state_.drift;
        v = std::clamp(v + step(rng_), base - bound, base + bound);
        v = std::round(v * 100) / 100;
    }
    // Energy counters rise by 0.01 a tick, but only when drift is positive, because the early
    // return skips this step too.
    for (double &e : state_.energy) e += 0.01;
}

void QelDevice::SendActiveReport(int table, int64_t nowMs) {
    // A made-up request with cid1 0x90 and cid2 0xE1 lets SendReply frame the report like an
    // answer. The report carries the active-report return code and any faults taken for 0xE1.
    std::string info = ReportInfo(table);
    Request req;
    req.cid1 = 0x90;
    req.cid2 = 0xE1;
    req.nowMs = nowMs;
    if (line_) line_->Log("-- active report, table " + std::to_string(table));
    SendReply(req, Reply{kit::kRtnActiveReport, info, -1, false}, faults_.Take(0xE1, rng_));
}

// ---- clock and history ---------------------------------------------------

int64_t QelDevice::ClockSeconds() const { return ToSeconds(kit::NowLocal()) + clockOffset_; }

// Only an offset is stored; the device clock keeps running with the host's local clock.
void QelDevice::SetClock(int64_t deviceSeconds) { clockOffset_ = deviceSeconds - ToSeconds(kit::NowLocal()); }

uint16_t QelDevice::QuantizedAnalog(size_t channel) const {
    double v = channel < state_.analog.size() ? state_.analog[channel] : NAN;
    // NaN reads as 32767. Other values are scaled by analogScale, rounded, and held to 0..65534,
    // so negative values read as 0. With a scale of 10, 220.47 gives 2205.
    if (std::isnan(v)) return 32767;
    double q = std::round(v * state_.analogScale);
    return static_cast<uint16_t>(std::clamp(q, 0.0, 65534.0));
}

void QelDevice::RecordHistory() {
    HistoryRecord r;
    // Sequence numbers only grow, so the read cursors stay meaningful after old records are
    // dropped from the front.
    r.seq = state_.nextSeq++;
    r.time = ClockSeconds();
    kit::LocalTime t = FromSeconds(r.time);
    // A record's floats begin with six date and time fields, followed by one float per analog
    // channel, cut to 255. Switch bytes are cut to 255 the same way.
    r.floats = {float(t.year), float(t.month), float(t.day), float(t.hour), float(t.minute), float(t.second)};
    for (double v : state_.analog) r.floats.push_back(static_cast<float>(v));
    if (r.floats.size() > 255) r.floats.resize(255);
    r.bytes.assign(state_.switches.begin(), state_.switches.begin() + std::min<size_t>(state_.switches.size(), 255));
    state_.history.push_back(std::move(r));
    while (state_.history.size() > state_.historyCapacity) state_.history.pop_front();
}

// Layout: remaining, then 1 and the record's float and byte lists, each with a one-byte count.
// When there is no record, remaining is followed by 0 alone.
std::string QelDevice::RecordInfo(const HistoryRecord *rec, uint16_t remaining) const {
    std::string o;
    Put16(o, remaining);
    if (!rec) {
        Put8(o, 0);
        return o;
    }
    Put8(o, 1);
    Put8(o, static_cast<unsigned>(rec->floats.size()));
    PutFloats(o, rec->floats.data(), rec->floats.size());
    Put8(o, static_cast<unsigned>(rec->bytes.size()));
    o.append(reinterpret_cast<const char *>(rec->bytes.data()), rec->bytes.size());
    return o;
}

QelDevice::Reply QelDevice::History(const Request &r) {
    // Byte 0 is not read; the pointer sits at 1-2 and the flags at 3.
    if (r.info.size() < 4) return Err(kit::kRtnFormat);
    auto &s = state_;
    unsigned pointer = U16(r.info, 1);
    unsigned flags = U8(r.info, 3);
    // Bit 0: set the clock from the time field that follows.
    if ((flags & 1) && pointer != 0xFFF2 && r.info.size() >= 11) {
        // The time field holds the year at 4-5, month 6, day 7, hour 9, minute 10 and an optional
        // second 11 (0 when absent); byte 8 is skipped. With pointer 0xFFF2 these bytes are a date
        // span instead, so the clock is left alone. An invalid date is ignored without an error.
        int y = static_cast<int>(U16(r.info, 4));
        int mo = U8(r.info, 6), d = U8(r.info, 7), h = U8(r.info, 9), mi = U8(r.info, 10);
        int sec = r.info.size() >= 12 ? static_cast<int>(U8(r.info, 11)) : 0;
        if (ValidDateTime(y, mo, d, h, mi, sec)) SetClock(ToSeconds({y, mo, d, h, mi, sec, 0, 1}));
    }
    auto unreadFrom = [&](uint32_t seq) {
        // Counts records at or after seq, capped at 0xFFFF so the count fits the reply's two-byte
        // field.
        uint16_t n = 0;
        for (auto &h : s.history)
            if (h.seq >= seq && n < 0xFFFF) ++n;
        return n;
    };
    auto send = [&](const HistoryRecord *rec, uint16_t remaining) {
        // A re-fetch repeats the last reply, also one without a record: a
        // lost "no more" must not hand out the record before it again.
        if (rec) s.lastSent = *rec;
        s.haveLastSent = rec != nullptr;
        return Ok(RecordInfo(rec, remaining));
    };
    if (flags & 2) {  // re-fetch the reply sent last
        // A re-fetch does not move readSeq, but remaining is counted again from the current
        // readSeq.
        return send(s.haveLastSent ? &s.lastSent : nullptr, unreadFrom(s.readSeq));
    }
    switch (pointer) {
    case 0x0000:
        // Sends the first record with a seq at or past readSeq, then moves readSeq past it. With
        // records 5..28 and readSeq 10, record 10 goes out with remaining 18 (records 11..28).
        for (auto &h : s.history) {
            if (h.seq >= s.readSeq) {
                s.readSeq = h.seq + 1;
                return send(&h, unreadFrom(s.readSeq));
            }
        }
        // Nothing is left unread: no record and remaining 0.
        return send(nullptr, 0);
    case 0xFFF1:
        // Rewinds to the oldest record, or to the next sequence number when history is empty. No
        // record is sent, only how many are now unread.
        s.readSeq = s.history.empty() ? s.nextSeq : s.history.front().seq;
        return send(nullptr, unreadFrom(s.readSeq));
    case 0xFFF2: {
        // Span dates use two-byte years counted from 2000, then month and day: the start at 4-7
        // and the end at 8-11. The end covers its whole day, up to second 86399.
        if (r.info.size() < 12) return Err(kit::kRtnFormat);
        int y1 = 2000 + static_cast<int>(U16(r.info, 4)), m1 = U8(r.info, 6), d1 = U8(r.info, 7);
        int y2 = 2000 + static_cast<int>(U16(r.info, 8)), m2 = U8(r.info, 10), d2 = U8(r.info, 11);
        if (!ValidDateTime(y1, m1, d1, 0, 0, 0) || !ValidDateTime(y2, m2, d2, 0, 0, 0)) return Err(kit::kRtnData);
        s.spanStart = DaysFromCivil(y1, m1, d1) * 86400;
        s.spanEnd = DaysFromCivil(y2, m2, d2) * 86400 + 86399;
        // Starting a span resets only the span cursor to the oldest record; readSeq is untouched.
        s.spanSeq = s.history.empty() ? s.nextSeq : s.history.front().seq;
        return send(nullptr, 0);
    }
    case 0xFFF3:
        for (auto &h : s.history) {
            // Sends the next record inside the span and moves spanSeq past it, so each request
            // continues from there.
            if (h.seq >= s.spanSeq && h.time >= s.spanStart && h.time <= s.spanEnd) {
                s.spanSeq = h.seq + 1;
                return send(&h, 0);
            }
        }
        return send(nullptr, 0);
    case 0xFFFF:
        // Sends the newest record without moving readSeq.
        return send(s.history.empty() ? nullptr : &s.history.back(), unreadFrom(s.readSeq));
    default:  // fixed position, 1 = oldest
        // Positions are 1-based from the oldest held record, so position 1 shifts as old records
        // drop out. A position out of range gives no record.
        if (pointer >= 1 && pointer <= s.history.size()) return send(&s.history[pointer - 1], unreadFrom(s.readSeq));
        return send(nullptr, unreadFrom(s.readSeq));
    }
}

// ---- real-time data ------------------------------------------------------

QelDevice::Reply QelDevice::Analog(const Request &) {
    std::string o;
    // Layout: dataFlag, a one-byte count, then each channel quantized to two bytes, big-endian.
    Put8(o, state_.dataFlag);
    size_t n = std::min<size_t>(state_.analog.size(), 255);
    Put8(o, static_cast<unsigned>(n));
    for (size_t i = 0; i < n; ++i) Put16(o, QuantizedAnalog(i));
    return Ok(o);
}

QelDevice::Reply QelDevice::Switches(const Request &) {
    std::string o;
    Put8(o, state_.dataFlag);
    size_t n = std::min<size_t>(state_.switches.size(), 255);
    Put8(o, static_cast<unsigned>(n));
    o.append(reinterpret_cast<const char *>(state_.switches.data()), n);
    return Ok(o);
}

QelDevice::Reply QelDevice::Alarms(const Request &) {
    std::string o;
    Put8(o, state_.dataFlag);
    // No count is sent: up to 2000 alarm bytes follow dataFlag directly.
    o.append(reinterpret_cast<const char *>(state_.alarms.data()), std::min<size_t>(state_.alarms.size(), 2000));
    return Ok(o);
}

QelDevice::Reply QelDevice::Integrated(const Request &) {
    FloatSet set;
    bool anyAlarm = false;
    // The flag is 1 when any alarm byte is nonzero. The floats are the raw analog values, not
    // quantized ones.
    for (uint8_t a : state_.alarms) anyAlarm |= a != 0;
    set.flag = anyAlarm ? 1 : 0;
    for (double v : state_.analog) set.floats.push_back(static_cast<float>(v));
    set.bytes = state_.switches;
    std::string o;
    PutFloatSet(o, state_.dataFlag, set);
    return Ok(o);
}

QelDevice::Reply QelDevice::SubCommand(const Request &r) {
    std::string o;
    // cid2 values 0x81..0x8F map to sub[0]..sub[14].
    PutFloatSet(o, state_.dataFlag, state_.sub[r.cid2 - 0x81]);
    return Ok(o);
}

QelDevice::Reply QelDevice::IntegratedClock(const Request &r) {
    // Seven bytes of packed decimal: century, year, month, day, hour, minute, second.
    if (r.info.size() >= 7) {
        int v[7];
        // Each byte holds two decimal digits, and a bad nibble gives -1, which the next check
        // rejects. Info shorter than 7 bytes skips the clock and only reads.
        for (int i = 0; i < 7; ++i) v[i] = FromBcd(U8(r.info, i));
        int year = v[0] * 100 + v[1];
        if (v[0] < 0 || v[1] < 0 || !ValidDateTime(year, v[2], v[3], v[4], v[5], v[6])) return Err(kit::kRtnData);
        SetClock(ToSeconds({year, v[2], v[3], v[4], v[5], v[6], 0, 1}));
    }
    // The read happens after the clock is set, so the reply reflects the new time.
    return Integrated(r);
}

QelDevice::Reply QelDevice::LatestRecord(const Request &) {
    FloatSet set;
    if (!state_.history.empty()) {
        set.flag = 1;
        set.floats = state_.history.back().floats;
        set.bytes = state_.history.back().bytes;
    }
    std::string o;
    PutFloatSet(o, state_.dataFlag, set);
    return Ok(o);
}

QelDevice::Reply QelDevice::Restart(const Request &r) {
    // The reply is built before the restart changes state. Afterwards reading starts again at the
    // oldest record, and a re-fetch returns no record.
    Reply reply = LatestRecord(r);
    ++state_.restarts;
    state_.readSeq = state_.history.empty() ? state_.nextSeq : state_.history.front().seq;
    state_.haveLastSent = false;
    if (line_) line_->Log("-- restart #" + std::to_string(state_.restarts));
    return reply;
}

void QelDevice::PutStamp(std::string &o, float version) const {
    kit::LocalTime t = FromSeconds(ClockSeconds());
    // Writes the version float, then six floats for the current device date and time.
    PutFloat(o, version);
    for (int v : {t.year, t.month, t.day, t.hour, t.minute, t.second}) PutFloat(o, static_cast<float>(v));
}

QelDevice::Reply QelDevice::AcReply(const Request &r) {
    return Ok(AcInfo(r.cid2 == 0x51 ? state_.ac : state_.meterAc));
}

std::string QelDevice::AcInfo(const AcData &d) const {
    std::string o;
    PutStamp(o, d.version);
    // Counts go out as floats. Each unit sends its line count and lines, then its branch count and
    // branches. Units in the second list also carry six tail floats.
    auto unit = [&](const AcUnit &u, bool tail) {
        PutFloat(o, static_cast<float>(u.lines.size()));
        for (auto &l : u.lines) PutFloats(o, l.data(), l.size());
        PutFloat(o, static_cast<float>(u.branches.size()));
        for (auto &b : u.branches) PutFloats(o, b.data(), b.size());
        if (tail) PutFloats(o, u.tail.data(), 6);
    };
    PutFloat(o, static_cast<float>(d.first.size()));
    for (auto &u : d.first) unit(u, false);
    PutFloat(o, static_cast<float>(d.second.size()));
    for (auto &u : d.second) unit(u, true);
    return o;
}

QelDevice::Reply QelDevice::DcReply(const Request &r) {
    return Ok(DcInfo(r.cid2 == 0x52 ? state_.dc : state_.meterDc));
}

// Layout: stamp, group count with four floats per group, three mid floats, counted singles,
// counted pairs of two floats, then up to 255 switch bytes with a one-byte count.
std::string QelDevice::DcInfo(const DcData &d) const {
    std::string o;
    PutStamp(o, d.version);
    PutFloat(o, static_cast<float>(d.groups.size()));
    for (auto &g : d.groups) PutFloats(o, g.data(), 4);
    PutFloats(o, d.mid.data(), 3);
    PutFloat(o, static_cast<float>(d.singles.size()));
    PutFloats(o, d.singles.data(), d.singles.size());
    PutFloat(o, static_cast<float>(d.pairs.size()));
    for (auto &p : d.pairs) PutFloats(o, p.data(), 2);
    size_t j = std::min<size_t>(d.bytes.size(), 255);
    Put8(o, static_cast<unsigned>(j));
    o.append(reinterpret_cast<const char *>(d.bytes.data()), j);
    return o;
}

QelDevice::Reply QelDevice::MeterReply(const Request &) {
    std::string o;
    Put8(o, state_.dataFlag);
    Put8(o, state_.meter.flag);
    // At most 255 values are sent, so their count fits in one byte.
    size_t b = std::min<size_t>(state_.meter.values.size(), 255);
    Put8(o, static_cast<unsigned>(b));
    PutFloats(o, state_.meter.values.data(), b);
    return Ok(o);
}

std::string QelDevice::ReportInfo(int table) const {
    // The year goes out as one byte counted from 2000, then month through minute; seconds are not
    // sent. Analog values go out as floats, unlike the quantized 0x42 reply.
    kit::LocalTime t = FromSeconds(ClockSeconds());
    std::string o;
    Put8(o, static_cast<unsigned>(table));
    Put8(o, static_cast<unsigned>(t.year - 2000));
    Put8(o, static_cast<unsigned>(t.month));
    Put8(o, static_cast<unsigned>(t.day));
    Put8(o, static_cast<unsigned>(t.hour));
    Put8(o, static_cast<unsigned>(t.minute));
    size_t n = std::min<size_t>(state_.analog.size(), 255);
    Put8(o, static_cast<unsigned>(n));
    for (size_t i = 0; i < n; ++i) PutFloat(o, static_cast<float>(state_.analog[i]));
    size_t m = std::min<size_t>(state_.switches.size(), 255);
    Put8(o, static_cast<unsigned>(m));
    o.append(reinterpret_cast<const char *>(state_.switches.data()), m);
    return o;
}

QelDevice::Reply QelDevice::ActiveReportCmd(const Request &r) {
    // An empty request uses the configured table, and only tables 1 through 10 are accepted. The
    // reply uses the active-report return code, not 0.
    int table = r.info.empty() ? state_.reportTable : static_cast<int>(U8(r.info, 0));
    if (table < 1 || table > 10) return Err(kit::kRtnData);
    return {kit::kRtnActiveReport, ReportInfo(table), -1, false};
}

// ---- clock and periods ---------------------------------------------------

QelDevice::Reply QelDevice::ReadClock(const Request &) {
    kit::LocalTime t = FromSeconds(ClockSeconds());
    std::string o;
    // The year is a signed 16-bit field; month, day, day of week, hour, minute and second follow
    // as one byte each.
    PutSm16(o, t.year);
    for (int v : {t.month, t.day, t.dayOfWeek, t.hour, t.minute, t.second}) Put8(o, static_cast<unsigned>(v));
    return Ok(o);
}

QelDevice::Reply QelDevice::SetClockCmd(const Request &r) {
    if (r.info.size() < 8) return Err(kit::kRtnFormat);
    // Same layout as ReadClock's reply. Byte 4, where ReadClock puts the day of week, is ignored.
    int y = static_cast<int>(U16(r.info, 0));
    int mo = U8(r.info, 2), d = U8(r.info, 3), h = U8(r.info, 5), mi = U8(r.info, 6), sec = U8(r.info, 7);
    if (!ValidDateTime(y, mo, d, h, mi, sec)) return Err(kit::kRtnData);
    SetClock(ToSeconds({y, mo, d, h, mi, sec, 0, 1}));
    return Ok();
}

QelDevice::Reply QelDevice::ReadPeriods(const Request &r) {
    // cid1 0xD0 selects the arming period instead.
    if (r.cid1 == 0xD0) return ReadArmingPeriod(r);
    std::string o;
    Put8(o, static_cast<unsigned>(state_.periods.size()));
    for (auto &p : state_.periods) {
        Put8(o, p.startHour);
        Put8(o, p.startMinute);
        Put8(o, p.endHour);
        Put8(o, p.endMinute);
    }
    return Ok(o);
}

QelDevice::Reply QelDevice::SetPeriods(const Request &r) {
    if (r.cid1 == 0xD0) return SetArmingPeriod(r);
    if (r.info.empty()) return Err(kit::kRtnFormat);
    // Up to five periods of four bytes each, so n = 2 needs 9 bytes. Every period is checked
    // before any is stored, so a bad one leaves the old list intact.
    size_t n = U8(r.info, 0);
    if (n > 5) return Err(kit::kRtnData);
    if (r.info.size() < 1 + 4 * n) return Err(kit::kRtnFormat);
    std::vector<Period> periods;
    for (size_t i = 0; i < n; ++i) {
        Period p{static_cast<uint8_t>(r.info[1 + 4 * i]), static_cast<uint8_t>(r.info[2 + 4 * i]),
                 static_cast<uint8_t>(r.info[3 + 4 * i]), static_cast<uint8_t>(r.info[4 + 4 * i])};
        if (p.startHour > 23 || p.endHour > 23 || p.startMinute > 59 || p.endMinute > 59) return Err(kit::kRtnData);
        periods.push_back(p);
    }
    state_.periods = periods;
    return Ok();
}

// ---- parameters ----------------------------------------------------------

QelDevice::Reply QelDevice::ReadInts(const Request &) {
    std::string o;
    Put8(o, state_.dataFlag);
    // A two-byte count, then each value as two bytes, big-endian.
    Put16(o, static_cast<unsigned>(state_.intParams.size()));
    for (uint16_t v : state_.intParams) Put16(o, v);
    return Ok(o);
}

QelDevice::Reply QelDevice::SetInt(const Request &r) {
    if (r.info.size() < 3) return Err(kit::kRtnFormat);
    // Byte 0 is a 1-based index and bytes 1-2 hold the new value.
    size_t n = U8(r.info, 0);
    if (n < 1 || n > state_.intParams.size()) return Err(kit::kRtnData);
    state_.intParams[n - 1] = static_cast<uint16_t>(U16(r.info, 1));
    return Ok();
}

QelDevice::Reply QelDevice::ReadUlongs(const Request &) {
    std::string o;
    Put8(o, state_.dataFlag);
    Put16(o, static_cast<unsigned>(state_.ulongParams.size()));
    // Each value goes out in sign-magnitude, so -5 is sent as 0x80000005.
    for (int32_t v : state_.ulongParams) PutSm32(o, v);
    return Ok(o);
}

QelDevice::Reply QelDevice::SetUlong(const Request &r) {
    if (r.info.size() < 6) return Err(kit::kRtnFormat);
    // A 1-based index at 0-1, then four bytes stored as the int32 with the same bits.
    size_t n = U16(r.info, 0);
    if (n < 1 || n > state_.ulongParams.size()) return Err(kit::kRtnData);
    uint32_t raw = static_cast<uint32_t>(U16(r.info, 2)) << 16 | U16(r.info, 4);
    state_.ulongParams[n - 1] = static_cast<int32_t>(raw);
    return Ok();
}

QelDevice::Reply QelDevice::ReadUnified(const Request &) {
    std::string o;
    // Counts and analog values go out in sign-magnitude; switch values go out as one byte each.
    PutSm16(o, static_cast<int>(state_.unifiedAnalog.size()));
    for (int16_t v : state_.unifiedAnalog) PutSm16(o, v);
    PutSm16(o, static_cast<int>(state_.unifiedSwitch.size()));
    o.append(reinterpret_cast<const char *>(state_.unifiedSwitch.data()), state_.unifiedSwitch.size());
    return Ok(o);
}

QelDevice::Reply QelDevice::SetUnified(const Request &r) {
    if (r.info.size() < 2) return Err(kit::kRtnFormat);
    // Layout: count a, a two-byte values, count b, then b bytes. With a = 2 and b = 3, 8 bytes are
    // needed before b can be read, and 11 in all. Sizes are checked before the state is cleared,
    // so a rejected request changes nothing.
    size_t a = U16(r.info, 0);
    if (r.info.size() < 2 + 2 * a + 2) return Err(kit::kRtnFormat);
    size_t b = U16(r.info, 2 + 2 * a);
    if (a > 0x7FFF || b > 0x7FFF) return Err(kit::kRtnData);
    if (r.info.size() < 4 + 2 * a + b) return Err(kit::kRtnFormat);
    state_.unifiedAnalog.clear();
    for (size_t i = 0; i < a; ++i) state_.unifiedAnalog.push_back(static_cast<int16_t>(U16(r.info, 2 + 2 * i)));
    state_.unifiedSwitch.assign(r.info.begin() + static_cast<long>(4 + 2 * a),
                                r.info.begin() + static_cast<long>(4 + 2 * a + b));
    return Ok();
}

QelDevice::Reply QelDevice::LongFloats(const Request &) {
    std::string o;
    Put8(o, state_.dataFlag);
    Put16(o, static_cast<unsigned>(state_.longFloats.size()));
    PutFloats(o, state_.longFloats.data(), state_.longFloats.size());
    return Ok(o);
}

// ---- tables and strings --------------------------------------------------

QelDevice::Reply QelDevice::ReadTable(const Request &r) {
    // The info must be "name,..." with at least one comma.
    auto fields = SplitFields(r.info, ',');
    if (fields.empty() || r.info.find(',') == std::string::npos) return Err(kit::kRtnFormat);
    std::string name = fields[0];
    // Uppercased for lookup so "8a" and "8A" match. The linkage check and the echoed table item
    // keep the name as it was sent.
    for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Sub-command tables are asked for by their decimal number 129 ... 143.
    if (name.size() == 3 && std::isdigit(static_cast<unsigned char>(name[0]))) {
        // For example, "138" becomes the key "8A".
        int sub = std::atoi(name.c_str());
        if (sub >= 0x81 && sub <= 0x8F) name = kit::ByteToHex2(static_cast<uint8_t>(sub));
    }
    if (r.cid1 == 0xD0 && LinkageTableNumber(fields[0]) > 0) return ReadLinkage(LinkageTableNumber(fields[0]));
    auto it = state_.tables.find(name);
    if (it == state_.tables.end()) return Err(kit::kRtnData);
    std::string o;
    if (r.cid1 == 0xD0) {
        // The console's layout: the table item first, counted. A table
        // that does not fit one frame answers with the table item alone,
        // which sends the console to the block read.
        Put16(o, static_cast<unsigned>(it->second.size() + 1));
        o += ',' + fields[0] + ',';
        for (auto &e : it->second) o += kit::Utf8ToGbk(e) + ',';
        if (o.size() > 2047) {
            o.clear();
            Put16(o, 1);
            o += ',' + fields[0] + ',';
        }
        return Ok(o);
    }
    // This layout counts only the entries, and a reply that is too long fails with a data error.
    Put16(o, static_cast<unsigned>(it->second.size()));
    o += ',';
    for (auto &e : it->second) o += kit::Utf8ToGbk(e) + ',';
    if (o.size() > 2047) return Err(kit::kRtnData);
    return Ok(o);
}

QelDevice::Reply QelDevice::SetString(const Request &r) {
    // "channel,value" ended by a zero byte.
    std::string text = r.info.substr(0, r.info.find('\0'));
    auto comma = text.find(',');
    if (comma == std::string::npos) return Err(kit::kRtnFormat);
    int ch = std::atoi(text.substr(0, comma).c_str());
    // Channels 1..300 address table "1", which grows as needed and is never shortened here.
    if (ch < 1 || ch > 300) return Err(kit::kRtnData);
    auto &t = state_.tables["1"];
    if (t.size() < static_cast<size_t>(ch)) t.resize(ch);
    t[ch - 1] = kit::GbkToUtf8(text.substr(comma + 1));
    return Ok();
}

QelDevice::Reply QelDevice::SetStrings(const Request &r) {
    if (r.info.size() < 2) return Err(kit::kRtnFormat);
    if (r.cid1 == 0xD0) {
        // The console's layout: count, ",", the table item, then the values,
        // each ended by ",".
        size_t k = U16(r.info, 0);
        // k counts the table item as well as the values, so k = 3 means the name and two values.
        // Fields beyond k are ignored.
        if (r.info.size() < 3 || r.info[2] != ',') return Err(kit::kRtnFormat);
        auto fields = SplitFields(r.info.substr(3), ',');
        if (k < 1 || fields.size() < k) return Err(kit::kRtnFormat);
        // 29 fields mean a linkage table: the name plus 28 values.
        if (k == 29 && LinkageTableNumber(fields[0]) > 0)
            return WriteLinkage(LinkageTableNumber(fields[0]), std::vector<std::string>(fields.begin() + 1, fields.begin() + 29));
        // Only an existing table can be replaced, and its new length is k - 1.
        if (state_.tables.find(fields[0]) == state_.tables.end()) return Err(kit::kRtnData);
        std::vector<std::string> values;
        for (size_t i = 1; i < k; ++i) values.push_back(kit::GbkToUtf8(fields[i]));
        state_.tables[fields[0]] = values;
        return Ok();
    }
    size_t k = U16(r.info, 0);
    // Count k sits at 0-1, followed by k values for table "1". They overwrite its first k entries
    // and leave any later ones in place.
    if (k > 300) return Err(kit::kRtnData);
    auto fields = SplitFields(r.info.substr(2), ',');
    if (fields.size() < k) return Err(kit::kRtnFormat);
    auto &t = state_.tables["1"];
    if (t.size() < k) t.resize(k);
    for (size_t i = 0; i < k; ++i) t[i] = kit::GbkToUtf8(fields[i]);
    return Ok();
}

// ---- blocks --------------------------------------------------------------

uint32_t BlockValue(const std::string &item) {
    // Reads up to eight hex digits, so "0101" gives 0x101. Empty, longer or non-hex items give 0.
    if (item.empty() || item.size() > 8) return 0;
    uint32_t v = 0;
    for (char c : item) {
        int d = kit::HexDigit(c);
        if (d < 0) return 0;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    return v;
}

QelDevice::Reply QelDevice::ReadBlock(const Request &r) {
    // Type, FF, 00 and a block size: a raw data block.
    if (r.info.size() == 5) return DataBlockRead(r);
    if (r.info.size() < 2) return Err(kit::kRtnFormat);
    // Tables are named by the type byte in decimal, so 0x28 reads table "40".
    const std::string name = std::to_string(U8(r.info, 0));
    auto it = state_.tables.find(name);
    if (it == state_.tables.end()) return Err(kit::kRtnData);
    // Each table keeps its own cursor across requests; 0xFF in byte 1 starts again from the top.
    size_t &cursor = state_.blockCursor[name];
    if (U8(r.info, 1) == 0xFF) cursor = 0;
    // As many values as one frame carries: 2 + 4 x 511 bytes.
    const size_t n = std::min<size_t>(511, it->second.size() - std::min(cursor, it->second.size()));
    std::string o;
    Put16(o, static_cast<unsigned>(n));
    for (size_t i = 0; i < n; ++i) Put32(o, BlockValue(it->second[cursor + i]));
    cursor += n;
    return Ok(o);
}

QelDevice::Reply QelDevice::WriteBlock(const Request &r) {
    if (r.info.size() < 5) return Err(kit::kRtnFormat);
    const int table = static_cast<int>(U8(r.info, 0));
    const bool first = U8(r.info, 1) == 0xFF, last = U8(r.info, 2) == 0x01;
    // chars must be twice the number of data bytes that follow; any other size is handled as a raw
    // data block.
    const size_t chars = U16(r.info, 3);
    // Type, FF, a length and the data: a raw data block.
    if (chars % 2 != 0 || r.info.size() != 5 + chars / 2) return DataBlockWrite(r);
    // Blocks carry no sequence number, so two equal blocks in a row cannot
    // be told from a resend; a host's table never repeats a whole block.
    if (r.info == state_.lastBlockRequest) return Ok();
    // Cleared before any error return, so a resend of a rejected block is processed again.
    state_.lastBlockRequest.clear();
    // A first block starts a new buffer, and every later block must name the same table.
    if (first) {
        state_.blockWrite.clear();
        state_.blockWriteTable = table;
    } else if (table != state_.blockWriteTable) {
        return Err(kit::kRtnData);
    }
    state_.blockWrite += r.info.substr(5);
    // The limit is six header bytes plus 0xFFFF values of four bytes each.
    if (state_.blockWrite.size() > 6 + 4 * 0xFFFF) return Err(kit::kRtnData);
    if (!last) {
        // Remembering this block lets an exact resend be acknowledged without being appended
        // twice.
        state_.lastBlockRequest = r.info;
        return Ok();
    }
    const std::string &d = state_.blockWrite;
    if (d.size() < 6) return Err(kit::kRtnData);
    // The assembled data holds the total, plain and flagged counts, then total four-byte values.
    // plain + flagged must equal total and the size must match. Values with bits 12-15 clear count
    // as plain, and that count must also agree.
    const size_t total = U16(d, 0), plain = U16(d, 2), flagged = U16(d, 4);
    if (plain + flagged != total || d.size() != 6 + 4 * total) return Err(kit::kRtnData);
    std::vector<std::string> values;
    size_t seenPlain = 0;
    for (size_t i = 0; i < total; ++i) {
        const uint32_t v = static_cast<uint32_t>(U16(d, 6 + 4 * i)) << 16 | U16(d, 8 + 4 * i);
        seenPlain += (v & 0xF000) == 0;
        char buf[9];
        // Stored as uppercase hex without leading zeros, so 0x00000101 becomes "101", which
        // BlockValue reads back as 0x101.
        std::snprintf(buf, sizeof buf, "%X", v);
        values.push_back(buf);
    }
    if (seenPlain != plain) return Err(kit::kRtnData);
    state_.tables[std::to_string(table)] = values;
    state_.blockWrite.clear();
    state_.blockWriteTable = -1;
    // The last block is remembered too, so a resend of it gets Ok without the table being rebuilt.
    state_.lastBlockRequest = r.info;
    return Ok();
}

// ---- identification, line settings, operation log ------------------------

QelDevice::Reply QelDevice::DeviceInfoCmd(const Request &) {
    const DeviceInfo &i = state_.info;
    // Each text is converted, then padded with spaces or cut to its width in bytes.
    auto field = [](std::string text, size_t width) {
        text = kit::Utf8ToGbk(text);
        text.resize(width, ' ');
        return text;
    };
    // Sent as text (textInfo) rather than hex-encoded: the address as four hex digits, the
    // fixed-width fields, and each serial part as eight hex digits.
    std::string o = kit::WordToHex4(state_.address);
    o += field(i.software, 6) + field(i.hardware, 6) + field(i.factory, 20) + field(i.name, 20);
    for (uint32_t part : i.serial) {
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08X", part);
        o += buf;
    }
    o += field(i.remark, 20);
    Reply reply = Ok(o);
    reply.textInfo = true;
    return reply;
}

QelDevice::Reply QelDevice::SetBaud(const Request &r) {
    if (r.info.empty()) return Err(kit::kRtnFormat);
    int c = static_cast<int>(U8(r.info, 0));
    // Only the choice 1..6 is stored.
    if (c < 1 || c > 6) return Err(kit::kRtnData);
    state_.baudChoice = c;
    return Ok();
}

QelDevice::Reply QelDevice::SetCheckMode(const Request &r) {
    if (r.info.empty()) return Err(kit::kRtnFormat);
    int c = static_cast<int>(U8(r.info, 0));
    if (c < 1 || c > 6) return Err(kit::kRtnData);
    state_.checkChoice = c;
    return Ok();
}

QelDevice::Reply QelDevice::OperationLogCmd(const Request &r) {
    if (r.info.size() < 2) return Err(kit::kRtnFormat);
    // Keyed by the device and operation numbers in bytes 0 and 1. An unknown pair is answered with
    // one zero byte, the same as an empty entry.
    auto it = state_.operationLog.find({static_cast<int>(U8(r.info, 0)), static_cast<int>(U8(r.info, 1))});
    if (it == state_.operationLog.end()) return Ok(std::string(1, '\0'));
    return Ok(it->second);
}

// ---- address and control -------------------------------------------------

QelDevice::Reply QelDevice::ReadAddress(const Request &) { return Ok(); }

QelDevice::Reply QelDevice::SetAddress(const Request &r) {
    if (r.info.empty()) return Err(kit::kRtnFormat);
    uint8_t a = static_cast<uint8_t>(r.info[0]);
    // 0 and 0xFF are refused; 0xFF is the broadcast address that HandleFrame accepts for the
    // address query.
    if (a == 0 || a == 0xFF) return Err(kit::kRtnData);
    state_.address = a;
    return Ok();
}

QelDevice::Reply QelDevice::RemoteControl(const Request &r) {
    if (r.info.size() < 2) return Err(kit::kRtnFormat);
    size_t ch = U8(r.info, 0);
    // The channel is 1-based, and the byte is stored unchanged.
    if (ch < 1 || ch > state_.outputs.size()) return Err(kit::kRtnData);
    state_.outputs[ch - 1] = static_cast<uint8_t>(r.info[1]);
    return Ok();
}

QelDevice::Reply QelDevice::BranchSwitch(const Request &r) {
    if (r.info.size() < 2) return Err(kit::kRtnFormat);
    size_t b = U8(r.info, 0);
    // Only 0 and 1 are accepted as the new state.
    if (b < 1 || b > state_.branches.size() || U8(r.info, 1) > 1) return Err(kit::kRtnData);
    state_.branches[b - 1] = static_cast<uint8_t>(r.info[1]);
    return Ok();
}

QelDevice::Reply QelDevice::EnergyReset(const Request &r) {
    if (r.info.size() < 2) return Err(kit::kRtnFormat);
    // Byte 1 picks the counter, 1-based, and 0 clears all of them; byte 0 is not read.
    size_t ch = U8(r.info, 1);
    if (ch > state_.energy.size()) return Err(kit::kRtnData);
    if (ch == 0) {
        for (double &e : state_.energy) e = 0;
    } else {
        state_.energy[ch - 1] = 0;
    }
    return Ok();
}

// ---- defaults ------------------------------------------------------------

void DefaultQelState(QelState &s, int64_t deviceSeconds) {
    s.analog = {220.5, 221.3, 219.8, 49.98, 53.6, 12.4, 25.4, 55.0};
    // Drift bounds are measured from these starting values.
    s.analogBase = s.analog;
    s.switches = {0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1};
    s.alarms = {0, 0, 1, 0, 0, 0, 0, 0};
    s.energy = {1523.75, 802.5, 96.25, 10.0};
    s.intParams = {1, 9600, 30, 5, 0, 100, 250, 3};
    s.ulongParams = {100000, 250, -5, 0};
    s.unifiedAnalog = {10, 20, -3, 400};
    s.unifiedSwitch = {1, 0, 1, 1, 0, 2};
    s.longFloats = {1.5f, -2.25f, 380.0f, 0.125f, 6543.5f};
    s.periods = {{8, 0, 12, 0}, {13, 30, 18, 0}};
    s.tables.clear();
    // Table "40" lists ids in the order of a history record's fields: six for the date and time
    // fields, one per analog channel from 0x0101, then one per switch from 0x0201.
    std::vector<std::string> ids40 = {"0001", "0002", "0003", "0004", "0005", "0006"};
    for (size_t i = 0; i < s.analog.size(); ++i) ids40.push_back(kit::WordToHex4(static_cast<uint16_t>(0x0101 + i)));
    // A record's switch bytes follow its floats.
    for (size_t i = 0; i < s.switches.size(); ++i) ids40.push_back(kit::WordToHex4(static_cast<uint16_t>(0x0201 + i)));
    s.tables["40"] = ids40;
    std::vector<std::string> ids41;
    for (size_t i = 0; i < s.analog.size(); ++i) ids41.push_back(kit::WordToHex4(static_cast<uint16_t>(0x0101 + i)));
    for (size_t i = 0; i < s.switches.size(); ++i) ids41.push_back(kit::WordToHex4(static_cast<uint16_t>(0x0201 + i)));
    // Table "41" holds the same channel and switch ids without the date part.
    s.tables["41"] = ids41;
    // Power records: year, month, day and hour, then the meters (two of
    // them named in the console's channel list, two not).
    s.tables["50"] = {"0001", "0002", "0003", "0004", "110101", "110102", "0603", "0604"};
    s.tables["1"] = {"Halvers QEL-8", "V2.50", "机房A"};
    DefaultArmingAndLinkage(s);
    // Creates fifteen sub-command sets for 0x81..0x8F. Each gets a table of five ids named by its
    // command byte, so "81" holds 8101..8105.
    for (int i = 0; i < 15; ++i) {
        FloatSet &f = s.sub[i];
        f.flag = static_cast<uint8_t>(i);
        f.floats = {float(i + 1), float(i) * 1.5f + 0.25f, 20.0f + float(i)};
        f.bytes = {static_cast<uint8_t>(i & 1), 1};
        std::vector<std::string> ids;
        for (int k = 0; k < 5; ++k) ids.push_back(kit::WordToHex4(static_cast<uint16_t>((0x81 + i) << 8 | (k + 1))));
        s.tables[kit::ByteToHex2(static_cast<uint8_t>(0x81 + i))] = ids;
    }
    auto acData = [](float v) {
        AcData a;
        AcUnit u;
        // Phase and line voltages, currents, frequency, power factor, powers, energy.
        std::array<float, 19> line = {v,     v + 1.2f, v - 0.7f, v * 1.732f, v * 1.73f, v * 1.735f, 12.5f,
                                      11.75f, 13.0f,   50.0f,    0.95f,      8.25f,     2.5f,       8.75f,
                                      1523.5f, 0.0f,   0.0f,     0.0f,       1.0f};
        u.lines = {line};
        u.branches = {{1.5f, 2.5f, 3.5f, 0.95f, 1.0f}, {4.0f, 5.0f, 6.0f, 0.9f, 0.0f}};
        a.first = {u};
        AcUnit g = u;
        g.branches.resize(1);
        g.tail = {1500.0f, 0.5f, 36.5f, 80.0f, 1.0f, 0.0f};
        a.second = {g};
        return a;
    };
    s.ac = acData(220.0f);
    s.meterAc = acData(230.0f);
    auto dcData = [](float v) {
        DcData d;
        // Per DC circuit: voltage, current, power, energy; then temperature,
        // humidity and a status; then loose values, pairs and switch bytes.
        d.groups = {{v, 12.5f, v * 12.5f, 1024.0f}, {v, 3.25f, v * 3.25f, 96.5f}};
        d.mid = {25.5f, 60.0f, 1.0f};
        d.singles = {4.5f, 5.5f, 6.5f};
        d.pairs = {{1.0f, 2.0f}, {3.0f, 4.0f}};
        // Switch part: one mains circuit with two breakers, one generator
        // with one, two devices' communication states, no custom inputs.
        d.bytes = {1, 2, 1, 0, 1, 1, 1, 2, 1, 1, 0};
        return d;
    };
    s.dc = dcData(53.5f);
    s.meterDc = dcData(48.0f);
    s.ds18b20 = {{1, "28FF6A3B01160321"}, {2, "28FF0C4D71160412"}};
    s.meter.flag = 1;
    s.meter.values = {220.1f, 5.2f, 1.1f, 0.98f, 50.0f, 12345.5f};
    s.history.clear();
    // All three cursors start at 1.
    s.nextSeq = s.readSeq = s.spanSeq = 1;
    // A day of samples, one an hour, so there is something to read.
    for (int i = 24; i >= 1; --i) {
        HistoryRecord r;
        r.seq = s.nextSeq++;
        // Creates 24 hourly records, oldest first, the last one an hour before deviceSeconds.
        r.time = deviceSeconds - int64_t(i) * 3600;
        kit::LocalTime t = FromSeconds(r.time);
        r.floats = {float(t.year), float(t.month), float(t.day), float(t.hour), float(t.minute), float(t.second)};
        for (size_t k = 0; k < s.analog.size(); ++k)
            r.floats.push_back(static_cast<float>(s.analog[k] + ((i * 7 + int(k)) % 5 - 2) * 0.1));
        r.bytes = s.switches;
        s.history.push_back(r);
    }
    // Every seeded record starts unread.
    s.readSeq = s.history.front().seq;
    // The first live record is due one history interval after deviceSeconds.
    s.nextRecordAt = deviceSeconds + s.historyIntervalS;
    DefaultDataBlocks(s);
}

}  // namespace devsim
