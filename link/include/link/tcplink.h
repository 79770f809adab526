// A TCP client as a link. Open() starts connecting and returns at once;
// the outcome (Open, or Failed with the socket's reason) and a later loss
// arrive through the state callback.
//
// With reconnecting on, a link that was open and is lost (the device closed
// the connection, or a write failed) connects again by itself, as the
// serial link reopens a vanished device: a bounded number of attempts a
// pause apart, each raised once as Opening with its number, and Failed
// with a clear reason when the last one fails. A write while it is away
// goes nowhere and says so; a refused first connection is not retried.
#pragma once
#include <memory>

#include "link/link.h"
#include "ui/timer.h"

class QTcpSocket;

namespace links {

class TcpLink : public ILink {
public:
    TcpLink();
    ~TcpLink() override;

    // "host:port"; false (and LastError()) when the port is not a number
    // 0..65535.
    bool SetTarget(const QString &target) override;
    void SetAddress(const QString &host, quint16 port);
    // Largest block one read event hands on; the rest comes with the next.
    void SetReadBlock(int bytes) { readBlock_ = bytes > 0 ? bytes : 2048; }
    // attempts 0 turns reconnecting off (the default). The timer paces the
    // attempts (a Qt timer when none is given).
    void SetReconnect(int attempts, int pauseMs, std::unique_ptr<ui::ITimer> timer = nullptr);
    // True while attempts of a reconnection are under way.
    bool Reconnecting() const { return attempt_ > 0; }

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    void TakePending() override;
    qint64 Write(const QByteArray &bytes) override;
    QString Name() const override;

    static constexpr int kDefaultReadBlock = 2048;
    // What the bench uses: five attempts a second apart.
    static constexpr int kReconnectAttempts = 5;
    static constexpr int kReconnectPauseMs = 1000;

private:
    void ReadEvent();
    void OnLost(const QString &reason);
    void NextAttempt();
    void Connect();

    std::unique_ptr<QTcpSocket> socket_;
    QString host_ = QStringLiteral("127.0.0.1");
    quint16 port_ = 0;
    int readBlock_ = kDefaultReadBlock;
    bool readPosted_ = false;
    bool closing_ = false;
    int attempts_ = 0;
    int pauseMs_ = kReconnectPauseMs;
    int attempt_ = 0;  // the reconnection attempt under way, 0 when none
    QString lostReason_;
    std::unique_ptr<ui::ITimer> retry_;
};

}  // namespace links
