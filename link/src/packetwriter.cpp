/*
 * Sends a frame through a link either in one write or in timer-driven slices. Send stores the
 * frame; when the frame is longer than the packet length, Send only starts the timer. Each Tick
 * writes the next slice and restarts the timer only if more remains, so Busy, which is the timer's
 * state, ends with the last packet. All writes go through WriteBlock, where a refused write stops
 * the timer and reports through onError.
 */
#include "link/packetwriter.h"

#include <algorithm>

namespace links {

PacketWriter::PacketWriter(ILink &link, std::unique_ptr<ui::ITimer> timer) : link_(link), timer_(std::move(timer)) {
    timer_->SetTimeout([this] { Tick(); });
}

PacketWriter::~PacketWriter() { timer_->Stop(); }

void PacketWriter::SetPacketing(int length, int intervalMs) {
    length_ = length;
    interval_ = std::max(intervalMs, 0);
}

bool PacketWriter::Busy() const { return timer_->IsActive(); }

void PacketWriter::Cancel() {
    timer_->Stop();
    sent_ = 0;
}

bool PacketWriter::WriteBlock(const QByteArray &block) {
    if (link_.Write(block) < 0) {
        timer_->Stop();
        if (onError) onError(link_.LastError());
        return false;
    }
    if (onWritten) onWritten(block);
    return true;
}

bool PacketWriter::Send(const QByteArray &frame, int firstDelayMs) {
    frame_ = frame;
    sent_ = 0;
    if (length_ > 0 && length_ < frame_.size()) {
        // Delays below 1 ms are raised to 1 ms.
        timer_->Start(firstDelayMs >= 0 ? std::max(firstDelayMs, 1) : std::max(interval_, 1));
        return true;
    }
    timer_->Stop();
    return WriteBlock(frame_);
}

void PacketWriter::Tick() {
    if (beforeTick) beforeTick();
    if (length_ > 0 && frame_.size() - sent_ > 0) {
        timer_->Stop();
        // The timer is stopped first so that the interval read just now applies to the restart.
        timer_->SetInterval(std::max(interval_, 1));
        // With a 10-byte frame and length 4, the ticks write 4, 4 and 2 bytes.
        const int chunk = std::min<int>(length_, static_cast<int>(frame_.size()) - sent_);
        const bool more = sent_ + chunk < frame_.size();
        const QByteArray block = frame_.mid(sent_, chunk);
        sent_ += chunk;
        // The timer restarts before the write, so a refused write's Stop in WriteBlock still
        // cancels the remaining packets.
        if (more) timer_->Start();
        WriteBlock(block);
        return;
    }
    // Packeting was switched off meanwhile: what is left goes whole.
    timer_->Stop();
    const QByteArray rest = frame_.mid(sent_);
    sent_ = static_cast<int>(frame_.size());
    if (!rest.isEmpty()) WriteBlock(rest);
}

}  // namespace links
