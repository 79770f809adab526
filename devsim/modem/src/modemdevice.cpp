/*
 * Wraps ModemPeer as a devsim device and builds one from a scenario file. Bytes and timer ticks
 * pass straight to the peer. Each call first notes its time, because the peer's output callback
 * carries none, and output is sent on the line stamped with that time. MakeModemDevice reads
 * key=value lines into PeerSettings, or uses the defaults for an empty scenario name.
 */
#include "devsim/modem/modemdevice.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace devsim::modem {

ModemDevice::ModemDevice(PeerSettings settings) : peer_(settings) {
    peer_.SetOutput([this](const std::string &bytes, const std::string &note) {
        // With no line attached, the peer's output is dropped.
        if (line_) line_->Send(now_, bytes, note);
    });
}

void ModemDevice::OnBytes(std::string_view bytes, int64_t nowMs) {
    now_ = nowMs;
    peer_.OnBytes(bytes, nowMs);
}

void ModemDevice::OnTimer(int64_t nowMs) {
    now_ = nowMs;
    peer_.OnTimer(nowMs);
}

namespace {
bool ParseAddress(const std::string &text, uint32_t &out) {
    std::istringstream in(text);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        int part;
        if (!(in >> part) || part < 0 || part > 255) return false;
        v = v << 8 | static_cast<uint32_t>(part);
        if (i < 3 && in.get() != '.') return false;
    }
    out = v;
    return true;
}
}  // namespace

std::unique_ptr<Device> MakeModemDevice(const std::string &scenario, int64_t, std::string *error) {
    PeerSettings s;
    if (!scenario.empty()) {
        std::ifstream f(scenario);
        if (!f) {
            if (error) *error = "cannot read scenario " + scenario;
            return nullptr;
        }
        std::string line;
        while (std::getline(f, line)) {
            // Blank and '#' lines are skipped. A line without '=' is a key with an empty value,
            // and unknown keys are ignored.
            if (line.empty() || line[0] == '#') continue;
            auto eq = line.find('=');
            std::string key = line.substr(0, eq), value = eq == std::string::npos ? "" : line.substr(eq + 1);
            bool ok = true;
            // Any compression value but "0" turns it on. A restart that atoi reads as zero or
            // less, including non-numeric text, rejects the file.
            if (key == "server")
                ok = ParseAddress(value, s.serverAddress);
            else if (key == "client")
                ok = ParseAddress(value, s.clientAddress);
            else if (key == "compression")
                s.requestCompression = value != "0";
            else if (key == "restart")
                ok = (s.restartMs = std::atoi(value.c_str())) > 0;
            if (!ok) {
                if (error) *error = "bad line in " + scenario + ": " + line;
                return nullptr;
            }
        }
    }
    return std::make_unique<ModemDevice>(s);
}

}  // namespace devsim::modem
