/*
 * Runs the serial terminal window's behaviour apart from its widgets: sending typed or listed
 * commands with optional hex, checksum, envelope and end byte; showing received blocks in several
 * bounded views; saving raw traffic or a pcapng capture; and driving modem and PPP dialling.
 * Outgoing bytes go through WriteBytes, which opens the port on demand with the page's settings.
 * Binary-mode blocks go through Received, which passes them to the save file, the PPP session and
 * the views. Timers come from an injected factory, and the dialling state machines share one dial
 * timer, stepping through DialWait and DialStep.
 */
#include "portprobelogic.h"  // beside it, where lupdate finds the class

#include <QCoreApplication>
#include <QFile>

#include "kit/frame.h"
#include "kit/safefile.h"
#include "kit/textcodec.h"
#include "ui/files.h"
#include "ui/text.h"

namespace portprobe {

// ---- free helpers

QByteArray TextToBytes(const QString &text) {
    bool narrow = true;
    for (QChar c : text)
        if (c.unicode() > 0xFF) narrow = false;
    if (narrow) return text.toLatin1();
    return ui::ToGbk(text);
}

// Received bytes are always read back as GBK text.
QString BytesToText(const QByteArray &bytes) { return ui::FromGbk(bytes); }

// Reads two characters at a time with no separators allowed: "4142F" gives "AB" with the odd F
// ignored and ok still true, while "41 42" stops at " 4", sets ok false and returns just "A". ok
// may be null.
QByteArray HexPairsToBytes(const QString &text, bool *ok) {
    QByteArray out;
    if (ok) *ok = true;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        QChar a = text[i], b = text[i + 1];
        uint8_t v = 0;
        // Any character outside ASCII counts as a bad pair, whatever its Latin-1 narrowing would
        // give.
        if (a.unicode() > 0x7F || b.unicode() > 0x7F || kit::HexDigit(a.toLatin1()) < 0 ||
            kit::HexDigit(b.toLatin1()) < 0) {
            if (ok) *ok = false;
            break;
        }
        kit::HexPairToByte(a.toLatin1(), b.toLatin1(), v);
        out.append(static_cast<char>(v));
    }
    return out;
}

