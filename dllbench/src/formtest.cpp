#include "formtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include "kit/cvlog.h"
#include "kit/inifile.h"
#include "kit/textcodec.h"
#include "ui/text.h"

namespace bench {

namespace {

bool ParseInt(const QString &text, int &out) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) out = v;
    return ok;
}

}  // namespace

TFormTest::TFormTest(BenchDeps deps, QObject *parent) : QObject(parent), deps_(std::move(deps)) {
    if (deps_.appDir.isEmpty()) deps_.appDir = QDir::currentPath();
    memo.SetMaxLines(kMemoMaxLines);
    codeTable_.assign(kCodeTableSize, 0);
    if (deps_.writeLog) log_ = std::make_unique<kit::TCvLog>("dllbench", deps_.appDir.toStdString());
    dvr_ = std::make_unique<DvrLink>(deps_.dvrSdk ? std::move(deps_.dvrSdk) : std::make_unique<THikSDKProxy>());

    // The ini sits beside the program; Config/ is where the other tools keep theirs.
    QString ini = deps_.appDir + "/CVISPConfig.ini";
    if (!QFileInfo::exists(ini)) ini = deps_.appDir + "/Config/CVISPConfig.ini";
    channelNameFile_ = QString::fromStdString(
        kit::IniFile(ini.toStdString()).Read("dllbenchConfig", "ReturnChannelParamFile", ""));

    params.SetCell(0, 0, QStringLiteral("参数名"));
    params.SetCell(1, 0, QStringLiteral("参数值"));
    params.SetEditableColumns({0, 1});
    channels.SetHeaderLabels({QStringLiteral("通道号"), QStringLiteral("通道值")});
    channels.BeginUpdate();
    for (int i = 0; i < 1000; ++i) channels.SetCell(0, i, QString::number(i));
    channels.EndUpdate();

    if (deps_.serial) serialLink_ = std::make_unique<links::SerialLink>(*deps_.serial);
    TransportRules &serial = rules_[kSerial];
    serial.link = serialLink_.get();
    serial.source = Source::Serial;
    serial.configure = [this] { return serialLink_->SetSettings(in.settings) && serialLink_->SetTarget(in.port); };
    serial.rxPrefix = QStringLiteral("返回码：");
    serial.sendFailed = QStringLiteral("端口打开失败!");
    serial.drainOnClose = true;

    TransportRules &tcp = rules_[kTcp];
    tcp.link = deps_.tcp;
    tcp.source = Source::Socket;
    tcp.configure = [this] { return deps_.tcp->SetTarget(in.ip.trimmed() + ':' + in.tcpPort.trimmed()); };
    tcp.showUnsent = true;
    tcp.closed = QStringLiteral("关闭端口成功！");
    tcp.connected = QStringLiteral("SOCK连接成功!");

    TransportRules &dvr = rules_[kDvr];
    dvr.link = dvr_.get();
    dvr.source = Source::Dvr;
    dvr.configure = [this] {
        dvr_->SetLogin(in.user, in.password, in.dvrType);
        return dvr_->SetTarget(in.ip.trimmed() + ':' + in.tcpPort.trimmed());
    };
    dvr.rxPrefix = QStringLiteral("返回码：");
    dvr.trimRx = true;
    dvr.onlyWhenChosen = true;
    dvr.refuseSendWhileClosed = true;
    dvr.opened = QStringLiteral("打开端口成功！");
    dvr.openFailed = QStringLiteral("打开端口失败！");
    dvr.closed = QStringLiteral("关闭端口成功！");

    for (TransportRules &r : rules_) {
        if (!r.link) continue;
        const Source source = r.source;
        r.link->SetOnBytes([this, source](const QByteArray &b) { ReceiveBlock(b, source); });
        const QString connected = r.connected;
        if (!connected.isEmpty())
            r.link->SetOnState([this, connected](links::LinkState st, const QString &) {
                if (st == links::LinkState::Open)
                    deps_.prompts->Message(connected, QStringLiteral("提示"), ui::Icon::Information);
            });
    }
    if (deps_.timer) {
        deps_.timer->Stop();
        deps_.timer->SetInterval(1000);
        deps_.timer->SetTimeout([this] { TimerTick(); });
    }
}

TFormTest::~TFormTest() { Shutdown(); }

