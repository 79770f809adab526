/*
 * Runs one simulated device on a pseudo-terminal, a serial port or a TCP listener, serving it from
 * a background thread. A registry maps device names to factories that build a device and load its
 * scenario. Start builds the device, arms the faults from the options, wraps the log with a
 * timestamp, creates the Link, the wake pipe and the port, then starts Serve. Serve holds mu_
 * except while it waits in ppoll. Public calls take mu_ and then call Wake so the loop recomputes
 * its wait. The destructor stops and joins the thread before closing descriptors.
 */
#include "devsim/simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>

#include "devsim/link.h"
#include "devsim/scenario.h"
#include "kit/clock.h"

namespace devsim {

namespace {

// Guards Registry; it is a function-local static so it exists before any registration.
std::mutex &RegistryLock() {
    static std::mutex m;
    return m;
}

// Built on first use with the two built-in kinds; an empty scenario path gives a device with its
// default state.
std::map<std::string, DeviceFactory> &Registry() {
    static std::map<std::string, DeviceFactory> r = {
        {"qel",
         [](const std::string &scenario, int64_t nowMs, std::string *error) -> std::unique_ptr<Device> {
             auto d = std::make_unique<QelDevice>();
             if (!scenario.empty() && !LoadQelScenario(scenario, *d, nowMs, error)) return nullptr;
             return d;
         }},
        {"hv27",
         [](const std::string &scenario, int64_t nowMs, std::string *error) -> std::unique_ptr<Device> {
             auto d = std::make_unique<Hv27Device>();
             if (!scenario.empty() && !LoadHv27Scenario(scenario, *d, nowMs, error)) return nullptr;
             return d;
         }},
    };
    return r;
}

// Reads errno when called, so it must come straight after the failing call.
std::string Errno(const std::string &what) { return what + ": " + std::strerror(errno); }

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Returns 0 for rates not listed, and MakeRaw then leaves the port's current speed unchanged.
speed_t BaudConstant(int baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

bool MakeRaw(int fd, int baud) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    // Raw mode turns off echo and line editing so bytes pass through unchanged; CLOCAL ignores
    // modem control lines and CREAD enables the receiver.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    if (speed_t s = BaudConstant(baud)) {
        cfsetispeed(&t, s);
        cfsetospeed(&t, s);
    }
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

// A steady clock, so times and intervals do not jump when the wall clock is set.
int64_t Simulator::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {
// The same clock with its fractions: line times at high baud rates are
// fractions of a millisecond.
double PreciseNowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void RegisterDevice(const std::string &name, DeviceFactory factory) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    Registry()[name] = std::move(factory);
}

std::vector<std::string> DeviceKinds() {
    std::lock_guard<std::mutex> hold(RegistryLock());
    std::vector<std::string> out;
    for (auto &[name, f] : Registry()) out.push_back(name);
    return out;
}

// The factory is copied out and run after the lock is released, so loading a scenario never holds
// the registry lock, and a factory may call RegisterDevice.
std::unique_ptr<Device> MakeDevice(const std::string &name, const std::string &scenario, int64_t nowMs,
                                   std::string *error) {
    DeviceFactory f;
    {
        std::lock_guard<std::mutex> hold(RegistryLock());
        auto it = Registry().find(name);
        if (it == Registry().end()) {
            if (error) *error = "unknown device \"" + name + "\"";
            return nullptr;
        }
        f = it->second;
    }
    return f(scenario, nowMs, error);
}

std::unique_ptr<Simulator> Simulator::Start(const Options &options, std::string *error) {
    std::unique_ptr<Simulator> sim(new Simulator);
    sim->options_ = options;
    sim->device_ = MakeDevice(options.device, options.scenario, NowMs(), error);
    if (!sim->device_) return nullptr;
    // These are armed after any faults from the scenario file.
    for (const Fault &f : options.faults) sim->device_->Faults().Arm(f);
    auto log = options.log;
    if (!log) log = [](const std::string &line) { std::cerr << line << std::endl; };
    // Each log line gets a local "hh:mm:ss.mmm " prefix; without a log callback, lines go to
    // standard error.
    sim->link_ = std::make_unique<Link>(*sim->device_, [log](const std::string &line) {
        kit::LocalTime t = kit::NowLocal();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", t.hour, t.minute, t.second, t.millisecond);
        log(stamp + line);
    });
    if (options.paceLine) sim->link_->SetBaud(options.baud);
    sim->link_->SetTurnaround(options.turnaroundMs);
    if (pipe(sim->wake_) != 0) {
        if (error) *error = Errno("pipe");
        return nullptr;
    }
    // Both ends are non-blocking so Wake cannot block on a full pipe and Serve's drain loop ends
    // when the pipe is empty.
    SetNonBlocking(sim->wake_[0]);
    SetNonBlocking(sim->wake_[1]);
    if (!sim->Open(error)) return nullptr;
    // The thread keeps a raw pointer; this is valid because the destructor joins the thread
    // through Stop before the object goes.
    sim->thread_ = std::thread([s = sim.get()] { s->Serve(); });
    return sim;
}

Simulator::~Simulator() {
    // The thread must be joined before ClosePort, or Serve could use descriptors as they close.
    Stop();
    ClosePort();
    for (int &fd : wake_)
        if (fd >= 0) close(fd), fd = -1;
}

// stop_ is set under mu_ and the wake byte breaks Serve out of ppoll. A second call finds the
// thread no longer joinable and returns at once.
void Simulator::Stop() {
    {
        std::lock_guard<std::mutex> hold(mu_);
        stop_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
}

void Simulator::Wake() {
    if (wake_[1] >= 0) {
        char c = 1;
        // The byte's value does not matter, and a failed write on a full pipe still leaves a wake
        // pending.
        [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);
    }
}

// The master end becomes portFd_, the one Serve reads and writes. The slave end is opened, set raw
// at the chosen baud, and held until ClosePort.
bool Simulator::OpenPty(std::string *error) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (error) *error = Errno("cannot open a pseudo-terminal");
        if (master >= 0) close(master);
        return false;
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        if (error) *error = Errno("ptsname");
        close(master);
        return false;
    }
    int slave = open(name, O_RDWR | O_NOCTTY);
    if (slave < 0 || !MakeRaw(slave, options_.baud)) {
        if (error) *error = Errno(std::string("cannot set up ") + name);
        if (slave >= 0) close(slave);
        close(master);
        return false;
    }
    SetNonBlocking(master);
    portFd_ = master;
    slaveFd_ = slave;
    ptyPath_ = name;
    if (!options_.path.empty()) {
        // Only a link to a pseudo-terminal (ours, left by an earlier run) is
        // replaced; a user's file at that path is never deleted.
        struct stat st {};
        if (lstat(options_.path.c_str(), &st) == 0) {
            if (!IsPtyLink(options_.path)) {
                if (error) *error = options_.path + " exists and is not a pseudo-terminal link; not replacing it";
                ClosePort();
                return false;
            }
            unlink(options_.path.c_str());
        }
        // The link lets the host open a fixed path although each pseudo-terminal gets a new name.
        if (symlink(name, options_.path.c_str()) != 0) {
            if (error) *error = Errno("cannot link " + options_.path);
            ClosePort();
            return false;
        }
        linked_ = true;
    }
    return true;
}

// True only for a symbolic link whose target begins with "/dev/pts/"; the target is read into at
// most 255 bytes.
bool Simulator::IsPtyLink(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    char target[256];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 && std::string(target, static_cast<size_t>(n)).rfind("/dev/pts/", 0) == 0;
}

bool Simulator::Open(std::string *error) {
    switch (options_.transport) {
    case TransportKind::Pty: return OpenPty(error);
    case TransportKind::Serial: {
        int fd = open(options_.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            if (error) *error = Errno("cannot open " + options_.path);
            return false;
        }
        if (!MakeRaw(fd, options_.baud)) {
            if (error) *error = Errno("cannot set up " + options_.path);
            close(fd);
            return false;
        }
        portFd_ = fd;
        return true;
    }
    case TransportKind::Tcp: {
        // Port 0 lets the system choose a port, which getsockname then records in tcpPort_.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        // Lets a restart bind the port again while old connections are still closing.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(options_.port));
        if (inet_pton(AF_INET, options_.host.c_str(), &a.sin_addr) != 1) {
            if (error) *error = "not an IPv4 address: " + options_.host;
            close(fd);
            return false;
        }
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
            if (error) *error = Errno("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
            close(fd);
            return false;
        }
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        tcpPort_ = ntohs(a.sin_port);
        SetNonBlocking(fd);
        portFd_ = fd;
        return true;
    }
    }
    return false;
}

void Simulator::ClosePort() {
    // Every descriptor is set to -1 whether or not it was open, so the call can repeat.
    for (int *fd : {&clientFd_, &slaveFd_, &portFd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    // The link goes only while it still points at our terminal.
    if (options_.transport == TransportKind::Pty && linked_) {
        char target[256];
        const ssize_t n = readlink(options_.path.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == ptyPath_) unlink(options_.path.c_str());
        linked_ = false;
    }
    // Bytes queued for the old line are dropped and not sent on a new one.
    pending_.clear();
}

std::string Simulator::PortPath() const {
    std::lock_guard<std::mutex> hold(mu_);
    return options_.transport == TransportKind::Pty ? ptyPath_ : options_.path;
}

bool Simulator::Connected() const {
    std::lock_guard<std::mutex> hold(mu_);
    // Only TCP can lack a listener, so every other transport counts as connected.
    return options_.transport != TransportKind::Tcp || clientFd_ >= 0;
}

void Simulator::Arm(const Fault &f) {
    std::lock_guard<std::mutex> hold(mu_);
    device_->Faults().Arm(f);
}

void Simulator::ClearFaults() {
    std::lock_guard<std::mutex> hold(mu_);
    device_->Faults().Clear();
}

std::vector<Received> Simulator::ReceivedFrames() const {
    std::lock_guard<std::mutex> hold(mu_);
    return device_->ReceivedFrames();
}

void Simulator::Inject(const std::string &bytes) {
    {
        std::lock_guard<std::mutex> hold(mu_);
        // The bytes go through the Link like a reply, with their own log text; Wake lets Serve
        // send them without waiting for its timeout.
        link_->Send(NowMs(), bytes, "TX injected " + Printable(bytes));
    }
    Wake();
}

uint64_t Simulator::FramesHeard() const {
    std::lock_guard<std::mutex> hold(mu_);
    return device_->FramesHeard();
}

bool Simulator::Idle() const {
    std::lock_guard<std::mutex> hold(mu_);
    // Idle needs both the link to have nothing due and every queued byte to have been written.
    return link_->Idle() && pending_.empty();
}

void Simulator::Hangup() {
    {
        std::lock_guard<std::mutex> hold(mu_);
        link_->Hangup(NowMs());
    }
    Wake();
}

// Each pass retries a lost port when due, collects the link's output, writes what the line takes,
// handles a hangup, then waits in ppoll for input, writability, a wake or the next due time.
void Simulator::Serve() {
    std::unique_lock<std::mutex> lock(mu_);
    char buf[4096];
    while (!stop_) {
        double now = PreciseNowMs();
        if (portFd_ < 0 && reopenAtMs_ >= 0 && now >= static_cast<double>(reopenAtMs_)) {
            std::string error;
            if (Open(&error)) {
                link_->Log("-- line back");
                reopenAtMs_ = -1;
            } else {
                reopenAtMs_ = static_cast<int64_t>(now) + 1000;
            }
        }
        Link::Out out = link_->Poll(now);
        pending_ += out.bytes;
        // Keeps only the newest 1 << 20 = 1048576 bytes, discarding the oldest when no one reads.
        if (pending_.size() > (1u << 20)) pending_.erase(0, pending_.size() - (1u << 20));
        int dataFd = options_.transport == TransportKind::Tcp ? clientFd_ : portFd_;
        if (dataFd < 0) pending_.clear();  // no one to hear it
        while (!pending_.empty() && dataFd >= 0) {
            ssize_t n = write(dataFd, pending_.data(), pending_.size());
            // A short or failed write leaves the rest queued; POLLOUT below resumes it when the
            // line can take more.
            if (n <= 0) break;
            pending_.erase(0, static_cast<size_t>(n));
        }
        if (out.hangup) {
            link_->Log("-- connection dropped");
            if (options_.transport == TransportKind::Tcp) {
                if (clientFd_ >= 0) close(clientFd_);
                clientFd_ = -1;
            } else {
                // The host sees its line go away; a new line takes its place.
                ClosePort();
                std::string error;
                if (!Open(&error)) {
                    link_->Log("-- cannot reopen: " + error);
                    // If the line cannot be reopened the loop ends and the device is no longer
                    // served.
                    stop_ = true;
                    break;
                }
                link_->Log("-- line reopened at " + (options_.transport == TransportKind::Pty ? ptyPath_ : options_.path));
            }
            pending_.clear();
            continue;
        }
        pollfd fds[3];
        int nfds = 0;
        fds[nfds++] = {wake_[0], POLLIN, 0};
        // POLLOUT is asked for only while bytes are waiting for this descriptor, or ppoll would
        // return at once on every pass.
        if (portFd_ >= 0) fds[nfds++] = {portFd_, short(POLLIN | (dataFd == portFd_ && !pending_.empty() ? POLLOUT : 0)), 0};
        if (clientFd_ >= 0) fds[nfds++] = {clientFd_, short(POLLIN | (!pending_.empty() ? POLLOUT : 0)), 0};
        double due = link_->NextDue();
        if (reopenAtMs_ >= 0) due = due < 0 ? static_cast<double>(reopenAtMs_) : std::min(due, static_cast<double>(reopenAtMs_));
        timespec wait{};
        timespec *timeout = nullptr;
        if (due >= 0) {
            // The wait runs from now to the next due time, clamped to 0 through 60000 ms. For
            // example, a due time 2.5 ms away gives tv_sec 0 and tv_nsec 2500000; with nothing
            // due, ppoll waits without a timeout.
            const double ms = std::clamp(due - PreciseNowMs(), 0.0, 60000.0);
            wait.tv_sec = static_cast<time_t>(ms / 1000);
            wait.tv_nsec = static_cast<long>((ms - static_cast<double>(wait.tv_sec) * 1000) * 1e6);
            timeout = &wait;
        }
        lock.unlock();
        // The lock is released while waiting so public calls can run and then wake the loop.
        int r = ppoll(fds, static_cast<nfds_t>(nfds), timeout, nullptr);
        lock.lock();
        // EINTR just repeats the pass; any other ppoll error ends the loop.
        if (r < 0 && errno != EINTR) break;
        now = PreciseNowMs();
        for (int i = 0; i < nfds; ++i) {
            if (!fds[i].revents) continue;
            int fd = fds[i].fd;
            if (fd == wake_[0]) {
                // Drains every wake byte so a wake is not seen again on the next pass.
                while (read(fd, buf, sizeof buf) > 0) {
                }
            } else if (options_.transport == TransportKind::Tcp && fd == portFd_) {
                int c = accept4(portFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (c >= 0) {
                    if (clientFd_ >= 0) {
                        link_->Log("-- new client replaces the old one");
                        close(clientFd_);
                    } else {
                        link_->Log("-- client connected");
                    }
                    int one = 1;
                    // TCP_NODELAY sends each small reply at once instead of holding it to merge
                    // with later data.
                    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    clientFd_ = c;
                    // The old client's queued bytes are not sent to the new one.
                    pending_.clear();
                }
            } else if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = read(fd, buf, sizeof buf);
                if (n > 0) {
                    link_->Input(std::string_view(buf, static_cast<size_t>(n)), now);
                } else if (fd == clientFd_ && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
                    link_->Log("-- client disconnected");
                    close(clientFd_);
                    clientFd_ = -1;
                    pending_.clear();
                } else if (fd == portFd_ && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
                    // A serial device that went away: try it again each second.
                    link_->Log("-- line lost: " + std::string(n == 0 ? "end of file" : std::strerror(errno)));
                    ClosePort();
                    // Serve tries to reopen the port once this time has passed and, after each
                    // failed try, waits another second.
                    reopenAtMs_ = static_cast<int64_t>(now) + 1000;
                }
            }
        }
    }
}

}  // namespace devsim
