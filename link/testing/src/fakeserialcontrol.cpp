/*
 * Implements the fake control's behaviour. Opening can fail by throwing SerialError, which the
 * link catches. Output throws unless the port is open. Input drains up to inputLen_ bytes, where 0
 * means all. Injected bytes and carrier changes raise comm events only while the port is open.
 */
#include "link/fakeserialcontrol.h"

namespace links {

void FakeSerialControl::SetPortOpen(bool open) {
    if (open && !open_) {
        if (failOpen) throw SerialError("cannot open " + name_.toStdString());
        ++opens;
    }
    open_ = open;
}

void FakeSerialControl::Output(const QByteArray &bytes) {
    if (!open_) throw SerialError("port not open");
    if (failWrite) throw SerialError("write failed");
    written += bytes;
}

QByteArray FakeSerialControl::Input() {
    QByteArray b = inputLen_ > 0 ? in_.left(inputLen_) : in_;
    in_.remove(0, b.size());
    return b;
}

void FakeSerialControl::Inject(const QByteArray &bytes) {
    if (!open_) return;
    in_ += bytes;
    if (threshold_ > 0) RaiseComm(comEvReceive);
}

void FakeSerialControl::SetCarrier(bool on) {
    if (on == carrier_) return;
    carrier_ = on;
    if (open_) RaiseComm(comEvCD);
}

}  // namespace links
