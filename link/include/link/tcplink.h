// A TCP client as a link. Open() starts connecting and returns at once;
// the outcome (Open, or Failed with the socket's reason) and a later loss
// arrive through the state callback.
#pragma once
#include <memory>

#include "link/link.h"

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

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    qint64 Write(const QByteArray &bytes) override;
    QString Name() const override;

    static constexpr int kDefaultReadBlock = 2048;

private:
    void ReadEvent();

    std::unique_ptr<QTcpSocket> socket_;
    QString host_ = QStringLiteral("127.0.0.1");
    quint16 port_ = 0;
    int readBlock_ = kDefaultReadBlock;
    bool readPosted_ = false;
    bool closing_ = false;
};

}  // namespace links
