// Long reads at line speed, when the user asks ("快速读取"): while such a
// read runs, a request of it follows its reply after a short turnaround gap
// instead of the write pause. The first attempt that goes unanswered, or a
// frame dropped as bad, puts the write pause back for the rest of the read,
// with a memo line; the runner's and the queue's own retries then keep
// every record, once. Off by default: the designed pauses stay the rule.
#pragma once
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <set>

#include "exchange/exchange.h"

namespace console {

class ConsoleState;

class FastRead {
    Q_DECLARE_TR_FUNCTIONS(FastRead)

public:
    enum Kind { kHistory, kPower, kBlocks, kOperationLog, kKinds };
    // The remembered setting of each kind ("fastRead/history" ...).
    static QString Key(Kind k);
    static constexpr int kDefaultGapMs = 5;

    explicit FastRead(ConsoleState &state);
    ~FastRead();
    FastRead(const FastRead &) = delete;
    FastRead &operator=(const FastRead &) = delete;

    bool Enabled(Kind k) const { return enabled_[k]; }
    void SetEnabled(Kind k, bool on);
    // The box changed (to be remembered).
    std::function<void(Kind, bool on)> onChanged;
    // The turnaround gap; below 0 counts as 0.
    int gapMs = kDefaultGapMs;

    // A read of kind k starts, made of requests with these command words
    // (the runner's words, the queue's codes): fast when its box is ticked;
    // any other read ends it.
    void Begin(Kind k, std::set<int> words);
    // A single request of the same words follows: it keeps the pause.
    void End() { active_ = false; }
    // The pause before writing a request with this word (whose normal
    // pause is normalMs).
    int PauseFor(int word, int normalMs);
    bool Fast() const { return active_ && !fellBack_; }
    bool FellBack() const { return fellBack_; }

private:
    void Check();

    ConsoleState &state_;
    std::array<bool, kKinds> enabled_{};
    bool active_ = false, fellBack_ = false;
    Kind kind_ = kHistory;
    std::set<int> words_;
    xchg::Counters start_;
    QMetaObject::Connection watch_;
};

}  // namespace console
