// Writes a frame to a link whole, or in packets of P bytes every I ms for
// devices with a small receive buffer. The packet length and interval may
// change between packets; each tick reads the current ones.
#pragma once
#include <QByteArray>
#include <functional>
#include <memory>

#include "link/link.h"
#include "ui/timer.h"

namespace links {

class PacketWriter {
public:
    PacketWriter(ILink &link, std::unique_ptr<ui::ITimer> timer);
    ~PacketWriter();

    // length <= 0: whole frames. interval 0 means 1 ms.
    void SetPacketing(int length, int intervalMs);
    int PacketLength() const { return length_; }
    int PacketInterval() const { return interval_; }

    // A frame no longer than the packet length goes out at once (true when
    // written); a longer one starts the packet timer, first packet after
    // firstDelayMs (the interval when negative), and returns true.
    bool Send(const QByteArray &frame, int firstDelayMs = -1);
    // Drops a frame still going out in packets.
    void Cancel();
    bool Busy() const;
    const QByteArray &Frame() const { return frame_; }
    int SentBytes() const { return sent_; }

    // Every block the link took (a whole frame or one packet).
    std::function<void(const QByteArray &)> onWritten;
    // Runs before each packet tick, so the owner can set the packet length
    // and interval the user has typed since (SetPacketing).
    std::function<void()> beforeTick;
    // A write the link refused, with its reason; the rest of the frame is dropped.
    std::function<void(const QString &)> onError;

private:
    void Tick();
    bool WriteBlock(const QByteArray &block);

    ILink &link_;
    std::unique_ptr<ui::ITimer> timer_;
    QByteArray frame_;
    int sent_ = 0;
    int length_ = 0;
    int interval_ = 0;
};

}  // namespace links
