/*
 * Checks the serial layer at three levels: the settings text parser and the port-name mapping, the
 * rules kept by FakeSerialControl, and a real SerialControl moving bytes both ways over a
 * pseudo-terminal. The last test plays the device on the Pty master while the control opens the
 * slave by path, and polls with Until until the bytes arrive.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>

#include "pty.h"
#include "ui/testloop.h"
#include "link/serialcontrol.h"
#include "link/fakeserialcontrol.h"

using namespace ui;
using namespace links;

using ui::testloop::App;
using ui::testloop::Until;


// Lower-case parity is accepted and printed back upper case; a missing stop-bit field, a
// non-numeric baud, an unknown parity letter, nine data bits and empty text are all refused.
TEST(SerialSettings, ParsesTheSettingsText) {
    struct Case {
        const char *text;
        bool ok;
        const char *back;
    } cases[] = {
        {"9600,N,8,1", true, "9600,N,8,1"},   {"9600,e,7,1", true, "9600,E,7,1"},
        {"115200,N,8,2", true, "115200,N,8,2"}, {"1200,E,8,1.5", true, "1200,E,8,1.5"},
        {"9600,N,8", false, ""},              {"abc,N,8,1", false, ""},
        {"9600,X,8,1", false, ""},            {"9600,N,9,1", false, ""},
        {"", false, ""},
    };
    for (const Case &c : cases) {
        auto s = SerialSettings::Parse(c.text);
        EXPECT_EQ(s.has_value(), c.ok) << c.text;
        if (s) {
            EXPECT_EQ(s->ToString(), c.back);
        }
    }
}

// Numbers count from 1 and are trimmed, so " 7 " gives /dev/ttyS6, while "0" still gives ttyS0; a
// path passes unchanged, and anything else gives an empty path.
TEST(SerialSettings, PortTextMapsToDevicePaths) {
    EXPECT_EQ(PortPathFor("1"), "/dev/ttyS0");
    EXPECT_EQ(PortPathFor("0"), "/dev/ttyS0");
    EXPECT_EQ(PortPathFor(" 7 "), "/dev/ttyS6");
    EXPECT_EQ(PortPathFor("/dev/pts/3"), "/dev/pts/3");
    EXPECT_EQ(PortPathFor("COM1"), "");
    EXPECT_EQ(PortPathFor("-2"), "");
}

// Received bytes pile up whatever the threshold, so after "ab" and "c" a single Input returns all
// three.
TEST(FakeSerial, PortChangesOnlyWhileClosedAndReceiveFollowsThreshold) {
    FakeSerialControl s;
    int events = 0;
    s.SetOnComm([&](int code) { events += code == comEvReceive; });
    s.SetPortOpen(true);
    EXPECT_THROW(s.SetCommPort(2), SerialError);
    s.Inject("ab");
    EXPECT_EQ(events, 0);  // threshold 0: no receive events
    s.SetRThreshold(1);
    s.Inject("c");
    EXPECT_EQ(events, 1);
    EXPECT_EQ(s.Input(), QByteArray("abc"));
    s.SetPortOpen(false);
    EXPECT_THROW(s.Output("x"), SerialError);
}

// The test keeps only the master; writes there arrive as input, and Output comes back readable
// there.
TEST(SerialControl, MovesBytesOverAPseudoTerminalAndTakesRefusedLinesQuietly) {
    App();
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    SerialControl s;
    int refusals = 0;
    QObject::connect(s.Port(), &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError e) {
        refusals += e == QSerialPort::UnsupportedOperationError;
    });
    s.SetPortName(pty.path);
    s.SetSettings("115200,N,8,1");
    s.SetPortOpen(true);
    ASSERT_TRUE(s.PortOpen());
    // DTR/RTS are not available on a pty: neither the open nor this fails,
    // and the device is not asked again and again (every send sets them).
    for (int i = 0; i < 100; ++i) {
        s.SetDTREnable(true);
        s.SetRTSEnable(true);
    }
    // The 200 setter calls may draw at most two refusals, and the control still reports DTR as
    // requested.
    EXPECT_LE(refusals, 2);
    EXPECT_TRUE(s.DTREnable());
    EXPECT_FALSE(s.LinesAvailable());
    EXPECT_FALSE(s.CDHolding());
    s.SetInputMode(1);
    s.SetRThreshold(1);

    QByteArray got;
    int events = 0;
    // Each event drains Input, so the frame is gathered across however many events it arrives in;
    // hence at least one event, not exactly one.
    s.SetOnComm([&](int code) {
        if (code == comEvReceive) {
            ++events;
            got += s.Input();
        }
    });
    const char frame[] = "~2001D0420000FDAA\r";
    // sizeof counts the terminating NUL, so one is subtracted to send only the frame's characters.
    ASSERT_EQ(write(pty.master, frame, sizeof frame - 1), ssize_t(sizeof frame - 1));
    ASSERT_TRUE(Until([&] { return got.size() == int(sizeof frame - 1); }));
    EXPECT_EQ(got, QByteArray(frame));
    EXPECT_GE(events, 1);

    // The length is given explicitly because the bytes contain a zero that would end a C string.
    s.Output(QByteArray("\x7e\x80\x00\x0d", 4));
    char buf[16];
    QByteArray back;
    // A read can return part of the reply, so bytes are appended until all four are back.
    ASSERT_TRUE(Until([&] {
        fcntl(pty.master, F_SETFL, O_NONBLOCK);
        ssize_t n = read(pty.master, buf, sizeof buf);
        if (n > 0) back.append(buf, int(n));
        return back.size() >= 4;
    }));
    EXPECT_EQ(back, QByteArray("\x7e\x80\x00\x0d", 4));

    s.SetPortOpen(false);
    EXPECT_FALSE(s.PortOpen());
}

TEST(SerialControl, AMissingDeviceFailsTheOpen) {
    App();
    SerialControl s;
    s.SetPortName("/dev/does-not-exist-42");
    // The failed open throws and leaves the port closed; a settings text missing a field is
    // refused with the same error.
    EXPECT_THROW(s.SetPortOpen(true), SerialError);
    EXPECT_FALSE(s.PortOpen());
    EXPECT_THROW(s.SetSettings("9600,N,8"), SerialError);
}
