// Stand-in for the DVR network SDK: "login" opens a TCP connection to the
// given address (a devsim or any loopback peer plays the device behind the
// DVR's serial port), the transparent channel moves bytes over it, and
// received bytes reach the callback from a reader thread, as the real SDK
// delivers them. Password "refuse" is refused, to test the failure path.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "dvrsdk.h"

// C linkage and default visibility keep the exported names plain and visible, so they can be
// looked up by name.
#define SDK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One Channel per SerialStart. It shares its login's socket and does not own it; the reader thread
// delivers received bytes to cb together with user.
struct Channel {
    int fd = -1;
    DvrSerialDataCallback cb = nullptr;
    unsigned int user = 0;
    std::atomic<bool> stop{false};
    std::thread reader;
};

// The lock guards logins, channels, nextId and initialised. Reader threads never take it.
std::mutex lock;
std::map<int, int> logins;  // user id -> socket
std::map<int, std::unique_ptr<Channel>> channels;  // serial handle -> channel
// Login ids and serial handles come from this one counter, so no id is ever both.
int nextId = 0;
bool initialised = false;

// The 50 ms poll timeout lets a set stop flag end the loop within about 50 ms. A recv of 0 or an
// error ends the thread; the callback runs on this thread.
void Read(Channel *c, int handle) {
    char buf[1024];
    while (!c->stop) {
        pollfd p{c->fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = recv(c->fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        c->cb(handle, buf, static_cast<unsigned int>(n), c->user);
    }
}

// Joins the reader, then frees the Channel when the pointer goes out of scope. The socket stays
// open because the login owns it.
void StopChannel(std::unique_ptr<Channel> c) {
    c->stop = true;
    if (c->reader.joinable()) c->reader.join();
}

}  // namespace

SDK_EXPORT int NET_DVR_Init(void) {
    std::lock_guard<std::mutex> g(lock);
    initialised = true;
    return 1;
}

SDK_EXPORT int NET_DVR_Cleanup(void) {
    // The maps are swapped out under the lock, and the joins happen after it is released. Readers
    // are stopped before the sockets close, so none polls a closed descriptor.
    std::map<int, std::unique_ptr<Channel>> left;
    std::map<int, int> sockets;
    {
        std::lock_guard<std::mutex> g(lock);
        left.swap(channels);
        sockets.swap(logins);
        initialised = false;
    }
    // Readers stop before their sockets close.
    for (auto &c : left) StopChannel(std::move(c.second));
    for (auto &l : sockets) close(l.second);
    return 1;
}

SDK_EXPORT int NET_DVR_Login(const char *ip, unsigned short port, const char *user, const char *password,
                             DvrDeviceInfo *info) {
    if (!ip || !user || !password || std::strcmp(password, "refuse") == 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, ip, &a.sin_addr) != 1) return -1;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    if (info) std::memset(info, 0, sizeof *info);
    // The lock is taken only after connect, so a slow connect does not hold it. A login made
    // before Init (or after Cleanup) connects and then closes, returning -1.
    std::lock_guard<std::mutex> g(lock);
    if (!initialised) {
        close(fd);
        return -1;
    }
    const int id = nextId++;
    logins[id] = fd;
    return id;
}

// Returns 0 for an unknown id. Every channel using this login's socket is joined and erased before
// the socket closes.
SDK_EXPORT int NET_DVR_Logout(int userId) {
    std::lock_guard<std::mutex> g(lock);
    auto it = logins.find(userId);
    if (it == logins.end()) return 0;
    // Channels of this login lose their socket: stop them first.
    for (auto c = channels.begin(); c != channels.end();) {
        if (c->second->fd == it->second) {
            c->second->stop = true;
            if (c->second->reader.joinable()) c->second->reader.join();
            c = channels.erase(c);
        } else {
            ++c;
        }
    }
    close(it->second);
    logins.erase(it);
    return 1;
}

SDK_EXPORT int NET_DVR_SerialStart(int userId, int serialType, DvrSerialDataCallback cb, unsigned int user) {
    if (serialType != 1 && serialType != 2) return -1;
    std::lock_guard<std::mutex> g(lock);
    auto it = logins.find(userId);
    if (it == logins.end() || !cb) return -1;
    auto c = std::make_unique<Channel>();
    c->fd = it->second;
    c->cb = cb;
    c->user = user;
    const int handle = nextId++;
    Channel *raw = c.get();
    // The reader gets a raw pointer, which stays valid while the map owns the Channel (until
    // SerialStop, Logout or Cleanup).
    c->reader = std::thread(Read, raw, handle);
    channels[handle] = std::move(c);
    return handle;
}

// Holding the lock keeps two sends from interleaving on the socket. The loop handles partial
// sends. MSG_NOSIGNAL turns a closed peer into a 0 return instead of SIGPIPE.
SDK_EXPORT int NET_DVR_SerialSend(int serialHandle, int channel, char *data, unsigned int size) {
    if (channel != 0 && channel != 1) return 0;
    std::lock_guard<std::mutex> g(lock);
    auto it = channels.find(serialHandle);
    if (it == channels.end()) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = send(it->second->fd, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) return 0;
        done += static_cast<size_t>(n);
    }
    return 1;
}

SDK_EXPORT int NET_DVR_SerialStop(int serialHandle) {
    std::unique_ptr<Channel> c;
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = channels.find(serialHandle);
        // Unknown handle returns 0. Otherwise the channel is removed under the lock and joined
        // after the lock is released.
        if (it == channels.end()) return 0;
        c = std::move(it->second);
        channels.erase(it);
    }
    StopChannel(std::move(c));
    return 1;
}
