// Logic of the port test window, free of widgets: the widget class lays
// out controls and forwards their events here; tests drive it with a fake
// serial control, manual timers and scripted prompts.
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "ppp/codebuf.h"
#include "ppp/pppprotocol.h"
#include "ui/infomemo.h"
#include "ui/prompts.h"
#include "link/capture.h"
#include "link/serialcontrol.h"
#include "link/seriallink.h"
#include "ui/timer.h"

namespace kit {
class SafeWriter;
}

namespace portprobe {

// Choices of the port settings tab, by combo index where the window has one.
struct PortChoice {
    QString port = QStringLiteral("COM1");  // "COMn" or a device path
    QString baud = QStringLiteral("9600");
    int parityIndex = 2;                    // E M N O S
    int dataBitsIndex = 4;                  // 4..8
    int stopBitsIndex = 0;                  // 1, 1.5, 2
    int inputModeIndex = 1;                 // 0 text, 1 binary
};

// Transforms of a sent text ("设置" tab and "命令码格式").
struct SendOptions {
    bool hex = false;          // "HEX"
    bool checksum = false;     // "加入校验码"
    bool envelope = false;     // "邮电部协议"
    bool endChar = true;       // "加入结束符"
    QString endText = QStringLiteral("0x0D");
};

// Result of the transforms: the bytes and, when one failed, its error text.
struct Transformed {
    QByteArray bytes;
    QString error;
};
Transformed TransformText(const QString &text, const SendOptions &o);

// Typed text to line bytes: one byte per character when every character
// fits a byte (hex pairs converted with "转化"), otherwise GBK.
QByteArray TextToBytes(const QString &text);
// Line bytes to display text (GBK; undecodable bytes become '?').
QString BytesToText(const QByteArray &bytes);
// Pairs of hex digits to bytes; stops at the first pair that is not hex.
// ok is false when it stopped early.
QByteArray HexPairsToBytes(const QString &text, bool *ok = nullptr);
// Decimal, or hex with "0x"; nullopt for anything else.
std::optional<long long> ParseInteger(const QString &text);
// View 1's form of a byte: "41{A}", "0D{\r}", "00{0}", "FF{ }".
QString ByteLine(uint8_t b);

class PortProbeLogic : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxBlock = 1024;
    static constexpr int kClearAbove = 1000;
    static constexpr int kView3Limit = 64 * 1024;  // characters kept in view 3

    PortProbeLogic(links::ISerialControl &serial, ui::IPrompts &prompts, const ui::TimerFactory &timers,
                   QObject *parent = nullptr);
    ~PortProbeLogic() override;

    // ---- "显示时间": lines start with hh:mm:ss.zzz; the clock is the
    // system's unless a test sets one.
    bool showTime = false;
    std::function<QDateTime()> now;

    // ---- views (models the window shows)
    ui::InfoMemo sendView, view1, view2, pppView, statusView;
    const QString &View3() const { return view3_; }
    QString StatusPanel(int i) const { return i == 0 ? panel0_ : panel1_; }
    int ErrorNumber() const { return errorNumber_; }

    // ---- port settings tab
    PortChoice port;
    void OpenPort();   // "打开端口(&O)" / F2
    void ClosePort();  // "关闭端口(&C)" / F3
    void SetDtr(bool on);
    void SetRts(bool on);
    void RefreshLines(bool &dtr, bool &rts) const;  // "刷新"
    // Character converter: new texts of the three edits.
    struct Converted {
        QString ch, dec, hex;
    };
    std::optional<Converted> CharEdited(const QString &text) const;
    std::optional<Converted> NumberEntered(const QString &text) const;
    // "是否保存" released with its new check state; returns whether saving is on.
    bool SaveToggled(bool checked);
    // ---- "抓包": the line's traffic as pcapng while on (the PPP page's
    // frames also as PPP-in-HDLC for Wireshark). A file that cannot be
    // written turns it off with a line in the status view.
    bool StartCapture(const QString &path);
    void StopCapture();
    bool Capturing() const { return pcap_.Active(); }
    // The checkbox: asks for the file; the state it leaves.
    bool CaptureToggled(bool checked);
    QString SaveFileName() const { return saveName_; }

    // ---- sending
    SendOptions options;
    bool singleCommand = true;  // "单命令" (else "多命令")
    QString singleText;         // "Ascii格式:" edit
    QString hexText = QStringLiteral("6A3B");  // "Hex格式:" edit
    void SendText(const QString &text);  // "发送(&S)", double click on a line
    void SendSingle() { SendText(singleText); }
    // "转化(&C)": appends the hex edit's pairs to the single-command edit.
    void ConvertHex();

    // Command list = lines of the "编辑命令" memo.
    void SetCommandLines(const QStringList &lines);
    const QStringList &CommandLines() const { return commands_; }
    int SelectedLine() const { return selected_; }
    void SelectLine(int i) { selected_ = (i >= 0 && i < commands_.size()) ? i : -1; }

