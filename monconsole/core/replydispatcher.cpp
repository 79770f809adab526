/*
 * Checks each cut reply frame, matches it through the exchange to the request in flight, and logs
 * it. A good reply goes to the decoder registered for that request's command word, and an accepted
 * reply advances the step runner. Some decoders rewrite the in-flight request's word, so the next
 * reply to that request reaches another entry of the map. A nonzero return code ends in a prompt
 * rather than a decoder.
 */
#include "replydispatcher.h"

#include "kit/clock.h"
#include "kit/frame.h"

namespace console {

ReplyDispatcher::ReplyDispatcher(ConsoleState &state, StepRunner &runner, ui::IPrompts &prompts)
    : state_(state), runner_(runner), prompts_(prompts) {
    // These words accept a reply only when its return code is 0.
    const Decoder confirm = [](const QByteArray &f) { return Reply::Rtn(f) == 0; };
    for (int w : {0x1100, 0x1400, 0x4E00, 0x9900, 0xF000, 0xF200, 0xFB00, 0xFB0F, 0xFB10}) decoders_[w] = confirm;
    // Word chains: the request's word changes with its reply.
    auto history = [this](const QByteArray &f) {
        // The word changes first, so the next reply to this request goes to the 0x4002 entry. This
        // frame is decoded by whatever is registered for 0x4000, and is accepted as it is if
        // nothing is.
        Rewrite(0x4002);
        return Decode(0x4000, f);
    };
    for (int w : {0x4001, 0x4011, 0x40010}) decoders_[w] = history;
    decoders_[0x40110] = [this](const QByteArray &) {
        Rewrite(0x4002);
        return true;
    };
    decoders_[0x5000] = [this](const QByteArray &f) { return AddressFrom(f); };
    const Decoder stopThenAddress = [this](const QByteArray &f) {
        // Besides reading the address, this stops the timed send and puts "5000" in the interval
        // box.
        runner_.StopTimedSend();
        state_.boxes.interval = QStringLiteral("5000");
        state_.NotifyBoxes();
        return AddressFrom(f);
    };
    decoders_[0x5001] = stopThenAddress;
    decoders_[0x5002] = stopThenAddress;
    decoders_[0xE300] = [this](const QByteArray &f) { return Reply::Rtn(f) == 0 && AddressFrom(f); };
    decoders_[0xFE00] = [this](const QByteArray &) {
        Rewrite(0xFE01);
        return true;
    };
}

bool ReplyDispatcher::AddressFrom(const QByteArray &frame) {
    const int adr = Reply::Adr(frame);
    // A negative value from Reply::Adr leaves the address box untouched and rejects the reply.
    if (adr < 0) return false;
    state_.boxes.address = QString::number(adr);
    state_.NotifyBoxes();
    return true;
}

std::vector<int> ReplyDispatcher::Words() const {
    std::vector<int> out;
    for (const auto &d : decoders_) out.push_back(d.first);
    return out;
}

bool ReplyDispatcher::Register(int word, Decoder decoder) {
    // emplace never replaces, so a second Register for the same word keeps the first decoder and
    // returns false.
    return decoders_.emplace(word, std::move(decoder)).second;
}

bool ReplyDispatcher::Decode(int word, const QByteArray &frame) {
    auto it = decoders_.find(word);
    if (it == decoders_.end()) return true;
    // 0x4e00 is shown as "0x4E00": toUpper also turns the prefix into "0X", hence the replace. A
    // word above 0xFFFF, such as 0x40010, keeps all five digits.
    const QString hex = QStringLiteral("0x%1").arg(word, 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
    try {
        return it->second(frame);
    } catch (const std::exception &e) {
        state_.AppendInfoLine(tr("解析%1的应答出错：%2").arg(hex, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        state_.AppendInfoLine(tr("解析%1的应答出错").arg(hex));
    }
    return false;
}

bool ReplyDispatcher::DispatchReply(const QByteArray &frame) {
    const int word = state_.exchange.Current().word;
    // A short table reply marks the end of a listing: no row to decode.
    if (word == 0xFC002 && frame.size() < 20) {
        Rewrite(0xFC012);
        return true;
    }
    return Decode(word, frame);
}

void ReplyDispatcher::HandleReplyFrame(const QByteArray &frame) {
    const int64_t now = kit::NowMs();
    HandleReplyFrame(frame, now, now);
}

void ReplyDispatcher::HandleReplyFrame(const QByteArray &frame, int64_t beganMs, int64_t cutMs) {
    // FrameText holds the frame only while it is handled; every path below clears it.
    state_.FrameText = frame;
    xchg::Exchange &ex = state_.exchange;
    const int rtn = Reply::Rtn(frame);
    // A frame that is too short, fails its checksum, or has no readable return code is counted as
    // bad and never reaches onReply.
    if (frame.size() < kit::kFrameOverhead ||
        kit::VerifyFrameChecksum(frame.constData(), static_cast<int>(frame.size())) != 0 || rtn < 0) {
        state_.AppendInfoLine(tr("返回码：%1").arg(state_.Traffic(frame)));
        state_.AppendInfoLine(tr("丢弃帧（校验和错误）"));
        ex.BadFrame();
        state_.NotifyCounters();
        state_.FrameText.clear();
        return;
    }
    const xchg::Exchange::Verdict verdict = ex.Judge(beganMs);
    if (verdict != xchg::Exchange::Verdict::Answer) {
        // A duplicate, an answer to an attempt given up, or a report: told, never taken.
        const QString why = verdict == xchg::Exchange::Verdict::Again ? tr("重复应答")
                            : verdict == xchg::Exchange::Verdict::Early ? tr("早于本次请求的应答")
                                                                         : tr("无请求等待的应答");
        state_.AppendInfoLine(tr("返回码：%1  （%2，已忽略）").arg(state_.Traffic(frame), why));
        ex.Untaken();
        state_.NotifyCounters();
        state_.FrameText.clear();
        if (onReply) onReply(rtn, false);
        return;
    }
    // Take is timed from the arrival of the frame's last byte, and the response time it returns is
    // logged.
    const int64_t rt = ex.Take(cutMs);
    state_.AppendInfoLine(tr("返回码：%1  （%2 ms）").arg(state_.Traffic(frame), QString::number(rt)));
    state_.NotifyCounters();
    if (rtn == 0) {
        const bool accepted = DispatchReply(frame);
        state_.FrameText.clear();
        if (onReply) onReply(rtn, accepted);
        // Only an accepted reply moves the runner on; a rejected one is logged with the request's
        // name.
        if (accepted) runner_.AdvanceOnSuccess();
        else state_.AppendInfoLine(tr("应答内容不符，未被接受：%1").arg(QString::fromStdString(ex.Current().name)));
    } else {
        state_.FrameText.clear();
        if (onReply) onReply(rtn, false);
        // A literal of kit's, so its text ends in a zero.
        prompts_.Message(QCoreApplication::translate("kit::Frame", kit::RtnText(static_cast<uint8_t>(rtn)).data()));
    }
}

}  // namespace console
