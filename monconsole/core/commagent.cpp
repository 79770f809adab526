/*
 * Loads one communication library, binds its entry points by name and drives one object of it for
 * the console. LoadCommDll lists the library's fixed parameters into params as name=value lines,
 * and CreateCommObject passes their values and a Sink as context. ConnectAgent calls _Connect and,
 * when asked to keep trying, repeats it on the retry timer; FinishConnect then hands the result to
 * every queued callback. Library events are copied and queued onto the console's thread, where
 * OnEvent updates connected_ and the captions and feeds received bytes to AgentLink, the ILink the
 * console reads and writes through. Unload and DestroyObject undo these steps in reverse order.
 */
#include "commagent.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>

#include "consolelink.h"
#include "kit/inifile.h"
#include "ui/text.h"

namespace console {

// ---- communication types --------------------------------------------------

TComInfoList TComInfoList::Read(const QString &appDir, const QString &libraryDir) {
    // Keeps at most kMaxTypes keys of [ComInfo] in Config/Debug.ini, in file order; each key is a
    // type name and its value the library file, checked in libraryDir or, when that is empty, in
    // appDir. Extra keys only set warning_.
    TComInfoList list;
    const QString path = QDir(appDir).filePath(QStringLiteral("Config/Debug.ini"));
    kit::IniFile ini(path.toStdString());
    const std::vector<std::string> keys = ini.Keys("ComInfo");
    const size_t n = std::min(keys.size(), static_cast<size_t>(kMaxTypes));
    for (size_t i = 0; i < n; ++i)
        list.Add(QString::fromStdString(keys[i]), QString::fromStdString(ini.Read("ComInfo", keys[i], "")),
                 libraryDir.isEmpty() ? appDir : libraryDir);
    if (keys.size() > n)
        list.warning_ = tr("%1 [ComInfo] 有%2个通讯类型，超出范围（最多 %3），只取前%3个")
                            .arg(path)
                            .arg(keys.size())
                            .arg(kMaxTypes);
    return list;
}

void TComInfoList::Add(const QString &name, const QString &dll, const QString &appDir) {
    // state starts at 5 and becomes 0 only when dll names an existing file under appDir; an empty
    // dll keeps 5.
    TComInfo i{name, dll, 5};
    if (!dll.isEmpty() && QFileInfo(QDir(appDir).filePath(dll)).isFile()) i.state = 0;
    items_.push_back(i);
}

// Exact, case-sensitive match; the first of duplicate names wins; -1 when absent.
int TComInfoList::IndexOf(const QString &name) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)].name == name) return i;
    return -1;
}

QStringList TComInfoList::Names() const {
    QStringList n;
    for (const TComInfo &i : items_) n << i.name;
    return n;
}

const QStringList &KnownCommLibraries() {
    static const QStringList names{QStringLiteral("kxSockClient.so"),   QStringLiteral("kxSockServer.so"),
                                   QStringLiteral("kxCom.so"),          QStringLiteral("kxSockClientEx.so"),
                                   QStringLiteral("kxCdmaServer.so"),   QStringLiteral("kxUdpClient.so")};
    return names;
}

// Accepts text only if it contains a known library name ending in .so or .dll, found anywhere in
// it without regard to case. The whole trimmed text is then used, with a trailing .dll turned into
// .so, relative to appDir. Example: " KXCOM.DLL " gives appDir/KXCOM.so; "other.dll" gives the
// fallback library.
QString ResolveCommLibrary(const QString &text, const QString &appDir) {
    const QDir dir(appDir);
    for (const QString &known : KnownCommLibraries()) {
        // chopped(3) drops ".so", leaving the base to try with either suffix.
        const QString base = known.chopped(3);
        for (const QString &suffix : {QStringLiteral(".so"), QStringLiteral(".dll")}) {
            const qsizetype at = text.indexOf(base + suffix, 0, Qt::CaseInsensitive);
            if (at < 0) continue;
            // The Windows tools' ini files name the .dll; the same library here is the .so.
            QString file = text.trimmed();
            if (file.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive)) file = file.chopped(4) + QStringLiteral(".so");
            return dir.filePath(file);
        }
    }
    return dir.filePath(kFallbackCommLibrary);
}

// ---- the agent ------------------------------------------------------------

