// The page "参数配置": a device's numbered configuration tables read into
// the parameter grid and written back, by rows (0xFC/0xFB) or in blocks
// (0xFD/0xFE), and kept in parameter files or workbooks. Other pages'
// scripts use its grid through the step actions 3, 4, 6 and 7.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "consolecore.h"
#include "pagedescriptor.h"

namespace console {

class TFileOperate;

class ParameterPage : public QObject, public IPage {
    Q_OBJECT
public:
    ParameterPage(QString programDir, TFileOperate *store);
    bool Attach(ConsoleCore &core) override;
    // The tabs, grids and making of the page; its views come from Views(),
    // defined beside them, one per tab.
    static PageDescriptor Descriptor();
    static inline const QString kGrid = QStringLiteral("rzstrngrdParameterConfigure");
    // Owner of the block reads' and writes' progress: the tab's caption.
    static inline const QString kOwner = QStringLiteral("参数配置");
    static std::vector<ViewFactory> Views();

    static const QStringList kTables;  // cbbParameterConfigure
    void SetTable(const QString &text);
    const QString &Table() const;
    // "获取ID对应名称" is only for tables of channel IDs.
    bool LookupVisible() const;

    void ReadRows();     // "读取参数"
    void WriteRows();    // "配置参数"
    void ReadBlocks();   // "块读取参数"
    void WriteBlocks();  // "块配置参数"
    void LookupNames();  // "获取ID对应名称"
    void LoadMdb();      // "载入MDB"
    void SaveMdb();      // "保存MDB"
    void LoadExcel();    // "载入EXCEL"
    void SaveExcel();    // "保存EXCEL"

    // The most values one reply frame carries (4095 INFO characters): a
    // block this full asks for the next one.
    static constexpr int kFullBlockValues = 511;
    static constexpr int kFirstBlockChars = 1020;
    static constexpr int kLaterBlockChars = 1024;

    // What the runner asks of the page.
    QString TableWriteInfo();
    QString BlockWriteSteps(const QString &pause);
    // Block write data: header (total, without and with bits 0xF000) and the
    // values as 8 hex digits; cut into the INFO of each block.
    static QStringList BlockInfos(int table, const QVector<quint32> &values);

    // Step type 3 with another f2 than 1 (the history page's).
    std::function<void(int f2)> otherLookupAction;

signals:
    void changed();

private:
    bool DecodeRows(const QByteArray &frame, int word);
    bool DecodeBlock(const QByteArray &frame, int word);
    void BeginBlockProgress(const QString &title, ProgressModel::Count count, int total);
    void FillFromList();
    void GridToList();
    void CopyChannels(int f2);
    QString ConfigIni() const;
    bool UseStoreFile() const;

    QString programDir_;
    TFileOperate *store_;
    ConsoleCore *core_ = nullptr;
    ui::TextGrid *grid_ = nullptr;
};

}  // namespace console
