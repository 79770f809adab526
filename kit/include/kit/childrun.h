// Runs a piece of work in a child process and takes back what it wrote.
// For third-party readers that are not hardened against damaged files: a
// crash, a loop or a flood in the reader ends the child, never the program.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace kit {

enum class ChildResult {
    Ok,
    Failed,    // the work ended with a signal or a non-zero status
    TooLarge,  // it wrote more than the limit; the child was killed
    TimedOut,  // it did not finish in time; the child was killed
    NoChild,   // no process could be started
};

struct ChildLimits {
    size_t maxBytes = 256u << 20;
    // Milliseconds; a negative value waits without end.
    int timeoutMs = 30000;
    // Address space of the child; 0 for none. Not applied in builds with
    // AddressSanitizer, whose shadow memory needs terabytes of it.
    size_t maxMemoryBytes = size_t{2} << 30;
};

// False when the memory bound is not applied in this build.
bool ChildMemoryBounded();

// work runs in a forked child; the text it returns is the parent's *out
// when the result is Ok. The child ends with _exit whatever work does (a
// throw is Failed): no destructors, no atexit handlers of the parent run there.
ChildResult RunInChild(const std::function<std::string()> &work, const ChildLimits &limits, std::string *out);

// "crashed", "too large", ... for messages.
const char *ChildResultText(ChildResult r);

}  // namespace kit
