// The serial control the three programs share: port, settings text
// ("9600,N,8,1"), open state, DTR/RTS, input mode, threshold, output,
// input, buffered count, carrier, and events with the classic CommEvent
// numbers. Failures to open or write throw SerialError.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QSerialPort;
class QTimer;

namespace links {

enum CommEvent {
    comEvSend = 1,
    comEvReceive = 2,
    comEvCTS = 3,
    comEvDSR = 4,
    comEvCD = 5,
    comEvRing = 6,
    comEvEOF = 7,
    comEventBreak = 1001,
    comEventCTSTO = 1002,
    comEventDSRTO = 1003,
    comEventFrame = 1004,
    comEventOverrun = 1006,
    comEventCDTO = 1007,
    comEventRxOver = 1008,
    comEventRxParity = 1009,
    comEventTxFull = 1010,
    comEventDCB = 1011,
};

// The words for a CommEvent number ("帧错误" for 1004, ...); empty for the
// send event and numbers without words.
QString CommEventText(int code);
// The same, and for 1011 (a device node that vanished: a USB adapter pulled,
// a simulator gone) what it means here, with the path.
QString CommEventText(int code, const QString &path);
// "串口设备已断开：/dev/ttyUSB0".
QString DeviceRemovedText(const QString &path);

class SerialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SerialSettings {
    int baud = 9600;
    char parity = 'N';  // N E O M S
    int dataBits = 8;   // 5..8
    int stopBits = 1;   // 1 or 2 (1.5 is read as 15)
    // "9600,N,8,1"; lower-case parity accepted; nullopt when malformed.
    static std::optional<SerialSettings> Parse(const QString &text);
    QString ToString() const;
};

// Port text to device path: a number N names /dev/ttyS(N-1) (0 counts as
// 1); a text starting with "/" is the path; anything else gives empty.
QString PortPathFor(const QString &text);

class ISerialControl {
public:
    virtual ~ISerialControl() = default;

    // Port by number (1-based) or by path; both only while closed, else
    // SerialError.
    virtual void SetCommPort(int number) = 0;
    virtual int CommPort() const = 0;  // 0 when the port was given by path
    virtual void SetPortName(const QString &path) = 0;
    virtual QString PortName() const = 0;

    // Throws SerialError for a malformed text.
    virtual void SetSettings(const QString &text) = 0;
    virtual QString Settings() const = 0;

    // Opening a port that cannot be opened throws SerialError.
    virtual void SetPortOpen(bool open) = 0;
    virtual bool PortOpen() const = 0;

    // Stored and applied while open; a line the device cannot drive (a
    // pseudo-terminal) is "not available", which is no error.
    virtual void SetDTREnable(bool on) = 0;
    virtual bool DTREnable() const = 0;
    virtual void SetRTSEnable(bool on) = 0;
    virtual bool RTSEnable() const = 0;
    // False once the device refused DTR/RTS/pinout requests.
    virtual bool LinesAvailable() const = 0;

    virtual void SetInputMode(int mode) = 0;  // 0 text, 1 binary
    virtual int InputMode() const = 0;
    virtual void SetInputLen(int n) = 0;  // 0: Input() returns everything
    virtual int InputLen() const = 0;
    // Receive events only while the threshold is above 0.
    virtual void SetRThreshold(int n) = 0;
    virtual int RThreshold() const = 0;
    virtual void SetInBufferSize(int n) = 0;
    virtual int InBufferSize() const = 0;
    virtual int InBufferCount() const = 0;
    // Only 0 is meaningful: discards buffered input.
    virtual void SetInBufferCount(int n) = 0;

    // Throws SerialError when closed or when the write fails; a device
    // that went away is closed, so the next open reports or recovers it.
    virtual void Output(const QByteArray &bytes) = 0;
    virtual QByteArray Input() = 0;
    virtual bool CDHolding() const = 0;
    // True while open on a device node that no longer exists (a USB adapter
    // pulled, a simulator gone): writes would go nowhere.
    virtual bool DeviceGone() const { return false; }
    // Reads what the device node holds now and raises its receive event,
    // without waiting for the event loop.
    virtual void TakeArrived() {}

    // The event and, inside it, the CommEvent number.
    void SetOnComm(std::function<void(int)> fn) { onComm_ = std::move(fn); }
    int CommEventCode() const { return event_; }

protected:
    void RaiseComm(int code) {
        event_ = code;
        if (onComm_) onComm_(code);
    }

private:
    std::function<void(int)> onComm_;
    int event_ = 0;
};

// Shared state and rules of both implementations.
class SerialControlBase : public ISerialControl {
public:
    void SetCommPort(int number) override;
    int CommPort() const override { return port_; }
    void SetPortName(const QString &path) override;
    QString PortName() const override { return name_; }
    void SetSettings(const QString &text) override;
    QString Settings() const override { return settings_.ToString(); }
    bool DTREnable() const override { return dtr_; }
    bool RTSEnable() const override { return rts_; }
    bool LinesAvailable() const override { return linesAvailable_; }
    void SetInputMode(int mode) override { inputMode_ = mode == 0 ? 0 : 1; }
    int InputMode() const override { return inputMode_; }
    void SetInputLen(int n) override { inputLen_ = n < 0 ? 0 : n; }
    int InputLen() const override { return inputLen_; }
    void SetRThreshold(int n) override { threshold_ = n < 0 ? 0 : n; }
    int RThreshold() const override { return threshold_; }
    void SetInBufferSize(int n) override { inBufferSize_ = n > 0 ? n : inBufferSize_; }
    int InBufferSize() const override { return inBufferSize_; }

protected:
    const SerialSettings &ParsedSettings() const { return settings_; }
    int port_ = 1;
    QString name_ = QStringLiteral("/dev/ttyS0");
    SerialSettings settings_;
    bool dtr_ = false;
    bool rts_ = false;
    bool linesAvailable_ = true;
    int inputMode_ = 0;
    int inputLen_ = 0;
    int threshold_ = 0;
    int inBufferSize_ = 1024;
};

// Over QSerialPort; events arrive on the thread that owns it.
class SerialControl : public SerialControlBase {
public:
    SerialControl();
    ~SerialControl() override;

    // An open port takes new settings at once.
    void SetSettings(const QString &text) override;
    void SetPortOpen(bool open) override;
    bool PortOpen() const override;
    void SetDTREnable(bool on) override;
    void SetRTSEnable(bool on) override;
    int InBufferCount() const override;
    void SetInBufferCount(int n) override;
    void Output(const QByteArray &bytes) override;
    QByteArray Input() override;
    bool CDHolding() const override;
    bool DeviceGone() const override;
    void TakeArrived() override;

    QSerialPort *Port() const { return serial_.get(); }

private:
    void ApplyLines();
    void OnReadyRead();
    void OnError(int error);
    // The port has no signal for modem-line changes: they are polled while
    // the device offers them, and raised as CTS/DSR/CD/ring events.
    void PollLines();

    std::unique_ptr<QSerialPort> serial_;
    std::unique_ptr<QTimer> linePoll_;
    int lastLines_ = -1;
    QString lostReason_;
};

}  // namespace links
