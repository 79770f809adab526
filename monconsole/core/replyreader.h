// One way to read a reply: its header fields and checked reads of INFO.
// A field that is missing or not hex puts the reader in its failed state;
// a decoder that finds it failed does not accept the reply.
#pragma once
#include <QByteArray>
#include <QString>

namespace console {

// Two capital hex digits of the low byte: how every byte field goes out.
QString Hex2(int v);

class ReplyReader {
public:
    // A frame as the assembler cuts it: "~" VER ADR CID1 RTN LENGTH INFO
    // CHKSUM CR. Shorter than a frame without INFO: no INFO.
    explicit ReplyReader(const QByteArray &frame);
    // The same reply as the command queue hands it over: the bytes VER ADR
    // CID1 RTN LENGTH(2) INFO.
    static ReplyReader FromBytes(const QByteArray &bytes);
    // INFO alone, as hex text; no header.
    static ReplyReader FromInfo(const QByteArray &infoHex);

    // Header fields, -1 when missing or not hex.
    int Ver() const { return ver_; }
    int Adr() const { return adr_; }
    int Cid1() const { return cid1_; }
    int Rtn() const { return rtn_; }
    // The length of INFO in characters, as LENGTH gives it.
    int LenId() const { return lenId_; }

    // INFO as hex text (characters for replies that carry text).
    const QByteArray &Info() const { return info_; }
    // Whole bytes INFO holds.
    int InfoBytes() const { return static_cast<int>(info_.size() / 2); }
    // n bytes from byte at lie inside INFO.
    bool Has(int at, int n = 1) const;

    // Checked reads at byte offsets of INFO; multi-byte numbers are
    // big-endian. Missing or not hex: failed, and -1, NaN or empty.
    int Byte(int at);
    int Word(int at);
    qint64 Number(int at, int bytes);  // 1 to 4 bytes
    // Four bytes, lowest first, as a float.
    double Float(int at);
    QByteArray Bytes(int at, int n);
    // The whole INFO as bytes; an odd length fails too.
    QByteArray AllBytes();
    // n bytes as GBK text.
    QString Gbk(int at, int n);
    // INFO characters as they came (replies whose INFO is text), GBK.
    QString Chars(int charAt, int n) const;

    bool Failed() const { return failed_; }
    bool Ok() const { return !failed_; }
    // A decoder's own finding that the reply does not read.
    void Fail() { failed_ = true; }

private:
    ReplyReader() = default;
    bool ReadByte(int at, uint8_t &out);

    int ver_ = -1, adr_ = -1, cid1_ = -1, rtn_ = -1, lenId_ = -1;
    QByteArray info_;
    bool failed_ = false;
};

// Short forms for one field of a frame.
struct Reply {
    static int Adr(const QByteArray &frame) { return ReplyReader(frame).Adr(); }
    static int Rtn(const QByteArray &frame) { return ReplyReader(frame).Rtn(); }
    // INFO as hex text (positions 14 .. before CHKSUM).
    static QByteArray Info(const QByteArray &frame) { return ReplyReader(frame).Info(); }
};

}  // namespace console
