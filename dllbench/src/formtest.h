// The bench window's logic, without widgets: choose a protocol library,
// list its commands, fill parameters, send on a transport, feed replies
// back, show channel values and count. The widget class only lays this out.
#pragma once
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "dllagents.h"
#include "exchange/exchange.h"
#include "replyscan.h"
#include "kit/safefile.h"
#include "dvrlink.h"
#include "link/link.h"
#include "link/seriallink.h"
#include "ui/infomemo.h"
#include "ui/prompts.h"
#include "link/serialcontrol.h"
#include "ui/textgrid.h"
#include "ui/timer.h"

namespace kit {
class TCvLog;
}

namespace bench {

enum class Source { Serial, Socket, Dvr, Simulation };
enum Transport { kSerial = 0, kTcp = 1, kDvr = 2 };

struct BenchDeps {
    ui::IPrompts *prompts = nullptr;
    links::ISerialControl *serial = nullptr;  // the serial link runs over it
    links::ILink *tcp = nullptr;
    std::unique_ptr<IDvrSdk> dvrSdk;  // null: the SDK is bound by name
    ui::ITimer *timer = nullptr;
    // Ends the wait for each send's reply; null: a timer of the bench's own.
    ui::ITimer *replyTimer = nullptr;
    QString appDir;  // the user's folder: CVISPConfig.ini, data/, ISP, Log/
    QString libraryDir;  // where the library dialog opens; empty: appDir
    // Starts a program detached; false when it could not.
    std::function<bool(const QString &)> startProgram;
    bool writeLog = true;
    // Time of day for the stamps and a steady clock for response times;
    // null: the system's.
    std::function<QDateTime()> now;
    std::function<qint64()> steadyMs;
};

// How one send ended; every send ends one way. Late: no reply within the
// wait, and one came after it (while the line was held for it); Mismatched:
// the reply in the wait answered another command.
enum class Outcome { Good, BadChecksum, ErrorRtn, NoReply, Unsent, Invalid, Late, Mismatched, kCount };
// The word of the headless summary: good, checksum, rtn, ...
const char *OutcomeKey(Outcome o);

class TFormTest : public QObject {
    Q_OBJECT
public:
    explicit TFormTest(BenchDeps deps, QObject *parent = nullptr);
    ~TFormTest() override;

    // What the user typed; the widgets keep these in step.
    struct Inputs {
        QString dllPath;
        QString address = QStringLiteral("1");
        QString interval = QStringLiteral("1000");
        int transport = kSerial;
        bool hexDisplay = false;
        QString port = QStringLiteral("1");
        QString settings = QStringLiteral("9600,N,8,1");
        QString ip = QStringLiteral("127.0.0.1");
        QString tcpPort = QStringLiteral("9000");
        int dvrType = 0;
        QString user = QStringLiteral("admin");
        QString password = QStringLiteral("68024");
        bool showTime = false;  // "显示时间": stamp memo lines
    } in;

    // Models the window shows.
    ui::TextGrid commands{1, 0, 0};
    ui::TextGrid params{2, 500, 1};
    ui::TextGrid channels{2, 1000, 0};
    ui::InfoMemo memo;

    // Handlers.
    void ChooseDll();
    void ConnectDll(const QString &path);
    void SelectCommand(int line);
    void Send();
    void Clear();
    void StartTimed();
    void StopTimed();
    void TimerTick();
    void OpenPort();
    void ClosePort();
    // The check box after a mouse release, with its new state.
    void SaveTrafficClicked(bool ticked);
    // Every link the bench sends on (a capture attaches to them).
    std::vector<links::ILink *> Links() const;
    // Text of the simulation memo; false (and the message) on a bad token.
    bool Simulate(const QString &memoText);
    void Dial(const QString &number);
    void HangUp();
    void StartIsp();
    void ShowBuildTime();
    void Shutdown();

    // Every transport's received block lands here, on this object's thread.
    void ReceiveBlock(const QByteArray &bytes, Source source);
    // The wait for a reply ran out, or the line's hold for a late reply did.
    void ReplyTimeout();

    // Each send's end, and a late reply relabelling the send before: the
    // cycle's number, how it ended, its response time (-1: none).
    std::function<void(int cycle, Outcome o, qint64 responseMs)> onCycleEnd;

