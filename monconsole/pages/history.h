// The pages "获取历史数据" and "用电量专用取历史数据": history records
// fetched one at a time or in loops through the step runner, decoded into
// the layout grid and appended to the record grid; the power-consumption
// unit's day, month and year records through the device-command queue.
#pragma once
#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "consolecore.h"
#include "pagedescriptor.h"
#include "historyrecord.h"

namespace console {

class TFileOperate;

class HistoryPage : public QObject, public IPage {
    Q_OBJECT
public:
    // programDir holds Config/Config.ini (channel names) and Templet/.
    HistoryPage(QString programDir, TFileOperate *store, std::function<QDate()> today = {});
    ~HistoryPage() override;
    bool Attach(ConsoleCore &core) override;
    // The tabs, grids and making of the page; its views come from Views(),
    // defined beside them, one per tab.
    static PageDescriptor Descriptor();
    // Owners of the progress jobs: the tabs' captions.
    static inline const QString kRecordsOwner = QStringLiteral("获取历史数据");
    static inline const QString kPowerOwner = QStringLiteral("用电量专用取历史数据");
    // The channel layout the records are read with.
    static inline const QString kLayoutGrid = QStringLiteral("rzstrngrdHistoryR");
    static std::vector<ViewFactory> Views();

    // "获取记录方式" of the advanced group.
    enum Mode { NextNote, NewNote, OldNote, FixupNote, AllNote, FixupTimeNote };
    // The simple group.
    enum ClientMode { ClientNoReadNote, ClientAllNote, ClientNoteTime };

    // Controls.
    Mode mode = NextNote;
    ClientMode clientMode = ClientNoteTime;
    QString cbbEquipmentList = QStringLiteral("0");  // "设备序号", items 0-9
    bool chkTime = false;                            // "是否校正时间"
    bool chknewly = false;                           // "是否重取"
    QString edtNotePosition = QStringLiteral("1");
    QDate dtpfixupTimeNoteStart, dtpfixupTimeNoteEnd;
    QDate dtpclientNoteStart, dtpclientNoteEnd;
    bool schckbxSaveHistory = false;  // "保存数据"
    // The advanced panel.
    QString btnHistoryHCCaption = tr("高级项");
    bool advancedVisible = false;  // "高级操作" and the layout grid
    bool simpleVisible = false;    // "获取记录方式"
    // The power tab.
    enum PowerSpan { PowerDay = 1, PowerMonth = 2, PowerYear = 3 };
    PowerSpan powerSpan = PowerDay;
    QDate dtpHistoryYDL;

    bool PositionEnabled() const { return mode == FixupNote || mode == FixupTimeNote; }
    bool ClientPickersEnabled() const { return clientMode == ClientNoteTime; }

    void SetMode(Mode m);
    void SetClientMode(ClientMode m);
    void SetSaveHistory(bool on);
    void ReadRecords();       // btnHistoryR "读取参数"
    void ReadTable40();       // btn9 "获取40表配置"
    void ClientRead();        // btnclientNote "确定"
    void ToggleAdvanced();    // btnHistoryHC "高级项" / "关闭高级项"
    void ShowSimple();        // btnHistoryCR "读取历史数据"
    // The drop-down of an end picker closed: start must not be after end.
    void EndPickerClosed(bool client);
    void SaveExcel();         // btnSaveHistoryNote "保存Excel"
    void SaveText();          // btn15 "保存Txt"
    void Clear();             // btnClearHistoryNote "清除"

    void SetPowerSpan(PowerSpan span);
    void ReadPower();         // btnHistoryYDLRead "读取"
    void SavePowerText();     // btnHistoryYDL "保存Txt"
    void ClearPower();        // btnHistoryYDLClear "清除"

    ui::TextGrid *layout = nullptr;   // rzstrngrdHistoryR
    ui::TextGrid *records = nullptr;  // rzstrngrdHistory
    ui::TextGrid *power = nullptr;    // rzstrngrdHistoryYDL

    // The steps "读取参数" queues for the current choices; empty after a
    // refused position (the message is shown).
    QString RecordSteps();

signals:
    void changed();

private:
    QString Layout() const;  // the preparation, when the record grid has no header
    QString DeviceAndPosition(const QString &position) const;
    bool DecodeReply(const QByteArray &frame, int word);
    // counted: a record of a loop (the progress counts it); refetch: the
    // answer to "the record last sent again" (0x40F1).
    bool TakeRecord(const QByteArray &info, bool toPower, bool counted, bool refetch = false);
    // A record of a loop or of the power read: the progress counts it.
    void BeginProgress(bool power);
    void CountRecord(const history::Record &rec, bool power);
    // The values of the last record kept in records: a re-fetch that
    // brings them again answered a request the device never heard.
    QStringList lastKept_;
    void NoRecord(int word);
    int DecodePower(const QByteArray &bytes);
    // The device hands out the next power record for each request, so a
    // reply lost on its way back loses its record for good. The count of
    // records left that each reply carries tells it: the user is told.
    void CheckPowerSequence(const history::Record &rec, bool reasked);
    void EndPowerSequence();
    int powerLeft_ = -1;     // as the last record said; -1 unknown
    int powerMissing_ = 0;   // records the device handed out that never came
    bool powerUnsure_ = false;  // the first record came after an unanswered try
    bool powerCountsDown_ = false;  // the count went down: it is a count of what is left
    int DecodePowerNames(const QByteArray &bytes);
    QDate Today() const;

    QString programDir_;
    TFileOperate *store_;
    std::function<QDate()> today_;
    ConsoleCore *core_ = nullptr;
    // The power records' own layout: the names of table 50, the values
    // of the last reply; the history layout keeps its channels.
    std::unique_ptr<ui::TextGrid> powerLayout_;
};

}  // namespace console
