/*
 * Runs a concurrency trial of the queue calls across processes. Run seeds s.rows pending requests
 * for collector 7 plus two for collector 8. It then forks s.workers children that each connect,
 * wait at a shared gate, and call the Qel or Hv variant until collector 7's queue is drained. Each
 * child sends every record number it got, and any fault, through its own pipe. The parent gathers
 * these into Outcome.received, reaps each child, then reads back every collector-7 row's state and
 * time and counts touched collector-8 rows.
 */
#include "race.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "ctrlqueue/ctrlqueue.h"
#include "kit/clock.h"

namespace race {
namespace {

// The child's index, set in Worker, becomes the seconds of its clock. Each worker therefore stamps
// its own time, which WorkerStamp reproduces as text.
int g_worker = 0;

kit::LocalTime WorkerClock() { return kit::LocalTime{2031, 6, 1, 10, 20, g_worker, 0, 7}; }

// Builds "~code-p0\r" exactly as the failure tests do; for example, code 2000 with params[0]=1
// gives length 8.
void Compose(int code, int, const double *params, int *length, char *text) {
    std::string frame = "~" + std::to_string(code) + "-" + std::to_string(static_cast<int>(params[0])) + "\r";
    std::memcpy(text, frame.c_str(), frame.size() + 1);
    *length = static_cast<int>(frame.size());
}

// Retries after EINTR and after partial writes. It stops silently on an error or a zero-byte
// write.
void WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Reads until end of file, which arrives only after every holder of the write end has closed it.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(chunk, static_cast<size_t>(n));
    }
}

// Assembles a little-endian 32-bit value; for example, bytes 02 00 00 00 give 2.
int32_t Le32(const unsigned char *p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Runs in the child: reports "R number" per record received, "E text" per
// fault, and leaves with _exit, so nothing of the parent's is torn down.
[[noreturn]] void Worker(int index, const std::string &connection, const Setup &s, int readyFd, int goFd, int outFd) {
    g_worker = index;
    kit::SetWallClock(&WorkerClock);
    std::string out;
    testdb::Connection c;
    // The ready byte is sent even when connecting failed, so the parent's gate count cannot hang.
    // The error is written only after the gate opens.
    bool connected = c.Open(connection);
    if (!connected) out += "E connect: " + c.Error() + "\n";
    char byte = 1;
    WriteAll(readyFd, std::string(1, byte));
    // The parent never writes to the go pipe. Closing its write end makes this read return end of
    // file in every child at once.
    while (read(goFd, &byte, 1) < 0 && errno == EINTR) {
    }
    if (!connected) {
        WriteAll(outFd, out);
        _exit(1);
    }

    unsigned char buf[1024];
    // Caps the calls, so a queue that never drains ends with an error instead of looping forever.
    const int maxCalls = s.rows * 4 + 1000;
    bool drained = false;
    for (int call = 0; call < maxCalls && !drained; ++call) {
        int n = s.variant == Variant::Qel
                    ? ctrlqueue::QelGetControlCode(c.Handle(), 7, buf, sizeof buf, &Compose, nullptr)
                    : ctrlqueue::HvGetControlCode(c.Handle(), 7, buf, sizeof buf, &Compose, nullptr, "hvproto.so");
        int position = 0;
        for (int i = 0; i < n; ++i) {
            // Each record has 14 header bytes followed by length payload bytes. Bytes 8 to 11 hold
            // the request number and bytes 12 and 13 the length. For example, a first record of
            // length 8 puts the next record at position 22.
            int number = Le32(buf + position + 8);
            int length = buf[position + 12] | buf[position + 13] << 8;
            position += 14 + length;
            out += "R " + std::to_string(number) + "\n";
            // Every completeEvery-th number is completed with state 2 right after it arrives. A
            // result other than 1 is reported as a fault.
            if (s.completeEvery > 0 && number % s.completeEvery == 0 &&
                ctrlqueue::SetControlState(c.Handle(), number, 2, nullptr) != 1) {
                out += "E completing " + std::to_string(number) + " failed\n";
            }
        }
        // An empty call ends the loop only when a count confirms nothing is pending. Rows still
        // pending mean the loop calls again.
        if (n == 0) {
            drained = c.Scalar("select count(*) from ControlQueue where CollectID=7 and CompleteState=0") == "0";
        }
    }
    if (!drained) out += "E gave up with rows pending\n";
    WriteAll(outFd, out);
    _exit(0);
}

// Clears and refills the config so that both unit types map to channel 101. Queued rows are
// inserted 100 per statement; for example, rows=250 takes three statements: 1-100, 101-200 and
// 201-250.
bool Seed(testdb::Connection &c, const Setup &s, std::string &error) {
    const char *fixed[] = {
        "delete from ControlQueue", "delete from CfgSpUnitType", "delete from CfgSpUnit", "delete from CfgSpCode",
        "delete from CfgChannel",
        "insert into CfgSpUnitType values (1,'qelproto.dll')", "insert into CfgSpUnitType values (2,'hvproto.so')",
        "insert into CfgSpUnit values (5,1)", "insert into CfgSpUnit values (6,2)",
        "insert into CfgSpCode values (5,50)", "insert into CfgSpCode values (6,60)",
        "insert into CfgChannel values (50,101)", "insert into CfgChannel values (60,101)",
        // Another collector's rows, which nobody here may take.
        "insert into ControlQueue values (100001,8,'101,2000,3,,1,,1,',0,null)",
        "insert into ControlQueue values (100002,8,'101,2000,3,,1,,1,',0,null)",
    };
    for (const char *sql : fixed) {
        if (!c.Exec(sql)) {
            error = c.Error();
            return false;
        }
    }
    for (int first = 1; first <= s.rows; first += 100) {
        std::string sql = "insert into ControlQueue values ";
        for (int n = first; n < first + 100 && n <= s.rows; ++n) {
            sql += (n == first ? "(" : ",(") + std::to_string(n) + ",7,'101,2000,3,,1,,1,',0,null)";
        }
        if (!c.Exec(sql)) {
            error = c.Error();
            return false;
        }
    }
    return true;
}

}  // namespace

