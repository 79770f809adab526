// A peer from another project of the field, for the benchmark only: the
// analog-information (CID2 0x42) reply path of esphome-pace-bms by Nate
// Kinnan (github.com/nkinnan/esphome-pace-bms, pace_bms component,
// protocol version 0x25, as of commit 077b1046). Its author invites any use
// of the protocol code; it is written anew here, doing the same work the
// same way:
//  - the component reads the UART one character at a time through the
//    UART device's virtual calls into a fixed buffer, from "~" to CR, then
//    copies the frame into a std::vector and calls the pending request's
//    std::function handler;
//  - the protocol takes the vector, validates it through a function that
//    takes it by value (a second copy): SOI, VER, ADR, CID1, RTN, LENGTH
//    with its checksum, the size, CHKSUM over the vector, EOI; every field
//    is read with a bounds-checked per-nibble hex reader;
//  - it decodes cells, temperatures, current, voltage and capacities into
//    its fixed struct, works out SoC, SoH, power and the cell spread, and
//    the component hands the struct to its registered std::function
//    callbacks.
// Logging goes through std::string function pointers, called only on
// faults; the component's own ESP_LOGV/ESP_LOGD lines are taken as compiled
// out (a log level of INFO), which spares the peer their formatting. The
// request side (queueing, composing and sending requests) is left out; Arm()
// stands for what sending a request leaves behind.
//
// The three parts sit in three files as there, so the compiler inlines
// across them no more than it could there.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <vector>

namespace pace {

struct AnalogInformation {
    static constexpr uint8_t kMaxCells = 16;
    static constexpr uint8_t kMaxTemps = 6;
    uint8_t cellCount{0};
    uint16_t cellVoltagesMillivolts[kMaxCells]{};
    uint8_t temperatureCount{0};
    int16_t temperaturesTenthsCelcius[kMaxTemps]{};
    int32_t currentMilliamps{0};
    uint16_t totalVoltageMillivolts{0};
    uint32_t remainingCapacityMilliampHours{0};
    uint32_t fullCapacityMilliampHours{0};
    uint16_t cycleCount{0};
    uint32_t designCapacityMilliampHours{0};
    float SoC{0};
    float SoH{0};
    float powerWatts{0};
    uint16_t minCellVoltageMillivolts{0};
    uint16_t maxCellVoltageMillivolts{0};
    uint16_t avgCellVoltageMillivolts{0};
    uint16_t maxCellDifferentialMillivolts{0};
};

class ProtocolBase {
public:
    typedef void (*LogFuncPtr)(std::string message);
    ProtocolBase(uint8_t commandset, std::optional<uint8_t> version, std::optional<uint8_t> chemistry, LogFuncPtr error,
                 LogFuncPtr warning, LogFuncPtr verbose);

protected:
    uint8_t protocolCommandset_;
    std::optional<uint8_t> protocolVersion_;
    uint8_t cid1_;
    LogFuncPtr logError_;
    LogFuncPtr logWarning_;
    LogFuncPtr logVerbose_;

    void LogError(std::string message);
    void LogWarning(std::string message);
    void LogVerbose(std::string message);

    static bool ValidateChecksummedLength(uint16_t cklen);
    static uint16_t LengthFromChecksummedLength(uint16_t cklen);
    static uint16_t CalculateRequestOrResponseChecksum(const std::vector<uint8_t> &data);
    uint8_t HexToNibble(uint8_t hex);
    uint8_t ReadHexEncodedByte(const std::vector<uint8_t> &data, uint16_t &offset);
    uint16_t ReadHexEncodedUShort(const std::vector<uint8_t> &data, uint16_t &offset);
    int16_t ReadHexEncodedSShort(const std::vector<uint8_t> &data, uint16_t &offset);
    // Taken by value there: each reply is copied once more here.
    int16_t ValidateResponseAndGetPayloadLength(uint8_t busId, const std::vector<uint8_t> response);
};

class ProtocolV25 : public ProtocolBase {
public:
    ProtocolV25(LogFuncPtr error, LogFuncPtr warning, LogFuncPtr verbose);
    bool ProcessReadAnalogInformationResponse(uint8_t busId, const std::vector<uint8_t> &response,
                                              AnalogInformation &analogInformation);
};

// ESPHome's UART component as the device sees it: virtual calls, one
// character at a time through read_array.
class UartComponent {
public:
    virtual ~UartComponent() = default;
    virtual int available() = 0;
    virtual bool read_array(uint8_t *data, size_t len) = 0;
    bool read_byte(uint8_t *data) { return read_array(data, 1); }
};

class Component {
public:
    Component(UartComponent *uart, uint8_t address);
    ~Component();
    void RegisterAnalogCallback(std::function<void(AnalogInformation &)> callback);
    // The analog request has gone out: its handler waits for the reply.
    void Arm();
    bool Outstanding() const { return requestOutstanding_; }
    void Loop();

private:
    static constexpr int kMaxDataLen = 256;
    void ProcessResponseFrame(uint8_t *frameBytes, uint8_t frameLength);
    void HandleReadAnalogInformationResponse(std::vector<uint8_t> &response);

    UartComponent *uart_;
    uint8_t address_;
    ProtocolV25 *protocol_;
    std::vector<std::function<void(AnalogInformation &)>> analogCallbacks_;
    std::queue<std::function<void()>> sensorUpdateQueue_;
    std::function<void(std::vector<uint8_t> &)> analogHandler_;
    std::function<void(std::vector<uint8_t> &)> nextResponseHandler_;
    bool requestOutstanding_ = false;
    uint32_t lastReceive_ = 0;
    uint32_t responseTimeout_ = 200;
    uint8_t rawData_[kMaxDataLen];
    uint16_t rawDataIndex_ = 0;
};

}  // namespace pace
