/*
 * Carries bytes over a QTcpSocket and reports its progress as link states. Open only starts
 * connecting; the outcome arrives through the socket signals wired in the constructor. When
 * SetReconnect has set a count, a lost connection starts a round of that many timed attempts. Each
 * attempt raises one Opening line, a refused attempt moves on to the next, and running out raises
 * a final Failed with the last reason. The closing_ flag is set around every deliberate abort so
 * that the abort's own error and disconnect signals are ignored. Reads hand on at most readBlock_
 * bytes per event and post a follow-up for any remainder.
 */
#include "link/tcplink.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

#include <sys/ioctl.h>

namespace links {

TcpLink::TcpLink() : socket_(std::make_unique<QTcpSocket>()) {
    QObject::connect(socket_.get(), &QTcpSocket::connected, [this] {
        // A successful connection ends any reconnect round: the counter resets and the pending
        // retry is cancelled.
        attempt_ = 0;
        if (retry_) retry_->Stop();
        RaiseState(LinkState::Open);
    });
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { ReadEvent(); });
    QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
        if (closing_) return;
        const QString why = socket_->errorString();
        // During a round each refusal is reported by the next Opening line, or by the final
        // give-up line, which carries lostReason_.
        if (attempt_ > 0) {
            // One line per attempt was raised already; the next one says the rest.
            lostReason_ = why;
            NextAttempt();
            return;
        }
        // A peer close also emits disconnected. OnLost has already moved the state off Open by
        // then, so the disconnected handler does not report it a second time.
        if (State() == LinkState::Open && e == QAbstractSocket::RemoteHostClosedError) {
            OnLost(QCoreApplication::translate("links::TcpLink", "%1: 连接已被设备关闭").arg(Name()));
            return;
        }
        if (State() == LinkState::Open) {
            OnLost(QStringLiteral("%1: %2").arg(Name(), why));
            return;
        }
        // An error before the link was ever open, such as a refused connection, fails directly and
        // does not start a reconnect round.
        RaiseState(LinkState::Failed, QStringLiteral("%1: %2").arg(Name(), why));
    });
    QObject::connect(socket_.get(), &QTcpSocket::disconnected, [this] {
        // A peer that closes raises no error; an error was reported already.
        if (!closing_ && State() == LinkState::Open) OnLost(QCoreApplication::translate("links::TcpLink", "%1: 连接已被设备关闭").arg(Name()));
    });
}

TcpLink::~TcpLink() {
    closing_ = true;
    socket_->abort();
}

void TcpLink::SetReconnect(int attempts, int pauseMs, std::unique_ptr<ui::ITimer> timer) {
    // A count of 0 or less turns reconnecting off; a pause of 0 or less becomes 1 ms so the timer
    // still yields to the event loop.
    attempts_ = attempts > 0 ? attempts : 0;
    pauseMs_ = pauseMs > 0 ? pauseMs : 1;
    // Without a supplied timer a QtTimer is used; tests pass a manual timer so that they can fire
    // each retry themselves.
    retry_ = timer ? std::move(timer) : std::unique_ptr<ui::ITimer>(new ui::QtTimer);
    retry_->SetTimeout([this] {
        retry_->Stop();
        Connect();
    });
}

void TcpLink::OnLost(const QString &reason) {
    lostReason_ = reason;
    RaiseState(LinkState::Failed, reason);
    // A round starts only when reconnecting is enabled, no round is already running, and no state
    // listener has closed or reopened the link in response to the Failed state.
    if (attempts_ == 0 || attempt_ > 0 || State() != LinkState::Failed) return;
    NextAttempt();
}

void TcpLink::NextAttempt() {
    // With 3 attempts, the fourth call arrives with attempt_ 3, reports the give-up with made = 3,
    // and resets the counter so a later write can start a new round.
    if (attempt_ >= attempts_) {
        const int made = attempt_;
        attempt_ = 0;
        RaiseState(LinkState::Failed, QCoreApplication::translate("links::TcpLink", "%1: 重新连接 %2 次均未成功，已放弃（%3）")
                                          .arg(Name())
                                          .arg(made)
                                          .arg(lostReason_));
        return;
    }
    ++attempt_;
    RaiseState(LinkState::Opening,
               QCoreApplication::translate("links::TcpLink", "%1: 第 %2 次重新连接（共 %3 次）").arg(Name()).arg(attempt_).arg(attempts_));
    // The pause comes first as well: a device that accepts and closes at
    // once must not turn this into a spin.
    retry_->Start(pauseMs_);
}

