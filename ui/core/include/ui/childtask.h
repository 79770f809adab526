// A reader's work in a child process without blocking the thread that asked
// for it: a worker thread waits for the child, the outcome comes back on
// the asking thread's loop, and Cancel() kills the child. Wait() turns that
// loop until the end, so a window repaints and its timers run meanwhile.
#pragma once
#include <QObject>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "kit/childrun.h"

namespace ui {

class ChildTask : public QObject {
    Q_OBJECT
public:
    ChildTask(std::function<std::string()> work, kit::ChildLimits limits);
    ~ChildTask() override;

    void Start();
    // Kills the child; the task then finishes as Failed and Cancelled().
    void Cancel();
    // Returns once the task has finished, running this thread's loop.
    void Wait();

    bool Finished() const { return finished_; }
    bool Cancelled() const { return cancelled_; }
    kit::ChildResult Result() const { return result_; }
    const std::string &Text() const { return text_; }
    // The child's process id once it has started its work; 0 before.
    int ChildPid();

signals:
    // On the thread that made the task.
    void finished();

private:
    void Done();

    std::function<std::string()> work_;
    kit::ChildLimits limits_;
    std::thread worker_;
    int pidPipe_[2] = {-1, -1};
    int pid_ = 0;
    std::atomic<bool> ended_{false};  // the child has been reaped
    bool finished_ = false;
    bool cancelled_ = false;
    kit::ChildResult result_ = kit::ChildResult::NoChild;
    std::string text_;
};

}  // namespace ui
