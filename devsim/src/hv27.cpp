/*
 * Simulates a device that takes requests written as '*', hex text and CR, and answers with a
 * binary frame. OnBytes assembles requests. HandleFrame checks the check byte and address, records
 * the request, runs the handler chosen by the command byte, then applies checksum and length
 * faults before Deliver. Handlers read or change state_, which OnTimer also drifts once
 * SetDriftInterval has armed it. rng_ feeds both the drift and the fault chances.
 */
#include "devsim/hv27.h"

#include <cmath>

#include "kit/frame.h"

namespace devsim {

namespace {

// The caller applies the scale; the value is clamped to int16, rounded and written low byte first,
// so 24.5 x 100 = 2450 gives 92 09 and -375 gives 89 FE.
void PutLe16(std::string &o, double scaled) {
    long v = std::lround(std::clamp(scaled, -32768.0, 32767.0));
    uint16_t w = static_cast<uint16_t>(static_cast<int16_t>(v));
    o += static_cast<char>(w & 0xFF);
    o += static_cast<char>(w >> 8);
}

}  // namespace

Hv27Device::Hv27Device() {
    state_.analog = {24.5, 16.25, 55.0, 230.5, -3.75, 12.0};
    state_.switches = {1, 0, 0, 1, 0};
    state_.states = {1, 1, 0, 0, 1, 0, 0, 0, 0, 2, 0};
}

// Maps command bytes to handlers; HandleFrame ignores any command not listed here.
const std::map<uint8_t, Hv27Device::Handler> &Hv27Device::Commands() {
    static const std::map<uint8_t, Handler> table = {
        {0x41, &Hv27Device::Overview},
        {0x46, &Hv27Device::AirCon},
        {0x71, &Hv27Device::Control},
    };
    return table;
}

// Negated byte sum, so the text's characters plus the check byte add up to zero modulo 256.
uint8_t Hv27Device::TextCheck(std::string_view text) {
    unsigned sum = 0;
    for (unsigned char c : text) sum += c;
    return static_cast<uint8_t>(-sum);
}

// Binary reply: '*', address, command, big-endian data length, data, a check byte that makes the
// bytes after '*' sum to zero modulo 256, then CR.
std::string Hv27Device::ComposeReply(uint8_t address, uint8_t command, const std::string &data) {
    std::string f = "*";
    f += static_cast<char>(address);
    f += static_cast<char>(command);
    f += static_cast<char>((data.size() >> 8) & 0xFF);
    f += static_cast<char>(data.size() & 0xFF);
    f += data;
    unsigned sum = 0;
    for (size_t i = 1; i < f.size(); ++i) sum += static_cast<unsigned char>(f[i]);
    f += static_cast<char>(static_cast<uint8_t>(-sum));
    f += '\r';
    return f;
}

void Hv27Device::OnBytes(std::string_view bytes, int64_t nowMs) {
    for (char c : bytes) {
        // A '*' restarts collection even in the middle of a request, bytes before the first '*'
        // are dropped, and CR completes a request.
        if (c == '*') {
            rx_.assign(1, c);
            continue;
        }
        if (rx_.empty()) continue;
        rx_ += c;
        if (c == '\r') {
            std::string frame;
            frame.swap(rx_);
            HandleFrame(frame, nowMs);
        } else if (rx_.size() > 512) {
            if (line_) line_->Log("RX overlong request dropped");
            rx_.clear();
        }
    }
}

void Hv27Device::HandleFrame(const std::string &frame, int64_t nowMs) {
    Received rec{nowMs, frame, -1, false};
    auto log = [&](const std::string &why) {
        if (line_) line_->Log("RX " + Printable(frame) + " | " + why);
    };
    // This is the text between '*' and CR; at least four hex characters are needed to hold an
    // address and a check byte.
    std::string_view text = std::string_view(frame).substr(1, frame.size() - 2);
    std::string bytes;
    if (text.size() < 4 || !kit::HexToBytes(text, bytes)) {
        Record(rec);
        log("not hex text, ignored");
        return;
    }
    uint8_t check = static_cast<uint8_t>(bytes.back());
    // The check covers the hex text except its last two characters, which encode the check itself.
    uint8_t want = TextCheck(text.substr(0, text.size() - 2));
    uint8_t adr = static_cast<uint8_t>(bytes[0]);
    // The command is known only when at least an address, a command and a check byte were decoded.
    rec.command = bytes.size() >= 3 ? static_cast<uint8_t>(bytes[1]) : -1;
    if (check != want) {
        Record(rec);
        log("check byte " + kit::ByteToHex2(check) + ", want " + kit::ByteToHex2(want) + ", ignored");
        return;
    }
    if (adr != state_.address) {
        Record(rec);
        log("for address " + kit::ByteToHex2(adr) + ", not us");
        return;
    }
    // Every request is recorded once, and it is marked good only when it reached a known command.
    auto cmd = rec.command >= 0 ? Commands().find(static_cast<uint8_t>(rec.command)) : Commands().end();
    rec.good = cmd != Commands().end();
    Record(rec);
    if (!rec.good) {
        log("unknown command, ignored");
        return;
    }
    log("ADR " + kit::ByteToHex2(adr) + " CMD " + kit::ByteToHex2(static_cast<uint8_t>(rec.command)));
    // The handler gets the command byte and any data, without the address and check byte.
    std::string request = bytes.substr(1, bytes.size() - 2);
    std::string data = (this->*(cmd->second))(request);
    // Faults are taken after the handler ran, so a withheld reply still leaves any state change in
    // place.
    auto faults = faults_.Take(rec.command, rng_);
    std::string reply = ComposeReply(state_.address, static_cast<uint8_t>(rec.command), data);
    for (const Fault &f : faults) {
        if (f.kind == FaultKind::BadChecksum) {
            // BadChecksum raises the check byte by one and BadLength raises the length field by
            // one; the data is left unchanged.
            reply[reply.size() - 2] = static_cast<char>(static_cast<uint8_t>(reply[reply.size() - 2]) + 1);
        } else if (f.kind == FaultKind::BadLength) {
            uint16_t l = static_cast<uint16_t>(static_cast<uint8_t>(reply[3]) << 8 | static_cast<uint8_t>(reply[4])) + 1;
            reply[3] = static_cast<char>(l >> 8);
            reply[4] = static_cast<char>(l & 0xFF);
        }
    }
    Deliver(reply, faults, nowMs, "TX " + HexBytes(reply));
}

void Hv27Device::SetDriftInterval(int intervalMs, int64_t nowMs) {
    driftMs_ = intervalMs;
    // An interval of zero or less disables drift.
    nextDriftMs_ = intervalMs > 0 ? nowMs + intervalMs : -1;
}

void Hv27Device::OnTimer(int64_t nowMs) {
    if (nextDriftMs_ < 0 || nowMs < nextDriftMs_) return;
    // The next tick is scheduled from now, not from the missed deadline.
    nextDriftMs_ = nowMs + driftMs_;
    // The room creeps towards the set point while the unit runs and warms
    // up while it is off; the supply air follows the compressor.
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    auto &s = state_;
    // Example: running, with set point 22.0 and return 24.0, one tick moves the return temperature
    // by -0.1 plus up to ±0.05 and rounds it to tenths; supply becomes return minus 8.5.
    double target = s.running ? s.setTemp : 32.0;
    s.returnTemp += std::clamp(target - s.returnTemp, -0.1, 0.1) + jitter(rng_);
    s.returnTemp = std::round(s.returnTemp * 10) / 10;
    s.supplyTemp = std::round((s.running ? s.returnTemp - 8.5 : s.returnTemp - 0.5) * 10) / 10;
    // Humidity moves at most 0.1 toward setHumidity, plus up to ±0.2 of noise, and is rounded to
    // tenths and kept within 0 to 100.
    s.humidity = std::clamp(std::round((s.humidity + 4 * jitter(rng_) +
                                        std::clamp(s.setHumidity - s.humidity, -0.1, 0.1)) * 10) / 10,
                            0.0, 100.0);
}

// A status byte, each analog value x100 as two little-endian bytes, then one byte per switch.
std::string Hv27Device::Overview(const std::string &) {
    std::string d;
    d += static_cast<char>(state_.status);
    for (double v : state_.analog) PutLe16(d, v * 100);
    d.append(reinterpret_cast<const char *>(state_.switches.data()), state_.switches.size());
    return d;
}

// Return, supply, humidity and set temperature x10 as two bytes each, then eleven state bytes,
// padded or cut, with the first replaced by the running flag.
std::string Hv27Device::AirCon(const std::string &) {
    std::string d;
    for (double v : {state_.returnTemp, state_.supplyTemp, state_.humidity, state_.setTemp}) PutLe16(d, v * 10);
    std::vector<uint8_t> st = state_.states;
    st.resize(11, 0);
    st[0] = state_.running ? 1 : 0;
    d.append(reinterpret_cast<const char *>(st.data()), st.size());
    return d;
}

// 71 08 01 op setting-x10 (low byte first).
std::string Hv27Device::Control(const std::string &req) {
    // The reply data is one byte: 0 when the request was applied, 1 when it is malformed, the op
    // is unknown or the value is out of range.
    auto fail = std::string(1, '\x01');
    if (req.size() < 6 || static_cast<uint8_t>(req[1]) != 0x08 || static_cast<uint8_t>(req[2]) != 0x01) return fail;
    int op = static_cast<uint8_t>(req[3]);
    // req[0] is the command byte itself, so the fields start at index 1; a raw value of 225 means
    // 22.5.
    int16_t raw = static_cast<int16_t>(static_cast<uint8_t>(req[4]) | static_cast<uint8_t>(req[5]) << 8);
    double value = raw / 10.0;
    switch (op) {
    // Ops 1 and 2 ignore the value.
    case 1: state_.running = true; break;
    case 2: state_.running = false; break;
    case 3:
        if (value < 10 || value > 40) return fail;
        state_.setTemp = value;
        break;
    case 4:
        if (value < 0 || value > 100) return fail;
        state_.setHumidity = value;
        break;
    default: return fail;
    }
    return std::string(1, '\0');
}

}  // namespace devsim
