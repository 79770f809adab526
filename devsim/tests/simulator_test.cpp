// The serving thread over real descriptors, without Qt, so the sanitizer
// build covers it too.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "devsim/qel.h"
#include "devsim/simulator.h"
#include "kit/frame.h"

using namespace devsim;

namespace {

// Reads until a CR arrives, the peer closes, or 3 s pass. closed tells which.
std::string ReadFrame(int fd, bool *closed = nullptr) {
    std::string got;
    char buf[512];
    pollfd p{fd, POLLIN, 0};
    if (closed) *closed = false;
    // closed becomes true only when read returns 0 or an error. A 3 s silence leaves it false, so
    // callers can tell a hangup from a timeout.
    while (got.find('\r') == std::string::npos && poll(&p, 1, 3000) > 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            if (closed) *closed = true;
            break;
        }
        got.append(buf, size_t(n));
    }
    return got;
}

int ConnectTcp(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    // Returns -1 when the connection fails, after closing the socket.
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int OpenPty(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    termios t{};
    tcgetattr(fd, &t);
    // Raw mode keeps the line discipline from translating the CR at the end of each frame and from
    // echoing the ask back.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

const std::string kAsk = kit::ComposeFrame("20", 1, 0x90, 0x50, "");
// kReply is the answer to kAsk when no fault is armed.
const std::string kReply = kit::ComposeFrame("20", 1, 0x90, 0x00, "");

}  // namespace

TEST(Simulator, ServesTcpClientsOneAtATimeAndHangsUpOnDemand) {
    Options o;
    o.transport = TransportKind::Tcp;
    // The log sink discards every line.
    o.log = [](const std::string &) {};
    std::string why;
    auto sim = Simulator::Start(o, &why);
    ASSERT_TRUE(sim) << why;
    // Start picks the port, and the tests read it back through TcpPort.
    ASSERT_GT(sim->TcpPort(), 0);

    int a = ConnectTcp(sim->TcpPort());
    ASSERT_GE(a, 0);
    ASSERT_EQ(write(a, kAsk.data(), kAsk.size()), ssize_t(kAsk.size()));
    EXPECT_EQ(ReadFrame(a), kReply);

    // A second client takes over; the first is closed.
    int b = ConnectTcp(sim->TcpPort());
    ASSERT_GE(b, 0);
    ASSERT_EQ(write(b, kAsk.data(), kAsk.size()), ssize_t(kAsk.size()));
    EXPECT_EQ(ReadFrame(b), kReply);
    bool closed = false;
    // Taking over closes the first client, so reading from a returns end-of-file rather than
    // timing out.
    ReadFrame(a, &closed);
    EXPECT_TRUE(closed);
    close(a);

    // Armed once, the disconnect fault drops the connection instead of answering, so no bytes come
    // back and the read sees the close.
    sim->Arm(*ParseFault("disconnect times=1", nullptr));
    ASSERT_EQ(write(b, kAsk.data(), kAsk.size()), ssize_t(kAsk.size()));
    EXPECT_EQ(ReadFrame(b, &closed), "");
    EXPECT_TRUE(closed);
    close(b);
    auto heard = sim->ReceivedFrames();
    // Three frames were heard: a's ask, then b's first and second. The last still counts as
    // received and well formed, though it was never answered.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2].raw, kAsk);
    EXPECT_TRUE(heard[2].good);
}

TEST(Simulator, PtyLivesBetweenHostsAndIsReplacedAfterAHangup) {
    Options o;
    o.log = [](const std::string &) {};
    std::string why;
    auto sim = Simulator::Start(o, &why);
    ASSERT_TRUE(sim) << why;
    const std::string first = sim->PortPath();
    // Two sessions on the same path show that the pty survives a host closing its end.
    for (int session = 0; session < 2; ++session) {
        int fd = OpenPty(first);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, kAsk.data(), kAsk.size()), ssize_t(kAsk.size()));
        EXPECT_EQ(ReadFrame(fd), kReply) << "session " << session;
        close(fd);
    }
    int fd = OpenPty(first);
    // Hangup ends the line the host holds open, and the read sees that end instead of a timeout.
    sim->Hangup();
    bool closed = false;
    ReadFrame(fd, &closed);
    EXPECT_TRUE(closed);
    close(fd);
    // The new line may get the old number once the old one is gone.
    fd = OpenPty(sim->PortPath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, kAsk.data(), kAsk.size()), ssize_t(kAsk.size()));
    EXPECT_EQ(ReadFrame(fd), kReply);
    close(fd);
}

TEST(Simulator, RefusesWhatCannotBeOpened) {
    struct Case {
        Options o;
        const char *says;
    } cases[3];
    cases[0].o.device = "toaster";
    cases[0].says = "unknown device";
    cases[1].o.transport = TransportKind::Serial;
    cases[1].o.path = "/nonexistent/tty";
    cases[1].says = "cannot open /nonexistent/tty";
    cases[2].o.transport = TransportKind::Tcp;
    cases[2].o.host = "localhost:x";
    cases[2].says = "not an IPv4 address";
    // Each case must make Start fail and put its reason in why.
    for (auto &c : cases) {
        std::string why;
        EXPECT_FALSE(Simulator::Start(c.o, &why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}
