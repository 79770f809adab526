#include "kit/childrun.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

using kit::ChildLimits;
using kit::ChildResult;
using kit::RunInChild;

TEST(RunInChild, TakesBackTheTextAndCatchesWhatEndsTheChild) {
    std::string out;
    // Larger than a pipe's buffer: the parent must read while the child writes.
    const std::string big(1 << 20, 'x');
    EXPECT_EQ(RunInChild([&] { return big; }, {}, &out), ChildResult::Ok);
    EXPECT_EQ(out, big);

    struct Case {
        const char *what;
        std::function<std::string()> work;
        ChildLimits limits;
        ChildResult expected;
    };
    const Case cases[] = {
        {"segfault", [] { raise(SIGSEGV); return std::string(); }, {}, ChildResult::Failed},
        {"abort", [] { abort(); return std::string(); }, {}, ChildResult::Failed},
        {"exit status", [] { _exit(3); return std::string(); }, {}, ChildResult::Failed},
        {"flood", [] { return std::string(4096, 'y'); }, {1024, 30000, 0}, ChildResult::TooLarge},
        // A deadline already passed: the hung child is killed at once.
        {"hang", [] { for (;;) pause(); return std::string(); }, {1024, 0, 0}, ChildResult::TimedOut},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (kit::ChildMemoryBounded())
        all.push_back({"memory", [] {
                           std::string grow;
                           for (;;) grow.append(1 << 20, 'z');
                           return grow;
                       },
                       {1024, -1, 64u << 20}, ChildResult::Failed});
    for (const Case &c : all) {
        out = "kept";
        EXPECT_EQ(RunInChild(c.work, c.limits, &out), c.expected) << c.what;
        EXPECT_EQ(out, "kept") << c.what;  // nothing half-read is handed out
    }
}

TEST(RunInChild, AThrowIsAFailureAndTheChildNeverComesBack) {
    const pid_t self = ::getpid();
    int seen[2];
    ASSERT_EQ(::pipe(seen), 0);
    ChildResult r = ChildResult::Ok;
    std::string out = "kept";
    try {
        r = RunInChild([]() -> std::string { throw std::runtime_error("reader gave up"); }, {}, &out);
    } catch (...) {
    }
    // Past the call in any process but this one: a copy of the test program
    // is running on. It says so and leaves.
    if (::getpid() != self) {
        (void)!::write(seen[1], "x", 1);
        _exit(0);
    }
    ::close(seen[1]);
    char c = 0;
    EXPECT_EQ(::read(seen[0], &c, 1), 0) << "the child went on past RunInChild";
    ::close(seen[0]);
    EXPECT_EQ(r, ChildResult::Failed);
    EXPECT_EQ(out, "kept");
}

}  // namespace
