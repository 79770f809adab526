/*
 * Reads a protocol reply from one of three sources and offers checked reads of its INFO. The frame
 * constructor takes header fields from hex pairs at fixed character positions. FromBytes takes
 * them from raw bytes and re-encodes the rest as upper-case hex, so INFO is hex text there too.
 * FromInfo carries INFO alone. Failed reads set a flag that nothing in this class clears, so a
 * decoder can make many reads and test Ok once at the end.
 */
#include "replyreader.h"

#include <cmath>
#include <cstring>

#include "kit/frame.h"
#include "ui/text.h"

namespace console {

namespace {

// Decodes the two hex characters starting at at. It gives -1 for a negative offset, for a pair
// running past the end, or for non-hex characters.
int HexByte(const QByteArray &text, qsizetype at) {
    uint8_t v = 0;
    if (at < 0 || at + 2 > text.size() || !kit::HexPairToByte(text[at], text[at + 1], v)) return -1;
    return v;
}

}  // namespace

QString Hex2(int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

ReplyReader::ReplyReader(const QByteArray &frame) {
    ver_ = HexByte(frame, 1);
    adr_ = HexByte(frame, 3);
    cid1_ = HexByte(frame, 5);
    rtn_ = HexByte(frame, 7);
    const int hi = HexByte(frame, 9), lo = HexByte(frame, 11);
    // LENGTH keeps only its low 12 bits: pairs 0xD0 and 0x1C give 0xD01C & 0x0FFF = 28.
    if (hi >= 0 && lo >= 0) lenId_ = (hi << 8 | lo) & 0x0FFF;
    if (frame.size() >= kit::kFrameOverhead) info_ = frame.mid(13, frame.size() - kit::kFrameOverhead);
}

ReplyReader ReplyReader::FromBytes(const QByteArray &bytes) {
    ReplyReader r;
    // Gives the byte's unsigned value, or -1 past the end, so a short buffer leaves fields at -1
    // as an unreadable frame does.
    auto at = [&](int i) { return i < bytes.size() ? static_cast<int>(static_cast<unsigned char>(bytes[i])) : -1; };
    r.ver_ = at(0);
    r.adr_ = at(1);
    r.cid1_ = at(2);
    r.rtn_ = at(3);
    if (bytes.size() >= 6) r.lenId_ = (at(4) << 8 | at(5)) & 0x0FFF;
    if (bytes.size() > 6) r.info_ = bytes.mid(6).toHex().toUpper();
    return r;
}

ReplyReader ReplyReader::FromInfo(const QByteArray &infoHex) {
    ReplyReader r;
    r.info_ = infoHex;
    return r;
}

bool ReplyReader::Has(int at, int n) const {
    // INFO holds two characters per byte, so n bytes from at need 2*(at+n) characters. The sum is
    // widened to qsizetype before doubling.
    return at >= 0 && n >= 0 && 2 * (static_cast<qsizetype>(at) + n) <= info_.size();
}

bool ReplyReader::ReadByte(int at, uint8_t &out) {
    if (!Has(at, 1) || !kit::HexPairToByte(info_[2 * at], info_[2 * at + 1], out)) {
        failed_ = true;
        return false;
    }
    return true;
}

int ReplyReader::Byte(int at) {
    uint8_t v = 0;
    return ReadByte(at, v) ? v : -1;
}

int ReplyReader::Word(int at) { return static_cast<int>(Number(at, 2)); }

qint64 ReplyReader::Number(int at, int bytes) {
    if (bytes < 1 || bytes > 4 || !Has(at, bytes)) {
        failed_ = true;
        return -1;
    }
    qint64 v = 0;
    for (int i = 0; i < bytes; ++i) {
        uint8_t b = 0;
        if (!ReadByte(at + i, b)) return -1;
        // Big-endian: the bytes 0x01 0x02 give 0x0102 = 258.
        v = v << 8 | b;
    }
    return v;
}

double ReplyReader::Float(int at) {
    if (!Has(at, 4)) {
        failed_ = true;
        return NAN;
    }
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = 0;
        if (!ReadByte(at + i, b)) return NAN;
        // Lowest byte first, the opposite order to Number.
        bits |= static_cast<uint32_t>(b) << (8 * i);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return static_cast<double>(f);
}

QByteArray ReplyReader::Bytes(int at, int n) {
    if (!Has(at, n)) {
        failed_ = true;
        return {};
    }
    QByteArray out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        uint8_t b = 0;
        if (!ReadByte(at + i, b)) return {};
        out += static_cast<char>(b);
    }
    return out;
}

QByteArray ReplyReader::AllBytes() {
    if (info_.size() % 2 != 0) {
        failed_ = true;
        return {};
    }
    return Bytes(0, InfoBytes());
}

QString ReplyReader::Gbk(int at, int n) { return ui::FromGbk(Bytes(at, n)); }

// charAt and n count INFO characters, not bytes. mid clamps positions out of range, and this read
// never sets the failed state.
QString ReplyReader::Chars(int charAt, int n) const { return ui::FromGbk(info_.mid(charAt, n)); }

}  // namespace console
