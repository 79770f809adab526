/*
 * Implements ITimer over an owned QTimer, whose timeout calls Expired, so the callback set with
 * SetTimeout runs on each expiry on the owning thread.
 */
#include "ui/timer.h"

#include <QTimer>

namespace ui {

QtTimer::QtTimer() : timer_(std::make_unique<QTimer>()) {
    // 1000 ms until Start(ms) or SetInterval gives another.
    timer_->setInterval(1000);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Expired(); });
}

QtTimer::~QtTimer() = default;

// A negative interval is clamped to 0.
void QtTimer::Start(int intervalMs) { timer_->start(intervalMs < 0 ? 0 : intervalMs); }
void QtTimer::Start() { timer_->start(); }
void QtTimer::Stop() { timer_->stop(); }
bool QtTimer::IsActive() const { return timer_->isActive(); }
int QtTimer::Interval() const { return timer_->interval(); }
void QtTimer::SetInterval(int intervalMs) { timer_->setInterval(intervalMs < 0 ? 0 : intervalMs); }
void QtTimer::SetPrecise(bool precise) {
    // The base keeps the flag so Precise() reports it; the QTimer gets the matching timer type.
    ITimer::SetPrecise(precise);
    timer_->setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer);
}

}  // namespace ui
