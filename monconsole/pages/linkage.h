// The page "开关量输入输出连动": the 24 switch inputs (state property, alarm
// delay, arming relation) and 24 outputs (alarm state, expression) of one
// of the device's nine linkage tables, read (0xFC0F) and written (0xFB0F)
// through the step runner, and kept in parameter files.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "consolecore.h"
#include "pagedescriptor.h"
#include "linkageexpr.h"

namespace console {

class TFileOperate;

class LinkagePage : public QObject, public IPage {
    Q_OBJECT
public:
    explicit LinkagePage(TFileOperate *store);
    bool Attach(ConsoleCore &core) override;
    // The tabs, grids and making of the page; its views come from Views(),
    // defined beside them, one per tab.
    // The mark of its lists (design data until a read, stale after a drop).
    static inline const QString kMark = QStringLiteral("开关量输入输出连动");
    static PageDescriptor Descriptor();
    static std::vector<ViewFactory> Views();

    static const QStringList kTables;          // cbbTableNo
    // Shown through PageText; the cells keep these texts.
    static const QStringList kStateTexts;      // column 1 choices
    static const QStringList kRelationTexts;   // column 3 choices
    static const QStringList kOutStates;       // cbbOutStat
    static const QStringList kDatabaseNames;   // Parameter1 of the 29 file rows

    QString cbbTableNo = QStringLiteral("1");
    ui::TextGrid *lvListViewIn = nullptr;   // rows 1-24: 输入N路
    ui::TextGrid *lvListViewOut = nullptr;  // rows 1-24: 输出N路
    std::unique_ptr<ExpressionEditor> editor;

    void SetTable(const QString &text);
    void Read();        // "读取参数"
    void Write();       // "配置参数"
    void Save();        // "保存参数"
    void Load();        // "载入参数"
    void AllGeneral();  // "全部一般关联"
    void AllNone();     // "全部无关联"

    // The cell editor of the input list: what its drop-down offers for a
    // column (column 0 is not editable), and the text it leaves in a cell.
    static QStringList CellChoices(int col);
    bool CommitInCell(int row, int col, const QString &text);

    // The 29 items of the linkage text from the lists; false (why says
    // which cell) when a cell cannot be sent as it stands.
    bool BuildItems(QStringList &items, QString &why) const;
    // The write's INFO: 001D, "2C", the linkage text as hex; null when refused.
    QString WriteInfo();
    bool Decode(const QByteArray &frame);

signals:
    void changed();

private:
    void ClearLists();
    // Items 2-29 of a linkage text into the lists; false at the first
    // item that does not convert (the lists stay as far as they were filled).
    bool FillItems(const QStringList &items, int first);
    int TableNumber() const;

    TFileOperate *store_;
    ConsoleCore *core_ = nullptr;
};

}  // namespace console
