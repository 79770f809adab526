/*
 * Connects the console state to its transports: serial, TCP or a library link, chosen by
 * st_.Transport (2 is TCP, 3 the library, anything else serial). Outgoing frames and queue blocks
 * go into a PacketWriter, whose Pipe hands each packet to Enqueue. The pause timer then releases
 * one queued write at a time through WriteNext and WriteToLink. Incoming bytes reach OnBytes,
 * which either forwards them to the device-command queue or stamps them and pushes them into
 * RxRing. tmr1 drains the ring through Assemble, a three-state machine that cuts "~" frames by
 * their LENGTH field and hands each one to onFrame.
 */
#include "consolelink.h"

#include <algorithm>

#include "exchange/exchange.h"
#include "kit/clock.h"
#include "kit/frame.h"
#include "ui/text.h"

namespace console {

// Compares the variant with the untranslated captions and returns the translation of the one it
// matches; a variant matching none comes back unchanged.
QString VariantCaption(const QString &variant) {
    // QT_TRANSLATE_NOOP only marks these strings for extraction; the translate call below does the
    // lookup, under the same context.
    static const char *const captions[] = {QT_TRANSLATE_NOOP("console::Variant", "通用设备"),
                                           QT_TRANSLATE_NOOP("console::Variant", "za设备"),
                                           QT_TRANSLATE_NOOP("console::Variant", "数据包可变")};
    for (const char *c : captions)
        if (variant == QString::fromUtf8(c)) return QCoreApplication::translate("console::Variant", c);
    return variant;
}

// Codes below links::comEvEOF yield an empty string, which the constructor's serial event handler
// takes as nothing to write.
QString CommEventText(int code, const QString &path) {
    // Sends, receives and line changes write nothing here.
    return code >= links::comEvEOF ? links::CommEventText(code, path) : QString();
}

// A name that is not a path is rebuilt from what follows its first three characters, so "COM7"
// stays "COM7" while "COMX" becomes "COM1".
QStringList SortPortNames(const QStringList &names) {
    QStringList out;
    for (const QString &n : names) {
        if (n.startsWith(QLatin1Char('/'))) {
            out << n;
            continue;
        }
        bool ok = false;
        const int num = n.mid(3).toInt(&ok);
        out << QStringLiteral("COM%1").arg(ok ? num : 1);
    }
    // As text, so COM10 comes before COM2: the order users of the tool know.
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        // Two COM names compare by their tails as text ("10" < "2"); any other pair compares by
        // the whole text.
        const bool ca = a.startsWith(QLatin1String("COM")), cb = b.startsWith(QLatin1String("COM"));
        if (ca && cb) return a.mid(3) < b.mid(3);
        return a < b;
    });
    // Several unnumbered names can all have become COM1; removing duplicates after the sort keeps
    // the first of each, so the sorted order holds.
    out.removeDuplicates();
    return out;
}

// An empty parity box gives "N", otherwise its first character: baud "9600", parity "Even", data
// "8", stop "1" give "9600,E,8,1".
QString SettingsText(const Boxes &b) {
    const QString parity = b.parity.isEmpty() ? QStringLiteral("N") : b.parity.left(1);
    return QStringLiteral("%1,%2,%3,%4").arg(b.baud, parity, b.dataBits, b.stopBits);
}

// "COM5" gives "5"; "COM0" and "COMx" give "1"; a path goes through unchanged.
QString PortTarget(const QString &portBox) {
    if (portBox.startsWith(QLatin1Char('/'))) return portBox;
    bool ok = false;
    const int n = portBox.mid(3).toInt(&ok);
    return QString::number(ok && n > 0 ? n : 1);
}

// A link that PacketWriter writes into. Open and close do nothing and it always reports open, so
// the writer never stalls. Each write is reported as fully written and lands on the owner's write
// queue, marked raw or frame by raw_.
class ConsoleLink::Pipe : public links::ILink {
public:
    Pipe(ConsoleLink &owner, bool raw) : owner_(owner), raw_(raw) {}
    bool SetTarget(const QString &) override { return true; }
    bool Open() override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    qint64 Write(const QByteArray &bytes) override {
        owner_.Enqueue(bytes, raw_);
        return bytes.size();
    }
    QString Name() const override { return QStringLiteral("console"); }

private:
    ConsoleLink &owner_;
    bool raw_;
};

