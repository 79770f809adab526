/*
 * Splits arriving bytes into device frames, carrying a partial frame across Feed calls. In star
 * mode a frame starts with '*', and its size is bytes 3 and 4 read as a 16-bit number plus 7.
 * Otherwise a frame starts with kit::kSoi, and its size is read from the length field at offset 9
 * once 13 bytes are in. Complete packs the finished frame with its check result and code. Drop
 * discards the fragment and counts it as junk. Both clear the size, so the next byte must open a
 * new frame.
 */
#include "replyscan.h"

#include "exchange/exchange.h"
#include "kit/frame.h"

namespace bench {

namespace {

unsigned char At(const QByteArray &b, qsizetype i) { return static_cast<unsigned char>(b[i]); }

// Sums from one past the start up to three before the end. The byte at to-2 must equal the low
// byte of minus that sum, e.g. a sum of 0x130 needs 0xD0; the byte at to-1 is the terminator.
bool StarSumOk(const QByteArray &f, qsizetype from, qsizetype to) {
    unsigned sum = 0;
    for (qsizetype i = from + 1; i < to - 2; ++i) sum += At(f, i);
    return static_cast<uint8_t>(0u - sum) == At(f, to - 2);
}

}  // namespace

bool ScannedFrame::Report() const { return !star && rtn == kit::kRtnActiveReport; }

bool ScannedFrame::ErrorCode() const {
    return !star && rtn >= 0 && rtn != kit::kRtnNormal && rtn != kit::kRtnActiveReport;
}

void ReplyScan::SetStar(bool star) {
    // Changing mode discards a partial frame without counting it as junk; setting the same mode
    // again keeps it.
    if (star != star_) Reset();
    star_ = star;
}

void ReplyScan::Reset() {
    frame_.clear();
    total_ = 0;
}

void ReplyScan::Drop() {
    junk_ += frame_.size();
    frame_.clear();
    total_ = 0;
}

bool ReplyScan::Complete(qsizetype end, qint64 nowMs, std::vector<ScannedFrame> &out) {
    ScannedFrame f;
    f.bytes = frame_;
    f.beganMs = began_;
    f.cutMs = nowMs;
    f.end = end;
    f.star = star_;
    if (star_) {
        f.sumOk = StarSumOk(frame_, 0, frame_.size());
        f.command = At(frame_, 2);
    } else {
        f.sumOk = kit::VerifyFrameChecksum(frame_.constData(), static_cast<int>(frame_.size())) == 0;
        uint8_t rtn = 0;
        // The return code is the hex pair at characters 7 and 8; an unreadable pair leaves rtn at
        // -1.
        if (kit::HexPairToByte(frame_[7], frame_[8], rtn)) f.rtn = rtn;
    }
    out.push_back(std::move(f));
    frame_.clear();
    total_ = 0;
    return true;
}

std::vector<ScannedFrame> ReplyScan::Feed(const QByteArray &block, qint64 nowMs) {
    std::vector<ScannedFrame> out;
    // Junk counts this block only, while a partial frame survives between calls.
    junk_ = 0;
    const char soi = star_ ? '*' : kit::kSoi;
    for (qsizetype i = 0; i < block.size(); ++i) {
        const char c = block[i];
        if (frame_.isEmpty()) {
            if (c != soi) {
                ++junk_;
                continue;
            }
            began_ = nowMs;
        } else if (!star_ && c == kit::kSoi) {
            // "~" heads a frame and nothing else: the fragment before it is junk.
            Drop();
            began_ = nowMs;
        }
        frame_ += c;
        const qsizetype have = frame_.size();
        if (star_) {
            // Bytes 3 and 4 of 0x00 and 0x05 give a whole size of 12.
            if (have == 5) total_ = At(frame_, 3) * 256 + At(frame_, 4) + 7;
            if (c != kit::kEoi || have < 7) {
                if (have > 0x10006) Drop();  // past any length the header can claim
                continue;
            }
            if (have == total_) {
                Complete(i + 1, nowMs, out);
                continue;
            }
            // A fragment may claim more than the line brings: a whole frame
            // from a later "*" to this CR is the reply it would swallow.
            for (qsizetype s = 1; s + 7 <= have; ++s) {
                // A start s qualifies only with '*' and a claimed size equal to the bytes from s
                // to this terminator, e.g. have 20 and s 8 needs a claim of 12; its checksum must
                // also hold.
                if (At(frame_, s) != '*' || At(frame_, s + 3) * 256 + At(frame_, s + 4) + 7 != have - s) continue;
                if (!StarSumOk(frame_, s, have)) continue;
                junk_ += s;
                frame_.remove(0, s);
                Complete(i + 1, nowMs, out);
                break;
            }
            // A completed inner frame leaves total_ at 0, so this only drops an unmatched frame
            // already past its claimed size; below that size the terminator was a data byte.
            if (total_ > 0 && have > total_) Drop();
            continue;
        }
        if (have == 13) {
            // A negative length field marks the header as unreadable, so the fragment is dropped
            // at once.
            const int lenid = kit::ReadLengthField(frame_.constData() + 9);
            if (lenid < 0) {
                Drop();
                continue;
            }
            total_ = lenid + kit::kFrameOverhead;
        }
        if (c == kit::kEoi) {
            // A CR ends a "~" frame wherever it stands: short of its LENGTH
            // the frame was cut.
            if (have == total_) Complete(i + 1, nowMs, out);
            else Drop();
        } else if (total_ > 0 && have >= total_) {
            // Reaching the size without a terminator drops the frame.
            Drop();
        }
    }
    return out;
}

}  // namespace bench
