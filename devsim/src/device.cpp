/*
 * Builds fault rules from text, decides which of them fire for each command, and delivers a
 * device's reply over the line with those faults applied. ParseFault turns a kind word plus
 * key=value settings into a Fault. FaultSet::Take picks the stored faults that fire and counts
 * them down. Device::Deliver then withholds, delays, splits or duplicates the reply, or sends
 * noise before it. Received requests are kept in a bounded log, and two helpers render bytes for
 * log lines.
 */
#include "devsim/device.h"

#include <charconv>
#include <sstream>

#include "kit/frame.h"

namespace devsim {

namespace {

// A 0x prefix switches to base 16; a bare 0x is parsed as decimal and fails. Trailing characters
// also make the parse fail.
bool ParseInt(std::string_view s, int &out) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseDouble(std::string_view s, double &out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

std::string FaultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::NoReply: return "noreply";
    case FaultKind::BadChecksum: return "checksum";
    case FaultKind::BadLength: return "length";
    case FaultKind::ErrorRtn: return "rtn";
    case FaultKind::Split: return "split";
    case FaultKind::Noise: return "noise";
    case FaultKind::Late: return "late";
    case FaultKind::Duplicate: return "duplicate";
    case FaultKind::Disconnect: return "disconnect";
    }
    return "?";
}

std::optional<Fault> ParseFault(std::string_view text, std::string *error) {
    auto fail = [&](const std::string &msg) -> std::optional<Fault> {
        if (error) *error = msg;
        return std::nullopt;
    };
    std::istringstream in{std::string(text)};
    std::string word;
    if (!(in >> word)) return fail("empty fault");
    Fault f;
    // "none" is another name for noreply. Settings after the kind are space-separated key=value
    // words, and one bad word fails the whole text, e.g. "late after=2 pause=500".
    static const std::pair<const char *, FaultKind> kinds[] = {
        {"none", FaultKind::NoReply},        {"noreply", FaultKind::NoReply},
        {"checksum", FaultKind::BadChecksum}, {"length", FaultKind::BadLength},
        {"rtn", FaultKind::ErrorRtn},         {"split", FaultKind::Split},
        {"noise", FaultKind::Noise},          {"late", FaultKind::Late},
        {"duplicate", FaultKind::Duplicate},  {"disconnect", FaultKind::Disconnect},
    };
    bool known = false;
    for (auto &[name, kind] : kinds) {
        if (word == name) {
            f.kind = kind;
            known = true;
        }
    }
    if (!known) return fail("unknown fault kind \"" + word + "\"");
    while (in >> word) {
        auto eq = word.find('=');
        if (eq == std::string::npos) return fail("expected key=value, got \"" + word + "\"");
        std::string key = word.substr(0, eq);
        std::string_view value = std::string_view(word).substr(eq + 1);
        bool ok = true;
        if (key == "cmd") {
            // cmd -1 matches every command.
            ok = ParseInt(value, f.command) && f.command >= -1 && f.command <= 255;
        } else if (key == "rate") {
            ok = ParseDouble(value, f.rate) && f.rate >= 0 && f.rate <= 1;
        } else if (key == "times") {
            // Only a positive times is counted down in Take, so -1 never runs out.
            ok = ParseInt(value, f.times) && f.times >= -1;
        } else if (key == "after") {
            ok = ParseInt(value, f.after) && f.after >= 0;
        } else if (key == "rtn") {
            ok = ParseInt(value, f.rtn) && f.rtn >= 0 && f.rtn <= 255;
        } else if (key == "keep") {
            int keep = 0;
            ok = ParseInt(value, keep) && (keep == 0 || keep == 1);
            f.keepInfo = keep == 1;
        } else if (key == "pieces") {
            ok = ParseInt(value, f.pieces) && f.pieces >= 1 && f.pieces <= 4096;
        } else if (key == "pause") {
            ok = ParseInt(value, f.pauseMs) && f.pauseMs >= 0;
        } else if (key == "noise") {
            ok = kit::HexToBytes(value, f.noise) && !f.noise.empty();
        } else {
            return fail("unknown fault setting \"" + key + "\"");
        }
        if (!ok) return fail("bad value in \"" + word + "\"");
    }
    return f;
}

// Walks every stored fault. A fault that matches the command first uses up its after count,
// skipping that many matching commands, then fires with probability rate; a rate of 1 draws no
// random number. Each firing lowers a positive times, and the fault is erased when it reaches
// zero, so times 2 fires twice.
std::vector<Fault> FaultSet::Take(int command, std::mt19937 &rng) {
    std::vector<Fault> hit;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (auto it = faults_.begin(); it != faults_.end();) {
        bool applies = it->command < 0 || it->command == command;
        if (applies && it->after > 0) {
            --it->after;
            applies = false;
        }
        if (applies && it->rate < 1.0) applies = chance(rng) < it->rate;
        if (applies) {
            hit.push_back(*it);
            if (it->times > 0 && --it->times == 0) {
                it = faults_.erase(it);
                continue;
            }
        }
        ++it;
    }
    return hit;
}

void Device::Deliver(const std::string &frame, const std::vector<Fault> &faults, int64_t nowMs,
                     const std::string &note) {
    if (!line_) return;
    const Fault *split = nullptr;
    int64_t at = nowMs;
    bool duplicate = false;
    std::string tags;
    // Faults act in list order. The first NoReply or Disconnect ends delivery with nothing sent,
    // Late delays add up, and the last Split wins.
    for (const Fault &f : faults) {
        tags += " [" + FaultName(f.kind) + "]";
        switch (f.kind) {
        case FaultKind::NoReply:
            line_->Log("TX (withheld) " + note + tags);
            return;
        case FaultKind::Disconnect:
            line_->Log("-- hang-up instead of reply " + note);
            line_->Hangup(nowMs);
            return;
        case FaultKind::Late: at += f.pauseMs; break;
        case FaultKind::Split: split = &f; break;
        case FaultKind::Duplicate: duplicate = true; break;
        default: break;
        }
    }
    // sent_ counts one reply even when it is split or duplicated.
    ++sent_;
    for (const Fault &f : faults)
        if (f.kind == FaultKind::Noise) line_->Send(at, f.noise, "noise");
    auto sendOnce = [&](int64_t start) {
        // Pieces are capped at the frame size. Each piece gets the remaining bytes divided by the
        // remaining pieces, so 10 bytes in 3 pieces give 3, 3 and 4. pauseMs separates the pieces,
        // and the lambda returns the time of the last one.
        int pieces = split ? std::min<int>(split->pieces, static_cast<int>(frame.size())) : 1;
        if (pieces <= 1) {
            line_->Send(start, frame, note + tags);
            return start;
        }
        size_t pos = 0;
        for (int i = 0; i < pieces; ++i) {
            size_t len = (frame.size() - pos) / (pieces - i);
            line_->Send(start, frame.substr(pos, len),
                        note + tags + " piece " + std::to_string(i + 1) + "/" + std::to_string(pieces));
            pos += len;
            if (i + 1 < pieces) start += split->pauseMs;
        }
        return start;
    };
    int64_t last = sendOnce(at);
    // The second copy starts at the time the first copy's last piece went out.
    if (duplicate) sendOnce(last);
}

void Device::Record(Received r) {
    // Bounded so a chatty host cannot grow the device without end.
    if (received_.size() >= 10000) received_.erase(received_.begin(), received_.begin() + 5000);
    // At 10000 entries the oldest 5000 are dropped before the new one is added.
    received_.push_back(std::move(r));
    // heard_ keeps counting past the trimmed entries.
    ++heard_;
}

// CR shows as <CR>, printable ASCII as itself, and any other byte as its two hex digits in angle
// brackets.
std::string Printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r') {
            out += "<CR>";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += '<' + kit::ByteToHex2(c) + '>';
        }
    }
    return out;
}

// Space-separated two-digit hex pairs, as used in the TX log lines.
std::string HexBytes(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += kit::ByteToHex2(c);
    }
    return out;
}

}  // namespace devsim
