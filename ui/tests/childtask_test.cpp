// A reader's child process waited for without blocking the asking thread:
// the loop turns meanwhile, the outcome arrives on that thread, and a
// cancel ends the child.
#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "kit/readerrun.h"
#include "ui/childtask.h"
#include "ui/testloop.h"

namespace {

// The work waits for a byte the asking thread writes from a timer: the
// task can only end if that thread's loop turned while it waited.
TEST(ChildTask, TheLoopTurnsWhileTheChildWorksAndTheTextComesBackOnTheAskingThread) {
    ui::testloop::App();
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    ui::ChildTask task(
        [&go] {
            char c = 0;
            return ::read(go[0], &c, 1) == 1 ? std::string("read ") + c : std::string();
        },
        kit::ChildLimits{});
    QThread *deliveredOn = nullptr;
    QObject::connect(&task, &ui::ChildTask::finished, [&] { deliveredOn = QThread::currentThread(); });
    QTimer kick;
    QObject::connect(&kick, &QTimer::timeout, [&] {
        kick.stop();
        ASSERT_EQ(::write(go[1], "x", 1), 1);
    });
    kick.start(0);
    task.Start();
    task.Wait();
    ::close(go[0]);
    ::close(go[1]);
    EXPECT_TRUE(task.Finished());
    EXPECT_EQ(task.Result(), kit::ChildResult::Ok);
    EXPECT_EQ(task.Text(), "read x");
    EXPECT_FALSE(task.Cancelled());
    EXPECT_EQ(deliveredOn, QThread::currentThread());
}

TEST(ChildTask, CancelKillsTheChildAndFinishesAsCancelled) {
    ui::testloop::App();
    ui::ChildTask task(
        [] {
            for (;;) ::pause();  // a reader in a loop
            return std::string();
        },
        kit::ChildLimits{});
    task.Start();
    const int pid = task.ChildPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0) << "the child runs";
    QTimer::singleShot(0, &task, &ui::ChildTask::Cancel);  // "取消" pressed while waiting
    task.Wait();
    EXPECT_TRUE(task.Cancelled());
    EXPECT_EQ(task.Result(), kit::ChildResult::Failed);
    EXPECT_TRUE(task.Text().empty());
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1) << "killed and reaped";
    EXPECT_EQ(errno, ESRCH);
}

// The readers go through the installed runner, and back to RunInChild
// without one.
TEST(ReaderRun, AnInstalledRunnerTakesTheReadsAndCanReportACancel) {
    int calls = 0;
    kit::SetReaderRunner([&](const std::function<std::string()> &, const kit::ChildLimits &, std::string *,
                             bool *cancelled) {
        ++calls;
        if (cancelled) *cancelled = true;
        return kit::ChildResult::Failed;
    });
    bool cancelled = false;
    std::string out;
    EXPECT_EQ(kit::RunReader([] { return std::string("x"); }, {}, &out, &cancelled), kit::ChildResult::Failed);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(calls, 1);
    kit::SetReaderRunner({});
    EXPECT_EQ(kit::RunReader([] { return std::string("x"); }, {}, &out, &cancelled), kit::ChildResult::Ok);
    EXPECT_EQ(out, "x");
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(calls, 1);
}

}  // namespace
