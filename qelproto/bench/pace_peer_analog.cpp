// The peer's analog-information decoder (see pace_peer.h).
#include "pace_peer.h"

namespace pace {

// ProtocolV25 fixes the base to command set 0x25 with no version or chemistry and decodes an
// analog-information reply into AnalogInformation. The decoder first lets the base validate the
// frame, then reads hex fields in wire order through one shared offset that every read advances,
// so the order of the reads is the payload layout. Readings beyond the struct's capacity are still
// read, which keeps the offset aligned. Once the offset is confirmed to land at the payload's end,
// it derives SoC, SoH, power and the cell spread. It returns false on a failed validation, a wrong
// bus id or a length mismatch, and writes nothing derived in those cases.
ProtocolV25::ProtocolV25(LogFuncPtr error, LogFuncPtr warning, LogFuncPtr verbose)
    : ProtocolBase(0x25, std::nullopt, std::nullopt, error, warning, verbose) {}

bool ProtocolV25::ProcessReadAnalogInformationResponse(uint8_t busId, const std::vector<uint8_t> &response,
                                                       AnalogInformation &info) {
    const int16_t payloadLen = ValidateResponseAndGetPayloadLength(busId, response);
    if (payloadLen == -1) return false;

    uint16_t offset = 13;
    // A byte of 0 ahead of the bus id, on the wire.
    if (ReadHexEncodedByte(response, offset) != 0) LogVerbose("Response contains a value other than zero before the BusId");
    if (ReadHexEncodedByte(response, offset) != busId) {
        LogError("Response from wrong bus Id in payload");
        return false;
    }

    info.cellCount = ReadHexEncodedByte(response, offset);
    if (info.cellCount > AnalogInformation::kMaxCells)
        LogWarning("Response contains more cell voltage readings than are supported, results will be truncated");
    for (int i = 0; i < info.cellCount; i++) {
        const uint16_t cell = ReadHexEncodedUShort(response, offset);
        // The value is read before the bounds check so the offset still moves past cells 17 and
        // up.
        if (i > AnalogInformation::kMaxCells - 1) continue;
        info.cellVoltagesMillivolts[i] = cell;
    }

    info.temperatureCount = ReadHexEncodedByte(response, offset);
    if (info.temperatureCount > AnalogInformation::kMaxTemps)
        LogWarning("Response contains more temperature readings than are supported, results will be truncated");
    for (int i = 0; i < info.temperatureCount; i++) {
        const uint16_t t = ReadHexEncodedUShort(response, offset);
        if (i > AnalogInformation::kMaxTemps - 1) continue;
        // A raw 2980 becomes 250, which is 25.0 in tenths.
        info.temperaturesTenthsCelcius[i] = static_cast<int16_t>(t - 2730);
    }

    // The signed reading counts 10 mA steps. For example, 0xFFF6 reads as -10, giving -100 mA.
    info.currentMilliamps = ReadHexEncodedSShort(response, offset) * 10;
    info.totalVoltageMillivolts = ReadHexEncodedUShort(response, offset);
    info.remainingCapacityMilliampHours = ReadHexEncodedUShort(response, offset) * 10;
    if (ReadHexEncodedByte(response, offset) != 3)
        LogWarning("Response contains a constant with an unexpected value, this may be an incorrect protocol variant");
    info.fullCapacityMilliampHours = ReadHexEncodedUShort(response, offset) * 10;
    info.cycleCount = ReadHexEncodedUShort(response, offset);
    info.designCapacityMilliampHours = ReadHexEncodedUShort(response, offset) * 10;

    // The offset must sit exactly at 13 plus the payload length. With 4 characters left unread,
    // the message says "4 bytes off".
    if (offset != payloadLen + 13) {
        LogError("Length mismatch reading analog information response: " + std::to_string(payloadLen + 13 - offset) +
                 " bytes off");
        return false;
    }

    info.SoC = (static_cast<float>(info.remainingCapacityMilliampHours) / static_cast<float>(info.fullCapacityMilliampHours)) * 100.0f;
    info.SoH = (static_cast<float>(info.fullCapacityMilliampHours) / static_cast<float>(info.designCapacityMilliampHours)) * 100.0f;
    if (info.SoH > 100) info.SoH = 100;
    // For example, 53000 mV times -100 mA divided by 1000000 gives -5.3 W.
    info.powerWatts = (static_cast<float>(info.totalVoltageMillivolts) * static_cast<float>(info.currentMilliamps)) / 1000000.0f;
    // Starting at 65535 lets the first cell always lower the minimum.
    info.minCellVoltageMillivolts = 65535;
    info.maxCellVoltageMillivolts = 0;
    info.avgCellVoltageMillivolts = 0;
    for (int i = 0; i < info.cellCount; i++) {
        if (info.cellVoltagesMillivolts[i] > info.maxCellVoltageMillivolts) info.maxCellVoltageMillivolts = info.cellVoltagesMillivolts[i];
        if (info.cellVoltagesMillivolts[i] < info.minCellVoltageMillivolts) info.minCellVoltageMillivolts = info.cellVoltagesMillivolts[i];
        info.avgCellVoltageMillivolts += info.cellVoltagesMillivolts[i];
    }
    info.avgCellVoltageMillivolts /= info.cellCount;
    info.maxCellDifferentialMillivolts = info.maxCellVoltageMillivolts - info.minCellVoltageMillivolts;
    return true;
}

}  // namespace pace