struct TCommAgents::Sink {
    // Context handed to the library for one object; live turns false when that object is destroyed
    // or was never created, so events still queued for it are dropped.
    TCommAgents *agent;
    bool live = true;  // read and written on the console's thread only
};

// ILink over the agent's object: opening and writing start a connect run of up to
// kWriteConnectLimitMs, bytes written meanwhile are queued and sent in order by Connected, and
// received bytes come back through Deliver.
class TCommAgents::AgentLink : public links::ILink {
public:
    explicit AgentLink(TCommAgents &a) : a_(a) {}
    bool SetTarget(const QString &) override { return true; }
    bool Open() override {
        if (a_.handle_ == 0) {
            SetError(tr("对象未创建"));
            a_.Memo(tr("对象未创建"));
            return false;
        }
        // Returns true at once; the connection result arrives later through Connected.
        if (!a_.connected_ && !a_.Connecting()) a_.ConnectAgent(true, kWriteConnectLimitMs, [this](bool ok) { Connected(ok); });
        return true;
    }
    // Only drops queued bytes; the library connection stays as it is.
    void Close() override { pending_.clear(); }
    bool IsOpen() const override { return a_.connected_; }
    QString Name() const override { return a_.LoadedPath(); }
    qint64 Write(const QByteArray &bytes) override {
        if (a_.handle_ == 0) {
            SetError(tr("对象未创建"));
            a_.Memo(tr("对象未创建"));
            return -1;
        }
        if (!a_.e_.sendData) {
            SetError(tr("通信动态库没有_SendData"));
            return -1;
        }
        // Sending directly only with an empty queue keeps earlier queued bytes ahead of these; the
        // returned size reports acceptance, not delivery.
        if (a_.connected_ && pending_.empty()) {
            a_.SendData(bytes);
            return bytes.size();
        }
        // Connect first; the bytes leave in order once connected.
        pending_.push_back(bytes);
        if (!a_.Connecting()) a_.ConnectAgent(true, kWriteConnectLimitMs, [this](bool ok) { Connected(ok); });
        return bytes.size();
    }
    // On failure the queue is dropped, with one memo line only if bytes were waiting; on success
    // everything queued goes out in write order.
    void Connected(bool ok) {
        if (!ok) {
            if (!pending_.empty()) a_.Memo(tr("发送失败：通信动态库未连接"));
            pending_.clear();
            return;
        }
        while (!pending_.empty()) {
            a_.SendData(pending_.front());
            pending_.pop_front();
        }
    }
    void Deliver(const QByteArray &bytes) { RaiseBytes(bytes); }

private:
    TCommAgents &a_;
    std::deque<QByteArray> pending_;
};

TCommAgents::TCommAgents(const ui::TimerFactory &timers, std::function<void(const QString &)> memo, QString appDir)
    : memo_(std::move(memo)), appDir_(std::move(appDir)), retry_(timers()), link_(std::make_unique<AgentLink>(*this)) {
    // Each timeout of retry_ makes one more _Connect attempt in RetryTick.
    retry_->SetTimeout([this] { RetryTick(); });
}

TCommAgents::~TCommAgents() {
    // Unloading destroys the object and ends any connect run; the console then stops using this
    // agent's link.
    Unload();
    if (console_) console_->SetLibraryLink(nullptr);
}

void TCommAgents::AttachTo(ConsoleLink &link) {
    console_ = &link;
    // Runs on each connection event, so from then on the console reads and writes through this
    // agent's link.
    onConnected = [this] { console_->SetLibraryLink(&Link()); };
}

links::ILink &TCommAgents::Link() { return *link_; }