void TFormTest::Shutdown() {
    if (deps_.timer) deps_.timer->Stop();
    timedRunning_ = false;
    log_.reset();
    if (deps_.tcp) deps_.tcp->Close();
    for (TransportRules &r : rules_)
        if (r.link) r.link->SetOnBytes(nullptr);
    ReleaseAgent();
    if (saving_) WriteTraffic();
    saving_ = false;
    rules_[kDvr].link = nullptr;
    dvr_.reset();
}

void TFormTest::Log(const QString &text) {
    if (log_) log_->WriteLog(text.toStdString());
}

// --- library ----------------------------------------------------------------------

void TFormTest::ChooseDll() {
    const QString path = deps_.prompts->OpenFile(QStringLiteral("so *.so|*.so|dll *.dll|*.dll"), deps_.appDir);
    if (path.isEmpty()) return;
    ConnectDll(path);
}

void TFormTest::ReleaseAgent() {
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
    try {
        memo.Clear();
        agent_ = std::make_unique<TDllAgents>(path.toStdString());
        agent_->SetLoaded(true);
        if (agent_->IsLoaded()) {
            workArea_ = agent_->RequestWorkArea();
            FillCommandList();
            memo.SetLine(0, QStringLiteral("DLL连接成功！"));
            memo.Append(ui::FromGbk(agent_->GetDllInfo()));
        } else {
            memo.SetLine(0, QStringLiteral("DLL连接错误！"));
        }
    } catch (...) {
        memo.SetLine(0, QStringLiteral("DLL连接错误或DLL文件名出错！"));
    }
    emit stateChanged();
}

void TFormTest::FillCommandList() {
    QStringList lines;
    std::fill(codeTable_.begin(), codeTable_.end(), 0);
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
    commands.SetRowCount(0);
    commands.SetRowCount(static_cast<int>(lines.size()));
    commands.BeginUpdate();
    for (int i = 0; i < lines.size(); ++i) commands.SetCell(0, i, lines[i]);
    commands.EndUpdate();
}

void TFormTest::SelectCommand(int line) {
    if (!agent_ || line < 0 || line >= commands.RowCount()) return;
    const int code = codeTable_[static_cast<size_t>(line)];
    // The template comes in a 10240-byte buffer: no library can describe
    // more parameters than fit there, whatever count it claims.
    const int n = std::clamp(agent_->GetCodeParamCount(code), 0, kMaxParams);
    params.SetRowCount(n + 1);
    currentCode_ = code;
    selectedLine_ = line;
    QString text = ui::FromGbk(agent_->GetParamNameList(code));
    params.BeginUpdate();
    for (int r = 1; r <= n; ++r) {
        int eq = text.indexOf('=');
        params.SetCell(0, r, eq < 0 ? QString() : text.left(eq));
        text.remove(0, eq + 1);
        // A last line without its line end still shows its default.
        int crlf = text.indexOf(QLatin1String("\r\n"));
        params.SetCell(1, r, crlf < 0 ? text : text.left(crlf));
        text.remove(0, crlf < 0 ? text.size() : crlf + 2);
    }
    params.EndUpdate();
    LabelChannels();
    emit stateChanged();
}

