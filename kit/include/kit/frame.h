// The monitoring frame: "~" VER ADR CID1 CID2 LENGTH INFO CHKSUM CR, all of
// it hex text. One statement of the rules for every tool that writes or reads
// these frames.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

constexpr char kSoi = '~';
constexpr char kEoi = '\r';
constexpr int kFrameOverhead = 18;  // characters of a frame without INFO

// Return codes (CID2 of a reply).
enum : uint8_t {
    kRtnNormal = 0x00,
    kRtnVersion = 0x01,
    kRtnChecksum = 0x02,
    kRtnLengthChecksum = 0x03,
    kRtnCid2 = 0x04,
    kRtnFormat = 0x05,
    kRtnData = 0x06,
    kRtnActiveReport = 0xE1,
};
// The console's words for a return code, UTF-8 Chinese (the Qt side shows
// them translated in the context "kit::Frame"); empty for 0x00.
std::string_view RtnText(uint8_t rtn);

// Hex text, upper case, most significant first.
std::string ByteToHex2(uint8_t value);
std::string WordToHex4(uint16_t value);
std::string LongToHex8(uint32_t value);
void AppendHex2(std::string &out, uint8_t value);
void AppendHex4(std::string &out, uint16_t value);

namespace detail {
struct HexTable {
    signed char v[256];
    constexpr HexTable() : v() {
        for (int i = 0; i < 256; ++i) v[i] = -1;
        for (int i = 0; i < 10; ++i) v['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) {
            v['A' + i] = static_cast<signed char>(10 + i);
            v['a' + i] = static_cast<signed char>(10 + i);
        }
    }
};
inline constexpr HexTable kHexTable{};
}  // namespace detail

// Value of one hex digit (either case), or -1.
inline int HexDigit(char c) { return detail::kHexTable.v[static_cast<unsigned char>(c)]; }
// Two hex digits, or two spaces (255). On failure out is left unchanged.
inline bool HexPairToByte(char first, char second, uint8_t &out) {
    int h = HexDigit(first), l = HexDigit(second);
    if ((h | l) >= 0) {
        out = static_cast<uint8_t>(h * 16 + l);
        return true;
    }
    if (first == ' ' && second == ' ') {
        out = 255;
        return true;
    }
    return false;
}

// For loops over many pairs: kHexPairs.hi[a] | kHexPairs.lo[b] is the byte
// of the hex digits a b, and above 0xFF when either is not a hex digit (two
// spaces included; that rule of HexPairToByte is the caller's).
struct HexPairTables {
    uint16_t hi[256], lo[256];
    constexpr HexPairTables() : hi(), lo() {
        for (int c = 0; c < 256; ++c) {
            const int d = detail::kHexTable.v[c];
            hi[c] = d < 0 ? 0x100 : static_cast<uint16_t>(d << 4);
            lo[c] = d < 0 ? 0x100 : static_cast<uint16_t>(d);
        }
    }
};
inline constexpr HexPairTables kHexPairs{};

// 20 -> "20", 9 -> "09": the decimal digits read as hex. Above 99 the text
// is longer than two characters; composers keep only what fits a byte.
std::string VersionToHex(int version);

// LCHKSUM of a LENID (4 bits) and the LENGTH word carrying both.
uint8_t LengthChecksum(int lenid);
uint16_t LengthField(int lenid);
// The LENID of the four LENGTH characters of a received frame (characters
// 9..12 after SOI), or -1 when one is not hex or LCHKSUM does not match.
int ReadLengthField(const char *four);

// CHKSUM of a frame text from SOI to the last INFO character: the two's
// complement of the sum of every character after the first.
uint16_t FrameChecksum(std::string_view text);
// Over a whole received frame (SOI ... EOI): sum of characters 1..length-6
// plus the CHKSUM read at length-5..length-2; 0 means good. Unparsable
// CHKSUM characters or a frame too short give a non-zero result.
uint16_t VerifyFrameChecksum(const char *chars, int length);

// Bits high..low of a byte, shifted down.
uint8_t GetBits(uint8_t value, int highBit, int lowBit);

// A whole frame: "~", VER, ADR, CID1, CID2 (low byte), LENGTH, INFO (hex
// text as given), CHKSUM, CR. LENID is masked to 12 bits.
std::string ComposeFrame(std::string_view version2, uint8_t adr, uint8_t cid1, uint8_t cid2, std::string_view info);
std::string ComposeFrame(int version, uint8_t adr, uint8_t cid1, uint8_t cid2, std::string_view info);
// Inserts LENGTH after the ninth character of "~VVAACCDD<info>" and appends
// CHKSUM (and the CR when withEoi). The console and the terminal build
// their frames from such texts.
std::string FinishFrame(std::string_view headAndInfo, bool withEoi = true);

// Bytes to hex text and back. HexToBytes fails (false) on an odd length or
// a non-hex pair; out then holds the bytes before the fault.
std::string BytesToHex(const uint8_t *data, size_t size);
bool HexToBytes(std::string_view hex, std::string &out);

}  // namespace kit
