/*
 * Drives a serial port through an ISerialControl. The link keeps its own wanted port path,
 * settings string and input mode, and pushes them to the control only in OpenPort. Open and every
 * Write go through OpenPort, so a port closed by SetTarget, or lost along with its device, is
 * reopened on the next send. Comm events come back through the callback registered in the
 * constructor and cleared in the destructor. Receive events become bytes, and a DCB event on a
 * closed port becomes a failure that names the path. Exceptions thrown by the control are turned
 * into Failed states or errors rather than escaping.
 */
#include "link/seriallink.h"

#include <QCoreApplication>

namespace links {

// Starts from whatever port name and settings the control already holds, so a control configured
// before the link is built keeps them until SetTarget or SetSettings replaces them.
SerialLink::SerialLink(ISerialControl &control) : control_(control) {
    if (!control_.PortName().isEmpty()) path_ = control_.PortName();
    settings_ = control_.Settings();
    control_.SetOnComm([this](int code) { OnComm(code); });
}

// The control is held by reference and may outlive the link, so the callback that captures this
// must be removed here.
SerialLink::~SerialLink() { control_.SetOnComm(nullptr); }

bool SerialLink::SetTarget(const QString &text) {
    // PortPathFor accepts a number or a path; for example, the tests expect "3" to become
    // /dev/ttyS2, while "COM1" yields an empty path and fails.
    const QString path = PortPathFor(text);
    if (path.isEmpty()) {
        SetError(QCoreApplication::translate("links::SerialLink", "端口\"%1\"既不是编号也不是路径").arg(text));
        return false;
    }
    // Only a real change of port closes an open one; the next Write or Open then opens the new
    // path. The same path leaves the port alone.
    if (path != path_ && control_.PortOpen()) Close();
    path_ = path;
    return true;
}

// The text is checked before anything is stored, so an invalid string such as a bad parity letter
// changes neither the link nor the control.
bool SerialLink::SetSettings(const QString &text) {
    if (!SerialSettings::Parse(text)) {
        SetError(QCoreApplication::translate("links::SerialLink", "串口参数\"%1\"不合法").arg(text));
        return false;
    }
    settings_ = text;
    try {
        // Pushed even while the port is open, so the new speed takes effect at once rather than on
        // the next open.
        control_.SetSettings(text);
    } catch (const std::exception &e) {
        SetError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void SerialLink::SetInputMode(int mode) {
    // Any nonzero mode is stored as 1, so only 0 and 1 ever reach the control.
    inputMode_ = mode == 0 ? 0 : 1;
    control_.SetInputMode(inputMode_);
}

bool SerialLink::OpenPort() {
    try {
        // Compares against the normalised form of the stored text, so the control is only
        // reconfigured when its settings really differ.
        if (control_.Settings() != SerialSettings::Parse(settings_)->ToString()) control_.SetSettings(settings_);
        if (control_.PortName() != path_) {
            // The port name can only be changed on a closed port, so an open port is closed first.
            if (control_.PortOpen()) control_.SetPortOpen(false);
            control_.SetPortName(path_);
        }
        if (!control_.PortOpen()) {
            control_.SetInputMode(inputMode_);
            // In manual mode the input length, threshold, DTR and RTS are left to the caller;
            // otherwise InputLen 0 makes Input return the whole buffer and threshold 1 raises a
            // receive event for incoming data.
            if (!manual_) {
                control_.SetInputLen(0);
                control_.SetRThreshold(1);
            }
            control_.SetPortOpen(true);
            if (!manual_) {
                // DTR and RTS are raised only after the port has opened.
                control_.SetDTREnable(true);
                control_.SetRTSEnable(true);
            }
        }
    } catch (const std::exception &e) {
        RaiseState(LinkState::Failed, QString::fromUtf8(e.what()));
        return false;
    }
    // Open is announced only on a transition, so each Write on an open port does not repeat it.
    if (State() != LinkState::Open) RaiseState(LinkState::Open);
    return true;
}

bool SerialLink::Open() {
    // The handle is stale once the device node is gone. It is closed and the loss reported, then
    // OpenPort tries the same path again, because the device may be back.
    if (control_.DeviceGone()) {
        control_.SetPortOpen(false);
        RaiseState(LinkState::Failed, DeviceRemovedText(path_));
    }
    return OpenPort();
}

void SerialLink::Close() {
    try {
        if (control_.PortOpen()) control_.SetPortOpen(false);
    } catch (const std::exception &e) {
        SetError(QString::fromUtf8(e.what()));
    }
    // A failed close is recorded as an error, but the link still ends up Closed.
    if (State() != LinkState::Closed) RaiseState(LinkState::Closed);
}

bool SerialLink::IsOpen() const { return control_.PortOpen(); }

qint64 SerialLink::Write(const QByteArray &bytes) {
    // Twice at most: a write that finds the device gone reopens the port
    // (the device may be back under the same path) and tries once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Open()) return -1;
        try {
            control_.Output(bytes);
            TapSent(bytes);
            return bytes.size();
        } catch (const std::exception &e) {
            RaiseState(LinkState::Failed, QString::fromUtf8(e.what()));
            if (control_.PortOpen()) return -1;  // refused, not lost: do not repeat
        }
    }
    return -1;
}

void SerialLink::TakePending() {
    if (!control_.PortOpen()) return;
    // Pulls bytes that reached the transport but whose event has not run yet, then delivers them
    // through the same path a real receive event takes.
    control_.TakeArrived();
    if (control_.InBufferCount() > 0) OnComm(comEvReceive);
}

void SerialLink::OnComm(int code) {
    // The raw event listener sees every code first, before any bytes or state are raised for it.
    if (onEvent_) onEvent_(code);
    if (code == comEvReceive) RaiseBytes(control_.Input());
    if (code == comEventDCB && !control_.PortOpen()) RaiseState(LinkState::Failed, DeviceRemovedText(path_));
}

}  // namespace links
