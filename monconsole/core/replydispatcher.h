// Every complete frame the assembler cuts: shown with its response time,
// checked, matched to the request in flight, its return code reported in
// words, and a good reply decoded by the command word of that request.
// A frame that answers no request in flight is shown as such and taken by
// nothing. Pages register their decoders by command word; a word nobody
// decodes is accepted as it is.
#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <functional>
#include <map>
#include <vector>

#include "consolestate.h"
#include "replyreader.h"
#include "steprunner.h"
#include "ui/prompts.h"

namespace console {

class ReplyDispatcher {
    Q_DECLARE_TR_FUNCTIONS(ReplyDispatcher)

public:
    ReplyDispatcher(ConsoleState &state, StepRunner &runner, ui::IPrompts &prompts);

    // True when the decoder took the reply; a throw counts as false.
    using Decoder = std::function<bool(const QByteArray &frame)>;
    // One decoder per command word; false when the word has one already
    // (the dispatcher's own words included).
    bool Register(int word, Decoder decoder);
    bool Has(int word) const { return decoders_.count(word) != 0; }
    // The words with a decoder, ascending.
    std::vector<int> Words() const;

    // beganMs/cutMs: when the frame's "~" and its last byte arrived.
    void HandleReplyFrame(const QByteArray &frame, int64_t beganMs, int64_t cutMs);
    // A frame that arrived whole just now.
    void HandleReplyFrame(const QByteArray &frame);
    // Decodes a good reply as the request in flight's word.
    bool DispatchReply(const QByteArray &frame);

    // Every reply with a good checksum: its return code and whether it was accepted.
    std::function<void(int rtn, bool accepted)> onReply;

private:
    bool Decode(int word, const QByteArray &frame);
    // The word the request in flight answers to from now on.
    void Rewrite(int word) { state_.exchange.Current().word = word; }
    bool AddressFrom(const QByteArray &frame);

    ConsoleState &state_;
    StepRunner &runner_;
    ui::IPrompts &prompts_;
    std::map<int, Decoder> decoders_;
};

}  // namespace console
