// A serial control in memory, for unit tests: records what was written and
// receives what the test injects.
#pragma once
#include "link/serialcontrol.h"

namespace links {

// In memory, for unit tests: records what was written and receives what
// the test injects.
class FakeSerialControl : public SerialControlBase {
public:
    void SetPortOpen(bool open) override;
    bool PortOpen() const override { return open_; }
    void SetDTREnable(bool on) override { dtr_ = on; }
    void SetRTSEnable(bool on) override { rts_ = on; }
    int InBufferCount() const override { return static_cast<int>(in_.size()); }
    void SetInBufferCount(int n) override {
        if (n == 0) in_.clear();
    }
    void Output(const QByteArray &bytes) override;
    QByteArray Input() override;
    bool CDHolding() const override { return carrier_; }
    bool DeviceGone() const override { return open_ && gone; }

    // Bytes arrive; raises comEvReceive when the threshold allows.
    void Inject(const QByteArray &bytes);
    void SetCarrier(bool on);

    QByteArray written;
    int opens = 0;
    bool failOpen = false;
    bool failWrite = false;
    bool gone = false;

private:
    bool open_ = false;
    bool carrier_ = false;
    QByteArray in_;
};

}  // namespace links