// The timers are made before the writers, because each writer wraps one of them in a Borrowed
// adaptor.
ConsoleLink::ConsoleLink(ConsoleState &state, const ui::TimerFactory &timers, ui::IPrompts &prompts,
                         links::ISerialControl &serial, links::ILink &tcp)
    : st_(state), prompts_(prompts), serialLink_(serial), tcp_(tcp) {
    framePipe_ = std::make_unique<Pipe>(*this, false);
    rawPipe_ = std::make_unique<Pipe>(*this, true);
    packetTimer_ = timers();
    rawTimer_ = timers();
    pause_ = timers();
    tmr1_ = timers();
    // PacketWriter takes ownership of its timer; keep our handles for tests.
    struct Borrowed : ui::ITimer {
        // Forwards every call to a timer that ConsoleLink keeps and routes its timeout to Expired.
        // The writer owns only this adaptor, while the timer stays reachable through PacketTimer
        // and RawTimer.
        explicit Borrowed(ui::ITimer &t) : t_(t) { t_.SetTimeout([this] { Expired(); }); }
        void Start(int ms) override { t_.Start(ms); }
        void Start() override { t_.Start(); }
        void Stop() override { t_.Stop(); }
        bool IsActive() const override { return t_.IsActive(); }
        int Interval() const override { return t_.Interval(); }
        void SetInterval(int ms) override { t_.SetInterval(ms); }
        void SetPrecise(bool p) override { t_.SetPrecise(p); }
        ui::ITimer &t_;
    };
    // The device counts on the pauses: Qt's coarse timer may fire 5 % early.
    // The assembler's ticks, on the same clock, cut a reply when it is whole.
    for (ui::ITimer *t : {packetTimer_.get(), rawTimer_.get(), pause_.get(), tmr1_.get()}) t->SetPrecise(true);
    frameWriter_ = std::make_unique<links::PacketWriter>(*framePipe_, std::make_unique<Borrowed>(*packetTimer_));
    rawWriter_ = std::make_unique<links::PacketWriter>(*rawPipe_, std::make_unique<Borrowed>(*rawTimer_));
    // Each packet takes the packet boxes as they stand now.
    for (links::PacketWriter *w : {frameWriter_.get(), rawWriter_.get()})
        w->beforeTick = [this, w] {
            // ApplyVariant may rewrite the packet boxes, so it runs before they are read; NumberOr
            // gives 0 for a box that is not a number.
            ApplyVariant();
            w->SetPacketing(NumberOr(st_.boxes.packetSize, 0), NumberOr(st_.boxes.packetInterval, 0));
        };
    // The pause timer fires once per write: it is stopped here, and WriteNext starts it again only
    // while writes still wait.
    pause_->SetTimeout([this] {
        pause_->Stop();
        WriteNext();
    });
    // tmr1 starts at 100 ms; the first AssembleTick switches it to assembleTickMs.
    tmr1_->SetInterval(100);
    tmr1_->SetTimeout([this] { AssembleTick(); });
    // Lets the ring hand its bytes straight to the assembler, the same way a tick does.
    st_.RxRing.drain = [this] {
        const QByteArray bytes = st_.RxRing.TakeAll();
        for (char c : bytes) Assemble(c);
    };

    serialLink_.SetOnBytes([this](const QByteArray &b) { OnBytes(b); });
    serialLink_.SetOnEvent([this](int code) {
        const QString text = CommEventText(code, serialLink_.Name());
        if (!text.isEmpty()) st_.AppendInfoLine(text);
    });
    tcp_.SetOnBytes([this](const QByteArray &b) { OnBytes(b); });
    tcp_.SetOnState([this](links::LinkState s, const QString &reason) { LinkState(s, reason); });
}

// Clears the byte and state callbacks that capture this, so those links no longer call into the
// destroyed object.
ConsoleLink::~ConsoleLink() {
    serialLink_.SetOnBytes(nullptr);
    tcp_.SetOnBytes(nullptr);
    tcp_.SetOnState(nullptr);
    if (library_) library_->SetOnBytes(nullptr);
}

