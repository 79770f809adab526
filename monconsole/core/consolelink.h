// The console's side of the line: opens the transport the user chose,
// composes and writes frames (whole or in packets, each write after its
// 100 ms pause, in order, never blocking), gathers received bytes into the
// ring and cuts complete "~" frames out of it.
#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

#include "consolestate.h"
#include "link/link.h"
#include "link/packetwriter.h"
#include "link/seriallink.h"
#include "ui/prompts.h"
#include "ui/timer.h"

namespace console {

inline const QString kVariantGeneral = QStringLiteral("通用设备");
inline const QString kVariantZa = QStringLiteral("za设备");
inline const QString kVariantVariable = QStringLiteral("数据包可变");
// The variants are compared as they stand; this is what a box shows for one.
QString VariantCaption(const QString &variant);

// The memo text of a serial event (with the device path for a vanished
// device); empty for events that write nothing.
QString CommEventText(int code, const QString &path = QString());
// Ports as the port box lists them: device paths as they are, "COMn" by
// the number after its third character (1 when none); sorted as text.
QStringList SortPortNames(const QStringList &names);
// "9600,N,8,1" from the serial boxes.
QString SettingsText(const Boxes &b);
// The serial link's target for the port box: a path, or the number after
// "COM" (1 when it is not a number).
QString PortTarget(const QString &portBox);

class ConsoleLink {
    Q_DECLARE_TR_FUNCTIONS(ConsoleLink)

public:
    ConsoleLink(ConsoleState &state, const ui::TimerFactory &timers, ui::IPrompts &prompts,
                links::ISerialControl &serial, links::ILink &tcp);
    ~ConsoleLink();

    // Transport 3: a communication library's link (null: none connected).
    void SetLibraryLink(links::ILink *link);

    // Packet boxes from the variant of the transport in use.
    void ApplyVariant();
    static bool PacketBoxesEditable(const QString &variant) { return variant == kVariantVariable; }

    // "开" / "打开": sets Transport and opens; "关" / "关闭".
    bool OpenSerial();
    void CloseSerial();
    bool OpenTcp();
    void CloseTcp();
    bool OpenLink();

    // Composes "~20" ADR "D0" CID2 LENGTH INFO CHKSUM CR into TxFrame and
    // sends it; false (after the address message) when nothing went out.
    bool SendCommand(int cid2, const QString &info);
    bool SendPreparedFrame();
    // The device-command queue's frames.
    void SendRaw(const QByteArray &block);
    bool WritesPending() const { return !writes_.empty() || frameWriter_->Busy() || rawWriter_->Busy(); }

    // Bytes from any transport (tests and the library agent call it too).
    void OnBytes(const QByteArray &bytes, bool fromLibrary = false);
    // The assembler tick (tmr1).
    void AssembleTick();
    int AssemblerState() const { return asmState_; }
    // Drops a frame half assembled and what waits in the ring.
    void ResetAssembler();
    // When the frame being assembled began (monotonic ms); -1 when none is.
    int64_t PartialBegan() const { return asmState_ ? began_ : -1; }
    // Drops the frame being assembled with a memo line saying why, and
    // looks again for a frame in what it had swallowed after its "~".
    void DropPartial(const QString &why);
    // Takes in and assembles what has reached the transport but not yet
    // the ring (the program was busy when it arrived).
    void TakeArrived();
    // Frames not yet written (a resend queued behind its pause) are dropped.
    void CancelFrameWrites();
    // The line speed writes and replies are reckoned at: the serial boxes'
    // baud and bits per character; 0 (no baud) over TCP and the library.
    void LineSpeed(int &baud, int &bitsPerChar) const;

    void SearchPorts(const QStringList &available);
    QStringList ports;

    // Wiring to the other pieces.
    // A complete frame, with when its "~" and its last byte arrived.
    std::function<void(const QByteArray &frame, int64_t beganMs, int64_t cutMs)> onFrame;  // HandleReplyFrame
    // A frame is being assembled: began at, characters so far, expected (0: LENGTH unread).
    std::function<void(int64_t beganMs, int have, int total)> onProgress;
    // A frame the assembler dropped, and why.
    std::function<void(const QString &why)> onBadFrame;
    // The last byte of a frame (or of a queue block) was written at writeMs;
    // it leaves the line lineMs later.
    std::function<void(int64_t writeMs, int64_t lineMs)> onFrameWritten;
    std::function<void(int64_t writeMs, int64_t lineMs)> onRawWritten;
    std::function<bool()> queueBusy;                       // the device-command queue holds work
    std::function<void(const QByteArray &)> queueReceive;
    std::function<void()> onRawWriteFailed;
    std::function<void()> onWriteFailed;                  // stops the timed send
    std::function<void(const QString &)> onLinkError;     // open or write failure, with its reason
    std::function<void()> onConnected;                     // the TCP connection is up
    std::function<void()> onClosed;                        // "关" or "关闭"

    // While a lost link is opened again and again: open failures and
    // socket states go to the status bar only, no boxes, no memo lines.
    bool quiet = false;

    ui::ITimer &AssemblerTimer() { return *tmr1_; }
    ui::ITimer &PauseTimer() { return *pause_; }
    ui::ITimer &PacketTimer() { return *packetTimer_; }
    ui::ITimer &RawTimer() { return *rawTimer_; }
    links::SerialLink &Serial() { return serialLink_; }

    static constexpr int kWritePauseMs = 100;
    // The pause before each write and the assembler's tick once data flows;
    // long runs against a simulator shorten them.
    int writePauseMs = kWritePauseMs;
    // The pause before a frame (raw: a queue block) when it differs from
    // writePauseMs (a fast read); unset: writePauseMs.
    std::function<int(bool raw)> pauseFor;
    int assembleTickMs = 10;

private:
    // Accepts the packet writers' blocks into the write queue.
    class Pipe;
    struct PendingWrite {
        QByteArray bytes;
        bool raw;
    };
    void Enqueue(const QByteArray &bytes, bool raw);
    int PauseBefore(bool raw) const { return pauseFor ? pauseFor(raw) : writePauseMs; }
    void WriteNext();
    bool WriteToLink(const QByteArray &bytes, QString &error);
    void WriteFailed(bool raw, const QString &reason);
    void LinkState(links::LinkState s, const QString &reason);
    void Assemble(char c);
    void Drop(const QString &why);
    void SocketText(const QString &text);
    const QString &Variant() const;

    ConsoleState &st_;
    ui::IPrompts &prompts_;
    links::SerialLink serialLink_;
    links::ILink &tcp_;
    links::ILink *library_ = nullptr;
    links::LinkState tcpState_ = links::LinkState::Closed;
    std::unique_ptr<Pipe> framePipe_, rawPipe_;
    std::unique_ptr<ui::ITimer> packetTimer_, rawTimer_, pause_, tmr1_;
    std::unique_ptr<links::PacketWriter> frameWriter_, rawWriter_;
    std::deque<PendingWrite> writes_;
    int asmState_ = 0;
    bool inTick_ = false;
    int expected_ = 0;
    // Arrival times of received chunks: (bytes received up to the chunk's end, ms).
    std::deque<std::pair<int64_t, int64_t>> stamps_;
    int64_t received_ = 0, consumed_ = 0;
    int64_t began_ = 0, lastAt_ = 0;
    int64_t rescanAt_ = -1;  // while re-reading a dropped frame: the stamp its bytes keep
    int64_t StampOf(int64_t index);
};

}  // namespace console
