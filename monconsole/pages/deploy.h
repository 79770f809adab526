// The page "下载配置表": command lists per equipment type and version kept
// in Config/DeployConfig.ini, run in one operation as step scripts ("一键操作")
// and edited, backed up, exported and imported ("一键操作配置").
#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "consolecore.h"
#include "pagedescriptor.h"
#include "deploylist.h"

namespace console {

class DeployPage : public QObject, public IPage {
    Q_OBJECT
public:
    // programDir holds Config/DeployConfig.ini and Templet/Templet1.ini.
    DeployPage(QString programDir, std::function<QDateTime()> now = {});
    bool Attach(ConsoleCore &core) override;
    // The tabs, grids and making of the page; its views come from Views(),
    // defined beside them, one per tab.
    static PageDescriptor Descriptor();
    static std::vector<ViewFactory> Views();

    DeployList &List() { return list_; }
    QString ConfigDir() const;

    static const QStringList kRepeatTimes;  // cbbDeployTime: "1000" ... "8000"
    static const QStringList kNextTimes;    // cbbDeployNextTime: "0" ... "8000"
    static const QStringList kDefaultOrders;
    static const QStringList kDefaultNote;

    // Run group "一键操作".
    QStringList equipments;  // cbbDeployEquipment (and cbbDeployEquipment1)
    int cbbDeployEquipment = -1;
    QStringList versions;  // cbbDeployVersion
    int cbbDeployVersion = -1;
    QString edtDeployListNum;
    QStringList mmoDeployNote;

    // Editing group "一键操作配置".
    bool editingVisible = false;
    int cbbDeployEquipment1 = -1;
    QStringList versions1;  // cbbDeployVersion1
    int cbbDeployVersion1 = -1;
    QString edtDeployEquipment2, edtDeployVersion2;
    QStringList orders;  // cbbDeployOrder
    int cbbDeployOrder = -1;
    int cbbDeployTime = 0;      // index into kRepeatTimes
    int cbbDeployNextTime = 2;  // index into kNextTimes ("1000")
    QString edtDeployName, edtDeployPam;
    QStringList mmoDeployNote1 = kDefaultNote;
    bool locked = false;  // "锁住信息"
    int selectedKey = 0;  // the grid row clicked: key 1 ... Count, 0 none
    ui::TextGrid *rzstrngrdDeploy = nullptr;  // key number, stored line
    // Buttons that wait for a selection or are revealed.
    bool addVersionEnabled = false, alterEquipmentEnabled = false;
    bool addLineEnabled = false, alterVersionEnabled = false, deleteVersionEnabled = false;
    bool alterLineEnabled = false, deleteLineEnabled = false;
    bool fileButtonVisible = false;    // "打开文件"
    bool importButtonVisible = false;  // "导入init文件"

    // Loads the equipment and template lists (start-up, after equipment changes).
    void Load();
    void EquipmentChosen(int index);  // cbbDeployEquipment
    void VersionChosen(int index);    // cbbDeployVersion
    void Run();                       // "一键操作"
    void Stop();                      // "停止操作"

    void EditEquipmentChosen(int index);  // cbbDeployEquipment1
    void EditVersionChosen(int index);    // cbbDeployVersion1
    void LineClicked(int key);            // rzstrngrdDeploy
    void OrderChosen(int index);          // cbbDeployOrder
    void ChooseFile();                    // "打开文件"
    void AddLine();                       // "增加"
    void AlterLine();                     // "修改"
    void DeleteLine();                    // "删除"
    void AddEquipment();                  // "增加设备"
    void AlterEquipment();                // "修改设备"
    void AddVersion();                    // "增加版本"
    void AlterVersion();                  // "修改版本"
    void DeleteVersion();                 // "删除版本"
    void WriteSettings();                 // "写入"
    void BackupIni();                     // "备份ini文件"
    void ImportIni();                     // "导入init文件"
    void ExportList();                    // "导出此配置"

    // The section of the run group's and of the editing group's choice.
    QString RunSection() const;
    QString EditSection() const;

signals:
    void changed();

private:
    void Message(const QString &text);
    // What the list could not take from the file as stored.
    void ReportNotes();
    bool Missing() const { return !list_.Exists(); }
    QString Equipment(int index) const { return equipments.value(index); }
    void LoadEditVersions();
    void LoadEditList();
    // The line the editors describe; empty after a message.
    QString EditedLine();
    void ReportFailure();

    QString programDir_;
    std::function<QDateTime()> now_;
    DeployList list_;
    ConsoleCore *core_ = nullptr;
};

}  // namespace console
