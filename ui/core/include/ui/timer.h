// Timer interface: the Qt programs run on timers, and tests fire them by
// hand instead of waiting.
#pragma once
#include <functional>
#include <memory>

class QTimer;

namespace ui {

class ITimer {
public:
    virtual ~ITimer() = default;
    // Sets the interval and starts (restarts when running).
    virtual void Start(int intervalMs) = 0;
    // Starts with the current interval.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual int Interval() const = 0;
    virtual void SetInterval(int intervalMs) = 0;
    // Millisecond accuracy instead of the platform's coarse timer, which
    // may fire a few percent early: for pauses a device relies on.
    virtual void SetPrecise(bool precise) { precise_ = precise; }
    bool Precise() const { return precise_; }
    // Called on every expiry while the timer is active.
    void SetTimeout(std::function<void()> fn) { timeout_ = std::move(fn); }

protected:
    void Expired() {
        if (timeout_) timeout_();
    }

private:
    std::function<void()> timeout_;
    bool precise_ = false;
};

// Repeating timer over QTimer; expiries arrive on the owning thread's loop.
class QtTimer : public ITimer {
public:
    QtTimer();
    ~QtTimer() override;
    void Start(int intervalMs) override;
    void Start() override;
    void Stop() override;
    bool IsActive() const override;
    int Interval() const override;
    void SetInterval(int intervalMs) override;
    void SetPrecise(bool precise) override;

private:
    std::unique_ptr<QTimer> timer_;
};

using TimerFactory = std::function<std::unique_ptr<ITimer>()>;
inline TimerFactory QtTimerFactory() {
    return [] { return std::unique_ptr<ITimer>(new QtTimer); };
}

}  // namespace ui
