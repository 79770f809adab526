// The modem as a devsim device ("--device modem"). Register it with
//   devsim::RegisterDevice("modem", devsim::modem::MakeModemDevice);
#pragma once
#include <memory>
#include <string>

#include "devsim/device.h"
#include "devsim/modem/modempeer.h"

namespace devsim::modem {

class ModemDevice : public Device {
public:
    explicit ModemDevice(PeerSettings settings = {});
    const char *Kind() const override { return "modem"; }
    void OnBytes(std::string_view bytes, int64_t nowMs) override;
    int64_t NextTimerMs() const override { return peer_.NextTimerMs(); }
    void OnTimer(int64_t nowMs) override;
    ModemPeer &Peer() { return peer_; }

private:
    ModemPeer peer_;
    int64_t now_ = 0;
};

// Scenario lines "server=10.0.0.1", "client=10.0.0.2", "compression=0",
// "restart=3000" (ms between repeated requests).
std::unique_ptr<Device> MakeModemDevice(const std::string &scenario, int64_t nowMs, std::string *error);

}  // namespace devsim::modem
