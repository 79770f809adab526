/*
 * Runs the work in a forked child that streams its text back through a pipe, while the parent
 * reads it under a monotonic deadline and a byte cap. The child may be held to an address-space
 * limit, and ends with _exit. The parent kills the child on a timeout or overflow, reaps it in
 * every case, and hands out the text only when the child exited with status 0.
 */
#include "kit/childrun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace kit {

namespace {

// Reads CLOCK_MONOTONIC directly, so a clock set through SetMonotonicClock does not move this
// deadline.
int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Retries waitpid when a signal interrupts it, so the child is not left a zombie.
int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define MON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MON_ASAN 1
#endif
#endif

bool ChildMemoryBounded() {
#ifdef MON_ASAN
    return false;
#else
    return true;
#endif
}

ChildResult RunInChild(const std::function<std::string()> &work, const ChildLimits &limits, std::string *out) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends from surviving an exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return ChildResult::NoChild;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return ChildResult::NoChild;
    }
    if (pid == 0) {
        close(fds[0]);
        // A reader gone away must end the child, not leave it writing.
        signal(SIGPIPE, SIG_DFL);
        // A reader that grows without end fails its allocation here instead
        // of taking the machine's memory.
        if (limits.maxMemoryBytes && ChildMemoryBounded()) {
            const rlimit r{limits.maxMemoryBytes, limits.maxMemoryBytes};
            setrlimit(RLIMIT_AS, &r);
        }
        // Nothing may leave this block: an exception unwinding here would
        // carry a copy of the parent program on past the call.
        std::string text;
        try {
            text = work();
        } catch (...) {
            // Exit codes: 3 for a throw, 2 for a failed pipe write, 0 after all text is written;
            // the parent reads any non-zero code as Failed.
            _exit(3);
        }
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(2);
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string in;
    char buf[65536];
    ChildResult verdict = ChildResult::Ok;
    // -1 means no deadline; timeoutMs 30000 at 1000 ms gives a deadline of 31000.
    const int64_t deadline = limits.timeoutMs < 0 ? -1 : NowMs() + limits.timeoutMs;
    for (;;) {
        int wait = -1;
        if (deadline >= 0) {
            const int64_t left = deadline - NowMs();
            // Recomputed on each pass, so interrupted polls and many reads share one budget; once
            // it has passed, poll waits 0 ms.
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            verdict = ChildResult::TimedOut;
            break;
        }
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Checked before appending, so the text never exceeds maxBytes: with a limit of 100, 90
        // bytes held and a 20-byte read give TooLarge.
        if (in.size() + static_cast<size_t>(n) > limits.maxBytes) {
            verdict = ChildResult::TooLarge;
            break;
        }
        in.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    // Killing before reaping keeps Reap from waiting on a child that is still looping or blocked.
    if (verdict != ChildResult::Ok) kill(pid, SIGKILL);
    const int status = Reap(pid);
    if (verdict != ChildResult::Ok) return verdict;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ChildResult::Failed;
    if (out) *out = std::move(in);
    return ChildResult::Ok;
}

const char *ChildResultText(ChildResult r) {
    switch (r) {
    case ChildResult::Ok: return "done";
    case ChildResult::Failed: return "crashed";
    case ChildResult::TooLarge: return "too large";
    case ChildResult::TimedOut: return "took too long";
    case ChildResult::NoChild: return "cannot start a reader process";
    }
    return "?";
}

}  // namespace kit
