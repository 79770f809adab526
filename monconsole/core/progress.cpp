/*
 * Tracks one job's count and time. Begin resets the counters and starts the clock. In Items mode
 * the page reports through Add and Expect; in Steps mode ScriptNow infers finished steps from how
 * many ';' the script still holds. DriverIdle, Finish or Stop end the job and freeze the elapsed
 * time, and every change emits changed.
 */
#include "progress.h"

#include <algorithm>

#include "kit/clock.h"

namespace console {

ProgressModel::ProgressModel(std::function<int64_t()> clock) : clock_(std::move(clock)) {}

// An injected clock lets tests set the time.
int64_t ProgressModel::Now() const { return clock_ ? clock_() : kit::NowMs(); }

void ProgressModel::Begin(Job job) {
    job_ = std::move(job);
    active_ = begun_ = true;
    stopped_ = false;
    done_ = 0;
    stepsLeft_ = job_.count == Count::Steps ? std::max(0, job_.total) : -1;
    startMs_ = endMs_ = Now();
    emit changed();
}

void ProgressModel::Add(int n) {
    if (!active_ || job_.count != Count::Items) return;
    done_ += n;
    // A device that hands out more than it announced: the total follows.
    if (job_.total >= 0 && done_ > job_.total) job_.total = done_;
    emit changed();
}

void ProgressModel::Expect(int total) {
    if (!active_ || total < done_ || total == job_.total) return;
    job_.total = total;
    emit changed();
}

void ProgressModel::ScriptNow(const QString &script) {
    if (!active_ || job_.count != Count::Steps) return;
    const int left = StepsIn(script);
    // Going from 10 steps left to 7 counts 3 as done. If a step added steps and left grows, done
    // stays put and the total rises: done 3 with 12 left makes the total 15.
    if (left < stepsLeft_) done_ += stepsLeft_ - left;
    stepsLeft_ = left;
    // Steps a step put in (the blocks of a block write) count too.
    job_.total = std::max(job_.total, done_ + left);
    emit changed();
}

void ProgressModel::DriverIdle(Driver d, bool stopped) {
    if (active_ && job_.driver == d) End(stopped);
}

void ProgressModel::Finish() {
    if (active_) End(false);
}

void ProgressModel::Stop() {
    if (!active_) return;
    // The end first: the job's stop may make its driver idle.
    const std::function<void()> stop = job_.stop;
    End(true);
    if (stop) stop();
}

void ProgressModel::End(bool stopped) {
    // A steps job that ends without being stopped shows as full, e.g. 15 / 15.
    if (job_.count == Count::Steps && !stopped) done_ = std::max(done_, job_.total);
    active_ = false;
    stopped_ = stopped;
    endMs_ = Now();
    emit changed();
}

int64_t ProgressModel::ElapsedMs() const { return (active_ ? Now() : endMs_) - startMs_; }

int64_t ProgressModel::RemainingMs() const {
    if (!active_ || job_.total < 0 || done_ <= 0) return -1;
    // This is a linear estimate: 60000 ms for 120 of 5000 items gives 60000 × 4880 / 120 = 2440000
    // ms.
    return ElapsedMs() * (job_.total - done_) / done_;
}

int ProgressModel::Permille() const {
    // A zero total counts as complete (1000); an unknown one gives -1.
    if (job_.total <= 0) return job_.total == 0 ? 1000 : -1;
    return static_cast<int>(std::min<int64_t>(1000, int64_t(done_) * 1000 / job_.total));
}

QString ProgressModel::Text() const {
    if (!begun_) return {};
    QString count = QString::number(done_);
    if (job_.total >= 0) count += QStringLiteral(" / ") + QString::number(job_.total);
    QString t = tr("%1：%2 %3  已用 %4").arg(job_.title, count, job_.unit, Duration(ElapsedMs()));
    if (active_) {
        const int64_t rest = RemainingMs();
        if (rest >= 0) t += tr("  预计还需 %1").arg(Duration(rest));
    } else {
        t += stopped_ ? tr("  已终止，已读取的数据保留") : tr("  已完成");
    }
    return t;
}

int ProgressModel::StepsIn(const QString &script) { return static_cast<int>(script.count(QLatin1Char(';'))); }

QString ProgressModel::Duration(int64_t ms) {
    // 3725000 ms gives 3725 s, shown as "1:02:05"; a negative time shows as "00:00".
    const int64_t s = std::max<int64_t>(0, ms) / 1000;
    const QString mmss = QStringLiteral("%1:%2").arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return s >= 3600 ? QString::number(s / 3600) + QLatin1Char(':') + mmss : mmss;
}

}  // namespace console
