// The bench's own reading of the bytes a device sends: where each frame
// begins and ends, whether its check holds, and what it says about itself
// (the return code of a "~" reply, the command byte of an Hv27 "*" reply).
// A library raises no event for a frame it drops, and reports every reply
// as the command last set, so the bench needs this to judge a send.
#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <vector>

namespace bench {

struct ScannedFrame {
    QByteArray bytes;
    qint64 beganMs = 0;  // arrival of its first byte
    qint64 cutMs = 0;    // arrival of its last byte
    qsizetype end = 0;   // index after its last byte in the block that ended it
    bool star = false;   // an Hv27 "*" frame; otherwise a "~" frame
    bool sumOk = false;
    int rtn = -1;        // "~": the return code; -1 when unreadable
    int command = -1;    // "*": the command byte

    bool Report() const;      // "~" with the active-report code
    bool ErrorCode() const;   // "~" with a return code other than normal or report
};

class ReplyScan {
public:
    // Which frames to look for: those that start like the request sent.
    void SetStar(bool star);
    bool Star() const { return star_; }

    // One block that arrived at nowMs; the frames that ended in it, in order.
    std::vector<ScannedFrame> Feed(const QByteArray &block, qint64 nowMs);

    // A frame in the making: when it began, what it holds, and its whole
    // size (0 while unknown).
    bool Assembling() const { return !frame_.isEmpty(); }
    qint64 BeganMs() const { return began_; }
    int Have() const { return static_cast<int>(frame_.size()); }
    int Total() const { return total_; }
    // Bytes of the last Feed that belong to no whole frame (noise, dropped
    // fragments, frames cut short).
    qsizetype Junk() const { return junk_; }
    void Reset();

private:
    void Drop();
    bool Complete(qsizetype end, qint64 nowMs, std::vector<ScannedFrame> &out);

    bool star_ = false;
    QByteArray frame_;
    qint64 began_ = 0;
    int total_ = 0;
    qsizetype junk_ = 0;
};

}  // namespace bench