// Counts the non-null entries among the 21 that LoadCommDll binds, so the result lies from 0 to
// 21.
int TCommAgents::BoundCount() const {
    const void *all[] = {reinterpret_cast<const void *>(e_.iniDll),
                         reinterpret_cast<const void *>(e_.iniDllEx),
                         reinterpret_cast<const void *>(e_.desDll),
                         reinterpret_cast<const void *>(e_.getFixParamCount),
                         reinterpret_cast<const void *>(e_.getFixParamCountEx),
                         reinterpret_cast<const void *>(e_.getFixParam),
                         reinterpret_cast<const void *>(e_.getFixParamEx),
                         reinterpret_cast<const void *>(e_.createObject),
                         reinterpret_cast<const void *>(e_.createObjectEx),
                         reinterpret_cast<const void *>(e_.connect),
                         reinterpret_cast<const void *>(e_.unConnect),
                         reinterpret_cast<const void *>(e_.sendData),
                         reinterpret_cast<const void *>(e_.desObject),
                         reinterpret_cast<const void *>(e_.getParamCount),
                         reinterpret_cast<const void *>(e_.getParamProperty),
                         reinterpret_cast<const void *>(e_.setParamProperty),
                         reinterpret_cast<const void *>(e_.getDevAdd),
                         reinterpret_cast<const void *>(e_.beginGroupData),
                         reinterpret_cast<const void *>(e_.endGroupData),
                         reinterpret_cast<const void *>(e_.setOrignalEvent),
                         reinterpret_cast<const void *>(e_.setReturnEvent)};
    return static_cast<int>(std::count_if(std::begin(all), std::end(all), [](const void *p) { return p != nullptr; }));
}

// Order matters: the object is destroyed while _DesObject is still bound, _DesDll runs before the
// code goes away, and the entries are cleared so no pointer into the unloaded library remains.
void TCommAgents::Unload() {
    DestroyObject();
    if (lib_.IsLoaded() && e_.desDll) e_.desDll();
    e_ = Entries{};
    iniHandle_ = 0;
    lib_.Unload();
    params.clear();
    emit changed();
}

// Always starts from an unloaded state, so a failed load leaves no library, no entries and no
// params. Entries the library lacks stay null.
bool TCommAgents::LoadCommDll(const QString &dllText, const QStringList &presets) {
    Unload();
    const QString path = ResolveCommLibrary(dllText, appDir_);
    if (!lib_.Load(path.toStdString())) {
        Memo(tr("通信动态库载入失败：%1").arg(path));
        emit changed();
        return false;
    }
    lib_.Bind("_IniDll", e_.iniDll);
    lib_.Bind("_IniDllEx", e_.iniDllEx);
    lib_.Bind("_DesDll", e_.desDll);
    lib_.Bind("_GetFixParamCount", e_.getFixParamCount);
    lib_.Bind("_GetFixParamCountEx", e_.getFixParamCountEx);
    lib_.Bind("_GetFixParam", e_.getFixParam);
    lib_.Bind("_GetFixParamEx", e_.getFixParamEx);
    lib_.Bind("_CreateObject", e_.createObject);
    lib_.Bind("_CreateObjectEx", e_.createObjectEx);
    lib_.Bind("_Connect", e_.connect);
    lib_.Bind("_UnConnect", e_.unConnect);
    lib_.Bind("_SendData", e_.sendData);
    lib_.Bind("_DesObject", e_.desObject);
    lib_.Bind("_GetParamCount", e_.getParamCount);
    lib_.Bind("_GetParamProperty", e_.getParamProperty);
    lib_.Bind("_SetParamProperty", e_.setParamProperty);
    lib_.Bind("_GetDevAdd", e_.getDevAdd);
    lib_.Bind("_BeginGroupData", e_.beginGroupData);
    lib_.Bind("_EndGroupData", e_.endGroupData);
    lib_.Bind("_SetOrignalEvent", e_.setOrignalEvent);
    lib_.Bind("_SetReturnEvent", e_.setReturnEvent);

    // _IniDll wins when both exist; only _IniDllEx yields iniHandle_, which the Ex variants below
    // receive (0 otherwise).
    if (e_.iniDll) {
        e_.iniDll(this);
    } else if (e_.iniDllEx) {
        const QByteArray name = ui::ToGbk(path);
        iniHandle_ = e_.iniDllEx(this, name.constData(), static_cast<int>(name.size()));
    }
    int count = 0;
    if (e_.getFixParamCount)
        count = e_.getFixParamCount();
    else if (e_.getFixParamCountEx)
        count = e_.getFixParamCountEx(iniHandle_);
    // A negative or oversized count from the library is bounded to 0..kMaxFixParams.
    count = std::clamp(count, 0, kMaxFixParams);

    params.clear();
    for (int i = 0; i < count; ++i) {
        // Zero-filled and one byte larger than the library may write.
        char buf[COMM_FIXPARAM_BUFFER + 1] = {};
        if (e_.getFixParam)
            e_.getFixParam(i, buf);
        else if (e_.getFixParamEx)
            e_.getFixParamEx(iniHandle_, i, buf);
        buf[COMM_FIXPARAM_BUFFER - 1] = 0;  // a library that forgets the NUL
        // Fields follow the name\rdescription\rdefault\r layout; a missing field reads as empty.
        // Example: "Port\rTCP port\r1024\r" with no preset for this row gives "Port=1024"; presets
        // override defaults by position.
        const QStringList f = ui::FromGbk(QByteArray(buf)).split(QLatin1Char('\r'));
        const QString name = f.value(0);
        const QString value = i < presets.size() ? presets.at(i) : f.value(2);
        params << name + QLatin1Char('=') + value;
    }
    emit changed();
    return true;
}

