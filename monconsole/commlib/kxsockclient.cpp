// A communication library of our own: a TCP client behind the entry points
// of commapi.h. Each object owns one socket and one thread that connects and
// then receives; events come from that thread.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commlib/commapi.h"

namespace {

// One fixed parameter as WriteParam emits it; def is also what _CreateObject falls back to when
// the host leaves that value empty or omits it.
struct FixParam {
    const char *name;
    const char *description;
    const char *def;
};
// GBK texts: "服务器IP", "设备的IP地址或主机名"; "服务器端口", "设备的TCP端口";
// "连接超时(毫秒)", "单次连接的等待时间".
const FixParam kParams[] = {
    {"\xB7\xFE\xCE\xF1\xC6\xF7\x49\x50", "\xC9\xE8\xB1\xB8\xB5\xC4\x49\x50\xB5\xD8\xD6\xB7\xBB\xF2\xD6\xF7\xBB\xFA\xC3\xFB",
     "127.0.0.1"},
    {"\xB7\xFE\xCE\xF1\xC6\xF7\xB6\xCB\xBF\xDA", "\xC9\xE8\xB1\xB8\xB5\xC4\x54\x43\x50\xB6\xCB\xBF\xDA", "1024"},
    {"\xC1\xAC\xBD\xD3\xB3\xAC\xCA\xB1\x28\xBA\xC1\xC3\xEB\x29",
     "\xB5\xA5\xB4\xCE\xC1\xAC\xBD\xD3\xB5\xC4\xB5\xC8\xB4\xFD\xCA\xB1\xBC\xE4", "3000"},
};
// The order of kParams is the order _CreateObject reads values: index 0 the host, 1 the port, 2
// the connect timeout.
constexpr int kParamCount = sizeof(kParams) / sizeof(kParams[0]);
constexpr int kSendLimitMs = 2000;

// Guarded by Client::mu_. Only the receive thread sets Failed, when no address connected; Connect
// turns it back into Idle as it reports it.
enum class State { Idle, Connecting, Connected, Failed };

// Accepts only a whole base-10 number within [lo, hi]; trailing characters, overflow or a value
// out of range return false and leave out untouched. Example: "1024" with 1..65535 gives 1024;
// "80x" or "70000" gives false.
bool ParseInt(const std::string &s, long lo, long hi, long &out) {
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Strips spaces, tabs and newlines at both ends; carriage returns are already split off by
// _CreateObject. An all-blank string gives an empty one, which then selects the default.
std::string Trim(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\n") - a + 1);
}

// One TCP connection attempt and its receive loop. The console thread calls Connect, Send and
// Stop; the thread started by Connect runs Run, and every event is raised from there.
class Client {
public:
    Client(std::string host, std::string port, int timeoutMs, CommEventFn event, void *context)
        : host_(std::move(host)), port_(std::move(port)), timeoutMs_(timeoutMs), event_(event), context_(context) {}
    ~Client() { Stop(); }

    // Polled by _Connect: only the Idle case starts work, by joining any finished earlier thread,
    // making a fresh wake pipe and starting Run. Example: after a failed attempt the first call
    // answers 103 and the second starts a new attempt.
    int Connect() {
        std::lock_guard<std::mutex> lock(mu_);
        switch (state_) {
        case State::Connected:
            return COMM_CONNECTED;
        case State::Connecting:
            return COMM_CONNECTING;
        case State::Failed:
            state_ = State::Idle;  // reported once; the next call tries again
            return COMM_CONNECT_FAILED;
        case State::Idle:
            break;
        }
        JoinLocked();
        // Nonblocking so JoinLocked's write never stalls; if the pipe cannot be made the state
        // stays Idle and this call answers 103.
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return COMM_CONNECT_FAILED;
        state_ = State::Connecting;
        thread_ = std::thread([this] { Run(); });
        return COMM_CONNECTING;
    }

    // Joins the thread, so once it returns no further event is raised, except when called from
    // that thread itself, where JoinLocked detaches instead.
    void Stop() {
        std::lock_guard<std::mutex> lock(mu_);
        JoinLocked();
        state_ = State::Idle;
    }

    // Runs under mu_ so JoinLocked cannot close fd_ midway. Loops over partial sends; on a full
    // buffer it waits with poll for whatever is left of the kSendLimitMs budget, then gives up
    // silently, possibly after sending only part.
    void Send(const unsigned char *bytes, int length) {
        std::lock_guard<std::mutex> lock(mu_);
        if (state_ != State::Connected || fd_ < 0 || !bytes || length <= 0) return;
        // A peer that stops reading must not hold the caller (the console's window) for long.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendLimitMs);
        int done = 0;
        while (done < length) {
            const ssize_t n = ::send(fd_, bytes + done, static_cast<size_t>(length - done), MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                pollfd p{fd_, POLLOUT, 0};
                if (left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) > 0) continue;
            }
            return;  // the receive thread sees the broken connection and reports it
        }
    }

private:
    // code is copied to a local whose address is passed as eventCode, valid only during the
    // callback; raised without holding mu_.
    void Raise(int code, const unsigned char *bytes = nullptr, int count = 0) {
        if (event_) event_(context_, &code, count, bytes, 0, 0);
    }

    // Caller holds mu_.
    void JoinLocked() {
        // The wake byte makes the thread's poll in Open or Run return, so the join waits neither
        // for a connect timeout nor for peer data.
        if (thread_.joinable()) {
            const char b = 1;
            (void)!::write(wake_[1], &b, 1);
            // Joining from the receive thread itself would deadlock, so that thread is detached
            // and left to finish.
            if (thread_.get_id() == std::this_thread::get_id())
                thread_.detach();
            else {
                // The thread may need mu_ to finish; let it.
                mu_.unlock();
                thread_.join();
                mu_.lock();
            }
        }
        // The pipe ends and the socket are closed only after the thread stopped using them, and
        // reset to -1 so a second call does nothing.
        for (int &f : wake_) {
            if (f >= 0) ::close(f);
            f = -1;
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Nothing reads the wake byte, so once written this stays true for the rest of the attempt.
    bool Woken() const {
        pollfd p{wake_[0], POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    // Tries each resolved address in order until one connects, each wait bounded by timeoutMs_;
    // returns the connected nonblocking socket or -1. A stop request ends the current wait and,
    // the wake byte staying unread, each later one at once.
    int Open() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *res = nullptr;
        if (::getaddrinfo(host_.c_str(), port_.c_str(), &hints, &res) != 0 || !res) return -1;
        int fd = -1;
        for (addrinfo *a = res; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0) continue;
            int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
            // The outcome of a pending connect is read from SO_ERROR once the socket turns
            // writable; a wake, a timeout or a nonzero SO_ERROR leaves r at -1.
            if (r != 0 && errno == EINPROGRESS) {
                pollfd p[2] = {{fd, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
                r = -1;
                if (::poll(p, 2, timeoutMs_) > 0 && (p[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
                    int err = 0;
                    socklen_t len = sizeof err;
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) r = 0;
                }
            }
            if (r != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(res);
        if (fd >= 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        return fd;
    }

    // Failure to connect sets Failed for Connect to report; a stop during connecting ends silently
    // in Idle. Once connected it raises CONNECTED, then one DATA event per recv of up to 4096
    // bytes, and CLOSED when the peer closes or an error occurs.
    void Run() {
        const int fd = Open();
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (fd < 0 || Woken()) {
                if (fd >= 0) ::close(fd);
                state_ = Woken() ? State::Idle : State::Failed;
                return;
            }
            // Published under mu_ so Send sees the socket only once connected; JoinLocked does the
            // closing.
            fd_ = fd;
            state_ = State::Connected;
        }
        Raise(COMM_EVENT_CONNECTED);
        std::vector<unsigned char> buf(4096);
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (p[1].revents) return;  // asked to stop: no event
            const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            if (n > 0) {
                Raise(COMM_EVENT_DATA, buf.data(), static_cast<int>(n));
                continue;
            }
            // recv answering 0, the peer having closed, or a hard error falls through to the
            // break.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            break;
        }
        {
            std::lock_guard<std::mutex> lock(mu_);
            // Idle before CLOSED, so the console's next Connect joins this thread and starts a new
            // attempt.
            state_ = State::Idle;
        }
        Raise(COMM_EVENT_CLOSED);
    }

    const std::string host_, port_;
    const int timeoutMs_;
    CommEventFn event_;
    void *context_;
    std::mutex mu_;
    State state_ = State::Idle;
    std::thread thread_;
    int wake_[2] = {-1, -1};
    int fd_ = -1;
};

std::mutex g_mu;
std::map<CommHandle, std::shared_ptr<Client>> g_clients;
// Handles count up from 1 and are never reused, so 0 keeps meaning none.
CommHandle g_next = 1;

// The returned shared pointer keeps the Client alive for the caller even if _DesObject erases it
// meanwhile; null for unknown handles.
std::shared_ptr<Client> Find(CommHandle h) {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_clients.find(h);
    return it == g_clients.end() ? nullptr : it->second;
}

// Emptied first so an out-of-range index yields an empty string; snprintf bounds the text to
// COMM_FIXPARAM_BUFFER bytes with the NUL.
void WriteParam(int index, char *buffer) {
    if (!buffer) return;
    buffer[0] = 0;
    if (index < 0 || index >= kParamCount) return;
    std::snprintf(buffer, COMM_FIXPARAM_BUFFER, "%s\r%s\r%s\r", kParams[index].name, kParams[index].description,
                  kParams[index].def);
}

}  // namespace

extern "C" {

COMMAPI_EXPORT void _IniDll(void *) {}

// The map is swapped out under g_mu and destroyed outside it, so each Client destructor joins its
// thread without holding the lock.
COMMAPI_EXPORT void _DesDll(void) {
    std::map<CommHandle, std::shared_ptr<Client>> gone;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        gone.swap(g_clients);
    }
    gone.clear();  // stops every thread
}

COMMAPI_EXPORT int _GetFixParamCount(void) { return kParamCount; }
COMMAPI_EXPORT int _GetFixParamCountEx(CommHandle) { return kParamCount; }
COMMAPI_EXPORT void _GetFixParam(int index, char *buffer1024) { WriteParam(index, buffer1024); }
COMMAPI_EXPORT void _GetFixParamEx(CommHandle, int index, char *buffer1024) { WriteParam(index, buffer1024); }

COMMAPI_EXPORT CommHandle _CreateObject(const char *params, int length, CommEventFn event, void *context) {
    std::vector<std::string> v;
    if (params && length > 0) {
        std::string cur;
        for (int i = 0; i < length; ++i) {
            if (params[i] == '\r') {
                v.push_back(Trim(cur));
                cur.clear();
            } else {
                cur += params[i];
            }
        }
        if (!cur.empty()) v.push_back(Trim(cur));
    }
    auto value = [&](int i) { return i < static_cast<int>(v.size()) && !v[i].empty() ? v[i] : std::string(kParams[i].def); };
    long port = 0, timeout = 0;
    if (!ParseInt(value(1), 1, 65535, port) || !ParseInt(value(2), 1, 600000, timeout) || value(0).empty()) return 0;
    auto c = std::make_shared<Client>(value(0), std::to_string(port), static_cast<int>(timeout), event, context);
    std::lock_guard<std::mutex> lock(g_mu);
    const CommHandle h = g_next++;
    g_clients[h] = std::move(c);
    return h;
}

COMMAPI_EXPORT CommHandle _CreateObjectEx(CommHandle, const char *params, int length, CommEventFn event, void *context) {
    return _CreateObject(params, length, event, context);
}

// text, length and flags are ignored; an unknown handle answers 103.
COMMAPI_EXPORT int _Connect(CommHandle handle, const char *, int, int) {
    auto c = Find(handle);
    return c ? c->Connect() : COMM_CONNECT_FAILED;
}

COMMAPI_EXPORT void _UnConnect(CommHandle handle, int) {
    if (auto c = Find(handle)) c->Stop();
}

COMMAPI_EXPORT void _SendData(CommHandle handle, int, int, int, const unsigned char *bytes, int length, int) {
    if (auto c = Find(handle)) c->Send(bytes, length);
}

// Removed from the map first so no later call finds it; Stop then joins the thread, so no event of
// this object follows the return.
COMMAPI_EXPORT void _DesObject(CommHandle handle) {
    std::shared_ptr<Client> c;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        auto it = g_clients.find(handle);
        if (it == g_clients.end()) return;
        c = std::move(it->second);
        g_clients.erase(it);
    }
    c->Stop();
}

}  // extern "C"