// The previous library link is detached first. Attaching a link also switches Transport to 3,
// while passing null only detaches and leaves Transport as it was.
void ConsoleLink::SetLibraryLink(links::ILink *link) {
    if (library_) library_->SetOnBytes(nullptr);
    library_ = link;
    if (library_) {
        library_->SetOnBytes([this](const QByteArray &b) { OnBytes(b, true); });
        st_.Transport = 3;
    }
}

// TCP uses its own variant box; serial and the library share the serial one.
const QString &ConsoleLink::Variant() const {
    return st_.Transport == 2 ? st_.boxes.variantTcp : st_.boxes.variantSerial;
}

// "za" forces 512 and 600, "variable" keeps the user's boxes, and any other variant forces 0 and
// 0. Boxes are notified only on a change, so running this on every packet tick stays quiet.
void ConsoleLink::ApplyVariant() {
    const QString &v = Variant();
    QString size = st_.boxes.packetSize, interval = st_.boxes.packetInterval;
    if (v == kVariantZa) {
        size = QStringLiteral("512");
        interval = QStringLiteral("600");
    } else if (v != kVariantVariable) {
        size = QStringLiteral("0");
        interval = QStringLiteral("0");
    }
    if (size != st_.boxes.packetSize || interval != st_.boxes.packetInterval) {
        st_.boxes.packetSize = size;
        st_.boxes.packetInterval = interval;
        st_.NotifyBoxes();
    }
}

// ---- open and close ------------------------------------------------------

bool ConsoleLink::OpenSerial() {
    // Transport is set before ApplyVariant so that the serial variant is the one applied.
    st_.Transport = 1;
    ApplyVariant();
    // The port is closed first so the new target and settings take effect on the reopen.
    serialLink_.Close();
    // The && chain stops at the first refusal, so the port is not opened after a failed target or
    // settings call.
    bool ok = serialLink_.SetTarget(PortTarget(st_.boxes.port)) && serialLink_.SetSettings(SettingsText(st_.boxes)) &&
              serialLink_.Open();
    if (!ok) {
        const QString text = tr("端口打不开！请确认端口可用。");
        // quiet suppresses only the message box and the memo line; the status bar, the stale mark
        // and onLinkError still run.
        if (!quiet) {
            prompts_.Message(text);
            // The memo names the port and the system's reason.
            const QString why = serialLink_.LastError();
            st_.AppendInfoLine(why.isEmpty() ? text : text + QLatin1Char(' ') + why);
        }
        st_.SetStatus(0, tr("串口无法打开"));
        st_.MarkDeviceDataStale();
        if (onLinkError) onLinkError(serialLink_.LastError());
        return false;
    }
    st_.AppendInfoLine(tr("端口正常打开。"));
    st_.SetStatus(0, tr("串口正常打开"));
    // The TCP connection is dropped with tcpState_ already Closed, so LinkState ignores the state
    // change that closing reports.
    if (tcp_.IsOpen() || tcp_.State() == links::LinkState::Opening) {
        tcpState_ = links::LinkState::Closed;
        tcp_.Close();
    }
    return true;
}

// Failure is detected by the port still being open after Close; its message box ignores quiet.
void ConsoleLink::CloseSerial() {
    serialLink_.Close();
    if (serialLink_.IsOpen()) {
        const QString text = tr("端口关闭失败！");
        prompts_.Message(text);
        st_.AppendInfoLine(text);
        st_.SetStatus(0, tr("串口关闭失败"));
        return;
    }
    st_.AppendInfoLine(tr("端口关闭"));
    st_.SetStatus(0, tr("串口关闭"));
    if (onClosed) onClosed();
}