void TFormTest::LabelChannels() {
    if (channelNameFile_.trimmed().isEmpty()) return;
    channels.BeginUpdate();
    for (int i = 0; i < 1000; ++i) channels.SetCell(0, i, QString::number(i));
    channels.EndUpdate();
    const QString file = deps_.appDir + "/data/" + channelNameFile_.trimmed();
    if (!QFileInfo::exists(file)) return;  // never create an empty database
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select * from cfgChannel where CodeNo=%1").arg(currentCode_))) {
                channels.BeginUpdate();
                while (q.next()) {
                    bool ok = false;
                    const int ch = q.value(QStringLiteral("ChannelNo")).toInt(&ok);
                    if (ok && ch >= 0 && ch < 1000)
                        channels.SetCell(0, ch, q.value(QStringLiteral("ShowName")).toString());
                }
                channels.EndUpdate();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// --- send and receive ---------------------------------------------------------------

void TFormTest::Send() {
    int address = 0;
    if (!ParseInt(in.address, address)) {
        deps_.prompts->Message(QStringLiteral("参数输入不合法！！！"));
        return;
    }
    if (!agent_) return;
    Clear();
    QByteArray frame;
    try {
        const int n = std::clamp(agent_->GetCodeParamCount(currentCode_), 0, kMaxParams);
        QString text;
        for (int r = 1; r <= n; ++r) text += params.Cell(0, r) + "=" + params.Cell(1, r) + "\r\n";
        const std::vector<unsigned char> b = agent_->ComposeCode(currentCode_, address, ui::ToGbk(text).toStdString());
        frame = QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
    } catch (...) {
        deps_.prompts->Message(QStringLiteral("参数输入不合法！！！"));
        return;
    }
    sendBytes_ = frame;
    TransportSend(frame);
    if (!agent_->SetWorkAreaCommand(workArea_, currentCode_, TAnalyseEvent{&TFormTest::ChannelEvent, this}))
        memo.SetLine(0, QStringLiteral("初始化错误！！！"));
}

void TFormTest::ChannelEvent(void *data, int code, const double *, const double *values, int count, int state) {
    static_cast<TFormTest *>(data)->OnChannelEvent(code, values, count, state);
}

void TFormTest::OnChannelEvent(int code, const double *values, int count, int state) {
    if (state == 0) {
        ++successCount_;
        memo.Append(QStringLiteral("命令编码为") + QString::number(code));
        memo.Append(QStringLiteral("通信正常！！！"));
        memo.Append(QStringLiteral("通道数为") + QString::number(count));
        channels.BeginUpdate();
        // The list has 1000 rows; values past it are counted, not shown.
        for (int i = 0; values && i < count && i < 1000; ++i)
            channels.SetCell(1, i, QString::number(values[i], 'f', 4));
        channels.EndUpdate();
    } else {
        ++errorCount_;
        memo.Append(QStringLiteral("校验错误或其他错误！"));
    }
    emit stateChanged();
}

void TFormTest::Clear() {
    channels.ClearColumn(1);
    memo.Clear();
}

QString TFormTest::BytesText(const QByteArray &bytes) const { return ui::TrafficText(bytes, in.hexDisplay); }

void TFormTest::AddTraffic(const QString &text) {
    traffic_ << text;
    if (traffic_.size() <= kTrafficMaxLines) return;
    // A long run: with a file, the older lines go to it; without one they
    // are dropped, so the list stays bounded either way.
    const int drop = kTrafficMaxLines / 2;
    if (!trafficFile_.isEmpty()) {
        QFile f(trafficFile_);
        if (f.open(QIODevice::ReadWrite)) {
            f.resize(trafficSpilledBytes_);
            f.seek(trafficSpilledBytes_);
            for (int i = 0; i < drop; ++i) f.write((traffic_[i] + "\r\n").toUtf8());
            trafficSpilledBytes_ = f.pos();
        }
    }
    traffic_.erase(traffic_.begin(), traffic_.begin() + drop);
}

bool TFormTest::WriteTraffic() {
    if (trafficFile_.isEmpty()) return false;
    QFile f(trafficFile_);
    if (!f.open(QIODevice::ReadWrite)) return false;
    f.resize(trafficSpilledBytes_);
    f.seek(trafficSpilledBytes_);
    for (const QString &l : traffic_) f.write((l + "\r\n").toUtf8());
    return true;
}

void TFormTest::ShowSent(const QByteArray &bytes) {
    const QString text = BytesText(bytes);
    AddTraffic(text);
    memo.Append(QStringLiteral("发送码：") + text);
    Log(QStringLiteral("发送码：") + text);
}

void TFormTest::ReceiveBlock(const QByteArray &bytes, Source source) {
    receivedBytes_ += bytes.size();
    QString text = BytesText(bytes);
    QString prefix;
    if (source != Source::Simulation) {
        const TransportRules &r = rules_[static_cast<int>(source)];
        // A block from a channel the page no longer shows is not its reply.
        if (r.onlyWhenChosen && &r != &Current()) return;
        if (r.trimRx) text = text.trimmed();
        if (text.isEmpty() && (r.trimRx || bytes.isEmpty())) return;
        prefix = r.rxPrefix;
    }
    AddTraffic(text);
    memo.Append(prefix + text);
    Log(prefix + text);
    if (agent_ && agent_->IsLoaded())
        agent_->FeedWorkArea(workArea_, reinterpret_cast<const unsigned char *>(bytes.constData()),
                             static_cast<int>(bytes.size()));
}

// --- transports -------------------------------------------------------------------------

TFormTest::TransportRules &TFormTest::Current() { return rules_[std::clamp(in.transport, 0, 2)]; }

void TFormTest::TransportSend(const QByteArray &frame) {
    TransportRules &r = Current();
    if (!r.link || (r.refuseSendWhileClosed && !portOpen_)) {
        if (r.refuseSendWhileClosed) deps_.prompts->Message(QStringLiteral("端口还没打开，请先打开端口！"));
        return;
    }
    bool sent = false;
    if (frame.isEmpty() && !r.sendFailed.isEmpty()) {
        sent = false;  // nothing composed: reported like a port that would not open
    } else if (r.configure()) {
        sent = r.link->Write(frame) >= 0;
    }
    if (sent || r.showUnsent) {
        ShowSent(frame);
        return;
    }
    if (!r.sendFailed.isEmpty()) deps_.prompts->Message(r.sendFailed);
}

void TFormTest::OpenPort() {
    TransportRules &r = Current();
    if (!r.link || !r.configure()) {
        deps_.prompts->Message(QStringLiteral("打开端口有误！"));
    } else if (r.link->Open()) {
        if (!r.opened.isEmpty()) deps_.prompts->Message(r.opened);
        portOpen_ = true;
    } else if (!r.openFailed.isEmpty()) {
        deps_.prompts->Message(r.openFailed);
    } else {
        deps_.prompts->Message(QStringLiteral("打开端口有误！"));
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
        if (wasOpen || !r.drainOnClose) portOpen_ = false;
        if (!r.closed.isEmpty()) deps_.prompts->Message(r.closed);
    }
    emit stateChanged();
}

// --- timed sending ----------------------------------------------------------------------

void TFormTest::StartTimed() {
    if (!deps_.timer) return;
    int interval = 0;
    if (ParseInt(in.interval, interval) && interval >= 0) deps_.timer->SetInterval(interval);
    sendCount_ = successCount_ = errorCount_ = 0;
    timedRunning_ = true;
    deps_.timer->Start();
    emit stateChanged();
}

void TFormTest::StopTimed() {
    if (deps_.timer) deps_.timer->Stop();
    timedRunning_ = false;
    emit stateChanged();
}

void TFormTest::TimerTick() {
    deps_.timer->Stop();
    sendLabel_ = QString::number(sendCount_);
    successLabel_ = QString::number(successCount_);
    errorLabel_ = QString::number(errorCount_);
    emit stateChanged();
    Send();
    ++sendCount_;
    // "停止发送" pressed while a message box of this tick was open wins.
    if (timedRunning_) deps_.timer->Start();
}

// --- traffic, dialogs, tools ---------------------------------------------------------------

void TFormTest::SaveTrafficClicked(bool ticked) {
    saving_ = ticked;
    if (ticked) {
        const QString file = deps_.prompts->SaveFile(QStringLiteral("*|*"), deps_.appDir);
        if (!file.isEmpty()) {
            trafficFile_ = file;
            trafficSpilledBytes_ = 0;
            WriteTraffic();
            return;
        }
    }
    WriteTraffic();
    trafficFile_.clear();
    trafficSpilledBytes_ = 0;
    traffic_.clear();
}

bool ParseSimulationText(const QString &text, QByteArray &out, QString *badToken) {
    out.clear();
    for (const QString &line : text.split('\n')) {
        QString l = line;
        if (l.endsWith('\r')) l.chop(1);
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
    ReceiveBlock(bytes, Source::Simulation);
    return true;
}

void TFormTest::Dial(const QString &number) { TransportSend(("atdt" + number + "\r").toLatin1()); }

void TFormTest::HangUp() { TransportSend(QByteArray("+++ath\r")); }

void TFormTest::StartIsp() {
    if (portOpen_) {
        if (serialLink_) serialLink_->Close();
        portOpen_ = false;
    }
    const QString isp = deps_.appDir + "/ISP";
    if (QFileInfo(isp).isExecutable() && deps_.startProgram && deps_.startProgram(isp)) return;
    deps_.prompts->Message(QStringLiteral("打开ISP下载系统出错,请查看当前目录下是否安装有ISP下载软件！"),
                           QStringLiteral("出错"), ui::Icon::Information);
}

void TFormTest::ShowBuildTime() {
    deps_.prompts->Message(QStringLiteral("最后编译时间：") + QStringLiteral(__DATE__) + " " + QStringLiteral(__TIME__));
}

}  // namespace bench
