// The step runner (tmrTime): takes the head step of StepScript, sends its
// command, keeps it at the head with one attempt fewer until a good reply
// advances the script, paces the next step, and drives the timed send.
//
// A step is "f1-f2-f3-...-;". Pages add what only they know through
// command rules (by command word) and actions (step types 3, 4, 6, 7).
#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "consolelink.h"
#include "consolestate.h"
#include "ui/prompts.h"
#include "ui/timer.h"

namespace console {

// The fields of one step, f1 first; Field(i) is empty past the end.
struct StepFields {
    QStringList f;
    QString text;  // the step as written, ";" included
    static StepFields Parse(const QString &step);
    QString Field(int i) const { return i >= 1 && i <= f.size() ? f[i - 1] : QString(); }
    int Number(int i, int fallback) const { return NumberOr(Field(i), fallback); }
    // Field i and everything after it, hyphens included (a path may hold them).
    QString Rest(int i) const { return i >= 1 && i <= f.size() ? f.mid(i - 1).join(QLatin1Char('-')) : QString(); }
};

// What a command rule did.
enum class SendOutcome {
    Sent,      // wait for the reply with the interval box
    NotSent,   // same wait: the step times out as if unanswered
    NextSoon,  // go on after 2 ms
};

class StepRunner {
    Q_DECLARE_TR_FUNCTIONS(StepRunner)

public:
    StepRunner(ConsoleState &state, ConsoleLink &link, ui::IPrompts &prompts, std::unique_ptr<ui::ITimer> tmrTime);

    using CommandRule = std::function<SendOutcome(const StepFields &step)>;
    // One rule per command word; false when the word has one already.
    bool RegisterCommand(int word, CommandRule rule);
    bool HasCommand(int word) const { return rules_.count(word) != 0; }
    // Step types 3, 4, 6, 7: (f2, f3).
    using Action = std::function<void(int f2, const QString &f3)>;
    bool SetAction(int type, Action action);
    // Page parts of the runner's own command words: the INFO of a table
    // write (0xFB00; a null text sends nothing), and the block-write steps
    // of 0xFE00 (given their pause).
    std::function<QString()> tableWriteInfo;
    std::function<QString(const QString &pause)> blockWriteSteps;
    // The table page readies its grid for a table read (0xFC00, 0xFD10) of
    // the table the step names (its field 6 without "0x": "40").
    std::function<void(int word, const QString &table)> onTableRead;
    // The condition of a "2-1-" step: the table read filled a row.
    std::function<bool()> tableHasRows;

    // Pages issue commands through these: the head step goes out at once.
    void Append(const QString &steps);
    void Replace(const QString &steps);

    void Tick();  // tmrTimeTimer
    void AdvanceOnSuccess();
    // The request's last byte was written: its reply wait starts.
    void OnWritten(int64_t writeMs, int64_t lineMs);
    // A frame is being assembled (from the link's assembler).
    void OnProgress(int64_t beganMs, int have, int total);
    // A write failed: the timed send stops, and the attempt can only time out.
    void OnWriteFailed();
    // A page's own request outside the script: sent now, waited for and
    // told like a step's, its reply decoded as `word`.
    bool SendDirect(int word, int cid2, const QString &info, const QString &name = QString());
    void StartTimedSend();  // "定时发送"
    void StopTimedSend();   // "停止发送"
    void Terminate();       // "终止"

    bool Idle() const { return !timer_->IsActive() && state_.StepScript.size() < 3; }
    ui::ITimer &Timer() { return *timer_; }

    // The script ran empty with no timed send.
    std::function<void()> onIdle;
    // A command step was dropped with no attempt left.
    std::function<void(const QString &step)> onExhausted;
    // An attempt's wait ran out: the step's name and the attempt.
    std::function<void(const QString &name, int attempt)> onNoAnswer;

    // Table scale from a parameter field: 100 for 0x39.
    static int TableScaleFor(const QString &f6);

private:
    void Send(const StepFields &step, const QString &key);
    // The wait of the request in flight ran out.
    void TimedOut();
    // At the time-out: true when what had already arrived answered the
    // request or moved its deadline on (the wait goes on).
    bool ReplyStillArriving();
    void StartWait();
    int IntervalBox(int fallback) const;
    void Restart(int ms);
    void SetStop(bool visible);
    QString TakeHead();
    void RegisterBuiltins();
    SendOutcome History(const StepFields &step, bool loop);

    ConsoleState &state_;
    ConsoleLink &link_;
    ui::IPrompts &prompts_;
    std::unique_ptr<ui::ITimer> timer_;
    std::map<int, CommandRule> rules_;
    std::map<int, Action> actions_;
    // The set-address step last sent and how often in a row.
    QString addressStep_;
    int addressTries_ = 0;
    // The step (from f3 on) of the request in flight: a resend of it is its next attempt.
    QString inFlightKey_;
    bool restarted_ = false;
};

}  // namespace console
