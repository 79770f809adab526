// The page "采集信息": live values of a device on the sub-page "基本命令 "
// (analog 0x4200, switches 0x4300, alarms 0x4400, the integrated data of a
// collector 0x4100 named from its channel table 41, sub-command data
// 0x4101) and one special value on "获取专用数据  " through the
// device-command queue. It also attaches the integrated-host layouts that
// the special-command page shows (HostLayouts).
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include "consolecore.h"
#include "pagedescriptor.h"
#include "hostlayouts.h"

namespace console {

class TFileOperate;

class AcquisitionPage : public QObject, public IPage {
    Q_OBJECT
public:
    // programDir holds Templet/; store may be null (no file buttons).
    explicit AcquisitionPage(QString programDir = QString(), TFileOperate *store = nullptr);
    bool Attach(ConsoleCore &core) override;
    // The tabs, grids and making of the page; its views come from Views(),
    // defined beside them, one per tab.
    static PageDescriptor Descriptor();
    static inline const QString kGrid = QStringLiteral("rzstrngrdcollection");
    static std::vector<ViewFactory> Views();

    // "基本命令 "
    void GetAnalog();        // "获取模拟量量化数据(定点数)"
    void GetSwitches();      // "获取开关量状态"
    void GetAlarms();        // "获取告警状态"
    void GetIntegrated();    // "获取综合数据"
    void PollIntegrated();   // "连续获取综合数据"
    void GetSubTable();      // "获取次命令表配置"
    void GetSubData();       // "次命令取实时数据"
    void ToggleProfessional();  // "专业功能" / "返回"
    void SaveExcel();           // "保存EXCEL"
    void LoadChannelTable();    // "载入EXCEL通道表"
    void SaveChannelTable();    // "保存EXCEL通道表"

    // "获取专用数据  ": "获取数据".
    void GetSpecialValue();

    static const QStringList kSubCommands;   // suiComboBox1
    static const QStringList kSpecialKinds;  // cbbGetDataType; shown through PageText
    QString suiComboBox1 = QStringLiteral("0x81");
    QString cbbGetDataType = kSpecialKinds.value(0);
    QString edtGetDataChannel = QStringLiteral("1");
    QString edtGetDataValue;
    // The three basic buttons and the caption of the button that shows them.
    bool basicButtonsVisible = false;
    QString professionalCaption = tr("专业功能");

    HostLayouts host;

    // Row 1 names the count; rows 2.. hold channel number and value.
    static bool DecodeValues(ui::TextGrid &grid, const QByteArray &frame, int width, const QString &countName);
    // Collector state, floats, then bytes; names in column 1 stay. Counts
    // past the frame are cut; a field that is not hex fails the reply.
    static bool DecodeIntegratedData(ui::TextGrid &grid, const QByteArray &frame);

signals:
    void changed();

private:
    // The sub-command chosen, or 0 after the message that refuses it.
    int SubCommand();
    void ClearGrid(const QVector<int> &columns);
    QString IntegratedScript(int attemptsOfLast) const;
    int DecodeSpecialValue(const QByteArray &bytes);

    QString programDir_;
    TFileOperate *store_;
    ConsoleCore *core_ = nullptr;
    ui::TextGrid *grid_ = nullptr;
};

}  // namespace console