    // State.
    TDllAgents *Agent() const { return agent_.get(); }
    SDllWorkArea *WorkArea() const { return workArea_; }
    int CurrentCode() const { return currentCode_; }
    // Line of the command list last selected; -1 before any.
    int SelectedLine() const { return selectedLine_; }
    const std::vector<int> &CodeTable() const { return codeTable_; }
    int SendCount() const { return sendCount_; }
    int SuccessCount() const { return successCount_; }
    int ErrorCount() const { return errorCount_; }
    // The counter labels, as they stood at the last tick.
    QString SendLabel() const { return sendLabel_; }
    QString SuccessLabel() const { return successLabel_; }
    QString ErrorLabel() const { return errorLabel_; }
    bool TimedRunning() const { return timedRunning_; }
    // Sends that ended each way, and the response times of the good ones.
    int OutcomeCount(Outcome o) const { return outcomes_[static_cast<int>(o)]; }
    int CycleCount() const { return cycles_; }
    // Response times of the good replies, from the request's last byte on
    // the line to the reply's last byte.
    qint64 MinResponseMs() const { return rtMin_; }
    qint64 MaxResponseMs() const { return rtMax_; }
    qint64 AvgResponseMs() const { return rtCount_ ? rtSum_ / rtCount_ : -1; }
    // The exchange's figures: reports and frames answering nothing as well.
    const xchg::Counters &Figures() const { return ex_.Figures(); }
    // A send waits for its reply, or the line is held for a late one.
    bool Busy() const;
    // A send asked for while Busy, to go when the wait ends.
    bool SendPending() const { return pending_ != Pending::None; }
    // The reply time-out: the interval box, at least kMinIntervalMs.
    int ReplyTimeoutMs() const;
    // Line time of the request and its expected reply at the port's speed
    // (0 where no baud applies).
    qint64 ExchangeLineMs() const;
    // The summary beside the counters.
    QString SummaryLine() const;
    // What the status bar shows: the link's state or the last failure.
    QString StatusText() const { return status_; }
    bool PortOpenFlag() const { return portOpen_; }
    const QStringList &TrafficLines() const { return traffic_; }
    QString TrafficFile() const { return trafficFile_; }
    bool SavingTicked() const { return saving_; }
    QString ChannelNameFile() const { return channelNameFile_; }
    TDvrCom &Dvr() { return dvr_->Com(); }
    QByteArray LastFrame() const { return sendBytes_; }
    // Bytes received on every transport since start.
    qint64 ReceivedBytes() const { return receivedBytes_; }

    // Bounds that keep a days-long run in steady memory.
    static constexpr int kMemoMaxLines = 5000;
    static constexpr int kTrafficMaxLines = 20000;
    static constexpr int kCodeTableSize = 256;
    static constexpr int kMaxParams = TDllAgents::kTextBufferSize / 4;
    // Below this a timer fires as fast as the event loop turns: the line is
    // flooded and the window stops answering.
    static constexpr int kMinIntervalMs = 10;
    // Bytes of one cycle kept for judging its reply.
    static constexpr int kCycleBytes = 16384;

signals:
    // Counters, buttons or the DLL path changed: views refresh.
    void stateChanged();

private:
    static void ChannelEvent(void *data, int code, const double *header, const double *values, int count,
                             int state);
    void OnChannelEvent(int code, const double *values, int count, int state);
    void FeedLibrary(const QByteArray &bytes, const ScannedFrame *frame);
    void AfterFrame(const ScannedFrame &f, bool analysed);
    // The reply of the send in flight arrived (or its foreign stand-in).
    void Answer(Outcome o, const ScannedFrame *f);
    // A frame that answers no send in flight.
    void Untaken(const QString &what, xchg::Exchange::Verdict v);
    void EndWait();
    void AfterCycle();
    void RequestSend(bool tick);
    void DoSend(bool tick);
    void SendOnce();
    void LineSpeed(int &baud, int &bitsPerChar) const;
    void WarnShortInterval();
    void FillCommandList();
    void LabelChannels();
    void ReleaseAgent();
    QString BytesText(const QByteArray &bytes) const;
    void ShowSent(const QByteArray &bytes);
    void AddTraffic(bool sent, const QByteArray &bytes, const QString &shown);
    // A memo line, stamped when "显示时间" is on.
    void Note(const QString &text);
    QString Stamp() const;
    // A failure: a message box, or a memo line while a timed run goes on.
    void Report(const QString &text);
    void SetStatus(const QString &text);
    void OnLinkState(Source source, links::LinkState state, const QString &reason);
    // Cycle bookkeeping: one per send, decided once.
    void OpenCycle();
    void DecideCycle(Outcome o, qint64 rt = -1);
    void CloseCycle();
    qint64 SteadyMs() const;
    bool WriteTraffic();
    void Log(const QString &text);
    bool TransportSend(const QByteArray &frame);

