// The device-command queue: a list of commands sent one after another with
// their own retries (5000 ms apart), reply assembly, checksum test and an
// action per decoded result. The basic-information page and a few other
// buttons use it instead of the step runner.
#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "exchange/exchange.h"
#include "ui/timer.h"

namespace console {

class ConsoleState;

// One queued command.
struct TSOrder {
    uint32_t code = 0;  // CID2 in bits 16-23
    uint8_t attempts = 1;
    uint8_t result = 0;
    // Actions: 1 next entry, 2 this entry again, anything else empties the queue.
    uint8_t onResult0 = 0;
    uint8_t onResult1 = 1;
    uint8_t onResult2 = 2;
    uint8_t onExhausted = 0;
    int32_t pause = 0;    // ms before this entry when a result action makes it current
    int32_t counter = 0;  // the owner's
    QString info;         // INFO as hex text
};

class TCommonDebug {
    Q_DECLARE_TR_FUNCTIONS(TCommonDebug)

public:
    using SendFn = std::function<void(const QByteArray &frame)>;
    // A frame received, with a note on it (its response time, or why it was not taken).
    using ShowFn = std::function<void(const QByteArray &frame, const QString &note)>;
    // The decoded result of the frame just received for an entry's code:
    // 1 done, 0 error, 2 continue, anything else: ask again in 500 ms.
    using DecodeFn = std::function<int(uint32_t code, const QByteArray &frame)>;

    TCommonDebug(unsigned address, SendFn send, DecodeFn decode, ShowFn show, std::unique_ptr<ui::ITimer> timer);

    void SetAddress(unsigned address) { address_ = address; }
    unsigned Address() const { return address_; }

    std::vector<TSOrder> entries;
    void Clear();
    void Start();
    // Bytes the link hands over while the queue is busy.
    void Receive(const QByteArray &bytes);
    // Working on an entry: the link hands received bytes here.
    bool Busy() const { return current_ < entries.size(); }
    size_t Current() const { return current_; }
    int AttemptsMade() const { return made_; }

    void Tick();
    // At a time-out: true when what had already arrived answered the entry or
    // began its frame, so the wait goes on.
    bool ReplyStillArriving();
    ui::ITimer &Timer() { return *timer_; }

    // Matching and waiting: replies answer only the entry in flight, and the
    // wait follows the frame in the making, not every byte.
    void SetExchange(xchg::Exchange *exchange) { exchange_ = exchange ? exchange : &own_; }
    // The entry's frame was written at writeMs and leaves the line lineMs later.
    void Written(int64_t writeMs, int64_t lineMs);
    // The queue ran out of entries or was cleared.
    std::function<void()> onIdle;
    // Memo lines of the queue (no answer, given up).
    std::function<void(const QString &)> note;
    // The link's speed for the line-time arithmetic (baud 0: none).
    std::function<void(int &baud, int &bitsPerChar)> lineSpeed;
    // Reads what the transport already holds into Receive: called at a
    // time-out, as a busy program may not have read it yet.
    std::function<void()> takeArrived;
    // The pause the link waits before each write, part of the guard before Written.
    int writePauseMs = 100;

    // "~20" ADR "D0" CID2 LENGTH INFO CHKSUM CR.
    static QByteArray Compose(unsigned address, const TSOrder &order);

    static constexpr int kReplyTimeoutMs = 5000;
    static constexpr int kBufferSize = 10240;

private:
    void CompleteFrame(int64_t beganMs, int64_t cutMs);
    void ResultAction();
    QString EntryName() const;
    void Note(const QString &text) {
        if (note) note(text);
    }

    unsigned address_;
    SendFn send_;
    DecodeFn decode_;
    ShowFn show_;
    std::unique_ptr<ui::ITimer> timer_;
    int made_ = 0;
    size_t current_ = 0;
    QByteArray frame_;
    int expected_ = 0;
    int state_ = 0;
    int64_t began_ = 0;
    unsigned starts_ = 0;  // a decoder may start the queue afresh
    xchg::Exchange own_;
    xchg::Exchange *exchange_ = &own_;
};

// The console's decode callback: the return code of a queue reply (byte 3
// of the frame's bytes) in words on the memo, a good reply to the decoder
// a page registered for the entry's code.
class QueueDecoders {
    Q_DECLARE_TR_FUNCTIONS(QueueDecoders)

public:
    explicit QueueDecoders(ConsoleState &state) : state_(state) {}
    // bytes: VER, ADR, CID1, RTN, LENGTH (2), INFO ...
    using Decoder = std::function<int(const QByteArray &bytes)>;
    bool Register(uint32_t code, Decoder decoder) { return decoders_.emplace(code, std::move(decoder)).second; }
    int Decode(uint32_t code, const QByteArray &frame);
    static QString RtnText(int rtn);

private:
    ConsoleState &state_;
    std::map<uint32_t, Decoder> decoders_;
};

}  // namespace console
