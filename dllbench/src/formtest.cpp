/*
 * Drives a protocol-library test bench. TFormTest loads a library through TDllAgents, lists its
 * commands and parameter templates, composes a frame from the parameter grid, and sends it over
 * the chosen transport (serial, TCP or the DVR link). It then matches what comes back to that
 * send. Each send opens one cycle, and DecideCycle settles it once with an Outcome counted in
 * outcomes_. Received blocks are scanned into frames and fed to the library cut at frame ends, so
 * each ChannelEvent belongs to one frame; xchg::Exchange then judges it as the answer, a duplicate
 * or a late reply. Only one send is in flight at a time: a manual send or timer tick that arrives
 * while a reply may still come is held in pending_ and released from the reply timer. Traffic
 * lines are stamped, kept bounded in memory, and spilled to or saved in a file the user chooses.
 */
#include "formtest.h"

#include "channelnames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSet>
#include <QUuid>
#include <QVariant>

#include "kit/cvlog.h"
#include "kit/frame.h"
#include "kit/inifile.h"
#include "kit/textcodec.h"
#include "ui/text.h"

namespace bench {

namespace {

// On failure out is left untouched, so callers keep their default. For example, " 12 " gives 12,
// while "" or "1.5" returns false.
bool ParseInt(const QString &text, int &out) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) out = v;
    return ok;
}

// A file line for bytes: printable text as it is, every other byte as
// <XX>, so a saved file has one clean line per block.
QString FileLine(const QByteArray &bytes) {
    const QString text = ui::FromGbk(bytes);
    QString out;
    out.reserve(text.size());
    const QByteArray back = ui::ToGbk(text);
    // If decoding and re-encoding as GBK does not give back the same bytes, a per-character line
    // would misstate them, so the raw-byte branch is used instead.
    const bool faithful = back == bytes;  // GBK round trip: otherwise show raw bytes
    if (faithful) {
        for (const QChar c : text) {
            // Control characters, DEL and the replacement character are written as two upper-case
            // hex digits of their low byte, so a carriage return becomes <0D>.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0xFFFD)
                out += QStringLiteral("<%1>").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
            else
                out += c;
        }
        return out;
    }
    // Only printable ASCII is kept as it is. Every other byte, including GBK lead bytes, becomes
    // <XX>, so 0x81 gives <81>.
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7F)
            out += QLatin1Char(static_cast<char>(b));
        else
            out += QStringLiteral("<%1>").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// SummaryLine indexes this array by static_cast<int>(Outcome), so entry i is the word for outcome
// i. The static_assert keeps the length equal to kCount.
const char *OutcomeWords[] = {QT_TRANSLATE_NOOP("bench::TFormTest", "正常"), QT_TRANSLATE_NOOP("bench::TFormTest", "校验错"),
                               QT_TRANSLATE_NOOP("bench::TFormTest", "返回码错"), QT_TRANSLATE_NOOP("bench::TFormTest", "无应答"),
                               QT_TRANSLATE_NOOP("bench::TFormTest", "未发出"), QT_TRANSLATE_NOOP("bench::TFormTest", "无效应答"),
                               QT_TRANSLATE_NOOP("bench::TFormTest", "迟到应答"), QT_TRANSLATE_NOOP("bench::TFormTest", "应答不符")};
static_assert(std::size(OutcomeWords) == static_cast<size_t>(Outcome::kCount));

// Values of an event as a short text for the memo.
QString ValuesText(const double *values, int count) {
    QStringList parts;
    // At most 16 values are shown, followed by an ellipsis. A count of 20 gives 16 numbers and
    // "…". A null values pointer gives only the ellipsis when count is over 16, otherwise empty
    // text.
    for (int i = 0; values && i < count && i < 16; ++i) parts << QString::number(values[i], 'g', 8);
    if (count > 16) parts << QStringLiteral("…");
    return parts.join(' ');
}

}  // namespace

// The keys are indexed by the enum value, in the same order as OutcomeWords. o must be below
// kCount.
const char *OutcomeKey(Outcome o) {
    static const char *keys[] = {"good", "checksum", "rtn", "noreply", "unsent", "invalid", "late", "mismatched"};
    return keys[static_cast<int>(o)];
}

