// The peer's frame checks and hex readers (see pace_peer.h).
#include "pace_peer.h"

namespace pace {

// The chemistry byte becomes cid1_ and defaults to 0x46 when none is given. The version may be
// absent, in which case ValidateResponseAndGetPayloadLength expects the command set byte in VER
// instead.
ProtocolBase::ProtocolBase(uint8_t commandset, std::optional<uint8_t> version, std::optional<uint8_t> chemistry,
                           LogFuncPtr error, LogFuncPtr warning, LogFuncPtr verbose)
    : protocolCommandset_(commandset),
      protocolVersion_(version),
      cid1_(chemistry.has_value() ? chemistry.value() : 0x46),
      logError_(error),
      logWarning_(warning),
      logVerbose_(verbose) {}

// Each of the three log helpers drops the message when its callback is null, so any sink may be
// left unset.
void ProtocolBase::LogError(std::string message) {
    if (logError_ != nullptr) logError_(message);
}
void ProtocolBase::LogWarning(std::string message) {
    if (logWarning_ != nullptr) logWarning_(message);
}
void ProtocolBase::LogVerbose(std::string message) {
    if (logVerbose_ != nullptr) logVerbose_(message);
}

// The top nibble must equal the two's complement, modulo 16, of the sum of the three nibbles of
// the 12-bit length. Example: length 0x012 sums to 3, and ~3+1 masked to four bits is 0xD, so only
// 0xD012 passes.
bool ProtocolBase::ValidateChecksummedLength(uint16_t cklen) {
    const uint16_t len = cklen & 0x0FFF;
    uint16_t lcksum = (len & 0xF) + ((len >> 4) & 0xF) + ((len >> 8) & 0xF);
    lcksum = ~lcksum;
    lcksum++;
    lcksum = lcksum & 0x000F;
    const uint16_t test = (cklen & 0xF000) >> 12;
    return test == lcksum;
}

uint16_t ProtocolBase::LengthFromChecksummedLength(uint16_t cklen) { return cklen & 0x0FFF; }

// Sums each byte after the SOI up to but excluding the last five, which are the four checksum
// characters and the CR. It returns the low 16 bits of the negated sum, so sum plus checksum is 0
// modulo 0x10000. A frame of six bytes or fewer skips the loop and gives 0.
uint16_t ProtocolBase::CalculateRequestOrResponseChecksum(const std::vector<uint8_t> &data) {
    uint32_t sum = 0;
    for (int i = 1; i < static_cast<int>(data.size()) - 5; i++) sum += data[i];
    sum = ~sum;
    sum++;
    return static_cast<uint16_t>(sum & 0xFFFF);
}

// Either case of hex digit is accepted. Anything else is logged and yields 0xFF, which the
// callers' masks turn into nibble 0xF.
uint8_t ProtocolBase::HexToNibble(uint8_t hex) {
    if (hex >= '0' && hex <= '9') return hex - '0';
    if (hex >= 'A' && hex <= 'F') return hex - 'A' + 10;
    if (hex >= 'a' && hex <= 'f') return hex - 'a' + 10;
    LogError("Hexidecimal value outside of convertable range");
    return static_cast<uint8_t>(-1);
}

// Reads two characters at offset and advances it by two. When fewer remain, it logs, returns 0 and
// leaves offset where it was.
uint8_t ProtocolBase::ReadHexEncodedByte(const std::vector<uint8_t> &data, uint16_t &offset) {
    if (data.size() - offset < 2) {
        LogError("Attempt to read past end of array");
        return 0;
    }
    uint8_t b = 0;
    b |= (HexToNibble(data[offset++]) << 4) & 0xF0;
    b |= (HexToNibble(data[offset++]) << 0) & 0x0F;
    return b;
}

// Reads four characters, most significant nibble first, e.g. "0D12" gives 0x0D12, and advances
// offset by four.
uint16_t ProtocolBase::ReadHexEncodedUShort(const std::vector<uint8_t> &data, uint16_t &offset) {
    if (data.size() - offset < 4) {
        LogError("Attempt to read past end of array");
        return 0;
    }
    uint16_t v = 0;
    v |= (HexToNibble(data[offset++]) << 12) & 0xF000;
    v |= (HexToNibble(data[offset++]) << 8) & 0x0F00;
    v |= (HexToNibble(data[offset++]) << 4) & 0x00F0;
    v |= (HexToNibble(data[offset++]) << 0) & 0x000F;
    return v;
}

// Builds the same bit pattern as the unsigned reader but in int16_t, so "FFFE" comes out as -2.
int16_t ProtocolBase::ReadHexEncodedSShort(const std::vector<uint8_t> &data, uint16_t &offset) {
    if (data.size() - offset < 4) {
        LogError("Attempt to read past end of array");
        return 0;
    }
    int16_t v = 0;
    v |= (HexToNibble(data[offset++]) << 12) & 0xF000;
    v |= (HexToNibble(data[offset++]) << 8) & 0x0F00;
    v |= (HexToNibble(data[offset++]) << 4) & 0x00F0;
    v |= (HexToNibble(data[offset++]) << 0) & 0x000F;
    return v;
}

// Walks a fixed layout: SOI at 0, VER at 1, ADR at 3, CID1 at 5, return code at 7, length word at
// 9, payload from 13, then four checksum characters and CR. That is 18 bytes of framing plus the
// payload. It returns the payload length, or -1 after logging the first check that fails.
int16_t ProtocolBase::ValidateResponseAndGetPayloadLength(uint8_t busId, const std::vector<uint8_t> response) {
    uint16_t offset = 0;
    if (response.size() < 18) {
        LogError("Response is truncated, even a response without payload should be 18 bytes");
        return -1;
    }
    if (response[offset++] != '~') {
        LogError("Response does not begin with SOI marker");
        return -1;
    }
    const uint8_t ver = ReadHexEncodedByte(response, offset);
    // With no version configured, the command set byte is the value VER must match.
    const uint8_t target = protocolVersion_.has_value() ? protocolVersion_.value() : protocolCommandset_;
    if (ver != target) {
        LogError("Response has wrong version number");
        return -1;
    }
    if (ReadHexEncodedByte(response, offset) != busId) {
        LogError("Response from wrong bus Id");
        return -1;
    }
    if (ReadHexEncodedByte(response, offset) != cid1_) {
        LogError("Response has wrong CID1");
        return -1;
    }
    const uint8_t returnCode = ReadHexEncodedByte(response, offset);
    if (returnCode != 0) {
        LogError("Error code returned by device: " + std::to_string(returnCode));
        return -1;
    }
    const uint16_t cklen = ReadHexEncodedUShort(response, offset);
    if (!ValidateChecksummedLength(cklen)) {
        LogError("Response contains an incorrect payload length checksum");
        return -1;
    }
    const uint16_t payloadLen = LengthFromChecksummedLength(cklen);
    // A frame longer than its declared length that still ends in CR is reported as a wrong length
    // here. Only the other longer frames reach the oversize check below.
    if (payloadLen + 18 < static_cast<uint16_t>(response.size()) && response[response.size() - 1] == '\r') {
        LogError("Response contains an incorrect payload length");
        return -1;
    }
    if (static_cast<uint16_t>(response.size()) < payloadLen + 18) {
        LogError("Response is truncated, should be 18 bytes + decoded payload length");
        return -1;
    }
    if (static_cast<uint16_t>(response.size()) > payloadLen + 18) {
        LogError("Response is oversize");
        return -1;
    }
    // The payload is skipped unread; only its size matters here, and offset now points at the
    // checksum.
    offset += payloadLen;
    const uint16_t given = ReadHexEncodedUShort(response, offset);
    // The checksum is recomputed over the frame's characters as text, covering header and payload,
    // not their decoded bytes.
    if (given != CalculateRequestOrResponseChecksum(response)) {
        LogError("Response contains an incorrect frame checksum");
        return -1;
    }
    if (response[offset++] != '\r') {
        LogError("Response does not end with EOI marker");
        return -1;
    }
    // After the CR, offset must equal the declared frame size of 18 plus the payload length.
    if (offset != payloadLen + 18) {
        LogError("Length mismatch validating response");
        return -1;
    }
    return static_cast<int16_t>(payloadLen);
}

}  // namespace pace