bool ConsoleLink::OpenTcp() {
    st_.Transport = 2;
    ApplyVariant();
    // Marked Closed before closing, so the old connection's state callback is dropped as our own
    // close.
    tcpState_ = links::LinkState::Closed;
    tcp_.Close();
    bool ok = false;
    // The trimmed port box must parse and lie in 0..65535, so "502 " targets "ip:502". A target
    // the link refuses is reported with the same invalid-port text.
    const int port = st_.boxes.tcpPort.trimmed().toInt(&ok);
    if (!ok || port < 0 || port > 65535 ||
        !tcp_.SetTarget(QStringLiteral("%1:%2").arg(st_.boxes.ip.trimmed()).arg(port))) {
        const QString text = tr("\"%1\"不是有效的端口号").arg(st_.boxes.tcpPort);
        prompts_.Message(text);
        st_.MarkDeviceDataStale();
        if (onLinkError) onLinkError(text);
        return false;
    }
    if (serialLink_.IsOpen()) serialLink_.Close();
    // Opening must be set before Open, or LinkState would discard the connection's result as our
    // own close.
    tcpState_ = links::LinkState::Opening;
    if (!tcp_.Open()) {
        // A synchronous failure goes through the same path as a later one; since the state was
        // Opening, it reads as a failed connect.
        LinkState(links::LinkState::Failed, tcp_.LastError());
        return false;
    }
    return true;
}

// Closed is set first so the state change that closing reports is ignored.
void ConsoleLink::CloseTcp() {
    tcpState_ = links::LinkState::Closed;
    tcp_.Close();
    if (onClosed) onClosed();
}

bool ConsoleLink::OpenLink() {
    if (st_.Transport == 2) return OpenTcp();
    // The library transport is never opened here; it counts as open while a library link is
    // attached.
    if (st_.Transport == 3) return library_ != nullptr;
    return OpenSerial();
}

// quiet silences the box and the memo line, but the status bar always shows the text.
void ConsoleLink::SocketText(const QString &text) {
    if (!quiet) {
        prompts_.Message(text);
        st_.AppendInfoLine(text);
    }
    st_.SetStatus(0, text);
}

// A Closed tcpState_ means we closed or never opened, so any report is dropped. Failed after
// Opening is a failed connect, and after Open a disconnect; other states are only recorded.
void ConsoleLink::LinkState(links::LinkState s, const QString &reason) {
    const links::LinkState before = tcpState_;
    if (before == links::LinkState::Closed) return;  // our own close
    tcpState_ = s;
    if (s == links::LinkState::Open) {
        SocketText(tr("SOCK连接成功"));
        if (onConnected) onConnected();
    } else if (s == links::LinkState::Failed) {
        SocketText(before == links::LinkState::Opening ? tr("SOCK连接失败")
                                                       : tr("SOCK连接断开"));
        tcpState_ = links::LinkState::Closed;
        st_.MarkDeviceDataStale();
        if (onLinkError) onLinkError(reason);
    }
}

// ---- sending -------------------------------------------------------------

bool ConsoleLink::SendCommand(int cid2, const QString &info) {
    qint64 adr = 0;
    if (!ReadNumber(st_.boxes.address, adr)) {
        // An unreadable address box falls back to address 1 only when LastWord is 0x5000 or
        // 0x5001.
        const int word = st_.LastWord();
        if (word == 0x5000 || word == 0x5001) {
            adr = 1;
        } else {
            prompts_.Message(tr("请正确填写地址！"));
            return false;
        }
    }
    // The limit counts GBK bytes, not characters, so 2100 Chinese characters (4200 bytes) are
    // refused.
    const QByteArray infoBytes = ui::ToGbk(info);
    if (infoBytes.size() > 0xFFF) {
        // LENID has twelve bits: a longer INFO would go out with a wrong length.
        const QString text = tr("INFO超过4095个字符，未发送");
        prompts_.Message(text);
        st_.AppendInfoLine(text);
        return false;
    }
    // Only the address's low byte is used: address 1 with cid2 0x42 gives "~2001D042", and 257
    // writes "01" too. FinishFrame completes the frame after INFO.
    std::string head = "~20";
    kit::AppendHex2(head, static_cast<uint8_t>(adr & 0xFF));
    head += "D0";
    kit::AppendHex2(head, static_cast<uint8_t>(cid2 & 0xFF));
    head.append(infoBytes.constData(), static_cast<size_t>(infoBytes.size()));
    st_.TxFrame = QByteArray::fromStdString(kit::FinishFrame(head));
    return SendPreparedFrame();
}