TFormTest::TFormTest(BenchDeps deps, QObject *parent) : QObject(parent), deps_(std::move(deps)) {
    // An empty appDir falls back to the working directory. The ini, data/, the ISP path and the
    // dialogs' start folder are all built on it.
    if (deps_.appDir.isEmpty()) deps_.appDir = QDir::currentPath();
    memo.SetMaxLines(kMemoMaxLines);
    // codeTable_ maps a command-list row to its code. It starts as kCodeTableSize zeros and grows
    // in FillCommandList.
    codeTable_.assign(kCodeTableSize, 0);
    if (deps_.writeLog) log_ = std::make_unique<kit::TCvLog>("dllbench", deps_.appDir.toStdString());
    // An injected SDK is used when given; otherwise the run-time binding by library name.
    dvr_ = std::make_unique<DvrLink>(deps_.dvrSdk ? std::move(deps_.dvrSdk) : std::make_unique<THikSDKProxy>());

    // The ini sits beside the program; Config/ is where the other tools keep theirs.
    QString ini = deps_.appDir + "/CVISPConfig.ini";
    if (!QFileInfo::exists(ini)) ini = deps_.appDir + "/Config/CVISPConfig.ini";
    // An empty file name here makes LabelChannels keep the plain channel numbers.
    channelNameFile_ = QString::fromStdString(
        kit::IniFile(ini.toStdString()).Read("dllbenchConfig", "ReturnChannelParamFile", ""));

    // Row 0 of params is the header, so parameter r sits in row r; SelectCommand sets n + 1 rows.
    params.SetCell(0, 0, tr("参数名"));
    params.SetCell(1, 0, tr("参数值"));
    params.SetEditableColumns({0, 1});
    channels.SetHeaderLabels({tr("通道号"), tr("通道值")});
    channels.BeginUpdate();
    // The channel list has 1000 fixed rows labelled by index, and OnChannelEvent writes at most
    // 1000 values into it.
    for (int i = 0; i < 1000; ++i) channels.SetCell(0, i, QString::number(i));
    channels.EndUpdate();

    // Without a serial dependency the serial rule's link stays null, and a send on it reports that
    // the port is not open.
    if (deps_.serial) serialLink_ = std::make_unique<links::SerialLink>(*deps_.serial);
    TransportRules &serial = rules_[kSerial];
    serial.link = serialLink_.get();
    serial.source = Source::Serial;
    // configure runs on every send and every open, so settings edited on the page take effect next
    // time. It is only called when the link exists.
    serial.configure = [this] { return serialLink_->SetSettings(in.settings) && serialLink_->SetTarget(in.port); };
    serial.rxPrefix = tr("返回码：");
    serial.drainOnClose = true;
    serial.lostText = tr("串口故障：");

    TransportRules &tcp = rules_[kTcp];
    tcp.link = deps_.tcp;
    tcp.source = Source::Socket;
    // The TCP target is built as "ip:port" from the page's ip and tcpPort fields.
    tcp.configure = [this] { return deps_.tcp->SetTarget(in.ip.trimmed() + ':' + in.tcpPort.trimmed()); };
    tcp.lostText = tr("网口连接失败：");
    tcp.closed = tr("关闭端口成功！");
    tcp.connected = tr("SOCK连接成功!");

    TransportRules &dvr = rules_[kDvr];
    dvr.link = dvr_.get();
    dvr.source = Source::Dvr;
    // The DVR shares the ip and tcpPort fields with TCP. Login details are set before the target
    // is parsed.
    dvr.configure = [this] {
        dvr_->SetLogin(in.user, in.password, in.dvrType);
        return dvr_->SetTarget(in.ip.trimmed() + ':' + in.tcpPort.trimmed());
    };
    dvr.rxPrefix = tr("返回码：");
    dvr.trimRx = true;
    // DVR blocks are ignored unless DVR is the chosen transport, and sending on it requires a
    // successful OpenPort.
    dvr.onlyWhenChosen = true;
    dvr.refuseSendWhileClosed = true;
    dvr.opened = tr("打开端口成功！");
    dvr.openFailed = tr("打开端口失败！");
    dvr.closed = tr("关闭端口成功！");
    dvr.lostText = tr("视频口故障：");

    // Each callback captures its Source. OnLinkState indexes rules_ by static_cast<int>(source),
    // so each Source value must equal its rule's index.
    for (TransportRules &r : rules_) {
        if (!r.link) continue;
        const Source source = r.source;
        r.link->SetOnBytes([this, source](const QByteArray &b) { ReceiveBlock(b, source); });
        r.link->SetOnState([this, source](links::LinkState st, const QString &why) { OnLinkState(source, st, why); });
    }
    // 1000 ms is only the starting interval; StartTimed sets the real one. TimerTick stops the
    // timer on each tick and DoSend restarts it, so ticks never overlap a send.
    if (deps_.timer) {
        deps_.timer->Stop();
        deps_.timer->SetInterval(1000);
        deps_.timer->SetTimeout([this] { TimerTick(); });
    }
    replyTimer_ = deps_.replyTimer;
    // A Qt timer of its own is created when none is injected, so replyTimer_ is never null
    // afterwards.
    if (!replyTimer_) {
        ownReplyTimer_ = std::make_unique<ui::QtTimer>();
        replyTimer_ = ownReplyTimer_.get();
    }
    replyTimer_->SetPrecise(true);
    replyTimer_->SetTimeout([this] { ReplyTimeout(); });
}

TFormTest::~TFormTest() { Shutdown(); }

// Timers stop first so no tick or timeout fires during teardown. Link callbacks are detached
// before the library and the DVR link go, so no late block reaches a half-released object. The
// destructor calls this again, and that second pass finds the log, agent and DVR link already
// gone.
void TFormTest::Shutdown() {
    if (deps_.timer) deps_.timer->Stop();
    if (replyTimer_) replyTimer_->Stop();
    pending_ = Pending::None;
    timedRunning_ = false;
    log_.reset();
    if (deps_.tcp) deps_.tcp->Close();
    for (TransportRules &r : rules_)
        if (r.link) {
            r.link->SetOnBytes(nullptr);
            r.link->SetOnState(nullptr);
        }
    ReleaseAgent();
    if (saving_) WriteTraffic();
    saving_ = false;
    // The rule entry is nulled before dvr_ is destroyed, so nothing reaches the link through
    // rules_ afterwards.
    rules_[kDvr].link = nullptr;
    dvr_.reset();
}

void TFormTest::Log(const QString &text) {
    if (log_) log_->WriteLog(text.toStdString());
}

// --- library ----------------------------------------------------------------------

void TFormTest::ChooseDll() {
    // The dialog starts in libraryDir, or in appDir when that is empty. Cancelling it keeps the
    // current library.
    const QString path = deps_.prompts->OpenFile(QStringLiteral("so *.so|*.so|dll *.dll|*.dll"),
                                                 deps_.libraryDir.isEmpty() ? deps_.appDir : deps_.libraryDir);
    if (path.isEmpty()) return;
    ConnectDll(path);
}

void TFormTest::ReleaseAgent() {
    // The work area is destroyed only while the library is loaded. The agent is dropped on every
    // path, so a failed load leaves agent_ null.
    if (agent_ && agent_->IsLoaded()) {
        agent_->DestroyWorkArea(workArea_);
        workArea_ = nullptr;
        agent_->SetLoaded(false);
    }
    workArea_ = nullptr;
    agent_.reset();
}

void TFormTest::ConnectDll(const QString &path) {
    in.dllPath = path;
    ReleaseAgent();
    // The commands of the library just let go are no longer offered.
    commands.SetRowCount(0);
    params.SetRowCount(1);
    selectedLine_ = -1;
    currentCode_ = 0;
    try {
        memo.Clear();
        agent_ = std::make_unique<TDllAgents>(path.toStdString());
        // SetLoaded(true) attempts the load, and IsLoaded reports whether it worked. LoadError is
        // shown as local 8-bit text.
        agent_->SetLoaded(true);
        if (!agent_->IsLoaded()) {
            memo.SetLine(0, Stamp() + tr("DLL连接错误！"));
            Note(QString::fromLocal8Bit(agent_->LoadError().c_str()));
        } else if (agent_->ResolvedCount() == 0) {
            // Loads, but offers none of the contract: some other library.
            ReleaseAgent();
            memo.SetLine(0, Stamp() + tr("DLL连接错误！"));
            Note(tr("%1 不是协议库：没有协议库的导出函数").arg(path));
        } else {
            // The work area is requested only once the library exports something.
            workArea_ = agent_->RequestWorkArea();
            FillCommandList();
            if (commands.RowCount() == 0 || !workArea_) {
                // Without commands or a work area nothing can be sent or fed.
                const QString why = commands.RowCount() == 0 ? tr("没有命令")
                                                             : tr("不提供工作区");
                ReleaseAgent();
                commands.SetRowCount(0);
                selectedLine_ = -1;
                memo.SetLine(0, Stamp() + tr("DLL连接错误！"));
                Note(tr("%1 不是协议库：%2").arg(path, why));
            } else {
                memo.SetLine(0, Stamp() + tr("DLL连接成功！"));
                // The agent's own stand-in when the library tells nothing.
                const QString info = ui::FromGbk(agent_->GetDllInfo());
                // The agent's own no-info text is compared so that it is shown through tr, while
                // the library's own text is shown as given.
                Note(info == QStringLiteral("版本信息:无") ? tr("版本信息:无") : info);
            }
        }
    } catch (...) {
        memo.SetLine(0, Stamp() + tr("DLL连接错误或DLL文件名出错！"));
    }
    // This is emitted on every path, including the exception path.
    emit stateChanged();
}

