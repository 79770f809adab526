// SIGTERM, SIGINT and SIGHUP as ordinary events on the owning thread's
// loop: the handler only writes the number into a pipe, and a socket
// notifier hands it on, so what a program does to stop (close its ports,
// write its files whole) runs where it is safe. One watcher at a time; the
// previous handlers come back when it is destroyed.
#pragma once
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace ui {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // False when the pipe or a handler could not be set up (another watcher
    // is alive, or the system refused).
    bool Installed() const { return installed_; }
    // Called once per signal received, with its number.
    std::function<void(int signal)> onSignal;

    // The shell's convention: 128 + the number (130 for SIGINT, 143 for
    // SIGTERM, 129 for SIGHUP).
    static int ExitCode(int signal) { return 128 + signal; }
    // "SIGTERM", "SIGINT", "SIGHUP", or the number.
    static QString Name(int signal);

private:
    void Drain();

    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};

}  // namespace ui
