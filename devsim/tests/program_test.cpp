// The devsim program: its command line, its start-up line and its log.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/frame.h"

namespace {

// The program's path comes from MON_BINARY_DIR when it is set, else the current directory, so the
// tests run from the build tree or beside the binary.
std::string Bin() { return std::string(getenv("MON_BINARY_DIR") ? getenv("MON_BINARY_DIR") : ".") + "/bin/devsim"; }

struct Child {
    pid_t pid = -1;
    int out = -1, err = -1;
};

// Starts the program with args behind two pipes, one for standard output and one for standard
// error, and returns their read ends. A failed pipe call returns a Child whose pid is -1. A failed
// exec makes the child exit with 127, which Wait reports as an ordinary exit code.
Child Spawn(std::vector<std::string> args) {
    int o[2], e[2];
    if (pipe(o) != 0 || pipe(e) != 0) return {};
    Child c;
    c.pid = fork();
    // In the child, the pipes' write ends become descriptors 1 and 2, and the read ends are closed
    // so that only the parent reads them.
    if (c.pid == 0) {
        dup2(o[1], 1);
        dup2(e[1], 2);
        close(o[0]);
        close(e[0]);
        std::vector<char *> argv;
        std::string bin = Bin();
        // argv points into bin and into the strings of args, which live until execv replaces the
        // process; the list ends with the null that execv requires.
        argv.push_back(bin.data());
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    // The parent closes its copies of the write ends; otherwise ReadAll would never see
    // end-of-file after the child exits.
    close(o[1]);
    close(e[1]);
    c.out = o[0];
    c.err = e[0];
    return c;
}

// Reads fd until a newline arrives or 5 s pass.
std::string ReadLine(int fd) {
    std::string s;
    char ch;
    pollfd p{fd, POLLIN, 0};
    // It reads one byte at a time so nothing after the newline is consumed. Each byte gets its own
    // 5 s wait, and a timeout or end-of-file returns what has arrived so far, without a newline.
    while (poll(&p, 1, 5000) > 0 && read(fd, &ch, 1) == 1) {
        if (ch == '\n') break;
        s += ch;
    }
    return s;
}

// Blocks until end-of-file, that is, until the child and every copy of the write end have closed
// it.
std::string ReadAll(int fd) {
    std::string s;
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives its status; a death by signal gives 128 plus the signal number, so
    // SIGTERM (15) yields 143 and fails a comparison with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(Program, RefusesBadCommandLinesWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *says;
    } cases[] = {
        {{}, 2, "choose --pty, --tcp or --serial"},
        {{"--tcp", "127.0.0.1"}, 2, "HOST:PORT"},
        {{"--tcp", "127.0.0.1:99999"}, 2, "bad TCP port"},
        {{"--pty", "--baud", "fast"}, 2, "bad baud rate"},
        {{"--pty", "--fault", "explode"}, 2, "unknown fault kind"},
        {{"--pty", "--frobnicate"}, 2, "unknown option"},
        {{"--device", "toaster", "--pty"}, 1, "unknown device"},
        {{"--pty", "--scenario", "/nonexistent/s.ini"}, 1, "cannot read scenario file"},
        {{"--serial", "/nonexistent/ttyX"}, 1, "cannot open /nonexistent/ttyX"},
        {{"--tcp", "300.1.1.1:0"}, 1, "not an IPv4 address"},
    };
    // Standard error is drained to end-of-file before waiting, so the child is never left writing
    // into a full stderr pipe, and the message is complete when the exit code is checked.
    for (auto &c : cases) {
        Child ch = Spawn(c.args);
        std::string err = ReadAll(ch.err);
        close(ch.out);
        close(ch.err);
        EXPECT_EQ(Wait(ch.pid), c.code) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

TEST(Program, OutsideFilesNeverHangItNorGetDeleted) {
    const std::string dir = std::string(getenv("MON_BINARY_DIR") ? getenv("MON_BINARY_DIR") : "/tmp");
    const std::string fifo = dir + "/devsim_program_test.fifo";
    const std::string big = dir + "/devsim_program_test_big.ini";
    const std::string mine = dir + "/devsim_program_test_users_file";
    // Removes a fifo left by an earlier run, because mkfifo fails when the name already exists.
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        std::ofstream b(big);
    }
    // 17 << 20 is 17 MiB (17825792 bytes); the empty file is extended without any data being
    // written.
    ASSERT_EQ(truncate(big.c_str(), 17 << 20), 0);  // sparse: no disk used
    {
        std::ofstream u(mine);
        u << "keep me\n";
    }
    struct Case {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"--pty", "--scenario", fifo}, "不是普通文件"},  // would block on open
        {{"--pty", "--scenario", "/dev/zero"}, "不是普通文件"},
        {{"--pty", "--scenario", big}, "文件过大"},
        {{"--pty", "--link", mine}, "not a pseudo-terminal link"},
    };
    // Each case must end with exit code 1. A program that opened the fifo for reading would block
    // here, since no writer ever opens it.
    for (auto &c : cases) {
        Child ch = Spawn(c.args);
        std::string err = ReadAll(ch.err);
        close(ch.out);
        close(ch.err);
        EXPECT_EQ(Wait(ch.pid), 1) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    // The regular file that was offered as --link must still hold its text after the refusal.
    std::ifstream u(mine);
    std::string kept;
    std::getline(u, kept);
    EXPECT_EQ(kept, "keep me");

    // A link an earlier run left behind is replaced.
    const std::string stale = dir + "/devsim_program_test_stale";
    unlink(stale.c_str());
    // The link is created dangling, pointing at /dev/pts/9999, and after start-up it must point
    // somewhere else.
    ASSERT_EQ(symlink("/dev/pts/9999", stale.c_str()), 0);
    Child ch = Spawn({"--pty", "--link", stale});
    // The first output line names the link, and it is read before readlink so the program has
    // finished setting up the link.
    EXPECT_NE(ReadLine(ch.out).find(stale), std::string::npos);
    char target[256] = {};
    ASSERT_GT(readlink(stale.c_str(), target, sizeof target - 1), 0);
    EXPECT_STRNE(target, "/dev/pts/9999");
    kill(ch.pid, SIGTERM);
    // The program must catch SIGTERM and exit normally, since Wait returns 0 only for an exit with
    // status 0.
    EXPECT_EQ(Wait(ch.pid), 0);
    close(ch.out);
    close(ch.err);
    unlink(fifo.c_str());
    unlink(big.c_str());
    unlink(mine.c_str());
}

TEST(Program, HelpAndVersionAnswerOnStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {{{"--help"}, "usage: devsim"}, {{"-h"}, "--fault"}, {{"--version"}, "devsim 2."}};
    for (auto &c : cases) {
        Child ch = Spawn(c.args);
        std::string err = ReadAll(ch.err);
        std::string out = ReadAll(ch.out);
        close(ch.out);
        close(ch.err);
        EXPECT_EQ(Wait(ch.pid), 0) << err;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_TRUE(err.empty()) << err;
    }
}

TEST(Program, ServesOnAPtyLogsEachFrameAndCleansUp) {
    const std::string dir = std::string(getenv("MON_BINARY_DIR") ? getenv("MON_BINARY_DIR") : "/tmp");
    const std::string link = dir + "/devsim_program_test_link";
    const std::string log = dir + "/devsim_program_test.log";
    // The log is removed first so that text from an earlier run cannot satisfy the checks at the
    // end.
    unlink(log.c_str());
    // The duplicate fault with times=1 makes the first reply go out twice, which the comparison
    // with reply + reply checks.
    Child ch = Spawn({"--device", "qel", "--pty", "--link", link, "--log", log, "--fault", "duplicate times=1"});
    std::string first = ReadLine(ch.out);
    EXPECT_NE(first.find("qel device on /dev/pts/"), std::string::npos) << first;
    EXPECT_NE(first.find(link), std::string::npos) << first;

    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. Raw mode stops
    // the line discipline from translating CR, echoing input or buffering lines.
    int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    std::string ask = kit::ComposeFrame("20", 1, 0x90, 0x50, "");
    ASSERT_EQ(write(fd, ask.data(), ask.size()), ssize_t(ask.size()));
    std::string got;
    char buf[256];
    pollfd p{fd, POLLIN, 0};
    // Reads until at least 36 bytes have arrived or 3 s pass with nothing new.
    while (got.size() < 36 && poll(&p, 1, 3000) > 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    std::string reply = kit::ComposeFrame("20", 1, 0x90, 0x00, "");
    EXPECT_EQ(got, reply + reply);

    // SIGUSR1: an active report, unasked.
    kill(ch.pid, SIGUSR1);
    // The unasked report is read up to its CR, and only its first nine bytes are checked.
    got.clear();
    while (got.find('\r') == std::string::npos && poll(&p, 1, 3000) > 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    EXPECT_EQ(got.substr(0, 9), "~200190E1") << got;
    close(fd);

    kill(ch.pid, SIGTERM);
    EXPECT_EQ(Wait(ch.pid), 0);
    close(ch.out);
    close(ch.err);
    EXPECT_NE(access(link.c_str(), F_OK), 0) << "the link outlives the program";
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::string l = text.str();
    // A log line shows the frame without its last byte, which it writes as <CR>, followed by the
    // decoded fields; the reply's line also carries the fault's tag.
    EXPECT_NE(l.find("RX " + ask.substr(0, ask.size() - 1) + "<CR> | ADR 01 CID2 50"), std::string::npos) << l;
    EXPECT_NE(l.find("TX " + reply.substr(0, reply.size() - 1) + "<CR> | RTN 00 [duplicate]"), std::string::npos) << l;
}