void TFormTest::FillCommandList() {
    QStringList lines;
    // Zeroing the table means codes of the previous library never survive into the new list.
    std::fill(codeTable_.begin(), codeTable_.end(), 0);
    // Only groups 1 to 3 are read, with code = g * 1000 + k. For example, group 2 with three
    // commands gives 2000, 2001 and 2002. Row i of the list holds codeTable_[i], because the code
    // is stored at lines.size() before the name is appended.
    for (int g = 1; g <= 3; ++g) {
        // A group holds the codes g000 to g999; a library claiming more
        // would only keep the list filling.
        const int n = std::min(agent_->GetCodeCount(static_cast<int8_t>(g)), 1000);
        for (int k = 0; k < n; ++k) {
            const int code = g * 1000 + k;
            // The table grows past 256 rather than writing beyond it.
            if (lines.size() >= static_cast<int>(codeTable_.size())) codeTable_.push_back(0);
            codeTable_[static_cast<size_t>(lines.size())] = code;
            lines << ui::FromGbk(agent_->GetCodeName(code));
        }
    }
    selectedLine_ = -1;
    // Setting the count to 0 and then to the new size clears every old cell.
    commands.SetRowCount(0);
    commands.SetRowCount(static_cast<int>(lines.size()));
    commands.BeginUpdate();
    for (int i = 0; i < lines.size(); ++i) commands.SetCell(0, i, lines[i]);
    commands.EndUpdate();
}

void TFormTest::SelectCommand(int line) {
    // Without a library, or with an out-of-range row, the current selection and grid stay as they
    // are.
    if (!agent_ || line < 0 || line >= commands.RowCount()) return;
    const int code = codeTable_[static_cast<size_t>(line)];
    // The template comes in a 10240-byte buffer: no library can describe
    // more parameters than fit there, whatever count it claims.
    const int n = std::clamp(agent_->GetCodeParamCount(code), 0, kMaxParams);
    params.SetRowCount(n + 1);
    currentCode_ = code;
    selectedLine_ = line;
    // The template is "name=value\r\n" repeated. For example, "Addr=1\r\nMode=0" gives rows (Addr,
    // 1) and (Mode, 0).
    QString text = ui::FromGbk(agent_->GetParamNameList(code));
    params.BeginUpdate();
    for (int r = 1; r <= n; ++r) {
        // A row with no '=' gets an empty name. With eq at -1, remove(0, 0) removes nothing, so
        // the rest up to the next CRLF becomes the value.
        int eq = text.indexOf('=');
        params.SetCell(0, r, eq < 0 ? QString() : text.left(eq));
        text.remove(0, eq + 1);
        // A last line without its line end still shows its default.
        int crlf = text.indexOf(QLatin1String("\r\n"));
        params.SetCell(1, r, crlf < 0 ? text : text.left(crlf));
        text.remove(0, crlf < 0 ? text.size() : crlf + 2);
    }
    params.EndUpdate();
    // Channel names are looked up by code, so labelling waits until currentCode_ is set.
    LabelChannels();
    emit stateChanged();
}

void TFormTest::LabelChannels() {
    if (channelNameFile_.trimmed().isEmpty()) return;
    channels.BeginUpdate();
    // Labels are reset to numbers first, so names from the previous command never remain. If the
    // file gives nothing, the numbers stay.
    for (int i = 0; i < 1000; ++i) channels.SetCell(0, i, QString::number(i));
    channels.EndUpdate();
    const QString file = deps_.appDir + "/data/" + channelNameFile_.trimmed();
    const QMap<int, QString> names = ReadChannelNames(file, currentCode_, in.dllPath);
    if (names.isEmpty()) return;
    channels.BeginUpdate();
    for (auto it = names.begin(); it != names.end(); ++it) channels.SetCell(0, it.key(), it.value());
    channels.EndUpdate();
}

// --- send and receive ---------------------------------------------------------------