// Surrounding space is trimmed, a 0x or 0X prefix means hex and anything else decimal, so " 0x1F "
// gives 31, "-5" gives -5, and "0x" alone or "12a" give nullopt.
std::optional<long long> ParseInteger(const QString &text) {
    QString t = text.trimmed();
    bool ok = false;
    long long v;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// Two uppercase hex digits, then the byte in braces: 0x41 gives "41{A}" and 0x0D gives "0D{\r}".
// NUL shows as 0, and every other control or non-ASCII byte shows as a space.
QString ByteLine(uint8_t b) {
    QString shown;
    if (b == 0x0D)
        shown = QStringLiteral("\\r");
    else if (b == 0x0A)
        shown = QStringLiteral("\\n");
    else if (b == 0x00)
        shown = QStringLiteral("0");
    else if (b > 0x20 && b < 0x7F)
        shown = QChar(b);
    else
        shown = QStringLiteral(" ");
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper() + '{' + shown + '}';
}

// The steps run in a fixed order: bytes from the text or its hex pairs, then the checksum, then
// the envelope around all of that, then the end byte last of all.
Transformed TransformText(const QString &text, const SendOptions &o) {
    Transformed t;
    QByteArray typed = TextToBytes(text);
    t.bytes = o.hex ? HexPairsToBytes(text) : typed;
    if (o.checksum) {
        unsigned sum = 0;
        // The sum always covers the typed text's bytes, even in hex mode, and skips the first
        // byte. For ":0102" it adds 0x30+0x31+0x30+0x32 = 0xC3.
        for (qsizetype i = 1; i < typed.size(); ++i) sum += static_cast<uint8_t>(typed[i]);
        // The two's complement of the low byte: 0xC3 gives 0x3D, and a low byte of 0 gives 0. It
        // is appended as two hex characters, not as a raw byte.
        uint8_t cs = static_cast<uint8_t>(-(sum & 0xFF));
        t.bytes += QByteArray::fromStdString(kit::ByteToHex2(cs));
    }
    if (o.envelope) {
        // The envelope wraps everything built so far, the checksum included.
        std::string framed = kit::FinishFrame(std::string_view(t.bytes.constData(), static_cast<size_t>(t.bytes.size())), false);
        t.bytes = QByteArray(framed.data(), static_cast<qsizetype>(framed.size()));
    }
    if (o.endChar) {
        // "13" or "0x0D" appends one byte 13. Anything unparsable or outside 0..255 leaves the
        // bytes without an end byte and sets error, which SendText reports before still writing.
        auto v = ParseInteger(o.endText);
        if (!v || *v < 0 || *v > 255)
            t.error = QCoreApplication::translate("portprobe::PortProbeLogic", "结束字符错误!");
        else
            t.bytes.append(static_cast<char>(*v));
    }
    return t;
}

// ---- the window's logic

PortProbeLogic::PortProbeLogic(links::ISerialControl &serial, ui::IPrompts &prompts, const ui::TimerFactory &timers,
                               QObject *parent)
    : QObject(parent), serial_(serial), link_(serial), prompts_(prompts), ppp_(std::make_unique<ppp::TPppSession>()) {
    // The PPP page's frame descriptions in the window's language.
    ppp::SetTextTranslator([](const char *text) { return QCoreApplication::translate("ppp", text).toStdString(); });
    // Each of the four timers comes from the factory, so a test can drive them by hand.
    sendTimer_ = timers();
    statusTimer_ = timers();
    autoTimer_ = timers();
    dialTimer_ = timers();
    sendTimer_->SetInterval(1000);
    sendTimer_->SetTimeout([this] { Step(); });
    statusTimer_->SetTimeout([this] {
        panel0_ = tr("端口状态:%1").arg(serial_.PortOpen() ? tr("打开") : tr("关闭"));
        emit stateChanged();
    });
    statusTimer_->Start(1000);
    autoTimer_->SetTimeout([this] { AutoDialTick(); });
    // The dial timer stops itself before each step, so it fires once per DialWait; a step that
    // needs another tick re-arms it through DialWait.
    dialTimer_->SetTimeout([this] {
        dialTimer_->Stop();
        DialStep();
    });
    // A receive threshold of 1 is the resting value: the dial paths drop it to 0 for their
    // duration, and DialFinish or a failed start restores 1.
    serial_.SetInBufferSize(30000);
    serial_.SetInputLen(0);
    serial_.SetRThreshold(1);
    // DTR, RTS and the receive threshold are the page's and the dial's.
    link_.SetManualLineControl(true);
    link_.SetOnEvent([this](int ev) { OnComm(ev); });
    link_.SetOnBytes([this](const QByteArray &b) { OnBytes(b); });

    pcap_.application = QStringLiteral("portprobe");
    pcap_.Attach(link_, links::Capture::Framing::ChunksAndPpp);
    pcap_.onStopped = [this](const QString &message) {
        ErrorLine(message);
        emit stateChanged();
    };

    // The PPP session's output goes through WriteBytes like typed sends, so it opens the port if
    // needed and reports failures as error lines.
    ppp_->Send = [this](const std::string &bytes) {
        WriteBytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    };
    // An empty line from the session becomes an unnumbered blank separator; other lines are
    // numbered like the rest of the page.
    ppp_->AddLine = [this](const std::string &line) {
        if (line.empty()) {
            if (pppView.Count() > kClearAbove) pppView.Clear();
            pppView.Append(QString());
        } else {
            AddNumbered(pppView, QString::fromStdString(line));
        }
    };
    // Once the session recognises a PPP frame, Received stops echoing raw blocks onto the PPP
    // page.
    ppp_->OnPppFrame = [this] { pppDisplay_ = false; };
    ppp_->OnLocalAddress = [this] { emit localAddressChanged(QString::fromStdString(ppp_->LocalAddressText)); };
}

// The link callbacks are cleared first so no event reaches members being destroyed; then any open
// save file is committed.
PortProbeLogic::~PortProbeLogic() {
    link_.SetOnEvent(nullptr);
    link_.SetOnBytes(nullptr);
    EndCapture();
}

QString PortProbeLogic::Stamp() const {
    if (!showTime) return QString();
    // The now hook, when set, replaces the clock. The trailing space in the format separates the
    // stamp from the line, as in "14:03:07.250 ".
    return (now ? now() : QDateTime::currentDateTime()).toString(QStringLiteral("hh:mm:ss.zzz "));
}

void PortProbeLogic::AddReceived(ui::InfoMemo &view, const QString &text) {
    // A received line carries the number of the send it came after, so the
    // send and receive views pair a request with what followed it and
    // nothing else; before any send there is nothing to pair with.
    if (view.Count() > kClearAbove) view.Clear();
    // Each view clears itself wholesale once it holds more than kClearAbove lines, rather than
    // dropping lines one by one.
    view.Append(Stamp() + (lastSend_ < 0 ? QStringLiteral("[---] - ") + text : ui::InfoMemo::NumberedLine(lastSend_, text)));
}

void PortProbeLogic::AddNumbered(ui::InfoMemo &view, const QString &text) {
    // Without stamps, numbering and clearing are left to AppendInfoLine.
    if (!showTime) {
        view.AppendInfoLine(text, kClearAbove);
        return;
    }
    if (view.Count() > kClearAbove) view.Clear();
    // With stamps, the number is the count before appending, so it equals the line's index: the
    // first line of an empty view gets 0.
    view.Append(Stamp() + ui::InfoMemo::NumberedLine(view.Count(), text));
}

QString PortProbeLogic::WithReason(const QString &text) const {
    // The fixed text, then what the system said (it names the device).
    const QString why = link_.LastError();
    return why.isEmpty() ? text : text + ' ' + why;
}

void PortProbeLogic::ErrorLine(const QString &text) {
    // Errors go to the send view with their own counter, which the view's self-clearing leaves
    // alone; only ClearAll resets it to 1.
    if (sendView.Count() > kClearAbove) sendView.Clear();
    sendView.Append(Stamp() + tr("错误信息(%1)==>>%2").arg(errorNumber_).arg(text));
    ++errorNumber_;
}

void PortProbeLogic::ApplySettings() {
    static const char parities[] = {'E', 'M', 'N', 'O', 'S'};
    static const char *stops[] = {"1", "1.5", "2"};
    // The text is "baud,parity,data,stop", with each index clamped: baud 9600, parity 2, data 4
    // and stop 0 give "9600,N,8,1". Data-bit indices 0..4 map to 4..8 bits.
    QString settings = port.baud + ',' + QChar(parities[std::clamp(port.parityIndex, 0, 4)]) + ',' +
                       QString::number(4 + std::clamp(port.dataBitsIndex, 0, 4)) + ',' +
                       QLatin1String(stops[std::clamp(port.stopBitsIndex, 0, 2)]);
    link_.SetSettings(settings);  // a malformed text keeps the last good one
    QString target = port.port;
    // "COM3" and "com3" become "3", with every COM removed; a path starting with a slash is kept
    // whole.
    if (!target.startsWith('/')) target.remove(QLatin1String("COM"), Qt::CaseInsensitive);
    link_.SetTarget(target);  // neither a number nor a path: the port stays
    // Input mode index 0 stays 0; any other index selects mode 1, the binary path in OnBytes.
    link_.SetInputMode(port.inputModeIndex == 0 ? 0 : 1);
}

void PortProbeLogic::OpenPort() {
    // Closing first makes the new settings apply to a fresh open; a failed open is logged and the
    // port stays closed.
    ClosePort();
    ApplySettings();
    if (!link_.Open()) ErrorLine(link_.LastError());
    emit stateChanged();
}

void PortProbeLogic::ClosePort() {
    link_.Close();
    emit stateChanged();
}

void PortProbeLogic::SetDtr(bool on) { serial_.SetDTREnable(on); }
void PortProbeLogic::SetRts(bool on) { serial_.SetRTSEnable(on); }
void PortProbeLogic::RefreshLines(bool &dtr, bool &rts) const {
    dtr = serial_.DTREnable();
    rts = serial_.RTSEnable();
}

// Only the first character counts. Codes up to 0xFF are used directly, higher ones give their
// first GBK byte, or 0 if conversion yields nothing. 'A' gives "A", "65" and "0x41".
std::optional<PortProbeLogic::Converted> PortProbeLogic::CharEdited(const QString &text) const {
    if (text.isEmpty()) return std::nullopt;
    QChar c = text[0];
    int v = c.unicode();
    if (v > 0xFF) {
        QByteArray gbk = TextToBytes(QString(c));
        v = gbk.isEmpty() ? 0 : static_cast<uint8_t>(gbk[0]);
    }
    return Converted{QString(c), QString::number(v),
                     QStringLiteral("0x") + QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper()};
}

std::optional<PortProbeLogic::Converted> PortProbeLogic::NumberEntered(const QString &text) const {
    // Unparsable text counts as 0, so it is rejected along with 0 and anything above 255; "0x41"
    // gives the same result as typing 'A'.
    long long v = ParseInteger(text).value_or(0);
    if (v < 1 || v > 255) return std::nullopt;
    return CharEdited(QString(QChar(static_cast<char16_t>(v))));
}

void PortProbeLogic::EndCapture() {
    // The chosen file appears, whole, when saving stops.
    if (capture_ && !capture_->Commit()) ErrorLine(tr("保存失败：%1").arg(QString::fromStdString(capture_->Error())));
    // The writer is dropped whether or not the commit succeeded.
    capture_.reset();
}

// Any current save ends first. Cancelling the dialog or a failed open leaves no save running, and
// the return value tells whether a file is now being written.
bool PortProbeLogic::SaveToggled(bool checked) {
    EndCapture();
    saveName_.clear();
    if (checked) {
        QString name = prompts_.SaveFile(tr("所有文件(*.*)|*.*"));
        if (!name.isEmpty()) {
            capture_ = std::make_unique<kit::SafeWriter>(QFile::encodeName(name).toStdString());
            if (capture_->Open()) {
                saveName_ = name;
            } else {
                ErrorLine(tr("保存失败：%1").arg(QString::fromStdString(capture_->Error())));
                capture_.reset();
            }
        }
    }
    emit stateChanged();
    return capture_ != nullptr;
}

// Failure is logged with the capture's reason; the command line's --capture exits with 2 when this
// returns false.
bool PortProbeLogic::StartCapture(const QString &path) {
    QString why;
    const bool ok = pcap_.Start(path, &why);
    if (!ok) ErrorLine(why);
    emit stateChanged();
    return ok;
}

void PortProbeLogic::StopCapture() {
    pcap_.Stop();
    emit stateChanged();
}

bool PortProbeLogic::CaptureToggled(bool checked) {
    if (!checked) {
        StopCapture();
        return false;
    }
    // Cancelling the dialog returns false and starts nothing.
    const QString name = prompts_.SaveFile(tr("抓包文件(*.pcapng)|*.pcapng"));
    return !name.isEmpty() && StartCapture(name);
}

bool PortProbeLogic::WriteBytes(const QByteArray &bytes) {
    // The copy in sendBuffer_ is replaced on every call, before the port is checked, so it holds
    // the last bytes asked for even if the write fails.
    sendBuffer_.Clear();
    sendBuffer_.Append(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size()));
    if (!link_.IsOpen()) {
        // Open the port the page shows, not whatever the control last had.
        ApplySettings();
        if (!link_.Open()) {
            ErrorLine(WithReason(tr("打开端口失败!")));
            return false;
        }
    }
    if (link_.Write(bytes) < 0) {
        ErrorLine(WithReason(tr("发送失败!")));
        return false;
    }
    return true;
}