void TcpLink::Connect() {
    // Aborting raises signals of its own; closing_ makes the handlers ignore them.
    closing_ = true;
    socket_->abort();
    closing_ = false;
    socket_->connectToHost(host_, port_);
}

bool TcpLink::SetTarget(const QString &target) {
    const qsizetype colon = target.lastIndexOf(':');
    const QString port = colon < 0 ? QString() : target.mid(colon + 1);
    bool ok = false;
    const int p = port.trimmed().toInt(&ok);
    if (!ok || p < 0 || p > 65535) {
        SetError(QCoreApplication::translate("links::TcpLink", "端口号\"%1\"不合法").arg(port));
        return false;
    }
    // With no colon this branch is never reached, because the empty port has already been
    // rejected.
    SetAddress(target.left(colon), static_cast<quint16>(p));
    return true;
}

void TcpLink::SetAddress(const QString &host, quint16 port) {
    host_ = host.trimmed();
    port_ = port;
}

QString TcpLink::Name() const { return QStringLiteral("%1:%2").arg(host_).arg(port_); }

// Always returns true, because the result arrives later as an Open or Failed state. Any earlier
// round or socket is cleared first.
bool TcpLink::Open() {
    attempt_ = 0;
    lostReason_.clear();
    if (retry_) retry_->Stop();
    closing_ = true;
    socket_->abort();
    closing_ = false;
    RaiseState(LinkState::Opening);
    socket_->connectToHost(host_, port_);
    return true;
}

void TcpLink::Close() {
    attempt_ = 0;
    if (retry_) retry_->Stop();
    closing_ = true;
    socket_->abort();
    closing_ = false;
    if (State() != LinkState::Closed) RaiseState(LinkState::Closed);
}

bool TcpLink::IsOpen() const { return socket_->state() == QAbstractSocket::ConnectedState; }

qint64 TcpLink::Write(const QByteArray &bytes) {
    if (!IsOpen()) {
        // During a round the write goes nowhere, and the error names the current attempt number.
        if (attempt_ > 0) {
            SetError(QCoreApplication::translate("links::TcpLink", "%1: 连接已被设备关闭，正在重新连接（第 %2 次，共 %3 次）")
                         .arg(Name())
                         .arg(attempt_)
                         .arg(attempts_));
            return -1;
        }
        // Lost() is read before SetError, so the check reflects the state as it stood when the
        // write came in.
        const bool wasLost = State() == LinkState::Failed && Lost();
        // After a failure the failure's own reason is kept as the error, so a caller sees why the
        // link is down rather than a generic "not connected".
        SetError(State() == LinkState::Failed && !LastError().isEmpty() ? LastError()
                                                                         : QCoreApplication::translate("links::TcpLink", "%1: 未连接").arg(Name()));
        // Given up earlier: a new send starts a new round.
        if (wasLost && attempts_ > 0) NextAttempt();
        return -1;
    }
    const qint64 n = socket_->write(bytes);
    if (n < 0) {
        const QString why = QStringLiteral("%1: %2").arg(Name(), socket_->errorString());
        SetError(why);
        // With reconnecting on, a write the socket refuses is handled like a lost connection. The
        // socket is dropped quietly and a round begins.
        if (attempts_ > 0) {
            closing_ = true;
            socket_->abort();
            closing_ = false;
            OnLost(why);
        }
    }
    // Only the bytes the socket accepted are tapped: a partial write of n bytes taps the first n,
    // and a write of 0 taps nothing.
    if (n > 0) TapSent(n == bytes.size() ? bytes : bytes.left(n));
    return n;
}

void TcpLink::TakePending() {
    if (!IsOpen()) return;
    // Only when bytes wait: a wait that finds none reports a time-out error.
    int waiting = 0;
    // FIONREAD asks the kernel how many bytes are waiting on the descriptor without reading them.
    if (::ioctl(static_cast<int>(socket_->socketDescriptor()), FIONREAD, &waiting) == 0 && waiting > 0)
        socket_->waitForReadyRead(0);
    while (IsOpen() && socket_->bytesAvailable() > 0) RaiseBytes(socket_->read(readBlock_));
}

void TcpLink::ReadEvent() {
    readPosted_ = false;
    // Reads at most one block per event, so a 3000-byte burst arrives as several calls.
    RaiseBytes(socket_->read(readBlock_));
    // What stays waiting is the next read event's block.
    if (socket_->bytesAvailable() > 0 && !readPosted_) {
        readPosted_ = true;
        // Queued on the socket's thread, so other events run before the next block is delivered.
        QTimer::singleShot(0, socket_.get(), [this] { ReadEvent(); });
    }
}

}  // namespace links
