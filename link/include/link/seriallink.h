// A serial port as a link. Writes open the port when it is closed (every
// program sends without an explicit open), a changed settings text reaches
// an open port at once, and a device that vanished is reopened on the next
// write instead of taking the bytes with it.
#pragma once
#include <functional>

#include "link/link.h"
#include "link/serialcontrol.h"

namespace links {

class SerialLink : public ILink {
public:
    // The control outlives the link; the link takes its event callback.
    explicit SerialLink(ISerialControl &control);
    ~SerialLink() override;

    // A port number N (/dev/ttyS(N-1)) or a path; false for any other text.
    // An open port on another path is closed; the next open takes the new one.
    bool SetTarget(const QString &text) override;
    // "9600,N,8,1"; false (and LastError()) for a malformed text.
    bool SetSettings(const QString &text);
    // Opening sets DTR and RTS on, reads everything and raises a receive
    // event per batch; a program that drives those itself (the terminal's
    // line boxes and dial polling) turns this off.
    void SetManualLineControl(bool on) { manual_ = on; }
    // 0 text (input stops at a zero byte), 1 binary.
    void SetInputMode(int mode);

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    qint64 Write(const QByteArray &bytes) override;
    QString Name() const override { return path_; }
    void TakePending() override;

    ISerialControl &Control() { return control_; }
    // Every CommEvent number, the receive event included, before its bytes.
    void SetOnEvent(std::function<void(int)> fn) { onEvent_ = std::move(fn); }

private:
    void OnComm(int code);
    bool OpenPort();

    ISerialControl &control_;
    QString path_ = QStringLiteral("/dev/ttyS0");
    QString settings_ = QStringLiteral("9600,N,8,1");
    bool manual_ = false;
    int inputMode_ = 1;
    std::function<void(int)> onEvent_;
};

}  // namespace links