// Keeps the text before the first '=' as the name; a line without one becomes the name whole.
// Example: "Port=1024" with "2000" gives "Port=2000". Rows out of range are ignored.
void TCommAgents::SetParamValue(int row, const QString &value) {
    if (row < 0 || row >= params.size()) return;
    const QString &line = params[row];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    params[row] = (eq < 0 ? line : line.left(eq)) + QLatin1Char('=') + value;
    emit changed();
}

QString TCommAgents::ParamValues() const {
    QString text;
    for (const QString &line : params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        text += (eq < 0 ? QString() : line.mid(eq + 1)).trimmed() + QLatin1Char('\r');
    }
    return text;
}

void TCommAgents::CreateObjClick() {
    if (handle_ != 0)
        DestroyObject();
    else
        CreateCommObject();
}

// Each attempt gets a new Sink whose address the library keeps as context. The plain entry wins
// over the Ex one; with neither bound the handle stays 0 and the attempt fails.
bool TCommAgents::CreateCommObject() {
    if (handle_ != 0) return true;
    auto sink = std::make_unique<Sink>(Sink{this});
    const QByteArray text = ui::ToGbk(ParamValues());
    CommHandle h = 0;
    if (e_.createObject)
        h = e_.createObject(text.constData(), static_cast<int>(text.size()), &TCommAgents::AgentEvent, sink.get());
    else if (e_.createObjectEx)
        h = e_.createObjectEx(iniHandle_, text.constData(), static_cast<int>(text.size()), &TCommAgents::AgentEvent,
                              sink.get());
    if (h == 0) {
        Memo(tr("创建对象失败"));
        // The library may still hold the pointer: keep it, retired.
        sink->live = false;
        sinks_.push_back(std::move(sink));
        return false;
    }
    // sink_ is the live sink of the current object, while sinks_ keeps every sink ever handed out,
    // retired ones included.
    handle_ = h;
    sink_ = sink.get();
    sinks_.push_back(std::move(sink));
    Memo(tr("创建对象成功"));
    connectCaption = tr("连接");
    createCaption = tr("取消设置");
    typeComboEnabled = false;
    emit changed();
    return true;
}

// The retry timer stops first so no tick calls _Connect on a handle being destroyed. Closing the
// link before FinishConnect(false) empties its queue, so the link's Connected adds no failure
// line; waiting callbacks still hear false, but only when there was an object.
void TCommAgents::DestroyObject() {
    retry_->Stop();
    if (handle_ != 0 && e_.desObject) e_.desObject(handle_);
    if (sink_) sink_->live = false;
    sink_ = nullptr;
    const bool had = handle_ != 0;
    handle_ = 0;
    connected_ = false;
    link_->Close();
    createCaption = tr("设置");
    connectCaption = tr("连接");
    typeComboEnabled = true;
    if (had) FinishConnect(false);
    emit changed();
}

// Disconnecting calls _UnConnect and clears connected_ at once, without waiting for a close event.
// Connecting makes a single attempt: connected_ is set here only when _Connect answers 102 right
// away, otherwise later by the connection event.
void TCommAgents::ConnectClick() {
    if (connected_) {
        if (e_.unConnect) e_.unConnect(handle_, 1);
        Memo(tr("关闭连接成功"));
        connectCaption = tr("连接");
        connected_ = false;
        emit changed();
        return;
    }
    ConnectAgent(false, 0, [this](bool ok) {
        if (ok) connected_ = true;
    });
}

