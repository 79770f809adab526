#include "kit/childrun.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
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

}  // namespace
