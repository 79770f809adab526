/*
 * Runs a queue of device commands on one timer. Tick sends the current entry or gives it up,
 * Receive builds reply bytes into frames, CompleteFrame checks and decodes them, and ResultAction
 * picks the next entry and its pause from the result. The Exchange follows each attempt: Open when
 * it is sent, Written when the link reports the write, Take on an accepted answer and Close when
 * the entry is settled. starts_ counts calls to Start, so a decoder that restarts the queue from
 * inside decode_ is noticed. QueueDecoders turns a reply's return code into memo text, or hands a
 * good reply to the decoder registered for that code.
 */
#include "commandqueue.h"

#include "consolestate.h"
#include "kit/clock.h"
#include "kit/frame.h"
#include "ui/text.h"

namespace console {

TCommonDebug::TCommonDebug(unsigned address, SendFn send, DecodeFn decode, ShowFn show,
                           std::unique_ptr<ui::ITimer> timer)
    : address_(address), send_(std::move(send)), decode_(std::move(decode)), show_(std::move(show)),
      timer_(std::move(timer)) {
    // Nothing is sent before Start; after that, Tick runs from this timer or from Start.
    timer_->Stop();
    timer_->SetTimeout([this] { Tick(); });
}

// Builds the head of the frame: "~20", then the low byte of the address and CID2 (bits 16-23 of
// code) as hex pairs around "D0", then INFO as GBK bytes. Address 1 and code 0x500000 give
// "~2001D050"; FinishFrame completes the frame from that text.
QByteArray TCommonDebug::Compose(unsigned address, const TSOrder &order) {
    std::string head = "~20";
    kit::AppendHex2(head, static_cast<uint8_t>(address & 0xFF));
    head += "D0";
    kit::AppendHex2(head, static_cast<uint8_t>((order.code >> 16) & 0xFF));
    const QByteArray info = ui::ToGbk(order.info);
    head.append(info.constData(), static_cast<size_t>(info.size()));
    return QByteArray::fromStdString(kit::FinishFrame(head));
}

// Emptying entries makes Busy false; any attempt in flight is closed before onIdle is told.
void TCommonDebug::Clear() {
    entries.clear();
    current_ = 0;
    made_ = 0;
    exchange_->Close();
    if (onIdle) onIdle();
}

// Bumping starts_ lets CompleteFrame see that a decoder restarted the queue. The half-built frame
// is dropped, and Tick sends the first entry at once.
void TCommonDebug::Start() {
    ++starts_;
    current_ = 0;
    made_ = 0;
    frame_.clear();
    state_ = 0;
    exchange_->Close();
    timer_->Stop();
    Tick();
}

QString TCommonDebug::EntryName() const {
    if (current_ >= entries.size()) return {};
    // Code 0x0A0000 gives "命令0x0A": CID2 is padded to two digits and upper-cased.
    return tr("命令0x%1").arg(QStringLiteral("%1").arg((entries[current_].code >> 16) & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
}

// Returns false when no attempt is in flight, its wait has stopped or it was already answered.
// Otherwise it pulls what the transport holds through takeArrived, which may run Receive. The tick
// is put off only when that answered the entry, or when it moved the deadline later and the
// deadline has not yet passed.
bool TCommonDebug::ReplyStillArriving() {
    if (!takeArrived || !exchange_->InFlight() || !exchange_->Wait().Active() || exchange_->Current().answered)
        return false;
    const int64_t before = exchange_->Wait().Deadline();
    takeArrived();
    if (!exchange_->InFlight() || exchange_->Current().answered) return true;  // answered: that path set the timer
    const int64_t now = kit::NowMs();
    if (!exchange_->Wait().Active() || exchange_->Wait().Deadline() <= before || exchange_->Wait().Expired(now))
        return false;
    timer_->Start(exchange_->Wait().RemainingMs(now));
    return true;
}

// Runs on each time-out: ends the attempt in flight, then sends another attempt of the current
// entry or acts on its being used up.
void TCommonDebug::Tick() {
    if (ReplyStillArriving()) return;
    timer_->Stop();
    timer_->SetInterval(10);
    // The wait of the attempt in flight ran out.
    if (exchange_->InFlight()) {
        const xchg::Exchange::Request &r = exchange_->Current();
        // A "no answer" line is written only for an attempt whose write the link reported.
        if (r.writtenMs >= 0 && !r.answered)
            Note(tr("第%1次发送无应答：%2").arg(r.attempt).arg(QString::fromStdString(r.name)));
        exchange_->TimedOut();
        frame_.clear();
        state_ = 0;
    }
    if (current_ >= entries.size()) {
        exchange_->Close();
        if (onIdle) onIdle();
        return;
    }
    const TSOrder &e = entries[current_];
    if (made_ < e.attempts) {
        frame_.clear();
        state_ = 0;
        ++made_;
        exchange_->Open(static_cast<int>(e.code), EntryName().toStdString(), made_, kit::NowMs());
        // A guard until the link reports the write; Written sets the wait proper.
        timer_->SetInterval(kReplyTimeoutMs + writePauseMs + 1000);
        if (send_) send_(Compose(address_, e));
    } else {
        // An entry with attempts 0 reaches this point with made_ 0 and is passed over without a
        // note.
        if (made_ > 0) Note(tr("%1：%2次发送均无应答，已放弃").arg(EntryName()).arg(made_));
        exchange_->Close();
        made_ = 0;
        // Action 1 moves to the next entry; 2 keeps this entry, whose attempts begin again from
        // zero because made_ was reset; anything else empties the queue.
        switch (e.onExhausted) {
        case 1: ++current_; break;
        case 2: break;
        default: Clear();
        }
    }
    timer_->Start();
}

// A report arriving after the answer is ignored. Without lineSpeed, baud stays 0 and no line time
// is added.
void TCommonDebug::Written(int64_t writeMs, int64_t lineMs) {
    if (!exchange_->InFlight() || exchange_->Current().answered) return;
    int baud = 0, bits = 10;
    if (lineSpeed) lineSpeed(baud, bits);
    exchange_->Written(writeMs, lineMs, kReplyTimeoutMs, baud, bits);
    timer_->Start(exchange_->Wait().RemainingMs(kit::NowMs()));
}

// A byte-wise state machine. State 0 drops bytes until SOI. State 1 collects the 15-byte head,
// where LENGTH sits at offset 9. State 2 runs until expected_ bytes have arrived, which is LENGTH
// plus kFrameOverhead.
void TCommonDebug::Receive(const QByteArray &bytes) {
    const int64_t now = kit::NowMs();
    for (char c : bytes) {
        if (frame_.isEmpty()) {
            if (c == kit::kSoi) {
                frame_.append(c);
                state_ = 1;
                began_ = now;
            }
            continue;
        }
        // An overlong frame is dropped together with the byte that overflowed it; reading then
        // waits for the next SOI.
        if (frame_.size() >= kBufferSize) {
            frame_.clear();
            state_ = 0;
            continue;
        }
        frame_.append(c);
        if (state_ == 1 && frame_.size() == 15) {
            const int lenid = kit::ReadLengthField(frame_.constData() + 9);
            // A non-hex LENGTH drops this frame only; what follows is read on.
            if (lenid < 0) {
                if (show_) show_(frame_, tr("丢弃帧（LENGTH校验错）"));
                exchange_->BadFrame();
                frame_.clear();
                state_ = 0;
            } else {
                expected_ = lenid + kit::kFrameOverhead;
                state_ = 2;
            }
        } else if (state_ == 2 && frame_.size() >= expected_) {
            if (frame_.endsWith(kit::kEoi)) {
                const QByteArray keep = frame_;
                CompleteFrame(began_, now);
                if (frame_ != keep) continue;  // the decoder started new work
            } else {
                if (show_) show_(frame_, tr("丢弃帧（帧尾不是回车）"));
                exchange_->BadFrame();
            }
            frame_.clear();
            state_ = 0;
        }
    }
    // Only a frame in the making lengthens the wait; noise does not.
    if (state_ != 0 && exchange_->Wait().Active() &&
        exchange_->Wait().Progress(now, began_, static_cast<int>(frame_.size()), state_ == 2 ? expected_ : 0))
        timer_->Start(exchange_->Wait().RemainingMs(now));
}

// The frame is copied, because decode_ may restart the queue and clear frame_.
void TCommonDebug::CompleteFrame(int64_t beganMs, int64_t cutMs) {
    const QByteArray frame = frame_;
    const bool good = kit::VerifyFrameChecksum(frame.constData(), static_cast<int>(frame.size())) == 0;
    if (!good) {
        if (show_) show_(frame, tr("丢弃帧（校验和错误）"));
        exchange_->BadFrame();
        // The entry's own reply came damaged: sent again at once while attempts remain.
        if (exchange_->Judge(beganMs) == xchg::Exchange::Verdict::Answer) {
            exchange_->TimedOut();
            timer_->Stop();
            // A timeout of 1 ms runs Tick almost at once, and Tick sends the next attempt or gives
            // up.
            timer_->Start(1);
        }
        return;
    }
    const xchg::Exchange::Verdict v = exchange_->Judge(beganMs);
    if (v != xchg::Exchange::Verdict::Answer || current_ >= entries.size()) {
        // Never the answer of the next entry: it has not been sent.
        if (show_) show_(frame, tr("（不是本条命令的应答，已忽略）"));
        exchange_->Untaken();
        return;
    }
    const int64_t rt = exchange_->Take(cutMs);
    if (show_) show_(frame, tr("（%1 ms）").arg(rt));
    timer_->Stop();
    timer_->SetInterval(1);
    const uint32_t code = entries[current_].code;
    const unsigned run = starts_;
    // With no decoder, every good reply counts as result 1.
    const int result = decode_ ? decode_(code, frame) : 1;
    if (run != starts_) return;  // the decoder started new work: it owns the timer now
    exchange_->Close();
    if (current_ < entries.size()) {
        // Results outside 0-255 become 255. For example, -1 becomes 255, and ResultAction asks
        // again in 500 ms.
        entries[current_].result = static_cast<uint8_t>(result < 0 || result > 255 ? 255 : result);
        ResultAction();
    }
    timer_->Start();
}

// made_ is reset first, so a repeated or retried entry gets all its attempts. Result 1 with
// onResult1 1, and a next entry whose pause is 200, sends that entry after 201 ms.
void TCommonDebug::ResultAction() {
    made_ = 0;
    const TSOrder &e = entries[current_];
    if (e.result > 2) {
        timer_->SetInterval(500);
        return;
    }
    const uint8_t action = e.result == 0 ? e.onResult0 : e.result == 1 ? e.onResult1 : e.onResult2;
    if (action == 1) {
        ++current_;
        timer_->SetInterval((current_ < entries.size() ? entries[current_].pause : 0) + 1);
    } else if (action == 2) {
        timer_->SetInterval(e.pause + 1);
    } else {
        Clear();
    }
}

QString QueueDecoders::RtnText(int rtn) {
    switch (rtn) {
    case 0x01: return tr("协议版本不符");
    case 0x02: return tr("校验和不正确");
    case 0x03: return tr("长度校验不正确");
    case 0x04: return tr("CID2无效");
    case 0x05: return tr("命令格式错");
    case 0x06: return tr("无效数据");
    case 0x07: return tr("无访问权限");
    case 0xE0: return tr("权限校验密码不符");
    case 0xE1: return tr("更改密码不成功");
    case 0xE2: return tr("设置信息的存储空间已满");
    case 0xE3: return tr("修改工作参数不成功");
    case 0xE4: return tr("信息的存储空间已空");
    case 0xE5: return tr("无该信息项目");
    case 0xE6: return tr("增加ID相同的用户");
    case 0xE7: return tr("增加卡号相同的用户");
    case 0xE8: return tr("重复设入完全相同的信息");
    // 0xFF yields no text, so Decode adds no memo line for it.
    case 0xFF: return {};
    default: return tr("其他错误");
    }
}

// Returns 0 for a short or failed reply, 1 when no decoder is registered for the code, and
// otherwise the decoder's result.
int QueueDecoders::Decode(uint32_t code, const QByteArray &frame) {
    // Everything between "~" and CHKSUM as bytes: VER 0, ADR 1, CID1 2, RTN 3.
    std::string bytes;
    const QByteArray body = frame.size() >= kit::kFrameOverhead ? frame.mid(1, frame.size() - 6) : QByteArray();
    // Device information carries its INFO as characters, not hex pairs:
    // only the header becomes bytes, the text follows as it came.
    const bool textInfo = ((code >> 16) & 0xFF) == 0x12;
    // The first 12 characters are the six head bytes: VER, ADR, CID1, RTN and two LENGTH bytes.
    const QByteArray hex = textInfo ? body.left(12) : body;
    kit::HexToBytes(std::string_view(hex.constData(), static_cast<size_t>(hex.size())), bytes);
    if (textInfo && bytes.size() == 6) bytes.append(body.constData() + 12, static_cast<size_t>(body.size() - 12));
    // With fewer than 4 bytes there is no RTN to read, and the reply counts as an error.
    if (bytes.size() < 4) return 0;
    const int rtn = static_cast<unsigned char>(bytes[3]);
    if (rtn != 0) {
        const QString text = RtnText(rtn);
        if (!text.isEmpty()) state_.AppendQueueLine(text);
        return 0;
    }
    auto it = decoders_.find(code);
    if (it == decoders_.end()) return 1;
    try {
        return it->second(QByteArray::fromStdString(bytes));
    } catch (...) {
        return 0;
    }
}

}  // namespace console
