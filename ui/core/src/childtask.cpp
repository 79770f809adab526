/*
 * Runs a piece of work in a child process, driven from a worker thread, and brings its result back
 * to this object's thread as the finished signal. Start creates a pid pipe and the thread. The
 * child first writes its pid into that pipe, so Cancel can kill it. When the child ends, the
 * worker queues Done on the owning loop, which joins the thread and publishes the result and text.
 * Wait runs a local event loop until finished arrives.
 */
#include "ui/childtask.h"

#include <QEventLoop>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ui {

ChildTask::ChildTask(std::function<std::string()> work, kit::ChildLimits limits)
    : work_(std::move(work)), limits_(limits) {}

ChildTask::~ChildTask() {
    if (worker_.joinable()) {
        // Cancel before join, so destruction does not wait for work that nobody needs any more.
        Cancel();
        worker_.join();
    }
    for (int fd : pidPipe_)
        if (fd >= 0) ::close(fd);
}

void ChildTask::Start() {
    // Start takes effect only once: a running thread or a finished task ignores it.
    if (worker_.joinable() || finished_) return;
    // Without the pipe both ends become -1, so the child writes no pid and Cancel finds none to
    // kill.
    if (::pipe2(pidPipe_, O_CLOEXEC) != 0) pidPipe_[0] = pidPipe_[1] = -1;
    const int pidOut = pidPipe_[1];
    worker_ = std::thread([this, pidOut] {
        std::string text;
        const kit::ChildResult r = kit::RunInChild(
            [this, pidOut] {
                // The first thing the child does: say who it is, so a cancel
                // can end it.
                const pid_t self = ::getpid();
                if (pidOut >= 0 && ::write(pidOut, &self, sizeof self) < 0) {
                }
                return work_();
            },
            limits_, &text);
        // Set before Done is queued, so a Cancel arriving in between does not kill a pid that has
        // already ended.
        ended_ = true;
        // Queued, so result_ and text_ are written and finished is emitted on this object's
        // thread, not the worker's.
        QMetaObject::invokeMethod(
            this,
            [this, r, t = std::move(text)]() mutable {
                result_ = r;
                text_ = std::move(t);
                Done();
            },
            Qt::QueuedConnection);
    });
}

int ChildTask::ChildPid() {
    if (pid_ == 0 && pidPipe_[0] >= 0) {
        // Written right after the fork: a short wait at most.
        pollfd p{pidPipe_[0], POLLIN, 0};
        pid_t pid = 0;
        // The pid is read at most once; after the 2 s poll times out pid_ stays 0, and a later
        // call tries again.
        if (::poll(&p, 1, 2000) == 1 && ::read(pidPipe_[0], &pid, sizeof pid) == sizeof pid) pid_ = pid;
    }
    return pid_;
}

void ChildTask::Cancel() {
    if (finished_ || cancelled_ || !worker_.joinable()) return;
    cancelled_ = true;
    // Once the child has ended no pid is looked up, so nothing is killed.
    const int pid = ended_ ? 0 : ChildPid();
    if (pid > 0 && !ended_) ::kill(pid, SIGKILL);
}

void ChildTask::Done() {
    if (worker_.joinable()) worker_.join();
    // A cancelled task reports Failed whatever the child returned, and text survives only an Ok
    // result.
    if (cancelled_) result_ = kit::ChildResult::Failed;
    if (result_ != kit::ChildResult::Ok) text_.clear();
    finished_ = true;
    emit finished();
}

void ChildTask::Wait() {
    if (finished_ || !worker_.joinable()) return;
    QEventLoop loop;
    connect(this, &ChildTask::finished, &loop, &QEventLoop::quit);
    // The queued Done cannot run before exec starts, so the finished signal cannot be missed
    // between the check and the loop.
    if (!finished_) loop.exec();
}

}  // namespace ui
