// Stop signals arrive as events on the loop, one call per signal, and the
// handlers before the watcher come back after it.
#include <gtest/gtest.h>

#include <csignal>

#include "ui/stopsignals.h"
#include "ui/testloop.h"

// Two raised signals arrive later on the event loop, in order, and SIGHUP's handler is restored
// when the watcher is destroyed.
TEST(StopSignals, EachSignalOnceOnTheLoopAndThePreviousHandlersBack) {
    ui::testloop::App();
    struct sigaction before {};
    // SIGHUP's disposition is saved before the watcher exists, to compare after the block ends.
    sigaction(SIGHUP, nullptr, &before);
    std::vector<int> got;
    {
        ui::StopSignals stops;
        ASSERT_TRUE(stops.Installed());
        ui::StopSignals second;
        // While the first watcher is alive, a second one reports that it is not installed.
        EXPECT_FALSE(second.Installed()) << "one watcher at a time";
        stops.onSignal = [&](int s) { got.push_back(s); };
        std::raise(SIGHUP);
        std::raise(SIGINT);
        // raise runs the handler before it returns, yet the callback has not run, so delivery is
        // deferred; Until turns the loop until both calls arrive.
        EXPECT_TRUE(got.empty()) << "nothing runs inside the handler";
        ASSERT_TRUE(ui::testloop::Until([&] { return got.size() == 2; }));
    }
    EXPECT_EQ(got, (std::vector<int>{SIGHUP, SIGINT}));
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    struct Name {
        int signal;
        const char *name;
        int exitCode;
    } names[] = {{SIGTERM, "SIGTERM", 143}, {SIGINT, "SIGINT", 130}, {SIGHUP, "SIGHUP", 129}};
    for (const Name &n : names) {
        EXPECT_EQ(ui::StopSignals::Name(n.signal), QString::fromLatin1(n.name));
        EXPECT_EQ(ui::StopSignals::ExitCode(n.signal), n.exitCode);
    }
}
