#include "link/tcplink.h"

#include <QTcpSocket>
#include <QTimer>

namespace links {

TcpLink::TcpLink() : socket_(std::make_unique<QTcpSocket>()) {
    QObject::connect(socket_.get(), &QTcpSocket::connected, [this] { RaiseState(LinkState::Open); });
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { ReadEvent(); });
    QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
        if (closing_) return;
        RaiseState(LinkState::Failed, QStringLiteral("%1: %2").arg(Name(), socket_->errorString()));
    });
    QObject::connect(socket_.get(), &QTcpSocket::disconnected, [this] {
        // A peer that closes raises no error; an error was reported already.
        if (!closing_ && State() == LinkState::Open)
            RaiseState(LinkState::Failed, QStringLiteral("%1: 连接已断开").arg(Name()));
    });
}

TcpLink::~TcpLink() {
    closing_ = true;
    socket_->abort();
}

bool TcpLink::SetTarget(const QString &target) {
    const qsizetype colon = target.lastIndexOf(':');
    const QString port = colon < 0 ? QString() : target.mid(colon + 1);
    bool ok = false;
    const int p = port.trimmed().toInt(&ok);
    if (!ok || p < 0 || p > 65535) {
        SetError(QStringLiteral("端口号\"%1\"不合法").arg(port));
        return false;
    }
    SetAddress(target.left(colon), static_cast<quint16>(p));
    return true;
}

void TcpLink::SetAddress(const QString &host, quint16 port) {
    host_ = host.trimmed();
    port_ = port;
}

QString TcpLink::Name() const { return QStringLiteral("%1:%2").arg(host_).arg(port_); }

bool TcpLink::Open() {
    closing_ = true;
    socket_->abort();
    closing_ = false;
    RaiseState(LinkState::Opening);
    socket_->connectToHost(host_, port_);
    return true;
}

void TcpLink::Close() {
    closing_ = true;
    socket_->abort();
    closing_ = false;
    if (State() != LinkState::Closed) RaiseState(LinkState::Closed);
}

bool TcpLink::IsOpen() const { return socket_->state() == QAbstractSocket::ConnectedState; }

qint64 TcpLink::Write(const QByteArray &bytes) {
    if (!IsOpen()) {
        SetError(State() == LinkState::Failed && !LastError().isEmpty() ? LastError()
                                                                         : QStringLiteral("%1: 未连接").arg(Name()));
        return -1;
    }
    const qint64 n = socket_->write(bytes);
    if (n < 0) SetError(QStringLiteral("%1: %2").arg(Name(), socket_->errorString()));
    return n;
}

void TcpLink::ReadEvent() {
    readPosted_ = false;
    RaiseBytes(socket_->read(readBlock_));
    // What stays waiting is the next read event's block.
    if (socket_->bytesAvailable() > 0 && !readPosted_) {
        readPosted_ = true;
        QTimer::singleShot(0, socket_.get(), [this] { ReadEvent(); });
    }
}

}  // namespace links
