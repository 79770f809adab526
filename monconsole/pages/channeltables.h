// The tab "通道号与通道名" of "辅助工具": the channel-ID workbook into the
// source grid, filter and check list, a device's channel list composed in
// the target grid (with its sub-device number), the ChannelName section of
// Config.ini, and the target as parameter file or workbook. The view only
// lays out and forwards; every button is a method here.
#pragma once
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

#include "channeltablefiles.h"
#include "consolecore.h"
#include "pagedescriptor.h"

namespace console {

class TFileOperate;

class ChannelTablesPage : public QObject, public IPage {
    Q_OBJECT
public:
    // programDir holds Config/ and Templet/; the file store serves the
    // parameter-file dialogs.
    ChannelTablesPage(QString programDir, TFileOperate &store);
    bool Attach(ConsoleCore &core) override;
    // The tabs, grids and making of the page; its views come from Views(),
    // defined beside them, one per tab.
    static PageDescriptor Descriptor();
    static inline const QString kSourceGrid = QStringLiteral("rzstrngrdNameAndIDIn");
    static inline const QString kTargetGrid = QStringLiteral("rzstrngrdNameAndIDOut");
    static std::vector<ViewFactory> Views();

    struct FilterItem {
        QString name, id, unit;
        bool checked = false;
    };

    // Boxes as typed.
    QString subDevice;   // edtNameAndIDAdd "添加子设备编号："
    QString filterText;  // edtNameAndIDSelect

    SheetBox sheets;        // cbbNameAndID "选择表："
    SheetBox streamSheets;  // the stream-file viewer's sheet box, filled by the same button

    const std::vector<FilterItem> &Filtered() const { return filtered_; }
    int TargetRow() const { return targetRow_; }
    void SetTargetRow(int row);

    ui::TextGrid &Source() { return *in_; }
    ui::TextGrid &Target() { return *out_; }

    // The channel-ID workbook: Config/通道号ID配置表.xls, else .xlsx.
    QString ChannelWorkbookPath() const;

    // "载入通道ID配置(EXL)"; at window creation byUser is false and a missing
    // workbook is only noted in the memo.
    void LoadChannelWorkbook(bool byUser = true);
    // cbbNameAndID: sheet index from 0.
    void ChooseSheet(int index);
    // Source grid: a click copies the name into the filter box, a double
    // click inserts the row into the target.
    void SourceClicked(int row);
    void SourceDoubleClicked(int row);
    // "筛选", "全选" / "全不选", a check box, "配置".
    void Filter();
    void CheckAll(bool on);
    void SetChecked(int item, bool on);
    void InsertChecked();
    // "写入Ini文件".
    void WriteIni();
    // "载入MDB", "保存MDB", "载入EXCEL", "保存EXCEL", "清空", Delete key.
    void LoadDatabase();
    void SaveDatabase();
    void LoadWorkbook();
    void SaveWorkbook();
    void ClearTarget();
    void DeleteTargetRow();

    // The full ID of a target row: the sub-device number (decimal 0-255) in
    // two hex digits and the source ID padded to six digits; the source ID
    // alone when the box is empty. Nullopt when the box holds no such number.
    static std::optional<QString> FullChannelId(const QString &subDeviceBox, const QString &sourceId);
    // Inserts at the current target row, moving filled rows down; false when
    // name or ID is empty or the sub-device box is wrong (then said).
    bool InsertIntoTarget(const QString &name, const QString &id, const QString &unit);

signals:
    void sheetsChanged();
    void filterChanged();
    void boxesChanged();
    void targetRowChanged();

private:
    void LoadSheet(int sheet);
    void Say(const QString &text);
    void NumberRow(ui::TextGrid &g, int row) const;
    bool RowFilled(int row) const;

    QString programDir_;
    TFileOperate &store_;
    ConsoleState *state_ = nullptr;
    ui::IPrompts *prompts_ = nullptr;
    ui::TextGrid *in_ = nullptr;
    ui::TextGrid *out_ = nullptr;
    std::vector<FilterItem> filtered_;
    int targetRow_ = 1;
    bool badBoxSaid_ = false;
};

}  // namespace console
