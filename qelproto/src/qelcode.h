// The Qel reply analyser: the object behind a work area.
#pragma once
#include "protodll/receiver.h"

namespace qel {

class TQelCode : public protodll::TTildeReceiver {
public:
    static constexpr int kBufferCapacity = 4096;
    static constexpr int kValueCapacity = 10240;
    // A 0x41-style reply announcing more floats or bytes than this is refused.
    static constexpr int kMaxFloatReply = 500;

    explicit TQelCode(protodll::FeedStamp *stamp);

protected:
    int Cid2ForCommand(int code) const override;
    void AnalyseReply() override;

private:
    // Each decoder returns the value count, or -1 when no (further) event
    // is to be raised.
    int DecodeActiveReport();
    int Decode(int cid2);
    int DecodeFloatsAndBytes(int pos, bool bounded);
    int DecodeAlternating();
    int DecodeDirect();
    int DecodeChannelIds();
    // n analog words from pos into the values from index first on; 65535
    // is -1, the no-reading marks become 1e9.
    void ReadAnalogWords(int &pos, int first, int n);
    // count groups of `floats` floats from pos, each stored from value
    // index c on; false when one could not be read whole or ends at the
    // buffer's end.
    bool ReadGroups(int &pos, int &c, int64_t count, int floats);
    // A reply refused outright: no event.
    int Refuse();
    // The current-data decoders ran out of frame: event with state 1.
    int CutShort();

    int Limit(int count, int bound) const;

    mutable int cid2Code_ = -1;  // no command code is negative
    mutable int cid2_ = 0;
};

}  // namespace qel