qint64 TFormTest::SteadyMs() const {
    // An injected clock is used for tests. Otherwise a function-static QElapsedTimer, shared by
    // all instances, starts on its first use; only differences between readings are used.
    if (deps_.steadyMs) return deps_.steadyMs();
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

QString TFormTest::Stamp() const {
    // With showTime off the stamp is empty. Otherwise it is the time with a trailing space, ready
    // to prefix a line.
    if (!in.showTime) return QString();
    const QDateTime t = deps_.now ? deps_.now() : QDateTime::currentDateTime();
    return t.toString(QStringLiteral("hh:mm:ss.zzz ")) ;
}

void TFormTest::Note(const QString &text) { memo.Append(Stamp() + text); }

void TFormTest::SetStatus(const QString &text) {
    status_ = text;
    emit stateChanged();
}

void TFormTest::Report(const QString &text) {
    // A timed run goes on by itself: a box per tick would pile up and
    // hold the run, so the failure goes to the memo and the status.
    if (timedRunning_) {
        Note(text);
        // The status bar takes a single line, so newlines become spaces.
        SetStatus(QString(text).replace('\n', ' '));
        return;
    }
    deps_.prompts->Message(text);
}

void TFormTest::OnLinkState(Source source, links::LinkState state, const QString &reason) {
    const TransportRules &r = rules_[static_cast<int>(source)];
    if (state == links::LinkState::Open) {
        SetStatus((source == Source::Socket ? tr("已连接 %1") : tr("已打开 %1")).arg(r.link ? r.link->Name() : QString()));
        // Only the TCP rule sets connected, so only a socket connection shows this message. During
        // a timed run it goes to the memo instead of a box.
        if (!r.connected.isEmpty()) {
            if (timedRunning_)
                Note(r.connected);
            else
                deps_.prompts->Message(r.connected, tr("提示"), ui::Icon::Information);
        }
    } else if (state == links::LinkState::Failed) {
        const QString text = r.lostText + reason;
        Note(text);
        SetStatus(text);
    } else if (state == links::LinkState::Opening && !reason.isEmpty()) {
        // A reconnection attempt: once each.
        Note(reason);
        SetStatus(reason);
    } else if (state == links::LinkState::Closed) {
        SetStatus(tr("已关闭 %1").arg(r.link ? r.link->Name() : QString()));
    }
}

// CloseCycle first settles any undecided earlier cycle. cycleCode_ is a snapshot, so selecting
// another command mid-wait does not change what a reply is matched against.
void TFormTest::OpenCycle() {
    CloseCycle();
    cycleOpen_ = true;
    cycleDecided_ = false;
    cycleCode_ = currentCode_;
    // -1 means there is no command byte to compare; it stays so unless the frame starts with '*'.
    cycleCommandByte_ = -1;
    cycleBadSum_ = cycleJunk_ = false;
    ++cycles_;
}

void TFormTest::DecideCycle(Outcome o, qint64 rt) {
    // Only the first decision for a cycle counts; later calls are ignored.
    if (!cycleOpen_ || cycleDecided_) return;
    cycleDecided_ = true;
    ++outcomes_[static_cast<int>(o)];
    if (o == Outcome::Good) {
        ++successCount_;
        // rtMin_ of -1 means no response yet. For example, rt 40 then 25 gives min 25, max 40, sum
        // 65 and count 2.
        rtMin_ = rtMin_ < 0 ? rt : std::min(rtMin_, rt);
        rtMax_ = std::max(rtMax_, rt);
        rtSum_ += rt;
        ++rtCount_;
        Note(tr("响应时间：%1 ms").arg(rt));
    } else {
        ++errorCount_;
    }
    // lateTarget_ keeps the number of an unanswered cycle, so a later late reply can move its
    // count from NoReply to Late. Any other outcome clears it.
    lateTarget_ = o == Outcome::NoReply ? cycles_ : 0;
    if (onCycleEnd) onCycleEnd(cycles_, o, o == Outcome::Good ? rt : -1);
    emit stateChanged();
}

void TFormTest::CloseCycle() {
    // A send abandoned while it waited (the bench stopped, a library
    // changed) ends by what its wait saw.
    if (cycleOpen_ && !cycleDecided_) {
        ex_.Close();
        // The outcome precedence is bad checksum, then invalid, then no reply, the same as in
        // EndWait.
        DecideCycle(cycleBadSum_ ? Outcome::BadChecksum : cycleJunk_ ? Outcome::Invalid : Outcome::NoReply);
    }
    cycleOpen_ = false;
}

// The bench is busy while an undecided cycle still has an active wait, or while the line is held
// after a NoReply.
bool TFormTest::Busy() const { return (cycleOpen_ && !cycleDecided_ && ex_.Wait().Active()) || holding_; }

int TFormTest::ReplyTimeoutMs() const {
    int ms = 0;
    // The interval text doubles as the reply timeout. Unparsable text gives 1000, and the result
    // is never below kMinIntervalMs.
    if (!ParseInt(in.interval, ms)) ms = 1000;
    return std::max(ms, kMinIntervalMs);
}

void TFormTest::LineSpeed(int &baud, int &bitsPerChar) const {
    // A baud of 0 means no line time is computed (a non-serial transport or unreadable settings),
    // and 10 bits per character is the default.
    baud = 0;
    bitsPerChar = 10;
    if (in.transport != kSerial) return;
    const auto st = links::SerialSettings::Parse(in.settings);
    if (!st) return;
    baud = st->baud;
    // Any parity other than 'N' counts as a parity bit, and two or more stop bits count as 2.
    bitsPerChar = xchg::BitsPerChar(st->dataBits, st->parity != 'N', st->stopBits >= 2 ? 2 : 1);
}

qint64 TFormTest::ExchangeLineMs() const {
    int baud = 0, bits = 10;
    LineSpeed(baud, bits);
    if (baud <= 0) return 0;
    // The request size is that of the last frame sent, or the frame overhead before any send. The
    // reply size is the length remembered for this code from its last good reply, or the overhead.
    const qint64 request = sendBytes_.isEmpty() ? kit::kFrameOverhead : sendBytes_.size();
    const qint64 reply = replyLength_.value(currentCode_, kit::kFrameOverhead);
    return xchg::LineMs(request + reply, baud, bits);
}

void TFormTest::WarnShortInterval() {
    // The warning appears at most once per timed run; StartTimed clears warned_.
    if (warned_ || !timedRunning_) return;
    const qint64 line = ExchangeLineMs();
    // The warning applies only when the reply timeout is shorter than the computed line time.
    if (line <= 0 || ReplyTimeoutMs() >= line) return;
    warned_ = true;
    const QString text = tr("时间间隔%1毫秒短于命令和应答在线路上所需的%2毫秒：每次发送等上一次应答结束后再发出")
                             .arg(ReplyTimeoutMs())
                             .arg(line);
    Note(text);
    SetStatus(text);
}

QString TFormTest::SummaryLine() const {
    QStringList parts;
    parts << tr("发送 %1").arg(cycles_);
    for (int i = 0; i < static_cast<int>(Outcome::kCount); ++i)
        parts << QStringLiteral("%1 %2").arg(tr(OutcomeWords[i])).arg(outcomes_[i]);
    // An undecided cycle shows as one reply still awaited.
    if (cycleOpen_ && !cycleDecided_) parts << tr("待回 1");
    if (ex_.Figures().reports > 0) parts << tr("主动上报 %1").arg(ex_.Figures().reports);
    if (rtCount_ > 0)
        parts << tr("响应 最小/平均/最大 %1/%2/%3 ms").arg(MinResponseMs()).arg(AvgResponseMs()).arg(MaxResponseMs());
    else
        parts << tr("响应 -");
    return parts.join(QStringLiteral("  "));
}

void TFormTest::Send() { RequestSend(false); }

void TFormTest::RequestSend(bool tick) {
    // One send at a time: the next one never goes while a reply may still
    // be on its way, so no reply can be taken for the wrong send.
    if (Busy()) {
        // A held manual send is noted once; a held tick is silent.
        if (pending_ == Pending::None && !tick) Note(tr("上一次发送还在等待应答，结束后发出"));
        // A held tick stays a tick, so the timed run goes on after it.
        pending_ = tick || pending_ == Pending::Tick ? Pending::Tick : Pending::Manual;
        return;
    }
    DoSend(tick);
}

// pending_ is cleared before sending. After a tick the timer restarts, so the next interval counts
// from this send.
void TFormTest::DoSend(bool tick) {
    pending_ = Pending::None;
    SendOnce();
    if (tick) {
        ++sendCount_;
        if (timedRunning_) deps_.timer->Start();
    }
}

void TFormTest::SendOnce() {
    // Every send is one cycle with one outcome, so the counters add up.
    OpenCycle();
    int address = 0;
    if (!ParseInt(in.address, address)) {
        DecideCycle(Outcome::Unsent);
        Report(tr("参数输入不合法！！！"));
        return;
    }
    // Without a library the send is Unsent, with no message.
    if (!agent_) {
        DecideCycle(Outcome::Unsent);
        return;
    }
    // Channel values and the memo are wiped before each send.
    Clear();
    QByteArray frame;
    try {
        // This is the same clamp as in SelectCommand, so exactly the rows the grid shows are read.
        const int n = std::clamp(agent_->GetCodeParamCount(currentCode_), 0, kMaxParams);
        QString text;
        for (int r = 1; r <= n; ++r) {
            // A value the library cannot read would give no frame and a
            // misleading port message; a blank keeps the slot's value.
            const QString v = params.Cell(1, r);
            double d = 0;
            // A blank value skips the check but is still sent as "name=".
            if (!v.trimmed().isEmpty() && !ParseParamValue(v.toStdString(), d)) {
                DecideCycle(Outcome::Unsent);
                Report(tr("参数输入不合法！！！") + QStringLiteral("\n%1 = \"%2\"").arg(params.Cell(0, r), v));
                return;
            }
            text += params.Cell(0, r) + "=" + v + "\r\n";
        }
        // The text is rebuilt in the template's "name=value\r\n" form and GBK-encoded for the
        // library.
        const std::vector<unsigned char> b = agent_->ComposeCode(currentCode_, address, ui::ToGbk(text).toStdString());
        frame = QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
    } catch (...) {
        DecideCycle(Outcome::Unsent);
        Report(tr("参数输入不合法！！！"));
        return;
    }
    // sendBytes_ is kept for ExchangeLineMs.
    sendBytes_ = frame;
    // The library learns the command before the first byte of a reply can come.
    if (!agent_->SetWorkAreaCommand(workArea_, currentCode_, TAnalyseEvent{&TFormTest::ChannelEvent, this}))
        memo.SetLine(0, Stamp() + tr("初始化错误！！！"));
    // scan_ is told whether this request starts with '*'.
    scan_.SetStar(frame.startsWith('*'));
    if (frame.startsWith('*') && frame.size() > 4) {
        // The Hv27 request goes as hex text ("*014600D5"), its reply in binary.
        uint8_t cmd = 0;
        // For "*014600D5", frame[3] and frame[4] are '4' and '6', giving 0x46. If they are not a
        // hex pair, the raw third byte is used.
        cycleCommandByte_ = kit::HexPairToByte(frame[3], frame[4], cmd) ? cmd : static_cast<unsigned char>(frame[2]);
    }
    // The exchange opens before the write, so a reply that arrives during Write is judged against
    // this send.
    ex_.Open(currentCode_, QString::number(currentCode_).toStdString(), 1, SteadyMs());
    // TransportSend has already reported the failure; here the exchange is closed and the cycle
    // counted as Unsent.
    if (!TransportSend(frame)) {
        ex_.Close();
        DecideCycle(Outcome::Unsent);
        return;
    }
    // The wait starts when the last byte has left the port.
    int baud = 0, bits = 10;
    LineSpeed(baud, bits);
    const qint64 now = SteadyMs();
    ex_.Written(now, baud > 0 ? xchg::LineMs(frame.size(), baud, bits) : 0, ReplyTimeoutMs(), baud, bits);
    // The reply timer is armed for what remains of the wait measured from now.
    replyTimer_->Start(ex_.Wait().RemainingMs(now));
    WarnShortInterval();
}

void TFormTest::ReplyTimeout() {
    // The timer is used single-shot: it is stopped here and restarted only when more waiting is
    // due.
    replyTimer_->Stop();
    const qint64 now = SteadyMs();
    if (cycleOpen_ && !cycleDecided_ && ex_.Wait().Active()) {
        // The wait may have been lengthened by reply progress, so only the remainder is waited
        // again.
        if (!ex_.Wait().Expired(now)) {
            replyTimer_->Start(ex_.Wait().RemainingMs(now));
            return;
        }
        EndWait();
        // After a NoReply, EndWait sets holding_, so a pending send waits for the hold to end.
        if (holding_) return;
    } else if (holding_) {
        if (now < holdUntil_) {
            // The delay is clamped to between 1 ms and the int range.
            replyTimer_->Start(static_cast<int>(std::clamp<qint64>(holdUntil_ - now, 1, INT32_MAX)));
            return;
        }
        holding_ = false;
    }
    // A held send is released once nothing is in flight; a held tick stays a tick.
    if (pending_ != Pending::None && !Busy()) DoSend(pending_ == Pending::Tick);
}

void TFormTest::EndWait() {
    const qint64 now = SteadyMs();
    // A partial frame begun after this send's write counts as a junk reply and is dropped. One
    // begun before the write is left alone.
    if (scan_.Assembling() && scan_.BeganMs() >= ex_.Current().writtenMs) {
        Note(tr("应答不完整（%1 字符），已丢弃").arg(scan_.Have()));
        cycleJunk_ = true;
        scan_.Reset();
    }
    const Outcome o = cycleBadSum_ ? Outcome::BadChecksum : cycleJunk_ ? Outcome::Invalid : Outcome::NoReply;
    if (o == Outcome::NoReply)
        Note(tr("无应答（等待 %1 ms）").arg(now - ex_.Wait().WrittenMs()));
    else if (o == Outcome::Invalid)
        Note(tr("无效应答：收到的字节不是可读的应答"));
    ex_.TimedOut();
    ex_.Close();
    DecideCycle(o);
    // Only NoReply holds the line. A checksum or invalid result releases pending sends at once
    // through the flow below.
    if (o == Outcome::NoReply) {
        // A reply may still be on its way: the line is held for it one more
        // interval, so it is told late rather than taken for the next send.
        holding_ = true;
        holdUntil_ = now + ReplyTimeoutMs();
        replyTimer_->Start(ReplyTimeoutMs());
    }
}

void TFormTest::AfterCycle() {
    // Never inside the library's Feed: the next send goes from the timer.
    replyTimer_->Stop();
    // The 1 ms timer makes the held send run after the library's Feed has returned.
    if (pending_ != Pending::None) replyTimer_->Start(1);
}

void TFormTest::Answer(Outcome o, const ScannedFrame *f) {
    // Without a frame the bench could read (another protocol), from the
    // block that brought the event.
    const qint64 began = f ? f->beganMs : blockAt_, cut = f ? f->cutMs : blockAt_;
    const int chars = static_cast<int>(f ? f->bytes.size() : blockSize_);
    // Mismatched replies are taken through their own Exchange call; rt is the response time passed
    // to DecideCycle.
    const qint64 rt = o == Outcome::Mismatched ? ex_.TakeMismatched(began, cut, chars) : ex_.Take(began, cut, chars);
    // Still in flight, answered: a second reply to it is a duplicate.
    ex_.Wait().Stop();
    DecideCycle(o, rt);
    AfterCycle();
}

void TFormTest::Untaken(const QString &what, xchg::Exchange::Verdict v) {
    ex_.Untaken();
    // Again marks a duplicate of a reply already taken, which is only noted.
    if (v == xchg::Exchange::Verdict::Again) {
        Note(tr("重复应答（不计入本次发送）：%1").arg(what));
        return;
    }
    Note(tr("迟到应答（不计入本次发送）：%1").arg(what));
    // Only the first late reply after an unanswered cycle moves the counts. lateTarget_ is then
    // cleared, so a second late reply moves nothing.
    if (lateTarget_ > 0) {
        // The send that went unanswered did get its reply, late.
        --outcomes_[static_cast<int>(Outcome::NoReply)];
        ++outcomes_[static_cast<int>(Outcome::Late)];
        if (onCycleEnd) onCycleEnd(lateTarget_, Outcome::Late, -1);
        lateTarget_ = 0;
        // The hold ends early because the reply it was held for has come; AfterCycle releases any
        // pending send.
        if (holding_) {
            holding_ = false;
            AfterCycle();
        }
        emit stateChanged();
    }
}

// This static trampoline exists because the library calls back with data, which is the this given
// in TAnalyseEvent.
void TFormTest::ChannelEvent(void *data, int code, const double *, const double *values, int count, int state) {
    static_cast<TFormTest *>(data)->OnChannelEvent(code, values, count, state);
}

void TFormTest::OnChannelEvent(int code, const double *values, int count, int state) {
    // analysed_ tells AfterFrame that the library raised an event for the frame being fed.
    analysed_ = true;
    // feeding_ is the frame whose bytes are in the current Feed. It is null for the tail after the
    // last frame, in which case the block's time is used.
    const ScannedFrame *f = feeding_;
    const qint64 began = f ? f->beganMs : blockAt_;
    if (f && f->Report()) {
        // A report the device sent by itself answers no send.
        ex_.Report();
        Note(tr("主动上报（命令编码为%1）：%2").arg(code).arg(ValuesText(values, count)));
        emit stateChanged();
        return;
    }
    const xchg::Exchange::Verdict v = ex_.Judge(began);
    const QString what = tr("命令编码为%1").arg(code);
    if (v != xchg::Exchange::Verdict::Answer) {
        Untaken(what, v);
        return;
    }
    // A reply is foreign when the library's code differs from the sent code, or when a star
    // reply's command byte differs from the sent one.
    const bool foreign = code != cycleCode_ || (f && f->star && cycleCommandByte_ >= 0 && f->command != cycleCommandByte_);
    if (foreign) {
        const QString said = f && f->star ? tr("命令字节%1，所发为%2")
                                                .arg(f->command, 2, 16, QLatin1Char('0'))
                                                .arg(cycleCommandByte_, 2, 16, QLatin1Char('0'))
                                                .toUpper()
                                          : tr("命令编码为%1，所发为%2").arg(code).arg(cycleCode_);
        Note(tr("应答与所发命令不符（%1），未解析").arg(said));
        Answer(Outcome::Mismatched, f);
        return;
    }
    // A state of 0 means values were decoded. Any other state is an error, with
    // MONPROTO_STATE_CHECKSUM meaning a bad checksum.
    if (state == 0) {
        // The reply length is remembered for ExchangeLineMs.
        if (f) replyLength_[cycleCode_] = static_cast<int>(f->bytes.size());
        // The values stand before the cycle ends: its watchers read them.
        channels.BeginUpdate();
        // The list has 1000 rows; values past it are counted, not shown.
        for (int i = 0; values && i < count && i < 1000; ++i)
            channels.SetCell(1, i, QString::number(values[i], 'f', 4));
        channels.EndUpdate();
        Answer(Outcome::Good, f);
        Note(tr("命令编码为%1").arg(code));
        Note(tr("通信正常！！！"));
        Note(tr("通道数为%1").arg(count));
        WarnShortInterval();
    } else {
        // The precedence is the library's checksum state, then the frame's error code, otherwise
        // Invalid.
        Answer(state == MONPROTO_STATE_CHECKSUM ? Outcome::BadChecksum
               : f && f->ErrorCode()           ? Outcome::ErrorRtn
                                               : Outcome::Invalid,
               f);
        Note(tr("校验错误或其他错误！"));
    }
    emit stateChanged();
}

void TFormTest::AfterFrame(const ScannedFrame &f, bool analysed) {
    if (analysed) return;
    // The library raised nothing for this frame: the bench says what it was.
    const xchg::Exchange::Verdict v = ex_.Judge(f.beganMs);
    // A bad checksum does not end the cycle. It only marks it, so the timeout decides BadChecksum
    // unless a good reply comes first.
    if (!f.sumOk) {
        ex_.BadFrame();
        Note(tr("校验错：%1").arg(BytesText(f.bytes)));
        if (v == xchg::Exchange::Verdict::Answer) cycleBadSum_ = true;
        return;
    }
    if (f.Report()) {
        ex_.Report();
        Note(tr("主动上报（协议库未解析）"));
        return;
    }
    if (v != xchg::Exchange::Verdict::Answer) {
        Untaken(f.ErrorCode() ? tr("返回码%1").arg(f.rtn, 2, 16, QLatin1Char('0')).toUpper()
                              : tr("有效帧"),
                v);
        return;
    }
    if (f.star && cycleCommandByte_ >= 0 && f.command != cycleCommandByte_) {
        Note(tr("应答与所发命令不符（命令字节%1，所发为%2），未解析")
                 .arg(f.command, 2, 16, QLatin1Char('0'))
                 .arg(cycleCommandByte_, 2, 16, QLatin1Char('0'))
                 .toUpper());
        Answer(Outcome::Mismatched, &f);
    } else if (f.ErrorCode()) {
        Note(tr("返回码错：RTN=%1").arg(f.rtn, 2, 16, QLatin1Char('0')).toUpper());
        Answer(Outcome::ErrorRtn, &f);
    } else {
        Note(tr("有效帧，但协议库没有解析"));
        Answer(Outcome::Invalid, &f);
    }
}

void TFormTest::FeedLibrary(const QByteArray &bytes, const ScannedFrame *frame) {
    // Empty bytes and an unloaded library are skipped. feeding_ is set only for the duration of
    // the call.
    if (bytes.isEmpty() || !agent_ || !agent_->IsLoaded()) return;
    feeding_ = frame;
    analysed_ = false;
    agent_->FeedWorkArea(workArea_, reinterpret_cast<const unsigned char *>(bytes.constData()),
                         static_cast<int>(bytes.size()));
    feeding_ = nullptr;
}

void TFormTest::Clear() {
    channels.ClearColumn(1);
    memo.Clear();
}

QString TFormTest::BytesText(const QByteArray &bytes) const { return ui::TrafficText(bytes, in.hexDisplay); }

void TFormTest::AddTraffic(bool sent, const QByteArray &bytes, const QString &shown) {
    // Always stamped and marked, whatever the memo shows: a saved file is
    // read later, beside other logs.
    const QDateTime t = deps_.now ? deps_.now() : QDateTime::currentDateTime();
    // With hex display on, the shown text is used; otherwise FileLine gives a printable form.
    const QString body = in.hexDisplay ? shown.trimmed() : FileLine(bytes);
    traffic_ << t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + (sent ? QStringLiteral("发送 ") : QStringLiteral("接收 ")) + body;
    // With a limit of N, reaching N + 1 lines drops the oldest N / 2.
    if (traffic_.size() <= kTrafficMaxLines) return;
    // A long run: with a file, the older lines go to it; without one they
    // are dropped, so the list stays bounded either way.
    const int drop = kTrafficMaxLines / 2;
    if (!trafficFile_.isEmpty()) {
        // The spill file opens on the first overflow. If opening or writing fails, the error is
        // noted and the writer dropped, so the next overflow tries again.
        if (!spill_) {
            spill_ = std::make_unique<kit::SafeWriter>(QFile::encodeName(trafficFile_).toStdString());
            if (!spill_->Open()) {
                Note(tr("保存通信记录失败：%1").arg(QString::fromStdString(spill_->Error())));
                spill_.reset();
            }
        }
        QByteArray older;
        for (int i = 0; i < drop; ++i) older += (traffic_[i] + "\r\n").toUtf8();
        if (spill_ && !spill_->Write(std::string_view(older.constData(), static_cast<size_t>(older.size())))) {
            Note(tr("保存通信记录失败：%1").arg(QString::fromStdString(spill_->Error())));
            spill_.reset();
        }
    }
    // The oldest lines are removed whether or not they reached a file.
    traffic_.erase(traffic_.begin(), traffic_.begin() + drop);
}

bool TFormTest::WriteTraffic() {
    if (trafficFile_.isEmpty()) return false;
    kit::SafeWriter out(QFile::encodeName(trafficFile_).toStdString());
    QByteArray held;
    for (const QString &l : traffic_) held += (l + "\r\n").toUtf8();
    // The spilled older lines are written first and the lines in memory after them, keeping the
    // file in time order. A failure at any step is noted and returns false.
    if (out.Open() && (!spill_ || out.WriteFrom(spill_->TempPath(), UINT64_MAX)) &&
        out.Write(std::string_view(held.constData(), static_cast<size_t>(held.size()))) && out.Commit())
        return true;
    Note(tr("保存通信记录失败：%1").arg(QString::fromStdString(out.Error())));
    return false;
}

void TFormTest::ShowSent(const QByteArray &bytes) {
    const QString text = BytesText(bytes);
    AddTraffic(true, bytes, text);
    Note(tr("发送码：%1").arg(text));
    Log(tr("发送码：%1").arg(text));
}

void TFormTest::ReceiveBlock(const QByteArray &bytes, Source source) {
    // The byte count includes blocks that are ignored below.
    receivedBytes_ += bytes.size();
    QString text = BytesText(bytes);
    QString prefix;
    if (source != Source::Simulation) {
        const TransportRules &r = rules_[static_cast<int>(source)];
        // A block from a channel the page no longer shows is not its reply.
        if (r.onlyWhenChosen && &r != &Current()) return;
        if (r.trimRx) text = text.trimmed();
        // A block is dropped when trimming leaves nothing, or when the block itself is empty.
        if (text.isEmpty() && (r.trimRx || bytes.isEmpty())) return;
        prefix = r.rxPrefix;
    }
    AddTraffic(false, bytes, text);
    Log(prefix + text);
    // A slow line brings a reply a few bytes at a time: they continue the
    // line they belong to instead of one "返回码：" line each.
    const int last = memo.Count() - 1;
    // The block continues the memo line only while a frame is being assembled from the same
    // source, and only if the last memo line is still the one written for it. Any note in between
    // starts a new line.
    if (scan_.Assembling() && source == rxSource_ && last >= 0 && last == rxLine_ && memo.Line(last) == rxText_) {
        rxText_ += text;
        memo.SetLine(last, rxText_);
    } else {
        Note(prefix + text);
        rxLine_ = memo.Count() - 1;
        rxText_ = memo.Line(rxLine_);
        rxSource_ = source;
    }

    const qint64 now = SteadyMs();
    // blockAt_ and blockSize_ serve events that arrive with no frame.
    blockAt_ = now;
    blockSize_ = bytes.size();
    const std::vector<ScannedFrame> frames = scan_.Feed(bytes, now);
    const bool waiting = cycleOpen_ && !cycleDecided_ && ex_.Wait().Active();
    // Noise seen during a wait marks the cycle Invalid unless something better decides it.
    if (waiting && scan_.Junk() > 0) cycleJunk_ = true;
    // The library gets the block cut after each frame, so each event it
    // raises belongs to one frame the bench has read.
    qsizetype at = 0;
    for (const ScannedFrame &f : frames) {
        // For frames ending at 5 and 12 in a 15-byte block, the library gets bytes 0–5 with the
        // first frame, 5–12 with the second, and 12–15 with none.
        FeedLibrary(bytes.mid(at, f.end - at), &f);
        AfterFrame(f, analysed_);
        at = f.end;
        // A library answers a report as the report's own command until the
        // host sets its command again: the reply still due is the send's.
        if (f.Report() && agent_ && agent_->IsLoaded() && cycleOpen_)
            agent_->SetWorkAreaCommand(workArea_, cycleCode_, TAnalyseEvent{&TFormTest::ChannelEvent, this});
    }
    // The bytes after the last frame are fed with no frame.
    FeedLibrary(bytes.mid(at), nullptr);
    // Only a frame in the making lengthens the wait; noise does not.
    if (cycleOpen_ && !cycleDecided_ && ex_.Wait().Active() && scan_.Assembling() &&
        ex_.Wait().Progress(now, scan_.BeganMs(), scan_.Have(), scan_.Total()))
        replyTimer_->Start(ex_.Wait().RemainingMs(now));
}

// --- transports -------------------------------------------------------------------------

TFormTest::TransportRules &TFormTest::Current() { return rules_[std::clamp(in.transport, 0, 2)]; }

bool TFormTest::TransportSend(const QByteArray &frame) {
    TransportRules &r = Current();
    // A missing link, or a DVR port not yet opened, refuses the send before anything is written.
    if (!r.link || (r.refuseSendWhileClosed && !portOpen_)) {
        Report(tr("端口还没打开，请先打开端口！"));
        return false;
    }
    QString why;
    // An empty frame fails before the link is configured or written.
    if (frame.isEmpty()) {
        why = tr("协议库没有生成发送码");
    } else if (!r.configure()) {
        why = r.link->LastError();
    } else if (r.link->Write(frame) < 0) {
        why = r.link->LastError();
    } else {
        ShowSent(frame);
        return true;
    }
    // A connection the device closed is no port that failed to open.
    const bool lost = r.source == Source::Socket && r.link->Lost();
    Report((lost ? tr("连接已被设备关闭!") : tr("端口打开失败!")) +
           (why.isEmpty() ? QString() : "\n" + why));
    return false;
}

void TFormTest::OpenPort() {
    TransportRules &r = Current();
    // The reason and the path: a missing device and a busy one need
    // different fixes.
    auto failed = [&](const QString &text) {
        const QString why = r.link ? r.link->LastError() : QString();
        deps_.prompts->Message(why.isEmpty() ? text : text + "\n" + why);
        if (!why.isEmpty()) SetStatus(text + ' ' + why);
    };
    // configure runs before Open, so the link opens with the page's current settings.
    if (!r.link || !r.configure()) {
        failed(tr("打开端口有误！"));
    } else if (r.link->Open()) {
        if (!r.opened.isEmpty()) deps_.prompts->Message(r.opened);
        // portOpen_ is set only on success; a failure leaves the previous value.
        portOpen_ = true;
    } else if (!r.openFailed.isEmpty()) {
        failed(r.openFailed);
    } else {
        failed(tr("打开端口有误！"));
    }
    emit stateChanged();
}

void TFormTest::ClosePort() {
    TransportRules &r = Current();
    if (r.link) {
        // What waits in the port is dropped with it.
        if (r.drainOnClose && deps_.serial) deps_.serial->Input();
        const bool wasOpen = r.link->IsOpen();
        r.link->Close();
        // For serial, portOpen_ is cleared only when the link was really open. For the other
        // transports it is always cleared.
        if (wasOpen || !r.drainOnClose) portOpen_ = false;
        if (!r.closed.isEmpty()) deps_.prompts->Message(r.closed);
    }
    emit stateChanged();
}

// --- timed sending ----------------------------------------------------------------------

void TFormTest::StartTimed() {
    if (!deps_.timer) return;
    int interval = 0;
    // An unparsable interval leaves the timer's previous interval in place.
    if (ParseInt(in.interval, interval)) {
        if (interval < kMinIntervalMs) {
            SetStatus(tr("时间间隔%1毫秒太短，按%2毫秒发送").arg(interval).arg(kMinIntervalMs));
            Note(status_);
            interval = kMinIntervalMs;
        }
        deps_.timer->SetInterval(interval);
    }
    // A waiting cycle is settled before the counters reset, so it is not counted in the new run.
    CloseCycle();
    sendCount_ = successCount_ = errorCount_ = 0;
    cycles_ = 0;
    lateTarget_ = 0;
    std::fill(std::begin(outcomes_), std::end(outcomes_), 0);
    ex_.Figures().Reset();
    // -1 means no response has been measured yet.
    rtMin_ = rtMax_ = -1;
    rtSum_ = rtCount_ = 0;
    timedRunning_ = true;
    warned_ = false;
    WarnShortInterval();
    deps_.timer->Start();
    emit stateChanged();
}

void TFormTest::StopTimed() {
    if (deps_.timer) deps_.timer->Stop();
    // A held tick is dropped, but a held manual send still goes.
    if (pending_ == Pending::Tick) pending_ = Pending::None;
    timedRunning_ = false;
    emit stateChanged();
}

void TFormTest::TimerTick() {
    // The timer is stopped so no tick fires while a send may be held; DoSend restarts it.
    deps_.timer->Stop();
    // The labels show the counts as they were before this tick's send.
    sendLabel_ = QString::number(sendCount_);
    successLabel_ = QString::number(successCount_);
    errorLabel_ = QString::number(errorCount_);
    emit stateChanged();
    // A send still waiting for its reply holds the tick until it ends.
    RequestSend(true);
}

// --- traffic, dialogs, tools ---------------------------------------------------------------

void TFormTest::SaveTrafficClicked(bool ticked) {
    saving_ = ticked;
    if (ticked) {
        // When a file is chosen, any old spill is forgotten and the lines in memory are written at
        // once. trafficFile_ is kept, so later overflows spill to it.
        const QString file = deps_.prompts->SaveFile(QStringLiteral("*|*"), deps_.appDir);
        if (!file.isEmpty()) {
            trafficFile_ = file;
            spill_.reset();
            WriteTraffic();
            return;
        }
    }
    // If the box is unticked or the dialog cancelled, the lines are written to any chosen file,
    // and then the file, spill and lines are forgotten.
    WriteTraffic();
    trafficFile_.clear();
    spill_.reset();
    traffic_.clear();
}

// Each line holds hex byte tokens separated by single spaces, so "01 4f A0" gives 0x01 0x4F 0xA0.
// An empty token ends that line. Only the low byte of a value is kept ("1FF" gives 0xFF), explicit
// signs are refused, and bytes beyond the first 1024 are dropped.
bool ParseSimulationText(const QString &text, QByteArray &out, QString *badToken) {
    out.clear();
    for (const QString &line : text.split('\n')) {
        QString l = line;
        if (l.endsWith('\r')) l.chop(1);
        // The appended space gives the last token an end; the loop stops before the empty token
        // that follows it.
        const QStringList tokens = (l + ' ').split(' ');
        for (int i = 0; i + 1 < tokens.size(); ++i) {
            const QString &t = tokens[i];
            if (t.isEmpty()) break;
            bool ok = false;
            const qulonglong v = t.toULongLong(&ok, 16);
            if (!ok || t.startsWith('+') || t.startsWith('-')) {
                if (badToken) *badToken = t;
                return false;
            }
            if (out.size() < 1024) out.append(static_cast<char>(v & 0xFF));
        }
    }
    return true;
}

bool TFormTest::Simulate(const QString &memoText) {
    QByteArray bytes;
    QString bad;
    if (!ParseSimulationText(memoText, bytes, &bad)) {
        deps_.prompts->Message(QStringLiteral("'%1' is not a valid integer value").arg(bad));
        return false;
    }
    // The parsed bytes go through the normal receive path as a simulated block, with no prefix and
    // no transport filtering.
    ReceiveBlock(bytes, Source::Simulation);
    return true;
}

// The dial command goes through whichever transport is current.
void TFormTest::Dial(const QString &number) { TransportSend(("atdt" + number + "\r").toLatin1()); }

void TFormTest::HangUp() { TransportSend(QByteArray("+++ath\r")); }

void TFormTest::StartIsp() {
    // The serial link is closed when a port is open, and portOpen_ is cleared whatever the current
    // transport is.
    if (portOpen_) {
        if (serialLink_) serialLink_->Close();
        portOpen_ = false;
    }
    const QString isp = deps_.appDir + "/ISP";
    // The ISP tool is launched only if it is executable and startProgram is set and succeeds;
    // otherwise a message is shown.
    if (QFileInfo(isp).isExecutable() && deps_.startProgram && deps_.startProgram(isp)) return;
    deps_.prompts->Message(tr("打开ISP下载系统出错,请查看当前目录下是否安装有ISP下载软件！"),
                           tr("出错"), ui::Icon::Information);
}

void TFormTest::ShowBuildTime() {
    deps_.prompts->Message(tr("最后编译时间：%1 %2").arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__)));
}

std::vector<links::ILink *> TFormTest::Links() const {
    std::vector<links::ILink *> out;
    // The links are listed in the order serial, TCP, DVR, and absent ones are skipped.
    for (links::ILink *l : {static_cast<links::ILink *>(serialLink_.get()), deps_.tcp, static_cast<links::ILink *>(dvr_.get())})
        if (l) out.push_back(l);
    return out;
}

}  // namespace bench
