/*
 * Implements the serial control over QSerialPort, together with the text helpers around it.
 * SerialControlBase keeps the port, the settings and the options. SerialControl applies them when
 * the port opens, and an open port also takes new settings and line states at once. A readyRead
 * becomes a receive event only while the threshold is above 0. A resource error closes the port
 * and raises event 1011. A 200 ms timer polls the modem lines and raises CTS, DSR, CD and ring
 * events when they change. A failed or lost write throws SerialError and leaves the port closed.
 */
#include "link/serialcontrol.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSerialPort>
#include <QTimer>

#include <sys/ioctl.h>

namespace links {

// The default case gives empty text for comEvSend and for any unlisted number.
QString CommEventText(int code) {
    switch (code) {
    case comEvReceive: return QCoreApplication::translate("links::SerialControl", "收到数据");
    case comEvCTS: return QCoreApplication::translate("links::SerialControl", "被检测的 CTS 改变");
    case comEvDSR: return QCoreApplication::translate("links::SerialControl", "被检测的 DSR 改变");
    case comEvCD: return QCoreApplication::translate("links::SerialControl", "被检测的 CD 改变");
    case comEvRing: return QCoreApplication::translate("links::SerialControl", "电话铃响起");
    case comEvEOF: return QCoreApplication::translate("links::SerialControl", "被检测的文件结尾");
    case comEventBreak: return QCoreApplication::translate("links::SerialControl", "收到中断");
    case comEventCTSTO: return QCoreApplication::translate("links::SerialControl", "CTS 超时");
    case comEventDSRTO: return QCoreApplication::translate("links::SerialControl", "DSR 超时");
    case comEventFrame: return QCoreApplication::translate("links::SerialControl", "帧错误");
    case comEventOverrun: return QCoreApplication::translate("links::SerialControl", "超限错误");
    case comEventCDTO: return QCoreApplication::translate("links::SerialControl", "运输检测超时");
    case comEventRxOver: return QCoreApplication::translate("links::SerialControl", "接收缓冲区溢出");
    case comEventRxParity: return QCoreApplication::translate("links::SerialControl", "奇偶校验错");
    case comEventTxFull: return QCoreApplication::translate("links::SerialControl", "传送缓冲区满");
    case comEventDCB: return QCoreApplication::translate("links::SerialControl", "检索 DCB 错误");
    default: return QString();
    }
}

QString DeviceRemovedText(const QString &path) { return QCoreApplication::translate("links::SerialControl", "串口设备已断开：%1").arg(path); }

QString CommEventText(int code, const QString &path) {
    // On Linux this event means the device node went away (a USB adapter
    // pulled): say that, with the path, not the settings-block wording.
    if (code == comEventDCB && !path.isEmpty()) return DeviceRemovedText(path);
    return CommEventText(code);
}

// Needs exactly four comma-separated fields, each trimmed: " 19200, e ,7, 2" parses to 19200, 'E',
// 7, 2. "1.5" is stored as 15, and the baud must be above 0.
std::optional<SerialSettings> SerialSettings::Parse(const QString &text) {
    const QStringList f = text.split(',');
    if (f.size() != 4) return std::nullopt;
    SerialSettings s;
    bool ok = false;
    s.baud = f[0].trimmed().toInt(&ok);
    if (!ok || s.baud <= 0) return std::nullopt;
    const QString p = f[1].trimmed().toUpper();
    // The size check matters because contains alone would also accept a text such as "NE".
    if (p.size() != 1 || !QStringLiteral("NEOMS").contains(p)) return std::nullopt;
    s.parity = p[0].toLatin1();
    s.dataBits = f[2].trimmed().toInt(&ok);
    if (!ok || s.dataBits < 5 || s.dataBits > 8) return std::nullopt;
    const QString stop = f[3].trimmed();
    if (stop == QLatin1String("1")) s.stopBits = 1;
    else if (stop == QLatin1String("2")) s.stopBits = 2;
    else if (stop == QLatin1String("1.5")) s.stopBits = 15;
    else return std::nullopt;
    return s;
}

QString SerialSettings::ToString() const {
    // Turning 15 back into "1.5" lets Parse read ToString's output again.
    const QString stop = stopBits == 15 ? QStringLiteral("1.5") : QString::number(stopBits);
    return QStringLiteral("%1,%2,%3,%4").arg(baud).arg(QChar(parity)).arg(dataBits).arg(stop);
}

// "3" gives /dev/ttyS2, and "0" or "1" give /dev/ttyS0. "-1" and "COM3" give an empty text.
QString PortPathFor(const QString &text) {
    const QString t = text.trimmed();
    if (t.startsWith('/')) return t;
    bool ok = false;
    int n = t.toInt(&ok);
    if (!ok || n < 0) return QString();
    if (n == 0) n = 1;
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

// Throws before changing anything, so port 2 becomes /dev/ttyS1 only while closed.
void SerialControlBase::SetCommPort(int number) {
    if (PortOpen()) throw SerialError("port is open");
    if (number < 1) throw SerialError("invalid port number");
    port_ = number;
    name_ = QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

// "/dev/ttyS" is 9 characters, so "/dev/ttyS4" gives port 5. Any other path leaves the port at 0.
void SerialControlBase::SetPortName(const QString &path) {
    if (PortOpen()) throw SerialError("port is open");
    name_ = path;
    port_ = 0;
    if (path.startsWith(QLatin1String("/dev/ttyS"))) {
        bool ok = false;
        const int n = path.mid(9).toInt(&ok);
        if (ok) port_ = n + 1;
    }
}

// A malformed text throws and leaves the stored settings unchanged.
void SerialControlBase::SetSettings(const QString &text) {
    std::optional<SerialSettings> s = SerialSettings::Parse(text);
    if (!s) throw SerialError("invalid settings: " + text.toStdString());
    settings_ = *s;
}

// --- QSerialPort ----------------------------------------------------------

SerialControl::SerialControl() : serial_(std::make_unique<QSerialPort>()), linePoll_(std::make_unique<QTimer>()) {
    linePoll_->setInterval(200);
    QObject::connect(linePoll_.get(), &QTimer::timeout, [this] { PollLines(); });
    QObject::connect(serial_.get(), &QSerialPort::readyRead, [this] { OnReadyRead(); });
    QObject::connect(serial_.get(), &QSerialPort::errorOccurred,
                     [this](QSerialPort::SerialPortError e) { OnError(static_cast<int>(e)); });
}

SerialControl::~SerialControl() {
    if (serial_->isOpen()) serial_->close();
}

static void Apply(QSerialPort &p, const SerialSettings &s) {
    p.setBaudRate(s.baud);
    switch (s.parity) {
    case 'E': p.setParity(QSerialPort::EvenParity); break;
    case 'O': p.setParity(QSerialPort::OddParity); break;
    case 'M': p.setParity(QSerialPort::MarkParity); break;
    case 'S': p.setParity(QSerialPort::SpaceParity); break;
    default: p.setParity(QSerialPort::NoParity); break;
    }
    p.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
    p.setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop
                                  : s.stopBits == 15 ? QSerialPort::OneAndHalfStop : QSerialPort::OneStop);
    p.setFlowControl(QSerialPort::NoFlowControl);
}

void SerialControl::SetSettings(const QString &text) {
    SerialControlBase::SetSettings(text);
    if (serial_->isOpen()) Apply(*serial_, settings_);
}

void SerialControl::SetPortOpen(bool open) {
    // Opening an open port or closing a closed one does nothing.
    if (open == serial_->isOpen()) return;
    if (!open) {
        linePoll_->stop();
        serial_->close();
        return;
    }
    serial_->setPortName(name_);
    Apply(*serial_, settings_);
    // The error is cleared so that a failed open leaves no stale error for a later Output to read
    // as its own.
    if (!serial_->open(QIODevice::ReadWrite)) {
        const QString why = serial_->errorString();
        serial_->clearError();
        throw SerialError(QStringLiteral("%1: %2").arg(name_, why).toStdString());
    }
    // Line support is assumed again on each open, since the new device may drive lines. A
    // lastLines_ of -1 makes the first poll record a baseline without raising events.
    linesAvailable_ = true;
    lastLines_ = -1;
    ApplyLines();
    PollLines();
    // Polling starts only if neither ApplyLines nor the first poll found the lines refused.
    if (linesAvailable_) linePoll_->start();
}

void SerialControl::PollLines() {
    if (!serial_->isOpen() || !linesAvailable_) {
        linePoll_->stop();
        return;
    }
    const QSerialPort::PinoutSignals s = serial_->pinoutSignals();
    // A refusal shows through error(), not through the returned signals. Once seen, polling stops
    // until the next open.
    if (serial_->error() == QSerialPort::UnsupportedOperationError || !linesAvailable_) {
        serial_->clearError();
        linesAvailable_ = false;
        linePoll_->stop();
        return;
    }
    const int now = static_cast<int>(s);
    const int before = lastLines_;
    lastLines_ = now;
    if (before < 0) return;
    // XOR leaves the changed bits. Going from CTS|DSR to DSR alone raises one CTS event. Ring is
    // raised only when the signal turns on.
    const int changed = now ^ before;
    if (changed & QSerialPort::ClearToSendSignal) RaiseComm(comEvCTS);
    if (changed & QSerialPort::DataSetReadySignal) RaiseComm(comEvDSR);
    if (changed & QSerialPort::DataCarrierDetectSignal) RaiseComm(comEvCD);
    if ((changed & QSerialPort::RingIndicatorSignal) && (now & QSerialPort::RingIndicatorSignal)) RaiseComm(comEvRing);
}

bool SerialControl::PortOpen() const { return serial_->isOpen(); }

void SerialControl::ApplyLines() {
    if (!serial_->isOpen() || !linesAvailable_) return;
    // Pseudo-terminals refuse modem lines; remember it once and stop asking.
    if (!serial_->setDataTerminalReady(dtr_) || !serial_->setRequestToSend(rts_)) {
        linesAvailable_ = false;
        serial_->clearError();
    }
}

void SerialControl::SetDTREnable(bool on) {
    dtr_ = on;
    ApplyLines();
}

void SerialControl::SetRTSEnable(bool on) {
    rts_ = on;
    ApplyLines();
}

int SerialControl::InBufferCount() const {
    return serial_->isOpen() ? static_cast<int>(serial_->bytesAvailable()) : 0;
}

void SerialControl::SetInBufferCount(int n) {
    // Only 0 acts: readAll empties QSerialPort's own buffer, and clear discards what the driver
    // still holds.
    if (n == 0 && serial_->isOpen()) {
        serial_->readAll();
        serial_->clear(QSerialPort::Input);
        serial_->clearError();
    }
}

void SerialControl::Output(const QByteArray &bytes) {
    if (!serial_->isOpen()) throw SerialError("port not open");
    if (bytes.isEmpty()) return;
    // A time-out left by an earlier wait is no failure of this write.
    serial_->clearError();
    lostReason_.clear();
    // queued means QSerialPort accepted every byte; flush then tries to hand them to the device at
    // once.
    const bool queued = serial_->write(bytes) == bytes.size();
    if (queued) serial_->flush();  // false also when the kernel buffer is full: not an error
    // A vanished device shows as an error here, or as the port closed by
    // OnError during the flush.
    const QSerialPort::SerialPortError err = serial_->error();
    const bool writeError = err == QSerialPort::ResourceError || err == QSerialPort::WriteError ||
                            err == QSerialPort::PermissionError;
    // Write errors use the port's error text. Otherwise the reason OnError stored when it closed
    // the port during the flush is used, which is why lostReason_ was cleared above.
    if (!queued || !serial_->isOpen() || writeError) {
        QString why = writeError ? serial_->errorString() : lostReason_;
        if (why.isEmpty()) why = QStringLiteral("write failed");
        serial_->clearError();
        linePoll_->stop();
        if (serial_->isOpen()) serial_->close();
        throw SerialError(QStringLiteral("%1: %2").arg(name_, why).toStdString());
    }
}

QByteArray SerialControl::Input() {
    if (!serial_->isOpen()) return QByteArray();
    // With inputLen_ above 0, at most that many bytes are read and the rest stays for the next
    // call.
    QByteArray b = inputLen_ > 0 ? serial_->read(inputLen_) : serial_->readAll();
    if (inputMode_ == 0) {
        // Text mode stops at the first zero byte, as the classic control did.
        const int z = b.indexOf('\0');
        // "AB\0CD" returns "AB". The bytes after the zero were already read and are not returned
        // by a later call.
        if (z >= 0) b.truncate(z);
    }
    return b;
}

bool SerialControl::CDHolding() const {
    if (!serial_->isOpen() || !linesAvailable_) return false;
    const QSerialPort::PinoutSignals s = serial_->pinoutSignals();
    // This const method can only report no carrier here; it does not mark the lines unavailable.
    if (serial_->error() == QSerialPort::UnsupportedOperationError) {
        serial_->clearError();
        return false;
    }
    return s.testFlag(QSerialPort::DataCarrierDetectSignal);
}

// Only paths starting with '/' are checked, and only while the port is open.
bool SerialControl::DeviceGone() const {
    return serial_->isOpen() && name_.startsWith('/') && !QFileInfo::exists(name_);
}

void SerialControl::TakeArrived() {
    // Only when bytes wait: a wait that finds none reports a time-out error.
    int waiting = 0;
    // FIONREAD asks the kernel how many bytes wait on the handle. waitForReadyRead(0) then pulls
    // them in, and readyRead leads to OnReadyRead.
    if (serial_->isOpen() && ::ioctl(serial_->handle(), FIONREAD, &waiting) == 0 && waiting > 0)
        serial_->waitForReadyRead(0);
}

void SerialControl::OnReadyRead() {
    // The bytesAvailable check avoids a receive event when nothing is left to read.
    if (threshold_ > 0 && serial_->bytesAvailable() > 0) RaiseComm(comEvReceive);
}

void SerialControl::OnError(int error) {
    switch (static_cast<QSerialPort::SerialPortError>(error)) {
    // Clearing an error emits NoError, which is ignored.
    case QSerialPort::NoError:
        return;
    case QSerialPort::UnsupportedOperationError:
        // A line the device cannot drive: not an error of the link.
        linesAvailable_ = false;
        serial_->clearError();
        return;
    case QSerialPort::ResourceError:
        // The device went away: close so the next open reports it.
        lostReason_ = serial_->errorString();
        serial_->clearError();
        linePoll_->stop();
        if (serial_->isOpen()) serial_->close();
        // Raised after the close, so a handler sees PortOpen() false and can reopen.
        RaiseComm(comEventDCB);
        return;
    default:
        return;
    }
}

}  // namespace links