// Sends TxFrame as it stands, after refreshing the packet boxes from the variant.
bool ConsoleLink::SendPreparedFrame() {
    ApplyVariant();
    frameWriter_->SetPacketing(NumberOr(st_.boxes.packetSize, 0), NumberOr(st_.boxes.packetInterval, 0));
    return frameWriter_->Send(st_.TxFrame);
}

void ConsoleLink::SendRaw(const QByteArray &block) {
    ApplyVariant();
    rawWriter_->SetPacketing(NumberOr(st_.boxes.packetSize, 0), NumberOr(st_.boxes.packetInterval, 0));
    rawWriter_->Send(block, 10);
}

// The pause starts only when idle, so a write already waiting keeps its timing; each later write
// waits the pause of its own kind.
void ConsoleLink::Enqueue(const QByteArray &bytes, bool raw) {
    writes_.push_back({bytes, raw});
    if (!pause_->IsActive()) pause_->Start(PauseBefore(raw));
}

void ConsoleLink::WriteNext() {
    if (writes_.empty()) return;
    // Copied before the pop, since the queue element goes away.
    const PendingWrite w = writes_.front();
    writes_.pop_front();
    ApplyVariant();
    QString error;
    if (WriteToLink(w.bytes, error)) {
        // Before the memo line: printing it (a headless run's stdout) must not
        // count as part of the device's response time.
        const int64_t writtenMs = kit::NowMs();
        if (st_.timedSending && !w.raw) {
            ++st_.sendCount;
            st_.NotifyTimed();
        }
        st_.AppendInfoLine(tr("发送码：%1").arg(st_.Traffic(w.bytes)));
        // The request's wait starts once its last byte is on the line.
        const bool more = w.raw ? rawWriter_->Busy() : frameWriter_->Busy();
        const bool queued = std::any_of(writes_.begin(), writes_.end(), [&](const PendingWrite &p) { return p.raw == w.raw; });
        if (!more && !queued) {
            int baud = 0, bits = 10;
            LineSpeed(baud, bits);
            // Without a baud (TCP or the library) lineMs is 0.
            const int64_t lineMs = baud > 0 ? xchg::LineMs(w.bytes.size(), baud, bits) : 0;
            const auto &done = w.raw ? onRawWritten : onFrameWritten;
            if (done) done(writtenMs, lineMs);
        }
    } else {
        WriteFailed(w.raw, error);
    }
    // The next write waits the pause of its own kind, raw or frame.
    if (!writes_.empty() && !pause_->IsActive()) pause_->Start(PauseBefore(writes_.front().raw));
}

// Serial is never opened here, but settings and target are applied again before every write, so
// box changes reach the next write; TCP must already be open.
bool ConsoleLink::WriteToLink(const QByteArray &bytes, QString &error) {
    links::ILink *link = nullptr;
    if (st_.Transport == 2) {
        if (!tcp_.IsOpen()) {
            error = tr("网络连接未打开");
            return false;
        }
        link = &tcp_;
    } else if (st_.Transport == 3) {
        if (!library_) {
            error = tr("动态库未连接");
            return false;
        }
        link = library_;
    } else {
        if (!serialLink_.SetSettings(SettingsText(st_.boxes)) || !serialLink_.SetTarget(PortTarget(st_.boxes.port))) {
            error = serialLink_.LastError();
            return false;
        }
        link = &serialLink_;
    }
    if (link->Write(bytes) < 0) {
        // A failed write with no reason from the link gets a generic text.
        error = link->LastError().isEmpty() ? tr("写入失败") : link->LastError();
        return false;
    }
    return true;
}

// Only queued writes of the failed kind are dropped, and only that writer is cancelled; the other
// stream goes on.
void ConsoleLink::WriteFailed(bool raw, const QString &reason) {
    st_.AppendInfoLine(tr("发送失败：%1").arg(reason));
    // "串口正常打开" would stand there while the device is gone.
    st_.SetStatus(0, tr("发送失败：%1").arg(reason));
    // The rest of the same frame would reach the device as garbage.
    std::erase_if(writes_, [raw](const PendingWrite &w) { return w.raw == raw; });
    if (raw) {
        rawWriter_->Cancel();
        if (onRawWriteFailed) onRawWriteFailed();
    } else {
        frameWriter_->Cancel();
        if (onWriteFailed) onWriteFailed();
    }
    st_.MarkDeviceDataStale();
    if (onLinkError) onLinkError(reason);
}

