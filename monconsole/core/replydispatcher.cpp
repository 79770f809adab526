#include "replydispatcher.h"

#include "kit/frame.h"

namespace console {

ReplyDispatcher::ReplyDispatcher(ConsoleState &state, StepRunner &runner, ui::IPrompts &prompts)
    : state_(state), runner_(runner), prompts_(prompts) {
    const Decoder confirm = [](const QByteArray &f) { return Reply::Rtn(f) == 0; };
    for (int w : {0x1100, 0x1400, 0x4E00, 0x9900, 0xF000, 0xF200, 0xFB00, 0xFB0F, 0xFB10}) decoders_[w] = confirm;
    auto history = [this](const QByteArray &f) {
        state_.PendingCommand = 0x4002;
        return Decode(0x4000, f);
    };
    for (int w : {0x4001, 0x4011, 0x40010}) decoders_[w] = history;
    decoders_[0x40110] = [this](const QByteArray &) {
        state_.PendingCommand = 0x4002;
        return true;
    };
    decoders_[0x5000] = [this](const QByteArray &f) { return AddressFrom(f); };
    const Decoder stopThenAddress = [this](const QByteArray &f) {
        runner_.StopTimedSend();
        state_.boxes.interval = QStringLiteral("5000");
        state_.NotifyBoxes();
        return AddressFrom(f);
    };
    decoders_[0x5001] = stopThenAddress;
    decoders_[0x5002] = stopThenAddress;
    decoders_[0xE300] = [this](const QByteArray &f) { return Reply::Rtn(f) == 0 && AddressFrom(f); };
    decoders_[0xFE00] = [this](const QByteArray &) {
        state_.PendingCommand = 0xFE01;
        return true;
    };
}

bool ReplyDispatcher::AddressFrom(const QByteArray &frame) {
    const int adr = Reply::Adr(frame);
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
    return decoders_.emplace(word, std::move(decoder)).second;
}

bool ReplyDispatcher::Decode(int word, const QByteArray &frame) {
    auto it = decoders_.find(word);
    if (it == decoders_.end()) return true;
    try {
        return it->second(frame);
    } catch (...) {
        return false;
    }
}

bool ReplyDispatcher::DispatchReply(const QByteArray &frame) {
    const int word = state_.PendingCommand;
    // A short table reply marks the end of a listing: no row to decode.
    if (word == 0xFC002 && frame.size() < 20) {
        state_.PendingCommand = 0xFC012;
        return true;
    }
    return Decode(word, frame);
}

void ReplyDispatcher::HandleReplyFrame(const QByteArray &frame) {
    state_.FrameText = frame;
    state_.AppendInfoLine(QStringLiteral("返回码：") + state_.Traffic(frame));
    const int rtn = Reply::Rtn(frame);
    if (frame.size() < kit::kFrameOverhead ||
        kit::VerifyFrameChecksum(frame.constData(), static_cast<int>(frame.size())) != 0 || rtn < 0) {
        state_.FrameText.clear();
        return;
    }
    if (rtn == 0) {
        const bool accepted = DispatchReply(frame);
        state_.FrameText.clear();
        if (onReply) onReply(rtn, accepted);
        if (accepted) runner_.AdvanceOnSuccess();
    } else {
        state_.FrameText.clear();
        if (onReply) onReply(rtn, false);
        prompts_.Message(QString::fromUtf8(kit::RtnText(static_cast<uint8_t>(rtn)).data(),
                                           static_cast<qsizetype>(kit::RtnText(static_cast<uint8_t>(rtn)).size())));
    }
}

}  // namespace console