void PortProbeLogic::SendText(const QString &text) {
    // A transform error is logged but the remaining bytes are still written, and the send view
    // shows them as GBK text even when the write failed.
    Transformed t = TransformText(text, options);
    if (!t.error.isEmpty()) ErrorLine(t.error);
    WriteBytes(t.bytes);
    AddNumbered(sendView, BytesToText(t.bytes));
    // Received lines are paired with this send through lastSend_, which becomes the index of the
    // line just added.
    lastSend_ = sendView.Count() - 1;
}

void PortProbeLogic::ConvertHex() {
    // Appends to singleText rather than replacing it, one Latin-1 character per pair. A bad pair
    // shows a message and stops, keeping the pairs converted before it; an odd last character is
    // ignored.
    for (qsizetype i = 0; i + 1 < hexText.size(); i += 2) {
        bool ok = false;
        QByteArray b = HexPairsToBytes(hexText.mid(i, 2), &ok);
        if (!ok) {
            prompts_.Message(tr("请输入0-9,a-z,A-Z"));
            break;
        }
        singleText += QChar(static_cast<uint8_t>(b[0]));
    }
    emit stateChanged();
}

void PortProbeLogic::SetCommandLines(const QStringList &lines) {
    commands_ = lines;
    // The line break that ends the last command starts no command.
    while (!commands_.isEmpty() && commands_.last().trimmed().isEmpty()) commands_.removeLast();
    // A selection past the new end is forgotten, and Step then starts again from the first
    // command.
    if (selected_ >= commands_.size()) selected_ = -1;
    emit stateChanged();
}