// Raw blocks stay queued, so the pause stops only when nothing at all is left.
void ConsoleLink::CancelFrameWrites() {
    std::erase_if(writes_, [](const PendingWrite &w) { return !w.raw; });
    frameWriter_->Cancel();
    if (writes_.empty()) pause_->Stop();
}

// Baud "9600", parity "Even", data "8" and stop "1" give 9600 and BitsPerChar(8, true, 1). Any
// stop box other than exactly "1" counts as 2, and a baud box that is not a positive number leaves
// baud at 0.
void ConsoleLink::LineSpeed(int &baud, int &bitsPerChar) const {
    baud = 0;
    bitsPerChar = 10;
    if (st_.Transport == 2 || st_.Transport == 3) return;
    bool ok = false;
    const int b = st_.boxes.baud.trimmed().toInt(&ok);
    if (!ok || b <= 0) return;
    baud = b;
    const QString parity = st_.boxes.parity.trimmed();
    const bool hasParity = !parity.isEmpty() && !parity.startsWith(QLatin1Char('N'));
    const int stop = st_.boxes.stopBits.trimmed() == QLatin1String("1") ? 1 : 2;
    bitsPerChar = xchg::BitsPerChar(NumberOr(st_.boxes.dataBits, 8), hasParity, stop);
}

// ---- receiving -----------------------------------------------------------

void ConsoleLink::OnBytes(const QByteArray &bytes, bool fromLibrary) {
    // The queue's replies come from whichever transport carries its requests.
    (void)fromLibrary;
    // While the queue is busy, bytes skip the ring and the assembler and go over in chunks of at
    // most 1024: 2500 bytes go as 1024, 1024 and 452.
    if (queueBusy && queueBusy() && queueReceive) {
        for (qsizetype at = 0; at < bytes.size(); at += 1024) queueReceive(bytes.mid(at, 1024));
        return;
    }
    if (bytes.isEmpty()) return;
    // received_ is the running byte total. Each stamp pairs a chunk's end offset with its arrival
    // time, so StampOf can tell when any byte came.
    received_ += bytes.size();
    lastAt_ = kit::NowMs();
    stamps_.emplace_back(received_, lastAt_);
    st_.RxRing.Push(bytes);
    // Starting tmr1 only when idle keeps a running tick's cadence.
    if (!tmr1_->IsActive()) tmr1_->Start();
}

// index counts assembled bytes from 0, and calls must come in rising order because passed chunks
// are popped. With chunks ending at 5 (t=100) and 12 (t=130), index 4 gives 100 and index 5 gives
// 130. An empty list gives lastAt_.
int64_t ConsoleLink::StampOf(int64_t index) {
    while (!stamps_.empty() && stamps_.front().first <= index) stamps_.pop_front();
    return stamps_.empty() ? lastAt_ : stamps_.front().second;
}

void ConsoleLink::AssembleTick() {
    if (inTick_) return;  // a message's own event loop while a frame is handled
    inTick_ = true;
    const QByteArray bytes = st_.RxRing.TakeAll();
    for (char c : bytes) Assemble(c);
    inTick_ = false;
    // While a frame is coming in the ticks keep their cadence from its first
    // bytes; stopped and started again by the next bytes, each tick would
    // come late by the time those take to be noticed.
    const bool coming = (asmState_ != 0 && !bytes.isEmpty()) || st_.RxRing.Unread() > 0;
    // A half-built frame with no new bytes this tick also stops the timer; the next OnBytes starts
    // it again.
    if (!coming) tmr1_->Stop();
    if (tmr1_->Interval() != assembleTickMs) tmr1_->SetInterval(assembleTickMs);
    // Only a frame in the making may lengthen the wait for a reply.
    if (asmState_ != 0 && onProgress)
        onProgress(began_, static_cast<int>(st_.FrameText.size()), asmState_ == 2 ? expected_ : 0);
}