const char *VariantName(Variant v) { return v == Variant::Qel ? "qel" : "hv"; }

std::string WorkerStamp(int worker) {
    char b[32];
    std::snprintf(b, sizeof b, "2031-06-01 10:20:%02d", worker);
    return b;
}

// A number received by k workers adds k-1. For example, one received by workers 0 and 2 counts
// once.
int Outcome::Duplicates() const {
    int extra = 0;
    for (const auto &[number, workers] : received) extra += static_cast<int>(workers.size()) - 1;
    return extra;
}

Outcome Run(const testdb::TestDatabase &db, const Setup &s, int lockWaitMs) {
    Outcome o;
    testdb::Connection c;
    std::string error;
    if (!c.Open(db.ConnectionString(lockWaitMs)) || !Seed(c, s, error)) {
        o.errors.push_back("seeding: " + c.Error() + error);
        return o;
    }

    // Each worker writes one byte to ready once it has connected. Closing go's write end is the
    // start signal for all of them.
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) {
        o.errors.push_back("pipe failed");
        return o;
    }
    std::vector<pid_t> pids;
    std::vector<int> outs;
    const std::string connection = db.ConnectionString(lockWaitMs);
    for (int i = 0; i < s.workers; ++i) {
        int out[2];
        if (pipe(out) != 0) break;
        pid_t pid = fork();
        // The child closes the pipe ends it does not use, including the read ends of earlier
        // workers' output pipes.
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);
            close(out[0]);
            for (int fd : outs) close(fd);
            Worker(i, connection, s, ready[1], go[0], out[1]);
        }
        // The parent drops its copy of the write end, so ReadAll sees end of file once the child
        // exits.
        close(out[1]);
        // A failed fork stops starting workers. The shortfall is reported after the run.
        if (pid < 0) {
            close(out[0]);
            break;
        }
        pids.push_back(pid);
        outs.push_back(out[0]);
    }
    // Closing these ends means a dead worker's pipe cannot keep the gate loop waiting.
    close(ready[1]);
    close(go[0]);
    // Everyone connected, then all start at once.
    for (size_t got = 0; got < pids.size();) {
        char b[16];
        ssize_t n = read(ready[0], b, sizeof b);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(ready[0]);
    auto start = std::chrono::steady_clock::now();
    // The timer starts just before the gate opens, so seconds covers only the race itself.
    close(go[1]);

    for (size_t i = 0; i < outs.size(); ++i) {
        std::istringstream lines(ReadAll(outs[i]));
        close(outs[i]);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("R ", 0) == 0) {
                o.received[std::atoi(line.c_str() + 2)].push_back(static_cast<int>(i));
            } else {
                o.errors.push_back("worker " + std::to_string(i) + ": " + line);
            }
        }
        int status = 0;
        // Every started child is reaped. A signal or a nonzero exit is recorded as an error.
        while (waitpid(pids[i], &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            o.errors.push_back("worker " + std::to_string(i) + " ended with status " + std::to_string(status));
        }
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (static_cast<int>(pids.size()) != s.workers) o.errors.push_back("could not start every worker");

    // Three queries with the same order by Number keep the columns aligned. Lengths that differ
    // mean one of the queries failed.
    const std::string where = " from ControlQueue where CollectID=7 order by Number";
    auto numbers = c.Column("select Number" + where);
    auto states = c.Column("select CompleteState" + where);
    auto times = c.Column("select CompleteTime" + where);
    if (numbers.size() != states.size() || numbers.size() != times.size()) {
        o.errors.push_back("reading the rows back failed: " + c.Error());
        return o;
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Times are cut to 19 characters so they compare directly with WorkerStamp.
        o.rows[std::atoi(numbers[i].c_str())] = Row{std::atoi(states[i].c_str()), times[i].substr(0, 19)};
    }
    // -1 marks a failed count.
    o.otherCollectorTaken =
        std::atoi(c.Scalar("select count(*) from ControlQueue where CollectID=8 and CompleteState<>0").value_or("-1").c_str());
    return o;
}

}  // namespace race
