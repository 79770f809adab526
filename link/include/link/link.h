// One byte pipe for every program: a serial port, a TCP client, or a
// channel a program adds (the bench's DVR). Programs hold an ILink and do
// not care which one it is; tests use a fake that records writes.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

namespace links {

enum class LinkState {
    Closed,   // closed on request
    Opening,  // asked to open; the outcome arrives later (TCP)
    Open,
    Failed,   // could not open, or lost; LastError() says why
};

class ILink {
public:
    virtual ~ILink() = default;

    // Where the link goes: a port number or device path for a serial port,
    // "host:port" for TCP. False (LastError() says why) for a text it cannot
    // use. Takes effect at the next open.
    virtual bool SetTarget(const QString &target) = 0;

    // False when it cannot open now; LastError() then says why. A link that
    // connects in the background returns true and reports the outcome
    // through the state callback.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Bytes handed to the link, or -1 (LastError() says why).
    virtual qint64 Write(const QByteArray &bytes) = 0;
    // What the link touches, for messages: "/dev/ttyUSB0", "10.0.0.5:9000".
    virtual QString Name() const = 0;
    // Hands over at once, through the bytes callback, what has already
    // reached the transport but waits for its event (the program was busy).
    virtual void TakePending() {}

    QString LastError() const { return error_; }
    LinkState State() const { return state_; }
    // True from the loss of an open link (the device went away or closed
    // the connection) until it is open again or closed on request; false
    // for a link that could not open in the first place.
    bool Lost() const { return lost_; }

    void SetOnBytes(std::function<void(const QByteArray &)> fn) { onBytes_ = std::move(fn); }
    // Every chunk handed to the line (sent) and every chunk received, as it
    // crossed the link: a capture listens here.
    using Tap = std::function<void(const ILink &link, bool sent, const QByteArray &bytes)>;
    void SetTap(Tap tap) { tap_ = std::move(tap); }
    // New state and, for Failed, the reason.
    void SetOnState(std::function<void(LinkState, const QString &)> fn) { onState_ = std::move(fn); }

protected:
    void RaiseBytes(const QByteArray &bytes) {
        if (tap_ && !bytes.isEmpty()) tap_(*this, false, bytes);
        if (onBytes_ && !bytes.isEmpty()) onBytes_(bytes);
    }
    // What a Write put on the line.
    void TapSent(const QByteArray &bytes) {
        if (tap_ && !bytes.isEmpty()) tap_(*this, true, bytes);
    }
    void RaiseState(LinkState s, const QString &reason = QString()) {
        if (s == LinkState::Open || s == LinkState::Closed) lost_ = false;
        else if (s == LinkState::Failed && state_ == LinkState::Open) lost_ = true;
        state_ = s;
        if (s == LinkState::Failed) error_ = reason;
        if (onState_) onState_(s, reason);
    }
    // Records a failure without a state change (a refused write).
    void SetError(const QString &reason) { error_ = reason; }

private:
    std::function<void(const QByteArray &)> onBytes_;
    std::function<void(LinkState, const QString &)> onState_;
    Tap tap_;
    LinkState state_ = LinkState::Closed;
    bool lost_ = false;
    QString error_;
};

}  // namespace links
