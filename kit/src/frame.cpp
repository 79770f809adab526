/*
 * Builds and checks ASCII hex frames laid out as: SOI, a two-character version, ADR, CID1 and CID2
 * as hex pairs, a four-digit length field, the INFO text, a four-digit checksum and EOI. The
 * length field packs a 4-bit check nibble above a 12-bit INFO length. The checksum is the two's
 * complement of the byte sum after SOI. ComposeFrame and FinishFrame produce frames;
 * ReadLengthField and VerifyFrameChecksum check received ones. All hex output is uppercase.
 */
#include "kit/frame.h"

#include "kit/translate.h"

namespace kit {
namespace {
constexpr char kHex[] = "0123456789ABCDEF";
}

std::string_view RtnText(uint8_t rtn) {
    switch (rtn) {
    case kRtnNormal: return {};
    // The text is returned as written; QT_TRANSLATE_NOOP only marks it, so translating it is up to
    // the caller.
    case kRtnVersion: return QT_TRANSLATE_NOOP("kit::Frame", "返回码：协议版本不符");
    case kRtnChecksum: return QT_TRANSLATE_NOOP("kit::Frame", "返回码：校验和不正确");
    case kRtnLengthChecksum: return QT_TRANSLATE_NOOP("kit::Frame", "返回码：长度校验不正确");
    case kRtnCid2: return QT_TRANSLATE_NOOP("kit::Frame", "返回码：CID2无效");
    case kRtnFormat: return QT_TRANSLATE_NOOP("kit::Frame", "返回码：命令格式错");
    case kRtnData: return QT_TRANSLATE_NOOP("kit::Frame", "返回码：无效数据");
    default: return QT_TRANSLATE_NOOP("kit::Frame", "返回码：其他错误");
    }
}

void AppendHex2(std::string &out, uint8_t v) {
    out.push_back(kHex[v >> 4]);
    out.push_back(kHex[v & 15]);
}

void AppendHex4(std::string &out, uint16_t v) {
    AppendHex2(out, static_cast<uint8_t>(v >> 8));
    AppendHex2(out, static_cast<uint8_t>(v & 0xFF));
}

std::string ByteToHex2(uint8_t v) {
    std::string s;
    AppendHex2(s, v);
    return s;
}

std::string WordToHex4(uint16_t v) {
    std::string s;
    AppendHex4(s, v);
    return s;
}

std::string LongToHex8(uint32_t v) {
    std::string s;
    AppendHex4(s, static_cast<uint16_t>(v >> 16));
    AppendHex4(s, static_cast<uint16_t>(v & 0xFFFF));
    return s;
}

std::string VersionToHex(int version) {
    // Plain decimal digits, at least two of them: 1 gives "01" and 21 gives "21"; the sign is
    // dropped.
    std::string digits = std::to_string(version < 0 ? -version : version);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return digits;
}

uint8_t LengthChecksum(int lenid) {
    // The three nibbles are summed, taken mod 16 and negated. LENID 18 (0x012) sums to 3, so the
    // check is 13 and LengthField gives 0xD012.
    int sum = (lenid & 0xF) + ((lenid >> 4) & 0xF) + ((lenid >> 8) & 0xF);
    return static_cast<uint8_t>((16 - sum % 16) % 16);
}

uint16_t LengthField(int lenid) {
    // Only 12 bits of length fit; larger lengths are cut to their low 12 bits.
    lenid &= 0x0FFF;
    return static_cast<uint16_t>((LengthChecksum(lenid) << 12) | lenid);
}

int ReadLengthField(const char *four) {
    uint8_t hi = 0, lo = 0;
    if (!HexPairToByte(four[0], four[1], hi) || !HexPairToByte(four[2], four[3], lo)) return -1;
    const int lenid = ((hi & 0x0F) << 8) | lo;
    // Returns -1 when either pair is not hex or when the check nibble does not match the low 12
    // bits.
    return LengthChecksum(lenid) == (hi >> 4) ? lenid : -1;
}

uint16_t FrameChecksum(std::string_view text) {
    uint32_t sum = 0;
    // Starts at 1 to leave SOI out; a sum of 0x1234 gives 0xEDCC.
    for (size_t i = 1; i < text.size(); ++i) sum += static_cast<unsigned char>(text[i]);
    return static_cast<uint16_t>((~sum + 1) & 0xFFFF);
}

uint16_t VerifyFrameChecksum(const char *chars, int length) {
    if (chars == nullptr || length < 6) return 0xFFFF;
    uint32_t sum = 0;
    // Sums everything between SOI and the last five characters, which are the four checksum digits
    // and EOI. Adding the parsed checksum gives 0 exactly when the two agree.
    for (int i = 1; i <= length - 6; ++i) sum += static_cast<unsigned char>(chars[i]);
    uint32_t chk = 0;
    for (int i = length - 5; i <= length - 2; ++i) {
        int d = HexDigit(chars[i]);
        if (d < 0) return 0xFFFF;  // unparsable: a mismatch
        chk = chk * 16 + static_cast<uint32_t>(d);
    }
    uint16_t r = static_cast<uint16_t>((sum + chk) & 0xFFFF);
    return r;
}

uint8_t GetBits(uint8_t value, int highBit, int lowBit) {
    if (highBit < lowBit || lowBit < 0 || highBit > 7) return 0;
    int width = highBit - lowBit + 1;
    // The range is inclusive: GetBits(0xB4, 5, 2) shifts to 0x2D and masks four bits, giving 0xD.
    return static_cast<uint8_t>((value >> lowBit) & ((1u << width) - 1));
}

std::string FinishFrame(std::string_view headAndInfo, bool withEoi) {
    std::string text;
    text.reserve(headAndInfo.size() + 10);
    // The first nine characters are SOI, the version and the three hex pairs. Everything after
    // them is INFO, and its length goes into the field inserted between the two parts.
    size_t head = headAndInfo.size() < 9 ? headAndInfo.size() : 9;
    text.append(headAndInfo.substr(0, head));
    int lenid = static_cast<int>(headAndInfo.size() - head);
    AppendHex4(text, LengthField(lenid));
    text.append(headAndInfo.substr(head));
    AppendHex4(text, FrameChecksum(text));
    if (withEoi) text.push_back(kEoi);
    return text;
}

std::string ComposeFrame(std::string_view version2, uint8_t adr, uint8_t cid1, uint8_t cid2, std::string_view info) {
    std::string text;
    text.reserve(version2.size() + info.size() + 16);
    text.push_back(kSoi);
    text.append(version2);
    AppendHex2(text, adr);
    AppendHex2(text, cid1);
    AppendHex2(text, cid2);
    AppendHex4(text, LengthField(static_cast<int>(info.size())));
    text.append(info);
    AppendHex4(text, FrameChecksum(text));
    text.push_back(kEoi);
    return text;
}

std::string ComposeFrame(int version, uint8_t adr, uint8_t cid1, uint8_t cid2, std::string_view info) {
    return ComposeFrame(VersionToHex(version), adr, cid1, cid2, info);
}

std::string BytesToHex(const uint8_t *data, size_t size) {
    std::string s;
    s.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) AppendHex2(s, data[i]);
    return s;
}

bool HexToBytes(std::string_view hex, std::string &out) {
    out.clear();
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int h = HexDigit(hex[i]), l = HexDigit(hex[i + 1]);
        if (h < 0 || l < 0) return false;
        out.push_back(static_cast<char>(h * 16 + l));
    }
    return hex.size() % 2 == 0;
}

}  // namespace kit