// Pulls from the current transport whatever it holds, then assembles what reached the ring.
void ConsoleLink::TakeArrived() {
    if (st_.Transport == 3) {
        if (library_) library_->TakePending();
    } else if (st_.Transport == 2) {
        tcp_.TakePending();
    } else {
        serialLink_.TakePending();
    }
    if (st_.RxRing.Unread() > 0) AssembleTick();
}

void ConsoleLink::ResetAssembler() {
    asmState_ = 0;
    st_.FrameText.clear();
    st_.RxRing.DropAll();
    // consumed_ is matched to received_ so the byte indices of later data still line up with their
    // stamps.
    consumed_ = received_;
    stamps_.clear();
    tmr1_->Stop();
}

// Shows FrameText as it stands, so callers drop before clearing it.
void ConsoleLink::Drop(const QString &why) {
    st_.AppendInfoLine(tr("丢弃帧（%1）：%2").arg(why, st_.Traffic(st_.FrameText)));
    if (onBadFrame) onBadFrame(why);
}

// Everything after the leading "~" is fed back in. rescanAt_ gives those bytes the dropped frame's
// start time and keeps them from advancing consumed_.
void ConsoleLink::DropPartial(const QString &why) {
    if (asmState_ == 0) return;
    Drop(why);
    // A stray "~" may have swallowed a whole reply: read on after it.
    const QByteArray rest = st_.FrameText.mid(1);
    const int64_t began = began_;
    asmState_ = 0;
    st_.FrameText.clear();
    rescanAt_ = began;
    for (char c : rest) Assemble(c);
    rescanAt_ = -1;
}

// State 0 waits for the start character, 1 collects the header up to LENGTH, and 2 collects until
// expected_ characters, counting the "~", are in.
void ConsoleLink::Assemble(char c) {
    QByteArray &f = st_.FrameText;
    // During a rescan the index is -1, and stamp returns rescanAt_.
    const int64_t index = rescanAt_ < 0 ? consumed_++ : -1;
    auto stamp = [&] { return index < 0 ? rescanAt_ : StampOf(index); };
    switch (asmState_) {
    case 0:
        f.clear();
        if (c == kit::kSoi) {
            f.append(c);
            asmState_ = 1;
            began_ = stamp();
        }
        return;
    case 1: {
        f.append(c);
        // The LENGTH field starts at offset 9 and ends with the 13th character.
        if (f.size() < 13) return;
        // A non-hex LENGTH is a bad LENGTH: drop this frame, keep the rest.
        const int lenid = kit::ReadLengthField(f.constData() + 9);
        // An unreadable field gives a negative lenid, hence expected_ 0, and the frame is dropped.
        expected_ = lenid >= 0 ? lenid + kit::kFrameOverhead : 0;
        asmState_ = expected_ ? 2 : 0;
        if (!expected_) {
            Drop(tr("LENGTH校验错"));
            f.clear();
        }
        return;
    }
    default:
        f.append(c);
        if (f.size() < expected_) return;
        asmState_ = 0;
        // A frame of the right length without the end character is dropped whole; unlike
        // DropPartial, its bytes are not read again.
        if (!f.endsWith(kit::kEoi)) {
            Drop(tr("帧尾不是回车"));
        } else if (onFrame) {
            // onFrame gets a copy, and its exceptions are caught so one bad reply leaves the
            // assembler running.
            const QByteArray frame = f;
            const int64_t began = began_, cut = stamp();
            try {
                onFrame(frame, began, cut);
            } catch (const std::exception &e) {
                st_.AppendInfoLine(tr("处理应答出错：%1").arg(QString::fromLocal8Bit(e.what())));
            } catch (...) {
                st_.AppendInfoLine(tr("处理应答出错"));
            }
        }
        f.clear();
    }
}

// The first sorted port is selected; an empty list leaves the port box as it was.
void ConsoleLink::SearchPorts(const QStringList &available) {
    ports = SortPortNames(available);
    if (!ports.isEmpty()) {
        st_.boxes.port = ports.first();
        st_.NotifyBoxes();
    }
}

}  // namespace console
