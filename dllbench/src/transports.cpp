/*
 * Adapters for the bench's non-serial transports. TcpClient wraps a QTcpSocket and hands received
 * data to onBlock in blocks of at most kReadBlock bytes. It queues further reads on the event
 * loop. THikSDKProxy opens the DVR SDK libraries with dlopen, resolves their entry points and
 * returns fixed values when one is absent. TDvrCom logs in and opens a transparent serial channel.
 * The SDK's data callback carries no object, so it reaches the channel through a process-wide
 * pointer, and the event is called under a mutex.
 */
#include "transports.h"

#include <dlfcn.h>

#include <QTcpSocket>
#include <QTimer>

#include "kit/textcodec.h"

namespace bench {

// --- TCP ---------------------------------------------------------------------

TcpClient::TcpClient() : socket_(std::make_unique<QTcpSocket>()) {
    QObject::connect(socket_.get(), &QTcpSocket::connected, [this] {
        if (onConnect) onConnect();
    });
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { ReadEvent(); });
    // Errors are cleared and shown nowhere: a refused or lost connection
    // only means sends go nowhere.
    QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, [](QAbstractSocket::SocketError) {});
}

TcpClient::~TcpClient() {
    socket_->abort();
}

void TcpClient::Open(const QString &host, quint16 port) {
    // abort drops any connection or attempt at once, so the new attempt never overlaps the old
    // socket.
    socket_->abort();
    socket_->connectToHost(host, port);
}

void TcpClient::Close() { socket_->abort(); }

bool TcpClient::Connected() const { return socket_->state() == QAbstractSocket::ConnectedState; }

qint64 TcpClient::Send(const QByteArray &bytes) {
    if (!Connected()) return -1;
    return socket_->write(bytes);
}

void TcpClient::ReadEvent() {
    // Cleared first so that this call can queue the next deferred read.
    readPosted_ = false;
    const QByteArray block = socket_->read(kReadBlock);
    if (onBlock) onBlock(block);
    // What stays waiting is the next read event's block.
    if (socket_->bytesAvailable() > 0 && !readPosted_) {
        // Only one deferred read is queued at a time. The zero delay runs it on a later event-loop
        // turn and reads data already buffered, which no new readyRead would announce.
        readPosted_ = true;
        QTimer::singleShot(0, socket_.get(), [this] { ReadEvent(); });
    }
}

// --- DVR SDK binding -----------------------------------------------------------

THikSDKProxy::THikSDKProxy(const QString &sdkPath) {
    QByteArray sdk = sdkPath.toLocal8Bit();
    // The library name is taken from the given path, then from DLLBENCH_DVR_SDK, then from
    // kSdkName.
    if (sdk.isEmpty()) sdk = qgetenv("DLLBENCH_DVR_SDK");
    if (sdk.isEmpty()) sdk = kSdkName;
    // The vendor's playback and decoder libraries load alongside; nothing
    // of them is called.
    const QByteArray names[3] = {sdk, "libPlayCtrl.so", "libDsSdk.so"};
    // RTLD_NOW resolves every symbol at load, so a library with unmet dependencies fails here and
    // leaves its slot null.
    for (int i = 0; i < 3; ++i) libs_[i] = dlopen(names[i].constData(), RTLD_NOW | RTLD_LOCAL);
    // Entry points come from the first library alone; when it fails to load, every pointer stays
    // null.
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
    // Cleanup runs while the library is still loaded; the handles are closed afterwards and
    // nulled.
    if (cleanup_) cleanup_();
    for (void *&l : libs_)
        if (l) {
            dlclose(l);
            l = nullptr;
        }
}

// With an entry point absent, Init, SerialSend, SerialStop and Logout return 0, and Login and
// SerialStart return -1.
int THikSDKProxy::Init() { return init_ ? init_() : 0; }

int THikSDKProxy::Login(const QByteArray &ip, quint16 port, const QByteArray &user, const QByteArray &password) {
    if (!login_) return -1;
    // The SDK fills this device info, and the code then discards it.
    DvrDeviceInfo info{};
    return login_(ip.constData(), port, user.constData(), password.constData(), &info);
}

int THikSDKProxy::SerialStart(int userId, int serialType, DvrSerialDataCallback cb, unsigned int user) {
    return start_ ? start_(userId, serialType, cb, user) : -1;
}

int THikSDKProxy::SerialSend(int handle, int channel, const QByteArray &bytes) {
    if (!send_) return 0;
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
    // The newest channel takes over the callback pointer.
    theChannel = this;
    sdk_->Init();
}

TDvrCom::~TDvrCom() {
    Close();
    {
        std::lock_guard<std::mutex> g(eventLock_);
        // Taking the lock waits for a callback that is running the event; after that, callbacks
        // find no event to call.
        returnEvent_ = nullptr;
    }
    TDvrCom *self = this;
    // Clears the pointer only if it still names this object, so a newer channel stays registered.
    theChannel.compare_exchange_strong(self, nullptr);
    sdk_.reset();
}

bool TDvrCom::Open() {
    try {
        // A repeated Open stops the previous channel and logs out before the new login.
        if (serialHandle_ >= 0) {
            sdk_->SerialStop(serialHandle_);
            serialHandle_ = -1;
        }
        if (userId_ >= 0) {
            sdk_->Logout(userId_);
            userId_ = -1;
        }
        // The SDK, like the protocol libraries, takes GBK texts.
        const QByteArray u = QByteArray::fromStdString(kit::Utf8ToGbk(user.toStdString()));
        const QByteArray pw = QByteArray::fromStdString(kit::Utf8ToGbk(password.toStdString()));
        // The address goes as Latin-1 bytes; a negative user id means the login failed.
        userId_ = sdk_->Login(ip.toLatin1(), static_cast<quint16>(port), u, pw);
        if (userId_ < 0) return false;
        // Type 1 asks for serial type 2 and any other type for 1; only a handle of -1 counts as
        // failure.
        serialHandle_ = sdk_->SerialStart(userId_, type == 1 ? 2 : 1, &TDvrCom::DataCallback, 0);
        return serialHandle_ != -1;
    } catch (...) {
        return false;
    }
}

int TDvrCom::Send(const QByteArray &bytes) {
    // The channel follows type too: 1 for type 1, else 0. A zero result, which an absent entry
    // point also gives, becomes -1.
    if (sdk_->SerialSend(serialHandle_, type == 1 ? 1 : 0, bytes) == 0) return -1;
    return static_cast<int>(bytes.size());
}

void TDvrCom::Close() {
    if (serialHandle_ >= 0) sdk_->SerialStop(serialHandle_);
    if (userId_ >= 0) sdk_->Logout(userId_);
    serialHandle_ = -1;
    userId_ = -1;
}

void TDvrCom::SetReturnEvent(std::function<void(const QByteArray &)> fn) {
    std::lock_guard<std::mutex> g(eventLock_);
    returnEvent_ = std::move(fn);
}

// The handle and user arguments are ignored. The block is copied and passed on under the lock, and
// any exception is swallowed so that none reaches the SDK's thread.
void TDvrCom::DataCallback(int, char *data, unsigned int size, unsigned int) {
    try {
        TDvrCom *c = theChannel.load();
        if (!c || size == 0 || !data) return;
        std::lock_guard<std::mutex> g(c->eventLock_);
        if (c->returnEvent_) c->returnEvent_(QByteArray(data, static_cast<qsizetype>(size)));
    } catch (...) {
    }
}

}  // namespace bench