    void Run();   // "运行(&R)" / F5
    void Stop();  // "停止(&P)" / Ctrl+F2
    void Step();  // "单步运行" / F8 and every run tick
    bool Running() const;
    // Interval edit changed; returns the text the edit should show.
    QString IntervalEdited(const QString &text);
    int Interval() const;

    void ClearAll();  // "清除所有(&D)" / F12

    // ---- receive
    void OnComm(int event);
    static QString CommEventText(int event);

    // ---- Ascii<=>Hex memos (each returns the other memo's new lines)
    QStringList AsciiToHexLines(const QStringList &ascii) const;
    QStringList HexToAsciiLines(const QStringList &hex) const;
    bool converterGuard = false;

    // ---- memo files through dialogs
    bool SaveMemoLines(const QStringList &lines);
    std::optional<QStringList> LoadMemoLines();

    // ---- Modem page
    QString modemNumber = QStringLiteral("5551234");
    void ModemDial();                 // "拔号"
    void SetAutoDial(bool on);        // "自动拔号"
    bool AutoDialOn() const;

    // ---- PPP page
    QString pppNumber = QStringLiteral("5551234");
    ppp::TPppSession &Ppp() { return *ppp_; }
    void PppConnect();   // "连接"
    void PppStop();      // "停止"
    void PppKey(const QString &typed);  // keys typed in the PPP view, echoed there
    void PppBackspace();
    void PppEnter();
    QString PppTyped() const { return typed_; }
    bool PppDisplayMode() const { return pppDisplay_; }
    bool DialBusy() const { return dial_ != DialKind::None; }
    void SendUdp() { ppp_->SendUdp(); }
    void TestUdp() { ppp_->TestFrame(TextToBytes(singleText).toStdString()); }

    // Received bytes as the last block (at most kMaxBlock).
    const QByteArray &LastBlock() const { return block_; }

signals:
    void stateChanged();        // buttons, panels, selection, save label
    void view3Changed();                    // view 3 cleared or trimmed
    void view3Appended(const QString &text);
    void localAddressChanged(const QString &address);

private:
    void ErrorLine(const QString &text);
    QString Stamp() const;
    QString WithReason(const QString &text) const;
    void EchoTyped();
    void AddNumbered(ui::InfoMemo &view, const QString &text);
    void AddReceived(ui::InfoMemo &view, const QString &text);
    bool WriteBytes(const QByteArray &bytes);
    void ApplySettings();
    void Received(const QByteArray &block);
    void AppendView3(const QByteArray &block);

    // One machine for the three dial sequences ("拔号", "自动拔号", PPP):
    // they differ in how long they listen and what a reply means.
    enum class DialKind { None, Modem, Auto, Ppp };
    enum class DialState {
        Settle,        // after a command: let the modem answer, then clear what it echoed
        Listen,        // poll the input for the modem's reply
        Reply,         // a reply arrived and settled: read it
        PppAnswer,     // "at" sent: did the modem answer?
        PppDialled,    // the PPP number was sent
    };
    static constexpr int kDialSettleMs = 2000;
    static constexpr int kModemListenMs = 25000;
    static constexpr int kAutoListenMs = 30000;
    static constexpr int kPppAnswerMs = 1000;
    static constexpr int kPppReplySettleMs = 6000;
    static constexpr int kPppListenMs = 70000;
    static constexpr int kAutoDialPeriodMs = 1000;
    static int ListenLimitMs(DialKind kind);

    void DialWait(int ms, DialState next);
    void DialStep();
    void DialFinish();
    void DialNoReply();
    void DialReply();
    void AutoDialTick();
    void OnBytes(const QByteArray &bytes);
    QByteArray ReadWaiting();

    links::ISerialControl &serial_;
    links::SerialLink link_;
    ui::IPrompts &prompts_;
    std::unique_ptr<ui::ITimer> sendTimer_, statusTimer_, autoTimer_, dialTimer_;
    std::unique_ptr<ppp::TPppSession> ppp_;
    links::Capture pcap_;
    ppp::TCodeBuf sendBuffer_;
    QByteArray block_;
    QString view3_;
    QString panel0_, panel1_;
    int errorNumber_ = 1;
    QStringList commands_;
    int selected_ = -1;
    void EndCapture();
    std::unique_ptr<kit::SafeWriter> capture_;  // "保存" ticked: received bytes
    QString saveName_;
    bool pppDisplay_ = false;
    bool dialStop_ = false;
    bool autoWanted_ = false;
    QString typed_;
    int echoLine_ = -1;  // index of the echoed line in the PPP view, -1: none
    int echoNumber_ = 0;
    int lastSend_ = -1;  // the send view's number of the last send; -1 before any
    QString echoText_;

    DialKind dial_ = DialKind::None;
    DialState state_ = DialState::Settle;
    int elapsed_ = 0;
    int pollMs_ = 100;

public:
    // Poll period of the dial waits (tests count ticks against it).
    int PollMs() const { return pollMs_; }
};

}  // namespace portprobe
