// The simulated Hv27 air-conditioner controller: "*" hex-text requests,
// binary "*" replies with a check byte.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devsim/device.h"

namespace devsim {

struct Hv27State {
    uint8_t address = 1;
    uint8_t status = 0;
    // 0x41: analog values (sent x100 as signed 16-bit) and switch bytes.
    std::vector<double> analog;
    std::vector<uint8_t> switches;
    // 0x46: return-air temperature, supply-air temperature, humidity and
    // temperature set point (sent x10), then eleven state bytes.
    double returnTemp = 24.5, supplyTemp = 16.0, humidity = 55.0, setTemp = 26.0;
    double setHumidity = 50.0;
    bool running = true;
    // Eleven bytes are sent; the first is always the running flag.
    std::vector<uint8_t> states = std::vector<uint8_t>(11, 0);
};

class Hv27Device : public Device {
public:
    Hv27Device();
    const char *Kind() const override { return "hv27"; }
    void OnBytes(std::string_view bytes, int64_t nowMs) override;
    int64_t NextTimerMs() const override { return nextDriftMs_; }
    void OnTimer(int64_t nowMs) override;
    // Temperatures and humidity move every intervalMs (0: never).
    void SetDriftInterval(int intervalMs, int64_t nowMs);

    Hv27State &State() { return state_; }
    const Hv27State &State() const { return state_; }

    // Check byte of a request: two's complement of the sum of the characters.
    static uint8_t TextCheck(std::string_view text);
    // Binary reply for command with data.
    static std::string ComposeReply(uint8_t address, uint8_t command, const std::string &data);

    using Handler = std::string (Hv27Device::*)(const std::string &request);
    static const std::map<uint8_t, Handler> &Commands();

private:
    void HandleFrame(const std::string &frame, int64_t nowMs);
    std::string Overview(const std::string &);
    std::string AirCon(const std::string &);
    std::string Control(const std::string &);

    Hv27State state_;
    std::string rx_;
    int driftMs_ = 0;
    int64_t nextDriftMs_ = -1;
};

}  // namespace devsim
