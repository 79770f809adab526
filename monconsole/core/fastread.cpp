/*
 * Lets an enabled long read shorten the pause before each of its requests. Begin records the
 * kind's box and a snapshot of the shared counters, and PauseFor returns the short gap while the
 * read stays fast. Check runs on every counters change and falls back to normal pauses for the
 * rest of the read once an unanswered request or a bad frame has been counted since the snapshot.
 */
#include "fastread.h"

#include "consolestate.h"

namespace console {

QString FastRead::Key(Kind k) {
    static const char *const names[kKinds] = {"history", "power", "blocks", "operationLog"};
    return QStringLiteral("fastRead/") + QLatin1String(names[k]);
}

FastRead::FastRead(ConsoleState &state) : state_(state) {
    watch_ = QObject::connect(&state_, &ConsoleState::countersChanged, [this] { Check(); });
}

FastRead::~FastRead() { QObject::disconnect(watch_); }

void FastRead::SetEnabled(Kind k, bool on) {
    if (enabled_[k] == on) return;
    enabled_[k] = on;
    if (onChanged) onChanged(k, on);
}

void FastRead::Begin(Kind k, std::set<int> words) {
    kind_ = k;
    words_ = std::move(words);
    fellBack_ = false;
    active_ = enabled_[k];
    start_ = state_.counters;
    if (active_)
        state_.AppendInfoLine(tr("快速读取：应答后%1毫秒即发下一条；一旦无应答或坏帧即改回正常间隔")
                                  .arg(std::max(gapMs, 0)));
}

int FastRead::PauseFor(int word, int normalMs) {
    if (!active_) return normalMs;
    if (!words_.count(word)) {
        active_ = false;  // another read or command: the fast read is over
        return normalMs;
    }
    Check();  // a time-out counted just before this resend, without a notice yet
    // Example: gapMs 5 with normalMs 1000 gives 5, and gapMs -3 gives 0. A gap above normalMs is
    // capped at it, and after a fallback the result is 1000.
    return fellBack_ ? normalMs : std::min(std::max(gapMs, 0), normalMs);
}

void FastRead::Check() {
    if (!active_ || fellBack_) return;
    const xchg::Counters &now = state_.counters;
    if (now.sent < start_.sent) start_ = now;  // the counters were reset
    QString why;
    if (now.noAnswer > start_.noAnswer) why = tr("有请求无应答");
    else if (now.badFrames > start_.badFrames) why = tr("收到坏帧");
    if (why.isEmpty()) return;
    fellBack_ = true;
    state_.AppendInfoLine(tr("快速读取：%1，其余改用正常间隔读取").arg(why));
}

}  // namespace console
