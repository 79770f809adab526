// A launcher for tests: listens on a local socket and collects the records
// the console sends.
#pragma once
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <vector>

#include "core/launch.h"
#include "ui/testloop.h"

namespace console::testing {

class TestLauncher {
public:
    TestLauncher() {
        ui::testloop::App();
        // A full path keeps parallel test runs apart.
        name_ = dir_.path() + "/launcher";
        server_.listen(name_);
        QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
            while (QLocalSocket *s = server_.nextPendingConnection()) {
                ++connections_;
                clients_.push_back(s);
                QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                    buffer_ += s->readAll();
                    for (const LauncherMessage &m : TakeLauncherMessages(buffer_)) received_.push_back(m);
                });
            }
        });
    }
    bool Listening() const { return server_.isListening(); }
    const QString &Name() const { return name_; }
    // Turns the event loop until n messages have come (I/O only, bounded).
    bool WaitFor(size_t n) {
        return ui::testloop::Until([&] { return received_.size() >= n; });
    }
    const std::vector<LauncherMessage> &Received() const { return received_; }
    int Connections() const { return connections_; }
    // Bytes of a record cut short, still waiting for the rest.
    qsizetype Pending() const { return buffer_.size(); }
    // Goes away: no more listening, every connection closed.
    void Stop() {
        server_.close();
        for (QLocalSocket *s : clients_) {
            s->abort();
            s->deleteLater();
        }
        clients_.clear();
    }
    bool Listen() { return server_.listen(name_); }

private:
    QTemporaryDir dir_;
    QString name_;
    QLocalServer server_;
    QByteArray buffer_;
    std::vector<LauncherMessage> received_;
    std::vector<QLocalSocket *> clients_;
    int connections_ = 0;
};

}  // namespace console::testing