void PortProbeLogic::Run() {
    sendTimer_->Start();
    emit stateChanged();
}

void PortProbeLogic::Stop() {
    sendTimer_->Stop();
    emit stateChanged();
}

bool PortProbeLogic::Running() const { return sendTimer_->IsActive(); }
int PortProbeLogic::Interval() const { return sendTimer_->Interval(); }

QString PortProbeLogic::IntervalEdited(const QString &text) {
    auto v = ParseInteger(text);
    // Not a number, or no usable interval: back to the default.
    if (!v || *v <= 0 || *v > 24 * 3600 * 1000) {
        sendTimer_->SetInterval(1000);
        return QStringLiteral("1000");
    }
    sendTimer_->SetInterval(static_cast<int>(*v));
    return text;
}

void PortProbeLogic::Step() {
    // In single-command mode every tick resends singleText, and the list is not touched.
    if (singleCommand) {
        SendText(singleText);
        return;
    }
    if (commands_.isEmpty()) {
        ErrorLine(tr("没有命令可以发送"));
        Stop();
        return;
    }
    if (selected_ < 0 || selected_ >= commands_.size()) selected_ = 0;
    int now = selected_;
    // The list wraps around: with three commands and selected_ at 2, command 2 is sent and
    // selected_ becomes 0.
    selected_ = (selected_ + 1) % static_cast<int>(commands_.size());
    SendText(commands_[now]);
    emit stateChanged();
}

