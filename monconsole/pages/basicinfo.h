// The page "基本信息": address, clock, device information, serial line
// settings and the operation log, each button through the device-command
// queue; and the text decoders of the same command words when they come
// from step scripts.
#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "consolecore.h"
#include "pagedescriptor.h"

namespace kit {
class IniFile;
}

namespace console {

class TFileOperate;

class BasicInfoPage : public QObject, public IPage {
    Q_OBJECT
public:
    // programDir holds Config/Config.ini (the operation-log catalogue).
    BasicInfoPage(QString programDir, TFileOperate *store, std::function<QDateTime()> now = {});
    bool Attach(ConsoleCore &core) override;
    // The tabs, grids and making of the page; its views come from Views(),
    // defined beside them, one per tab.
    static PageDescriptor Descriptor();
    static std::vector<ViewFactory> Views();

    // Controls.
    QString EdtAddressNew;
    QDateTime DateTimePDate, DateTimePTime;
    // Labels of "设备信息", caption and value.
    QString lblAddress = tr("本机地址：");
    QString lblSoftware = tr("软件版本号：");
    QString lblHardware = tr("硬件版本号：");
    QString lblDeviceName = tr("设备名称：");
    QString lblFactory = tr("厂家名称：");
    QString lblSerial = tr("序列号：");
    QString lblRemark = tr("备注：");
    static const QStringList kBauds;       // cbbSetBPS
    static const QStringList kCheckModes;  // cbbSetCheckNum
    int cbbSetBPS = 3;       // "9600"
    int cbbSetCheckNum = 0;  // "N,8,1"
    QStringList devices;     // cbbCvDevice
    int cbbCvDevice = -1;
    QStringList operations;  // cbbCvDeviceOp: the common ones, then the device's
    int cbbCvDeviceOp = -1;
    int commonCount = 0;
    ui::TextGrid *lvCvDevice = nullptr;  // "序号", "标志", "时间", "操作", "日志信息"

    // Buttons.
    void SetAddress();      // "设置主机地址"
    void DeviceInfo();      // "设备信息"
    void ReadClock();       // "读"
    void WriteClock();      // "写"
    void SetSystemTime();   // "设成系统时间"
    void SetBaud();         // "设置" (baud)
    void SetCheckMode();    // "设置" (check mode)
    void Query();           // "查询"
    void QueryAll();        // "查询所有记录"
    void SaveLog();         // "保存信息"
    void ClearLog();        // "清空"
    void DeviceChanged(int index);  // cbbCvDeviceChange
    // Reads the device list from Config.ini (start-up).
    void LoadDevices();

    // Clock text of "写": year (4 hex), month, day, week day (Monday 1),
    // hour, minute, second (2 hex each).
    static QString ClockText(const QDate &date, const QTime &time);
    // One operation-log row from the reply INFO bytes for the request INFO.
    void AddLogRow(const QByteArray &info, const QString &requestInfo);

signals:
    void changed();

private:
    void Queue(uint8_t cid2, const QString &info, uint8_t attempts, int pause);
    QString ConfigIni() const;
    // Device and operation numbers travel in one byte.
    static constexpr int kMaxNumbered = 255;
    static constexpr int kMaxFields = 1000;
    // A Count of Config.ini, bounded; what was wrong with it goes to the memo.
    int BoundedCount(const kit::IniFile &ini, const std::string &section, int max);
    int DecodeQueue(uint8_t cid2, const QByteArray &bytes);
    bool DecodeInfoText(const QByteArray &frame);
    bool DecodeClockText(const QByteArray &frame);
    bool FollowBaud();
    bool FollowCheckMode();

    QString programDir_;
    TFileOperate *store_;
    std::function<QDateTime()> now_;
    ConsoleCore *core_ = nullptr;
};

}  // namespace console
