// A link in memory, for unit tests: records every write, fails on request,
// and hands the test's replies to the program as if they had arrived.
#pragma once
#include <QByteArray>
#include <QList>
#include <deque>
#include <utility>

#include "link/link.h"

namespace links {

class FakeLink : public ILink {
public:
    bool SetTarget(const QString &t) override {
        target = t;
        return !failTarget;
    }
    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    qint64 Write(const QByteArray &bytes) override;
    QString Name() const override { return name; }

    // Bytes arrive from the device.
    void Inject(const QByteArray &bytes) { RaiseBytes(bytes); }
    // Bytes that reached the transport but whose event has not run yet
    // (a busy program): handed over by TakePending.
    QByteArray arrived;
    void TakePending() override { RaiseBytes(std::exchange(arrived, QByteArray())); }
    // The device goes away: the link reports it lost.
    void Drop(const QString &reason);
    // Replies handed back, one per write, in order (empty: no reply).
    void QueueReply(const QByteArray &reply) { replies_.push_back(reply); }

    QString name = QStringLiteral("fake");
    QString target;
    bool failTarget = false;
    QList<QByteArray> writes;
    int opens = 0;
    bool failOpen = false;
    bool failWrite = false;
    // Writes open a closed link, as the serial link does.
    bool openOnWrite = true;

private:
    bool open_ = false;
    std::deque<QByteArray> replies_;
};

}  // namespace links
