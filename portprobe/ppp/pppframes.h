// LCP, IPCP, IPv4, UDP and ICMP packets of the PPP engine. Encode rebuilds
// the encoded bytes from the fields; Decode fills the fields from source
// bytes between a cursor and an end index (exclusive).
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // Back to a new option's values; the buffers keep their room.
    virtual void Reset() {
        Encoded.Clear();
        Data.Clear();
    }
    TCodeBuf Encoded;
    TCodeBuf Data;
};

class TLcpConfig : public TConfigBase {
public:
    const TCodeBuf &Encode() override;
    void Decode(const TCodeBuf &src, int &cursor, int end) override;
    void Reset() override {
        TConfigBase::Reset();
        Type = 0;
        Length = 0;
        Mru = 0;
    }
    uint8_t Type = 0;
    uint8_t Length = 0;
    uint16_t Mru = 0;
};

class TIpcpConfig : public TConfigBase {
public:
    const TCodeBuf &Encode() override;
    void Decode(const TCodeBuf &src, int &cursor, int end) override;
    void Reset() override {
        TConfigBase::Reset();
        Type = 0;
        Length = 0;
    }
    uint8_t Type = 0;
    uint8_t Length = 0;
};

// The options of a configure packet. Clearing or deleting keeps the option
// objects aside, and Add hands them out again reset, so a negotiation
// decodes packet after packet without allocating. An option's address is
// stable while it is in the list.
template <class T>
class TConfigs {
public:
    int Count() const { return count_; }
    // nullptr when i is out of range.
    T *Item(int i) const { return i >= 0 && i < count_ ? slots_[static_cast<size_t>(i)].get() : nullptr; }
    T *Add() {
        if (count_ == static_cast<int>(slots_.size())) slots_.push_back(std::make_unique<T>());
        else slots_[static_cast<size_t>(count_)]->Reset();
        return slots_[static_cast<size_t>(count_++)].get();
    }
    void Delete(int i) {
        if (i < 0 || i >= count_) return;
        std::rotate(slots_.begin() + i, slots_.begin() + i + 1, slots_.begin() + count_);
        --count_;
    }
    void Clear() { count_ = 0; }

    // Concatenated encoding of every option.
    const TCodeBuf &Encode() {
        Encoded.Clear();
        for (int i = 0; i < Count(); ++i) Encoded.Append(Item(i)->Encode());
        return Encoded;
    }
    // Index of the first option of a type, or -1.
    int Find(uint8_t type) const {
        for (int i = 0; i < Count(); ++i)
            if (Item(i)->Type == type) return i;
        return -1;
    }
    TCodeBuf Encoded;

private:
    std::vector<std::unique_ptr<T>> slots_;  // [0, count_) in the list, the rest set aside
    int count_ = 0;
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
// The words of the descriptions below pass through this when set (the
// window's language); without it they stay Chinese.
using TextTranslator = std::string (*)(const char *utf8);
void SetTextTranslator(TextTranslator translator);
std::string Word(const char *utf8);

std::string CodeName(int code);
std::string DescribeLcp(const TLcpFrame &f);
std::string DescribeIpcp(const TIpcpFrame &f);
std::string DescribeIp(const TIpFrame &f);
std::string DescribeUdp(const TUdpFrame &f);
std::string DescribeIcmp(const TIcmpFrame &f);

}  // namespace ppp
