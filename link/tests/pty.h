// A pseudo-terminal for the serial tests: the program opens the slave by
// path, the test keeps the master and plays the device on it.
#pragma once
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

struct Pty {
    int master = -1, slave = -1;
    QString path;
    Pty() {
        char name[128];
        termios tio{};
        cfmakeraw(&tio);
        if (openpty(&master, &slave, name, &tio, nullptr) == 0) path = name;
        // The program opens the slave by path; our end only keeps the master.
        if (slave >= 0) close(slave);
        slave = -1;
        if (master >= 0) fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~Pty() { Close(); }
    void Close() {
        if (master >= 0) close(master);
        master = -1;
    }
    QByteArray ReadSome() {
        QByteArray out;
        char buf[256];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, int(n));
        return out;
    }
};
