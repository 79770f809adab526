/*
 * Copies memory that may belong to a mapped file, turning a SIGBUS raised during the copy into a
 * false return instead of a crash. Install puts OnBus in place once per process and keeps the
 * earlier handler. CopyFromMapping arms a per-thread jump buffer around memcpy. When that buffer
 * is armed, OnBus jumps back to it; otherwise it hands the signal on to the earlier handler or to
 * the default action.
 */
#include "kit/mapcopy.h"

#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace kit {

namespace {

// volatile: the stores around the copy must not be folded away.
thread_local sigjmp_buf *volatile tGuard = nullptr;
struct sigaction gPrevious {};

void OnBus(int sig, siginfo_t *info, void *ctx) {
    if (sigjmp_buf *g = tGuard) {
        // Disarmed before jumping, so a second fault in this thread after the copy is treated as
        // someone else's signal.
        tGuard = nullptr;
        siglongjmp(*g, 1);
    }
    // Not ours: what was there before decides.
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction) return gPrevious.sa_sigaction(sig, info, ctx);
    } else if (gPrevious.sa_handler != SIG_IGN && gPrevious.sa_handler != SIG_DFL) {
        return gPrevious.sa_handler(sig);
    }
    signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);
}

void Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = OnBus;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGBUS, &sa, &gPrevious);
    });
}

}  // namespace

bool CopyFromMapping(void *dst, const void *src, size_t n) {
    Install();
    sigjmp_buf guard;
    // Returns here with nonzero after OnBus jumps. The second argument restores the signal mask on
    // that return.
    if (sigsetjmp(guard, 1) != 0) return false;
    tGuard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(dst, src, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tGuard = nullptr;
    return true;
}

}  // namespace kit
