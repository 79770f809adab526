// The bench's third transport: the serial transparent channel of a DVR,
// reached through its network SDK, as a link.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "dvrsdk.h"
#include "link/link.h"

namespace bench {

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

// The DVR channel as a link: blocks from the SDK's thread reach the
// program on the thread that made the link.
class DvrLink : public links::ILink {
public:
    explicit DvrLink(std::unique_ptr<IDvrSdk> sdk);
    ~DvrLink() override;

    // "ip:port".
    bool SetTarget(const QString &target) override;
    void SetLogin(const QString &user, const QString &password, int type);

    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return com_->IsOpen(); }
    qint64 Write(const QByteArray &bytes) override;
    QString Name() const override;

    TDvrCom &Com() { return *com_; }

private:
    std::unique_ptr<TDvrCom> com_;
    QObject context_;
};

}  // namespace bench
