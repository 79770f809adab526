// Base of every reply analyser, and the "~" frame receiver the protocol
// libraries derive their analysers from.
#pragma once
#include <cstdint>
#include <memory>

#include "protoapi.h"

namespace protodll {

// Analysis state values.
enum : int { kStateIdle = -1, kStateGood = 0, kStateError = 1, kStateChecksum = 2 };

struct TReceiveBuffer {
    int capacity = 0;
    int length = 0;
    unsigned char *bytes = nullptr;
};

struct TValueList {
    int capacity = 0;
    int count = 0;
    double *values = nullptr;
};

// Module-wide time stamp of the last Feed call; each protocol library holds
// one for all its work areas.
struct FeedStamp {
    int64_t lastMs = 0;
    // True when more than windowMs passed since the last call; records now.
    bool Expired(int64_t windowMs);
};

class TConstCode {
public:
    TConstCode(int bufferCapacity, int valueCapacity);
    virtual void Feed(const char *chars, int count);
    virtual ~TConstCode();
    TConstCode(const TConstCode &) = delete;
    TConstCode &operator=(const TConstCode &) = delete;

    void ResetFrame();
    void BeginCommand(int cid2);
    bool PutChar(char c);
    void ReportError(const char *text);
    void SetCommand(int code, TAnalyseEvent event);

    // Raises the host's event with the value list; never lets an exception out.
    void RaiseEvent(int state, int count);

    // Binary readers over the converted buffer. Each advances pos.
    int ReadByte(int &pos) const;               // 255 at or past capacity
    int ReadWord(int &pos) const;               // high first; 65535 -> -1
    int ReadSignedWord(int &pos) const;         // sign-magnitude
    int64_t ReadSignedLong(int &pos) const;     // sign-magnitude, high first
    double ReadFloat(int &pos) const;           // little-endian; 65535.0 past capacity
    int ReadInfoLength(int pos) const;          // LENID / 2, or 0 on LCHKSUM mismatch

    // n readings from pos stored from value index first on: the same as n
    // single reads each stored with PutValue, with the bounds checked once
    // for the run instead of per value.
    void ReadBytes(int &pos, int first, int n);
    void ReadWords(int &pos, int first, int n);
    void ReadSignedWords(int &pos, int first, int n);
    void ReadSignedLongs(int &pos, int first, int n);
    void ReadFloats(int &pos, int first, int n);

    // Stores v at index i of the value list when it fits; false otherwise.
    bool PutValue(int i, double v) {
        if (i < 0 || i >= Values.capacity) return false;
        Values.values[i] = v;
        return true;
    }

    int CurrentCid2 = 0;
    int FrameKind = -1;
    int LenId = -1;
    int State = kStateIdle;
    int ExpectedLength = 0;
    int CommandCode = 0;
    double Header[MONPROTO_HEADER_COUNT] = {};
    TReceiveBuffer Buffer;
    TValueList Values;
    TAnalyseEvent Event{nullptr, nullptr};

private:
    template <int Width, class Fast, class Slow>
    void ReadRun(int &pos, int first, int n, Fast fast, Slow slow);
};

// The "~" receiver: gathers frames across Feed calls, checks LENGTH, then
// CHKSUM and the hex pairs in one pass, converts the frame to binary in its
// buffer and hands it to AnalyseReply.
class TTildeReceiver : public TConstCode {
public:
    // stamp: the module's shared Feed time stamp (must outlive the receiver).
    TTildeReceiver(FeedStamp *stamp, int bufferCapacity = 4096, int valueCapacity = 10240);
    void Feed(const char *chars, int count) override;

    static constexpr int64_t kDiscardMs = 5000;

protected:
    // CID2 a command code maps to (0 when unknown).
    virtual int Cid2ForCommand(int code) const = 0;
    // Decodes a converted frame (Buffer.bytes[0..Buffer.length)).
    virtual void AnalyseReply() = 0;

    void ProcessFrame();

private:
    FeedStamp *stamp_;
    // The converted bytes of the frame being checked: they replace its text
    // only once the checksum holds, so a refused frame leaves the buffer as
    // it was.
    std::unique_ptr<unsigned char[]> converted_;
};

}  // namespace protodll
