// A timer tests fire by hand; it records the interval of every start.
#pragma once
#include <vector>

#include "ui/timer.h"

namespace ui {

// For tests: records every start and fires only when told to.
class ManualTimer : public ITimer {
public:
    void Start(int intervalMs) override {
        interval_ = intervalMs;
        Start();
    }
    void Start() override {
        active_ = true;
        starts_.push_back(interval_);
    }
    void Stop() override { active_ = false; }
    bool IsActive() const override { return active_; }
    int Interval() const override { return interval_; }
    void SetInterval(int intervalMs) override { interval_ = intervalMs; }

    // Runs the timeout once if the timer is active; false otherwise.
    bool Fire() {
        if (!active_) return false;
        Expired();
        return true;
    }
    // Intervals of every start, oldest first.
    const std::vector<int> &Starts() const { return starts_; }

private:
    bool active_ = false;
    int interval_ = 1000;
    std::vector<int> starts_;
};

}  // namespace ui
