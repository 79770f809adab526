// devsim as a library: a device on a pseudo-terminal, a loopback TCP server
// or a serial device, served by a thread of its own.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devsim/device.h"

namespace devsim {

class Link;

enum class TransportKind { Pty, Tcp, Serial };

struct Options {
    std::string device = "qel";  // a registered device kind
    TransportKind transport = TransportKind::Pty;
    std::string host = "127.0.0.1";  // TCP
    int port = 0;                    // TCP; 0 picks a free port
    std::string path;                // serial device, or a symlink to make for the pty
    int baud = 9600;
    bool paceLine = false;  // bytes take as long as at baud, both ways
    // After its last byte out the device hears nothing for this long: a
    // request arriving sooner goes unanswered (0: it listens at once).
    int turnaroundMs = 0;
    std::string scenario;   // scenario file; empty: built-in defaults
    std::vector<Fault> faults;
    // One line per frame; empty: stderr.
    std::function<void(const std::string &)> log;
};

// Creates a device of a kind from a scenario file ("" for the defaults).
using DeviceFactory =
    std::function<std::unique_ptr<Device>(const std::string &scenario, int64_t nowMs, std::string *error)>;
// Adds a device kind (--device NAME). The built-in kinds are "qel" and "hv27".
void RegisterDevice(const std::string &name, DeviceFactory factory);
std::vector<std::string> DeviceKinds();
std::unique_ptr<Device> MakeDevice(const std::string &name, const std::string &scenario, int64_t nowMs,
                                   std::string *error);

class Simulator {
public:
    // Opens the transport and starts serving; nullptr and a message on failure.
    static std::unique_ptr<Simulator> Start(const Options &options, std::string *error);
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    void Stop();

    // The line's clock (milliseconds, steady). It is not the kit's clock, so
    // a test that drives the kit's clock in-process leaves the line alone.
    static int64_t NowMs();

    // The path a host opens (pty slave or serial device).
    std::string PortPath() const;
    // The TCP port listened on.
    int TcpPort() const { return tcpPort_; }
    // Whether a TCP client is connected (a pty or serial line always is).
    bool Connected() const;

    // Runs fn on the device with the serving thread held off.
    template <class D = Device, class Fn>
    auto With(Fn fn) {
        struct WakeAfter {
            Simulator *s;
            ~WakeAfter() { s->Wake(); }  // fn may have queued output or changed timers
        } wake{this};
        std::lock_guard<std::mutex> hold(mu_);
        return fn(static_cast<D &>(*device_));
    }
    void Arm(const Fault &f);
    void ClearFaults();
    std::vector<Received> ReceivedFrames() const;
    uint64_t FramesHeard() const;
    // Sends bytes to the host as if the device had (for tests of odd input).
    void Inject(const std::string &bytes);
    // Nothing queued or unwritten: all the device meant to send has left.
    bool Idle() const;
    // Drops the connection now.
    void Hangup();

private:
    Simulator() = default;
    bool Open(std::string *error);
    bool OpenPty(std::string *error);
    // A symbolic link to a pseudo-terminal: what an earlier run may have left.
    static bool IsPtyLink(const std::string &path);
    void ClosePort();
    void Serve();
    void Wake();

    Options options_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<Link> link_;
    mutable std::mutex mu_;
    std::thread thread_;
    bool stop_ = false;
    int wake_[2] = {-1, -1};
    int portFd_ = -1;    // pty master, serial device, or listening socket
    int slaveFd_ = -1;   // kept open so the pty lives between host sessions
    int clientFd_ = -1;  // TCP client
    int tcpPort_ = 0;
    int64_t reopenAtMs_ = -1;  // a lost serial line is tried again then
    std::string ptyPath_;
    bool linked_ = false;  // the link at options_.path is ours
    std::string pending_;  // bytes the fd has not taken yet
};

}  // namespace devsim