// A missing _Connect counts as 103. The said flags, reset at the start of each run, let each of
// the two messages appear once per run.
int TCommAgents::CallConnect() {
    lastCode_ = e_.connect ? e_.connect(handle_, "", 0, 0) : COMM_CONNECT_FAILED;
    // One line each per attempt run: a 5000 ms run asks a hundred times.
    if (lastCode_ == COMM_CONNECTING && !saidConnecting_) {
        saidConnecting_ = true;
        Memo(tr("正在连接..."));
    } else if (lastCode_ == COMM_CONNECT_FAILED && !saidFailed_) {
        saidFailed_ = true;
        Memo(tr("连接失败"));
    }
    return lastCode_;
}

// done is queued even when a run is already under way, and every queued callback hears the one
// result. A run ends at once when the first call answers 102, when keepTrying is false or when
// limitMs is not positive; otherwise RetryTick continues it.
void TCommAgents::ConnectAgent(bool keepTrying, int limitMs, std::function<void(bool)> done) {
    if (handle_ == 0) {
        Memo(tr("对象未创建"));
        if (done) done(false);
        return;
    }
    if (done) waiting_.push_back(std::move(done));
    if (retry_->IsActive()) return;  // joins the run under way
    saidConnecting_ = saidFailed_ = false;
    retryElapsed_ = 0;
    retryLimit_ = limitMs;
    const int code = CallConnect();
    if (code == COMM_CONNECTED || !keepTrying || limitMs <= 0) {
        FinishConnect(code == COMM_CONNECTED);
        return;
    }
    retry_->Start(kRetryMs);
}

// Ends the run on 102, when the object has gone, or once the summed tick time reaches the limit; a
// 101 or 103 answer lets the run go on. With a library that reports 103 once and then starts over,
// the next tick begins a fresh attempt.
void TCommAgents::RetryTick() {
    retryElapsed_ += kRetryMs;
    const int code = handle_ != 0 ? CallConnect() : COMM_CONNECT_FAILED;
    if (code == COMM_CONNECTED)
        FinishConnect(true);
    else if (handle_ == 0 || retryElapsed_ >= retryLimit_)
        FinishConnect(false);
}

// waiting_ is swapped out before the callbacks run, so a callback that starts another connect
// queues into a fresh list and is not called with this result.
void TCommAgents::FinishConnect(bool ok) {
    retry_->Stop();
    std::vector<std::function<void(bool)>> done;
    done.swap(waiting_);
    for (auto &d : done) d(ok);
    emit changed();
}

// Returns false only when there is no object or no _SendData; the four undefined arguments are
// passed as 0.
bool TCommAgents::SendData(const QByteArray &bytes) {
    if (handle_ == 0 || !e_.sendData) return false;
    e_.sendData(handle_, 0, 0, 0, reinterpret_cast<const unsigned char *>(bytes.constData()),
                static_cast<int>(bytes.size()), 0);
    return true;
}

// May run on a library thread, so it only reads the sink and copies the bytes, which are valid
// only during the callback, then queues the work onto the console's thread. live is read when the
// queued call runs, so events of a destroyed object are dropped; the sink stays in sinks_, so the
// captured pointer remains valid.
void TCommAgents::AgentEvent(void *context, int *eventCode, int count, const unsigned char *bytes, int, int) {
    auto *sink = static_cast<Sink *>(context);
    if (!sink || !eventCode) return;
    const int code = *eventCode;
    QByteArray data;
    if (code == COMM_EVENT_DATA && bytes && count > 0) data = QByteArray(reinterpret_cast<const char *>(bytes), count);
    // Possibly a library thread: copy, then let the console's thread act.
    QMetaObject::invokeMethod(
        sink->agent,
        [sink, code, data] {
            if (sink->live) sink->agent->OnEvent(code, data);
        },
        Qt::QueuedConnection);
}

// The connection event sets connected_ but does not end a connect run; that ends when _Connect
// next answers 102. Unknown codes are ignored.
void TCommAgents::OnEvent(int code, const QByteArray &bytes) {
    switch (code) {
    case COMM_EVENT_CONNECTED:
        connectCaption = tr("断开");
        Memo(tr("连接成功"));
        connected_ = true;
        if (onConnected) onConnected();
        emit changed();
        break;
    case COMM_EVENT_CLOSED:
        connectCaption = tr("连接");
        Memo(tr("连接被关闭"));
        connected_ = false;
        emit changed();
        break;
    case COMM_EVENT_DATA:
        link_->Deliver(bytes);
        break;
    default:
        break;
    }
}

}  // namespace console
