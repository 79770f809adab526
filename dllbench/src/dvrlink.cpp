/*
 * Binds a DVR network SDK at run time and drives its serial transparent channel through three
 * layers. THikSDKProxy opens the libraries with dlopen, resolves the entry points by name, and
 * turns each missing one into a fixed failure value. TDvrCom holds the login id and serial handle:
 * it logs in and starts the channel on Open, stops it and logs out on Close, and publishes itself
 * in a process-wide atomic pointer so the SDK's object-less data callback can find it. DvrLink
 * wraps TDvrCom as a link: it parses "ip:port" targets, turns results into link states and errors,
 * and queues each received block onto its own QObject's thread. The expected order of calls is
 * SetTarget and SetLogin, then Open, then Write, then Close.
 */
#include "dvrlink.h"

#include <QCoreApplication>

#include <dlfcn.h>


#include "ui/text.h"

namespace bench {

// --- DVR SDK binding -----------------------------------------------------------

THikSDKProxy::THikSDKProxy(const QString &sdkPath) {
    // The library is chosen in this order: the constructor argument, then DLLBENCH_DVR_SDK, then
    // kSdkName, each taken only when the earlier one gives an empty byte string.
    QByteArray sdk = sdkPath.toLocal8Bit();
    if (sdk.isEmpty()) sdk = qgetenv("DLLBENCH_DVR_SDK");
    if (sdk.isEmpty()) sdk = kSdkName;
    // The vendor's playback and decoder libraries load alongside; nothing
    // of them is called.
    const QByteArray names[3] = {sdk, "libPlayCtrl.so", "libDsSdk.so"};
    // RTLD_NOW resolves every symbol at load time, so a library with unmet dependencies fails here
    // with a null handle instead of failing later inside a call. RTLD_LOCAL keeps its symbols
    // private. A slot that fails to load stays null, and the destructor skips it.
    for (int i = 0; i < 3; ++i) libs_[i] = dlopen(names[i].constData(), RTLD_NOW | RTLD_LOCAL);
    // Symbols are looked up only in the first library. If it did not load, every pointer stays
    // null and Available() reports false.
    if (void *m = libs_[0]) {
        init_ = reinterpret_cast<NET_DVR_Init_t>(dlsym(m, "NET_DVR_Init"));
        cleanup_ = reinterpret_cast<NET_DVR_Cleanup_t>(dlsym(m, "NET_DVR_Cleanup"));
        login_ = reinterpret_cast<NET_DVR_Login_t>(dlsym(m, "NET_DVR_Login"));
        logout_ = reinterpret_cast<NET_DVR_Logout_t>(dlsym(m, "NET_DVR_Logout"));
        start_ = reinterpret_cast<NET_DVR_SerialStart_t>(dlsym(m, "NET_DVR_SerialStart"));
        send_ = reinterpret_cast<NET_DVR_SerialSend_t>(dlsym(m, "NET_DVR_SerialSend"));
        stop_ = reinterpret_cast<NET_DVR_SerialStop_t>(dlsym(m, "NET_DVR_SerialStop"));
    }
}

THikSDKProxy::~THikSDKProxy() {
    // Cleanup runs before any dlclose, while the SDK's code is still mapped.
    if (cleanup_) cleanup_();
    // The loop takes each slot by reference so it can be nulled after closing.
    for (void *&l : libs_)
        if (l) {
            dlclose(l);
            l = nullptr;
        }
}

// A null entry point gives a fixed result: 0 here and in SerialSend, SerialStop and Logout, and -1
// from Login and SerialStart. These match what the SDK's header treats as refusal for Login,
// SerialStart and SerialSend.
int THikSDKProxy::Init() { return init_ ? init_() : 0; }

int THikSDKProxy::Login(const QByteArray &ip, quint16 port, const QByteArray &user, const QByteArray &password) {
    if (!login_) return -1;
    // The device info is filled by the SDK and then discarded.
    DvrDeviceInfo info{};
    return login_(ip.constData(), port, user.constData(), password.constData(), &info);
}

int THikSDKProxy::SerialStart(int userId, int serialType, DvrSerialDataCallback cb, unsigned int user) {
    return start_ ? start_(userId, serialType, cb, user) : -1;
}

int THikSDKProxy::SerialSend(int handle, int channel, const QByteArray &bytes) {
    if (!send_) return 0;
    // The SDK's signature takes char*, so it gets a private copy rather than writable access to
    // the caller's buffer.
    QByteArray copy = bytes;  // the SDK takes a non-const buffer
    return send_(handle, channel, copy.data(), static_cast<unsigned int>(copy.size()));
}

int THikSDKProxy::SerialStop(int handle) { return stop_ ? stop_(handle) : 0; }
int THikSDKProxy::Logout(int userId) { return logout_ ? logout_(userId) : 0; }

// --- DVR channel -------------------------------------------------------------------

namespace {
// The SDK's callback carries no object; the program has one channel.
std::atomic<TDvrCom *> theChannel{nullptr};
}  // namespace

TDvrCom::TDvrCom(std::unique_ptr<IDvrSdk> sdk) : sdk_(std::move(sdk)) {
    // The most recently built channel takes the global pointer, so only it receives callbacks.
    theChannel = this;
    // The result of Init is not checked. A failed init shows up later as a Login below 0.
    sdk_->Init();
}

TDvrCom::~TDvrCom() {
    // The channel is stopped and logged out first. The event is then cleared under the lock, so a
    // callback already running on the SDK's thread finishes before returnEvent_ is destroyed.
    Close();
    {
        std::lock_guard<std::mutex> g(eventLock_);
        returnEvent_ = nullptr;
    }
    TDvrCom *self = this;
    // The pointer is cleared only if it still points here, so destroying an older channel never
    // detaches a newer one.
    theChannel.compare_exchange_strong(self, nullptr);
    // The SDK goes last, after logout, so its cleanup and dlclose come after the channel is
    // closed.
    sdk_.reset();
}

bool TDvrCom::Open() {
    try {
        // Reopening first stops any running channel and logs out, so calling Open repeatedly never
        // stacks logins.
        if (serialHandle_ >= 0) {
            sdk_->SerialStop(serialHandle_);
            serialHandle_ = -1;
        }
        if (userId_ >= 0) {
            sdk_->Logout(userId_);
            userId_ = -1;
        }
        // The SDK, like the protocol libraries, takes GBK texts.
        const QByteArray u = ui::ToGbk(user);
        const QByteArray pw = ui::ToGbk(password);
        userId_ = sdk_->Login(ip.toLatin1(), static_cast<quint16>(port), u, pw);
        if (userId_ < 0) return false;
        // The serial type comes from type: 1 gives SDK serial type 2, anything else gives 1.
        // Success means the handle is not -1. If the start fails, the login stays active until
        // Close or the next Open.
        serialHandle_ = sdk_->SerialStart(userId_, type == 1 ? 2 : 1, &TDvrCom::DataCallback, 0);
        return serialHandle_ != -1;
    } catch (...) {
        return false;
    }
}

int TDvrCom::Send(const QByteArray &bytes) {
    // The channel follows type the same way (1 gives 1, else 0). The SDK's zero return becomes -1.
    // Otherwise the whole length is reported, because the SDK returns no partial count.
    if (sdk_->SerialSend(serialHandle_, type == 1 ? 1 : 0, bytes) == 0) return -1;
    return static_cast<int>(bytes.size());
}

void TDvrCom::Close() {
    // After the reset to -1, a second Close calls nothing in the SDK.
    if (serialHandle_ >= 0) sdk_->SerialStop(serialHandle_);
    if (userId_ >= 0) sdk_->Logout(userId_);
    serialHandle_ = -1;
    userId_ = -1;
}

void TDvrCom::SetReturnEvent(std::function<void(const QByteArray &)> fn) {
    // This lock is the one DataCallback holds, so replacing the event never overlaps a delivery.
    std::lock_guard<std::mutex> g(eventLock_);
    returnEvent_ = std::move(fn);
}

void TDvrCom::DataCallback(int, char *data, unsigned int size, unsigned int) {
    try {
        TDvrCom *c = theChannel.load();
        // Empty or null blocks are dropped before locking. The block is copied into a QByteArray
        // inside the call, so nothing refers to the SDK's buffer after return.
        if (!c || size == 0 || !data) return;
        std::lock_guard<std::mutex> g(c->eventLock_);
        if (c->returnEvent_) c->returnEvent_(QByteArray(data, static_cast<qsizetype>(size)));
    } catch (...) {
    }
}

// --- as a link -------------------------------------------------------------------

DvrLink::DvrLink(std::unique_ptr<IDvrSdk> sdk) : com_(std::make_unique<TDvrCom>(std::move(sdk))) {
    // The block is copied by value into a functor bound to context_. Its QueuedConnection runs
    // RaiseBytes on context_'s thread, not on the SDK's.
    com_->SetReturnEvent([this](const QByteArray &b) {
        // From the SDK's thread: the copy is handed over before anything
        // of the program is touched.
        QMetaObject::invokeMethod(&context_, [this, b] { RaiseBytes(b); }, Qt::QueuedConnection);
    });
}

DvrLink::~DvrLink() {
    // Clearing the event first means no new block is queued during teardown. Functors already
    // queued are bound to context_, and Qt drops them once context_ is destroyed.
    com_->SetReturnEvent(nullptr);
    com_.reset();
}

bool DvrLink::SetTarget(const QString &target) {
    const qsizetype colon = target.lastIndexOf(':');
    bool ok = false;
    const int port = colon < 0 ? -1 : target.mid(colon + 1).trimmed().toInt(&ok);
    // Ports from 0 to 65535 are accepted. A failure leaves the stored ip and port unchanged.
    if (!ok || port < 0 || port > 65535) {
        SetError(QCoreApplication::translate("bench::DvrLink", "端口号\"%1\"不合法").arg(colon < 0 ? QString() : target.mid(colon + 1)));
        return false;
    }
    com_->ip = target.left(colon).trimmed();
    com_->port = port;
    return true;
}

void DvrLink::SetLogin(const QString &user, const QString &password, int type) {
    com_->user = user;
    com_->password = password;
    com_->type = type;
}

QString DvrLink::Name() const { return QStringLiteral("DVR %1:%2").arg(com_->ip).arg(com_->port); }

bool DvrLink::Open() {
    if (com_->Open()) {
        RaiseState(links::LinkState::Open);
        return true;
    }
    RaiseState(links::LinkState::Failed, QCoreApplication::translate("bench::DvrLink", "%1: 登录或打开透明通道失败").arg(Name()));
    return false;
}

void DvrLink::Close() {
    com_->Close();
    RaiseState(links::LinkState::Closed);
}

qint64 DvrLink::Write(const QByteArray &bytes) {
    // A negative count records an error, a positive one is passed to TapSent, and 0 (an empty
    // block) does neither.
    const int n = com_->Send(bytes);
    if (n < 0) SetError(QCoreApplication::translate("bench::DvrLink", "%1: 发送失败").arg(Name()));
    if (n > 0) TapSent(bytes.left(n));
    return n;
}

}  // namespace bench