void PortProbeLogic::ClearAll() {
    // The status view is not cleared here. lastSend_ goes back to -1, so received lines show
    // "[---]" until the next send.
    sendView.Clear();
    view1.Clear();
    view2.Clear();
    view3_.clear();
    pppView.Clear();
    errorNumber_ = 1;
    lastSend_ = -1;
    emit view3Changed();
}

QString PortProbeLogic::CommEventText(int event) { return links::CommEventText(event); }

void PortProbeLogic::OnComm(int event) {
    AddNumbered(statusView,
                QStringLiteral("[CommEvent=%1]=%2").arg(event).arg(links::CommEventText(event, link_.Name())));
}

void PortProbeLogic::OnBytes(const QByteArray &bytes) {
    // Only mode 1 takes the full receive path; in other modes a block is only shown as text in
    // view 1, with no save file, PPP, hex or view 3.
    if (serial_.InputMode() == 1) {
        Received(bytes);
    } else {
        if (view1.Count() > kClearAbove) view1.Clear();
        view1.Append(Stamp() + BytesToText(bytes));
    }
}

void PortProbeLogic::Received(const QByteArray &block) {
    // An oversized block is rejected whole: nothing is saved, decoded or shown.
    if (block.size() > kMaxBlock) {
        ErrorLine(tr("返回数据大于1024字节;"));
        return;
    }
    block_ = block;
    // A failed write ends saving and clears the name, so the page shows saving as off.
    if (capture_ && !capture_->Write(std::string_view(block.constData(), static_cast<size_t>(block.size())))) {
        ErrorLine(tr("保存失败：%1").arg(QString::fromStdString(capture_->Error())));
        capture_.reset();
        saveName_.clear();
        emit stateChanged();
    }
    ppp_->Feed(reinterpret_cast<const uint8_t *>(block.constData()), static_cast<int>(block.size()));
    // View 1 gets one line per byte, while view 2 gets the whole block as one hex line.
    for (char c : block) AddReceived(view1, ByteLine(static_cast<uint8_t>(c)));
    AddReceived(view2, ui::HexText(block));
    AppendView3(block);
    if (pppDisplay_) AddNumbered(pppView, BytesToText(block));
}

