/*
 * Shares state in globals, because a signal handler cannot reach an object. The constructor makes
 * a non-blocking pipe, stores the write end for the handler, saves the previous actions and
 * watches the read end. Drain reads the queued numbers and calls onSignal once per byte. The
 * destructor restores the actions and closes both ends.
 */
#include "ui/stopsignals.h"

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ui {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
// Atomic because the handler reads it at any moment; -1 means no watcher, which is also what lets
// a second one refuse.
std::atomic<int> g_writeFd{-1};
int g_readFd = -1;
// The earlier actions, in kSignals order, put back by the destructor.
struct sigaction g_previous[kSignals.size()];

void OnSignal(int signal) {
    // errno is kept because the interrupted code may be reading it when write changes it.
    const int saved = errno;
    // One byte per signal; these numbers fit.
    const unsigned char b = static_cast<unsigned char>(signal);
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    // A full pipe means the loop has signals enough waiting already.
    if (fd >= 0 && ::write(fd, &b, 1) < 0) {
    }
    errno = saved;
}

}  // namespace

QString StopSignals::Name(int signal) {
    switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QString::number(signal);
    }
}

StopSignals::StopSignals() {
    if (g_writeFd.load() >= 0) return;
    int fds[2];
    // Non-blocking, so the handler never waits on a full pipe and Drain ends on an empty one.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_readFd = fds[0];
    g_writeFd.store(fds[1]);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal carry on.
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
    notifier_ = std::make_unique<QSocketNotifier>(g_readFd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
    installed_ = true;
}

StopSignals::~StopSignals() {
    if (!installed_) return;
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    notifier_.reset();
    // Cleared before closing, so a late signal finds -1 and writes nothing.
    const int w = g_writeFd.exchange(-1);
    ::close(w);
    ::close(g_readFd);
    g_readFd = -1;
}

void StopSignals::Drain() {
    unsigned char buf[16];
    for (;;) {
        const ssize_t n = ::read(g_readFd, buf, sizeof buf);
        // 0, or -1 once the non-blocking pipe is empty, ends the drain.
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal) onSignal(buf[i]);
    }
}

}  // namespace ui
