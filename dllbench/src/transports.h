// The bench's transports besides the serial control: a TCP client and the
// serial transparent channel of a DVR reached through its network SDK.
// Each is a thin adapter: no framing, no time-out, no retry.
#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "dvrsdk.h"

class QTcpSocket;

namespace bench {

class ITcpClient {
public:
    virtual ~ITcpClient() = default;
    // Drops any connection and connects anew; the outcome arrives later.
    virtual void Open(const QString &host, quint16 port) = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;
    // Bytes handed to the socket; -1 when not connected.
    virtual qint64 Send(const QByteArray &bytes) = 0;

    std::function<void()> onConnect;
    // At most kReadBlock bytes per call.
    std::function<void(const QByteArray &)> onBlock;
    static constexpr int kReadBlock = 2048;
};

// Over QTcpSocket. Errors raise nothing; a read event takes at most 2048
// bytes and leaves the rest to the next event.
class TcpClient : public ITcpClient {
public:
    TcpClient();
    ~TcpClient() override;
    void Open(const QString &host, quint16 port) override;
    void Close() override;
    bool Connected() const override;
    qint64 Send(const QByteArray &bytes) override;

private:
    void ReadEvent();
    std::unique_ptr<QTcpSocket> socket_;
    bool readPosted_ = false;
};

// The SDK entry points the bench needs, as a binding.
class IDvrSdk {
public:
    virtual ~IDvrSdk() = default;
    virtual bool Available() const = 0;
    virtual int Init() = 0;
    virtual int Login(const QByteArray &ip, quint16 port, const QByteArray &user, const QByteArray &password) = 0;
    virtual int SerialStart(int userId, int serialType, DvrSerialDataCallback cb, unsigned int user) = 0;
    virtual int SerialSend(int handle, int channel, const QByteArray &bytes) = 0;
    virtual int SerialStop(int handle) = 0;
    virtual int Logout(int userId) = 0;
};

// Loads the SDK libraries by name and resolves its entry points; a missing
// library or name leaves nulls, and every call through a null fails.
class THikSDKProxy : public IDvrSdk {
public:
    // sdkPath: the network SDK library (file name or path). Empty: the
    // usual name, or DLLBENCH_DVR_SDK when set.
    explicit THikSDKProxy(const QString &sdkPath = QString());
    ~THikSDKProxy() override;
    bool Available() const override { return login_ != nullptr; }
    int Init() override;
    int Login(const QByteArray &ip, quint16 port, const QByteArray &user, const QByteArray &password) override;
    int SerialStart(int userId, int serialType, DvrSerialDataCallback cb, unsigned int user) override;
    int SerialSend(int handle, int channel, const QByteArray &bytes) override;
    int SerialStop(int handle) override;
    int Logout(int userId) override;

    static constexpr const char *kSdkName = "libhcnetsdk.so";

private:
    void *libs_[3] = {nullptr, nullptr, nullptr};
    NET_DVR_Init_t init_ = nullptr;
    NET_DVR_Cleanup_t cleanup_ = nullptr;
    NET_DVR_Login_t login_ = nullptr;
    NET_DVR_Logout_t logout_ = nullptr;
    NET_DVR_SerialStart_t start_ = nullptr;
    NET_DVR_SerialSend_t send_ = nullptr;
    NET_DVR_SerialStop_t stop_ = nullptr;
};

// The DVR channel object: one per program. Its return event runs on the
// SDK's thread; the receiver must move the block to its own thread.
class TDvrCom {
public:
    explicit TDvrCom(std::unique_ptr<IDvrSdk> sdk);
    ~TDvrCom();

    QString ip;
    int port = 8000;
    QString user;
    QString password;
    int type = 0;  // 0 = 232, 1 = 422

    bool Open();
    // Length sent, or -1.
    int Send(const QByteArray &bytes);
    void Close();
    bool IsOpen() const { return serialHandle_ >= 0; }

    void SetReturnEvent(std::function<void(const QByteArray &)> fn);
    IDvrSdk &Sdk() { return *sdk_; }

private:
    static void DataCallback(int handle, char *data, unsigned int size, unsigned int user);

    std::unique_ptr<IDvrSdk> sdk_;
    int userId_ = -1;
    int serialHandle_ = -1;
    std::mutex eventLock_;
    std::function<void(const QByteArray &)> returnEvent_;
};

}  // namespace bench
