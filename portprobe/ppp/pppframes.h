// LCP, IPCP, IPv4, UDP and ICMP packets of the PPP engine. Encode rebuilds
// the encoded bytes from the fields; Decode fills the fields from source
// bytes between a cursor and an end index (exclusive).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "kit/generallist.h"
#include "ppp/codebuf.h"

namespace ppp {

class TProtocolBase {
public:
    virtual ~TProtocolBase() = default;
};

class TConfigBase : public TProtocolBase {
public:
    virtual const TCodeBuf &Encode() = 0;
    virtual void Decode(const TCodeBuf &src, int &cursor, int end) = 0;
    TCodeBuf Encoded;
    TCodeBuf Data;
};

class TLcpConfig : public TConfigBase {
public:
    const TCodeBuf &Encode() override;
    void Decode(const TCodeBuf &src, int &cursor, int end) override;
    uint8_t Type = 0;
    uint8_t Length = 0;
    uint16_t Mru = 0;
};

class TIpcpConfig : public TConfigBase {
public:
    const TCodeBuf &Encode() override;
    void Decode(const TCodeBuf &src, int &cursor, int end) override;
    uint8_t Type = 0;
    uint8_t Length = 0;
};

template <class T>
class TConfigs : public kit::TGeneralList<T> {
public:
    // Concatenated encoding of every option.
    const TCodeBuf &Encode() {
        Encoded.Clear();
        for (int i = 0; i < this->Count(); ++i) Encoded.Append(this->Item(i)->Encode());
        return Encoded;
    }
    // Index of the first option of a type, or -1.
    int Find(uint8_t type) const {
        for (int i = 0; i < this->Count(); ++i)
            if (this->Item(i)->Type == type) return i;
        return -1;
    }
    TCodeBuf Encoded;
};
using TLcpConfigs = TConfigs<TLcpConfig>;
using TIpcpConfigs = TConfigs<TIpcpConfig>;

class TFrameBase : public TProtocolBase {
public:
    virtual const TCodeBuf &Encode() = 0;
    virtual void Decode(const TCodeBuf &src, int &cursor, int end) = 0;
    TCodeBuf Encoded;
    TCodeBuf Data;
};

class TLcpFrame : public TFrameBase {
public:
    const TCodeBuf &Encode() override;
    void Decode(const TCodeBuf &src, int &cursor, int end) override;
    uint8_t Code = 1;
    uint8_t Identifier = 1;
    uint16_t Length = 0;
    TLcpConfigs Options;
};

class TIpcpFrame : public TFrameBase {
public:
    const TCodeBuf &Encode() override;
    void Decode(const TCodeBuf &src, int &cursor, int end) override;
    uint8_t Code = 1;
    uint8_t Identifier = 1;
    uint16_t Length = 0;
    TIpcpConfigs Options;
};

class TUdpFrame : public TFrameBase {
public:
    const TCodeBuf &Encode() override;
    void Decode(const TCodeBuf &src, int &cursor, int end) override;
    uint16_t SourcePort = 0;
    uint16_t DestPort = 0;
    uint16_t Length = 0;
    uint16_t Checksum = 0;
    int ChecksumState = 0;  // 0 correct
    // Source, destination, 00, protocol before Encode/Decode; the UDP
    // length and bytes are appended for the checksum.
    TCodeBuf PseudoHeader;
};

class TIcmpFrame : public TFrameBase {
public:
    const TCodeBuf &Encode() override;
    void Decode(const TCodeBuf &src, int &cursor, int end) override;
    uint8_t Type = 0;
    uint8_t Code = 0;
    int ChecksumState = 0;
};

class TIpFrame : public TFrameBase {
public:
    const TCodeBuf &Encode() override;
    void Decode(const TCodeBuf &src, int &cursor, int end) override;
    uint8_t Version = 4;
    int HeaderLength = 20;  // bytes
    uint8_t TypeOfService = 0;
    uint16_t TotalLength = 0;
    uint16_t Identification = 0x1000;
    uint8_t DontFragment = 1;
    uint8_t MoreFragments = 0;
    uint8_t TimeToLive = 127;
    uint8_t Protocol = 17;
    int ChecksumState = 0;
    TCodeBuf Source, Dest;
    TCodeBuf Options;
    TIcmpFrame Icmp;
    TUdpFrame Udp;

    TIpFrame();

private:
    void PreparePseudoHeader();
};

class TElseFrame : public TFrameBase {
public:
    const TCodeBuf &Encode() override;
    void Decode(const TCodeBuf &src, int &cursor, int end) override;
};

// Descriptions shown in the PPP view.
std::string CodeName(int code);
std::string DescribeLcp(const TLcpFrame &f);
std::string DescribeIpcp(const TIpcpFrame &f);
std::string DescribeIp(const TIpFrame &f);
std::string DescribeUdp(const TUdpFrame &f);
std::string DescribeIcmp(const TIcmpFrame &f);

}  // namespace ppp