void PortProbeLogic::AppendView3(const QByteArray &block) {
    // Only the text before the first NUL byte is added.
    qsizetype z = block.indexOf('\0');
    QString text = BytesToText(z >= 0 ? block.left(z) : block);
    view3_ += text;
    // View 3 grows without line breaks; keep its newest part only.
    if (view3_.size() > kView3Limit) {
        // Trimming keeps the newest half of the limit, not the full limit, so it happens seldom:
        // at a size of L+10 it removes L+10-L/2 characters and leaves L/2. Because earlier text
        // vanished, listeners get a full change instead of an append.
        view3_.remove(0, view3_.size() - kView3Limit / 2);
        emit view3Changed();
    } else {
        emit view3Appended(text);
    }
}

QStringList PortProbeLogic::AsciiToHexLines(const QStringList &ascii) const {
    QStringList out;
    // Each line becomes uppercase hex with no separators, using TextToBytes' encoding: "AB" gives
    // "4142".
    for (const QString &l : ascii) out << QString::fromLatin1(TextToBytes(l).toHex().toUpper());
    return out;
}

QStringList PortProbeLogic::HexToAsciiLines(const QStringList &hex) const {
    QStringList out;
    // Each hex pair becomes one Latin-1 character, and a line stops at its first bad pair.
    for (const QString &l : hex) out << QString::fromLatin1(HexPairsToBytes(l));
    return out;
}

namespace {
// Marked for translation under the class's context, so tr(kTextFilter) finds its translation.
const char *kTextFilter = QT_TRANSLATE_NOOP("portprobe::PortProbeLogic", "文本文件(*.Txt)|*.Txt|所有文件(*.*)|*.*");
}

bool PortProbeLogic::SaveMemoLines(const QStringList &lines) {
    QString name = prompts_.SaveFile(tr(kTextFilter));
    if (name.isEmpty()) return false;
    // Lines are joined with CRLF and written as GBK, with a final CRLF only if there is at least
    // one line; an empty list gives an empty file.
    QByteArray gbk = ui::ToGbk(lines.join(QStringLiteral("\r\n")));
    if (!lines.isEmpty()) gbk += "\r\n";
    QString why;
    if (!ui::SaveFileSafely(name, gbk, &why)) {
        prompts_.Message(tr("保存失败：%1").arg(why));
        return false;
    }
    return true;
}