    // What differs between the transports, so the handlers need not ask
    // which one is chosen.
    struct TransportRules {
        links::ILink *link = nullptr;
        Source source = Source::Serial;
        // Puts the page's boxes into the link; false when one cannot be used.
        std::function<bool()> configure;
        QString rxPrefix;               // memo prefix of received blocks
        bool trimRx = false;            // blank-only blocks are not shown
        bool onlyWhenChosen = false;    // blocks arriving while another transport is chosen are dropped
        bool refuseSendWhileClosed = false;
        QString opened, openFailed, closed, connected;  // messages; empty: none
        QString lostText;                                // memo and status when the link fails
        bool drainOnClose = false;
    };
    TransportRules &Current();

    BenchDeps deps_;
    std::unique_ptr<TDllAgents> agent_;
    SDllWorkArea *workArea_ = nullptr;
    std::vector<int> codeTable_;
    int currentCode_ = 0;
    int selectedLine_ = -1;
    QByteArray sendBytes_;
    qint64 receivedBytes_ = 0;
    int sendCount_ = 0, successCount_ = 0, errorCount_ = 0;
    QString sendLabel_ = QStringLiteral("0"), successLabel_ = QStringLiteral("0"), errorLabel_ = QStringLiteral("0");
    bool timedRunning_ = false;
    bool portOpen_ = false;
    QString status_;
    // The cycle of the last send: what was sent, and what its wait saw
    // that no reply decided.
    bool cycleOpen_ = false, cycleDecided_ = false;
    int cycleCode_ = 0;
    int cycleCommandByte_ = -1;  // Hv27: the command byte of the request
    bool cycleBadSum_ = false, cycleJunk_ = false;
    // The last cycle ended without a reply: a reply that comes in the hold
    // after it is its late reply.
    int lateTarget_ = 0;
    bool holding_ = false;
    qint64 holdUntil_ = 0;
    enum class Pending { None, Manual, Tick } pending_ = Pending::None;
    int outcomes_[static_cast<int>(Outcome::kCount)] = {};
    int cycles_ = 0;
    qint64 rtMin_ = -1, rtMax_ = -1, rtSum_ = 0, rtCount_ = 0;
    xchg::Exchange ex_;
    ReplyScan scan_;
    std::unique_ptr<ui::ITimer> ownReplyTimer_;
    ui::ITimer *replyTimer_ = nullptr;
    // The frame whose bytes the library is being fed, and whether it raised
    // an event for it.
    const ScannedFrame *feeding_ = nullptr;
    bool analysed_ = false;
    qint64 blockAt_ = 0;
    qsizetype blockSize_ = 0;
    QMap<int, int> replyLength_;  // command code: characters of its last good reply
    bool warned_ = false;
    // The memo line the bytes of a reply still arriving go on.
    Source rxSource_ = Source::Serial;
    int rxLine_ = -1;
    QString rxText_;
    QString channelNameFile_;
    QStringList traffic_;
    QString trafficFile_;
    // Older lines of a long run, in a temporary file beside trafficFile_;
    // the file itself is only ever replaced whole (spilled lines, then the
    // lines held), so a failed write leaves the last whole file.
    std::unique_ptr<kit::SafeWriter> spill_;
    bool saving_ = false;
    std::unique_ptr<kit::TCvLog> log_;
    std::unique_ptr<links::SerialLink> serialLink_;
    std::unique_ptr<DvrLink> dvr_;
    TransportRules rules_[3];
};

// The simulation dialog's parsing: hex tokens separated by blanks, an
// empty token ending its line. False on a token that is not hex.
bool ParseSimulationText(const QString &text, QByteArray &out, QString *badToken = nullptr);

}  // namespace bench
