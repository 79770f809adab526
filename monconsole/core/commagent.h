// The third transport: a communication library loaded by name. The agent
// lists the library's fixed parameters, creates and connects its object,
// writes frames through it and brings its events, which may come from a
// thread of the library's, onto the console's thread before they touch the
// receive ring. Connecting retries on a timer; nothing here blocks.
#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "commlib/commapi.h"
#include "kit/dynlib.h"
#include "link/link.h"
#include "ui/timer.h"

namespace console {

class ConsoleLink;

// A communication type of Config/Debug.ini, section ComInfo.
struct TComInfo {
    QString name;
    QString dll;
    int state = 0;  // 0 the library file exists, 5 it does not
};

class TComInfoList {
    Q_DECLARE_TR_FUNCTIONS(TComInfoList)

public:
    // Reads appDir/Config/Debug.ini; a missing file gives no types. At most
    // kMaxTypes are taken; Warning() says when there were more. The
    // libraries are looked for in libraryDir (empty: appDir).
    static TComInfoList Read(const QString &appDir, const QString &libraryDir = QString());
    static constexpr int kMaxTypes = 256;
    const QString &Warning() const { return warning_; }
    void Add(const QString &name, const QString &dll, const QString &appDir);
    int Count() const { return static_cast<int>(items_.size()); }
    const TComInfo &Item(int i) const { return items_.at(static_cast<size_t>(i)); }
    int IndexOf(const QString &name) const;
    QStringList Names() const;

private:
    std::vector<TComInfo> items_;
    QString warning_;
};

// Library names the console knows; anything else loads the fallback.
const QStringList &KnownCommLibraries();  // "kxSockClient.so" ...
inline const QString kFallbackCommLibrary = QStringLiteral("OtherAgent.so");
// The file to load for a type's library text: the text itself when it
// names a known library (a ".dll" of the Windows tools becomes ".so"),
// else the fallback beside the program; relative paths from appDir.
QString ResolveCommLibrary(const QString &text, const QString &appDir);

class TCommAgents : public QObject {
    Q_OBJECT
public:
    // memo: the page's lines, added without a number.
    TCommAgents(const ui::TimerFactory &timers, std::function<void(const QString &)> memo, QString appDir);
    ~TCommAgents() override;

    // Unloads the current library, loads the one for dllText and lists its
    // fixed parameters, presets first. False when it could not be loaded
    // (every entry point is then absent).
    bool LoadCommDll(const QString &dllText, const QStringList &presets = {});
    void Unload();
    bool Loaded() const { return lib_.IsLoaded(); }
    QString LoadedPath() const { return QString::fromStdString(lib_.Path()); }
    QString LoadError() const { return QString::fromStdString(lib_.Error()); }
    // Which of the 21 entry points the library has.
    int BoundCount() const;

    // lstComParam: "name=value" lines.
    QStringList params;
    void SetParamValue(int row, const QString &value);
    QString ParamValues() const;  // each value trimmed and ended by CR

    // "设置" / "取消设置".
    void CreateObjClick();
    bool CreateCommObject();
    void DestroyObject();
    CommHandle Handle() const { return handle_; }

    // "连接" / "断开".
    void ConnectClick();
    // Calls _Connect; with keepTrying again every 50 ms until 102 or limitMs
    // have passed. done gets whether the last answer was 102.
    void ConnectAgent(bool keepTrying, int limitMs, std::function<void(bool)> done = {});
    bool Connecting() const { return retry_->IsActive(); }
    bool Connected() const { return connected_; }
    // _SendData, when connected.
    bool SendData(const QByteArray &bytes);

    // What the page shows.
    QString connectCaption = tr("连接");
    QString createCaption = tr("设置");
    bool typeComboEnabled = true;

    // Transport 3 as a link: writes connect first (up to 5000 ms, on the
    // timer) and go out once connected.
    links::ILink &Link();
    // Event 0: the console's link takes this library as Transport 3.
    std::function<void()> onConnected;
    // Sets onConnected to hand Link() to the console's link, and takes it
    // back when the agent goes; the agent must not outlive that link.
    void AttachTo(ConsoleLink &link);

    ui::ITimer &RetryTimer() { return *retry_; }
    static constexpr int kRetryMs = 50;
    static constexpr int kWriteConnectLimitMs = 5000;
    static constexpr int kMaxFixParams = 256;

signals:
    void changed();

private:
    class AgentLink;
    struct Sink;
    static void AgentEvent(void *context, int *eventCode, int count, const unsigned char *bytes, int, int);
    void OnEvent(int code, const QByteArray &bytes);
    void RetryTick();
    int CallConnect();
    void FinishConnect(bool ok);
    void Memo(const QString &text) {
        if (memo_) memo_(text);
    }

    struct Entries {
        Comm_IniDll_t iniDll = nullptr;
        Comm_IniDllEx_t iniDllEx = nullptr;
        Comm_DesDll_t desDll = nullptr;
        Comm_GetFixParamCount_t getFixParamCount = nullptr;
        Comm_GetFixParamCountEx_t getFixParamCountEx = nullptr;
        Comm_GetFixParam_t getFixParam = nullptr;
        Comm_GetFixParamEx_t getFixParamEx = nullptr;
        Comm_CreateObject_t createObject = nullptr;
        Comm_CreateObjectEx_t createObjectEx = nullptr;
        Comm_Connect_t connect = nullptr;
        Comm_UnConnect_t unConnect = nullptr;
        Comm_SendData_t sendData = nullptr;
        Comm_DesObject_t desObject = nullptr;
        Comm_Unused_t getParamCount = nullptr, getParamProperty = nullptr, setParamProperty = nullptr,
                      getDevAdd = nullptr, beginGroupData = nullptr, endGroupData = nullptr,
                      setOrignalEvent = nullptr, setReturnEvent = nullptr;
    };

    std::function<void(const QString &)> memo_;
    QString appDir_;
    kit::DynLib lib_;
    Entries e_;
    CommHandle handle_ = 0;
    CommHandle iniHandle_ = 0;  // from _IniDllEx, for the Ex entry points
    bool connected_ = false;
    // Each object's events carry its own sink; a late event of an object
    // already destroyed finds its sink retired and is dropped.
    std::vector<std::unique_ptr<Sink>> sinks_;
    Sink *sink_ = nullptr;
    std::unique_ptr<ui::ITimer> retry_;
    int retryElapsed_ = 0;
    int retryLimit_ = 0;
    bool saidConnecting_ = false, saidFailed_ = false;
    int lastCode_ = 0;
    std::vector<std::function<void(bool)>> waiting_;
    std::unique_ptr<AgentLink> link_;
    ConsoleLink *console_ = nullptr;
};

}  // namespace console