std::optional<QStringList> PortProbeLogic::LoadMemoLines() {
    QString name = prompts_.OpenFile(tr(kTextFilter));
    if (name.isEmpty()) return std::nullopt;
    QByteArray all;
    QString why;
    // The read is capped at kMaxTextFile, and any failure shows its reason and loads nothing.
    if (!ui::ReadRegularFile(name, ui::kMaxTextFile, all, &why)) {
        prompts_.Message(why);
        return std::nullopt;
    }
    // The bytes are converted to UTF-8 from whatever encoding kit::AnyToUtf8 detects. Then CRLF
    // becomes LF; a lone CR is left inside its line.
    QString text = QString::fromStdString(kit::AnyToUtf8(std::string_view(all.constData(), static_cast<size_t>(all.size()))));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split('\n');
    // A final line break would leave an empty last piece, which is dropped; an empty file
    // therefore loads as no lines at all.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

// ---- dialling: state machines on one timer, so the window stays live

QByteArray PortProbeLogic::ReadWaiting() { return serial_.Input(); }

int PortProbeLogic::ListenLimitMs(DialKind kind) {
    switch (kind) {
    case DialKind::Modem: return kModemListenMs;
    case DialKind::Auto: return kAutoListenMs;
    case DialKind::Ppp: return kPppListenMs;
    case DialKind::None: break;
    }
    // DialKind::None has no listening limit and gets 0.
    return 0;
}

// All three dial machines share this timer: the state is set first, and DialStep runs that state
// when the timer fires.
void PortProbeLogic::DialWait(int ms, DialState next) {
    state_ = next;
    dialTimer_->Start(ms);
}

// Setting dial_ to None makes any late tick return at once from DialStep.
void PortProbeLogic::DialFinish() {
    serial_.SetRThreshold(1);
    dialTimer_->Stop();
    dial_ = DialKind::None;
    emit stateChanged();
}

void PortProbeLogic::DialStep() {
    if (dial_ == DialKind::None) return;
    switch (state_) {
    case DialState::Settle:
        // Settle discards whatever arrived before the dial, so only the modem's answer is listened
        // for.
        serial_.SetInBufferCount(0);
        elapsed_ = 0;
        DialWait(pollMs_, DialState::Listen);
        return;
    case DialState::Listen:
        if (serial_.InBufferCount() > 0) {
            DialWait(dial_ == DialKind::Ppp ? kPppReplySettleMs : kDialSettleMs, DialState::Reply);
        } else if (dial_ == DialKind::Ppp && dialStop_) {
            AddNumbered(pppView, tr("停止!"));
            DialFinish();
        } else if (elapsed_ >= ListenLimitMs(dial_)) {
            DialNoReply();
        } else {
            elapsed_ += pollMs_;
            DialWait(pollMs_, DialState::Listen);
        }
        return;
    case DialState::Reply:
        DialReply();
        return;
    case DialState::PppAnswer: {
        // After "at", an empty buffer means no answer and ends the dial; otherwise the answer is
        // shown and the number is dialled.
        if (serial_.InBufferCount() == 0) {
            AddNumbered(pppView, tr("Modem没有应答!"));
            DialFinish();
            return;
        }
        const QByteArray in = ReadWaiting();
        if (!in.isEmpty()) AddNumbered(pppView, BytesToText(in));
        WriteBytes(TextToBytes(QStringLiteral("atdt") + pppNumber + '\r'));
        DialWait(kDialSettleMs, DialState::PppDialled);
        return;
    }
    case DialState::PppDialled: {
        const QByteArray in = ReadWaiting();
        if (!in.isEmpty()) AddNumbered(pppView, BytesToText(in));
        serial_.SetInBufferCount(0);
        AddNumbered(pppView, tr("正在拔号..."));
        elapsed_ = 0;
        DialWait(pollMs_, DialState::Listen);
        return;
    }
    }
}

void PortProbeLogic::DialNoReply() {
    // An automatic dial always hangs up with "ath" and is rescheduled only if automatic dialling
    // is still wanted; the other kinds just finish.
    if (dial_ == DialKind::Auto) {
        AddNumbered(view1, tr("Modem无返回!"));
        WriteBytes(QByteArrayLiteral("ath\r"));
        DialFinish();
        if (autoWanted_) autoTimer_->Start();
        return;
    }
    DialFinish();
}

void PortProbeLogic::DialReply() {
    switch (dial_) {
    case DialKind::Modem: {
        // The modem may say more (CONNECT after RING): keep listening
        // until the limit.
        elapsed_ += kDialSettleMs;
        // Reading drains the buffer; only the size of what arrived is checked here.
        const QByteArray in = ReadWaiting();
        if (in.size() > kMaxBlock) {
            ErrorLine(tr("返回数据大于1024字节;"));
            DialFinish();
        } else if (elapsed_ >= kModemListenMs) {
            DialFinish();
        } else {
            DialWait(pollMs_, DialState::Listen);
        }
        return;
    }
    case DialKind::Auto:
        AddNumbered(view1, BytesToText(ReadWaiting()));
        WriteBytes(QByteArrayLiteral("ath\r"));
        DialFinish();
        if (autoWanted_) autoTimer_->Start();
        return;
    case DialKind::Ppp: {
        const QByteArray in = ReadWaiting();
        if (!in.isEmpty()) AddNumbered(pppView, BytesToText(in));
        DialFinish();
        return;
    }
    case DialKind::None: return;
    }
}

void PortProbeLogic::ModemDial() {
    // Refused while any dial runs. A failed write restores the threshold and starts no machine.
    if (dial_ != DialKind::None) return;
    serial_.SetRThreshold(0);
    if (!WriteBytes(TextToBytes(QStringLiteral("atdt") + modemNumber + '\r'))) {
        serial_.SetRThreshold(1);
        return;
    }
    dial_ = DialKind::Modem;
    DialWait(kDialSettleMs, DialState::Settle);
    emit stateChanged();
}

void PortProbeLogic::SetAutoDial(bool on) {
    if (on)
        autoTimer_->Start(kAutoDialPeriodMs);
    else
        autoTimer_->Stop();
    // autoWanted_ keeps the choice because the timer itself stops during each dial; restarts use
    // the timer's last interval.
    autoWanted_ = on;
    emit stateChanged();
}

bool PortProbeLogic::AutoDialOn() const { return autoWanted_; }

void PortProbeLogic::AutoDialTick() {
    // Another dial is running: try again on the next tick.
    if (dial_ != DialKind::None) return;
    // The timer rests while the tick's dial runs.
    autoTimer_->Stop();
    // With carrier held, the line is already connected, so this tick dials nothing and only
    // re-arms.
    if (serial_.CDHolding()) {
        if (autoWanted_) autoTimer_->Start();
        return;
    }
    serial_.SetRThreshold(0);
    // A failed open is logged but the dial goes on, and WriteBytes then tries to open the port
    // again.
    if (!link_.IsOpen() && !link_.Open()) ErrorLine(link_.LastError());
    dial_ = DialKind::Auto;
    WriteBytes(TextToBytes(QStringLiteral("atdt") + modemNumber + '\r'));
    DialWait(kDialSettleMs, DialState::Settle);
    emit stateChanged();
}

void PortProbeLogic::PppConnect() {
    // The display and stop flags are reset even when the dial below is refused.
    pppDisplay_ = true;
    dialStop_ = false;
    if (dial_ != DialKind::None) return;
    if (serial_.CDHolding()) return;
    serial_.SetRThreshold(0);
    serial_.SetDTREnable(true);
    serial_.SetRTSEnable(true);
    // The port is reopened with the page's settings after raising DTR and RTS, and the input
    // buffer is emptied so the "at" answer starts clean.
    link_.Close();
    ApplySettings();
    if (!link_.Open()) ErrorLine(link_.LastError());
    serial_.SetInBufferCount(0);
    if (!WriteBytes(QByteArrayLiteral("at\r"))) {
        serial_.SetRThreshold(1);
        return;
    }
    AddNumbered(pppView, tr("at -->>测试Modem是否连通!"));
    dial_ = DialKind::Ppp;
    DialWait(kPppAnswerMs, DialState::PppAnswer);
    emit stateChanged();
}

void PortProbeLogic::PppStop() {
    // Only a flag: the Listen state ends the dial on its next empty poll, while the raw display
    // stops at once.
    dialStop_ = true;
    pppDisplay_ = false;
}

void PortProbeLogic::EchoTyped() {
    // The line being typed is the view's last line until Enter; anything
    // the view shows meanwhile pushes it down as a new line.
    const bool stillLast =
        echoLine_ >= 0 && echoLine_ == pppView.Count() - 1 && pppView.Line(echoLine_) == echoText_;
    if (!stillLast) {
        if (pppView.Count() > kClearAbove) pppView.Clear();
        echoNumber_ = pppView.Count();
        echoText_ = Stamp() + ui::InfoMemo::NumberedLine(echoNumber_, typed_);
        pppView.Append(echoText_);
        echoLine_ = pppView.Count() - 1;
        return;
    }
    // An in-place edit keeps the line's number but takes a fresh stamp.
    echoText_ = Stamp() + ui::InfoMemo::NumberedLine(echoNumber_, typed_);
    pppView.SetLine(echoLine_, echoText_);
}

void PortProbeLogic::PppKey(const QString &typed) {
    // Keys only build the line; nothing is sent until PppEnter.
    typed_ += typed;
    EchoTyped();
}

void PortProbeLogic::PppBackspace() {
    if (typed_.isEmpty()) return;
    typed_.chop(1);
    EchoTyped();
}

void PortProbeLogic::PppEnter() {
    // The line ends with CR, so Enter on an empty line sends a lone CR.
    QByteArray line = TextToBytes(typed_) + '\r';
    if (echoLine_ < 0) EchoTyped();  // Enter alone still shows its line
    typed_.clear();
    // Resetting the echo state makes the next key start a new line, rather than edit the one just
    // sent.
    echoLine_ = -1;
    echoText_.clear();
    WriteBytes(line);
}

}  // namespace portprobe
