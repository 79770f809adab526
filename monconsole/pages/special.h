// The page "专用或特殊型命令": numbered INT and Ulong parameters, the unified
// configuration block, the device's serial-port state, the CDMA wiring, and
// the requests for the integrated-host data sets. One choice picks the
// command; "读取信息" reads into the special grid, "配置信息" / "配置参数"
// write. The integrated-host replies are decoded by the acquisition page's
// decoders into the same grid; this page only asks for them.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "consolecore.h"
#include "pagedescriptor.h"

namespace console {

class TFileOperate;

class SpecialPage : public QObject, public IPage {
    Q_OBJECT
public:
    SpecialPage(QString programDir, TFileOperate *store);
    bool Attach(ConsoleCore &core) override;
    // The tabs, grids and making of the page; its views come from Views(),
    // defined beside them, one per tab.
    static PageDescriptor Descriptor();
    static std::vector<ViewFactory> Views();

    // The items of "选择" (srdgrpSpecial), by index.
    static const QStringList kItems;  // shown through PageText
    enum Item {
        kInt = 0, kUlong = 1, kUnified = 2, kSerialState = 3, kHostData = 4, kHostAc = 5, kHostDc = 6,
        kHostHistoryAc = 7, kHostHistoryDc = 8, kCdma = 9, kMeterAc = 10, kMeterDc = 11,
    };
    // The items of rgSpecialConfigure for item 3 or 9 (empty for the others).
    static QStringList ConfigureItems(int item);

    static constexpr const char *kGridName = "rzstrngrdSpecial";
    static constexpr const char *kRecordGridName = "rzstrngrdSpecialS";

    // The controls as the user set them.
    int srdgrpSpecial = -1;        // none chosen yet
    int rgSpecialConfigure = -1;   // none chosen
    QString edt1SpecialChannels;   // "通道号："
    QString edt2edt1SpecialValue;  // "通道值："
    // "保存数据" of the record grid. The decoders that fill the record grid
    // read the tick; ShareRecordTick points this page at theirs.
    bool RecordTicked() const { return *recordTick_; }
    void SetRecordTicked(bool on) { *recordTick_ = on; }
    void ShareRecordTick(bool *tick) { recordTick_ = tick ? tick : &ownTick_; }

    // What the view shows for the chosen item.
    bool GridVisible() const;
    bool ChannelGroupVisible() const;  // items 0 and 1
    bool ReadVisible() const;          // "读取信息"
    bool WriteVisible() const;         // "配置信息"
    bool ConfigureVisible() const;     // rgSpecialConfigure
    const QVector<int> &Widths() const { return widths_; }

    ui::TextGrid &Grid() { return *grid_; }
    ui::TextGrid &RecordGrid() { return *record_; }

    void Choose(int item);           // srdgrpSpecialClick
    void ChooseConfigure(int index);
    void Read();                     // btnSpecialRClick
    void Write();                    // btnSpecialWClick ("配置信息", "配置参数")
    void RowClicked(int row);        // the grid: row into the channel group
    void LoadParameters();           // "载入参数"
    void SaveParameters();           // "保存参数"
    void SaveRecordWorkbook();       // "保存Excel" of the record grid
    void SaveRecordText();           // "保存Txt"
    void ClearRecord();              // "清除"

    // The step the item reads with, and the write step's head (INFO and "-;"
    // follow); empty when the item has none.
    static QString ReadStep(int item);
    static QString WriteStepHead(int item);

    // Write INFO of items 0 and 1 from the channel group; nullopt after a
    // message when a box holds no number the command can carry.
    std::optional<QString> IntInfo() const;
    std::optional<QString> UlongInfo() const;
    // Write INFO of item 2 from the grid; nullopt after a message.
    std::optional<QString> UnifiedInfo() const;

    // A Ulong value as typed: decimal (a six-digit or longer text counts as
    // its last five digits plus 100000 times the rest, which is the plain
    // number) or 0x hex, from -2147483648 to 4294967295, as its 32 bits.
    static std::optional<quint32> UlongValue(const QString &text);

signals:
    void changed();

private:
    bool DecodeInts(const QByteArray &frame);
    bool DecodeUlongs(const QByteArray &frame);
    bool DecodeUnified(const QByteArray &frame);
    void SetUpGrid(int cols, const QStringList &headers, const QVector<int> &widths, const QString &rowName);
    void NotNumber(const QString &text) const;

    QString programDir_;
    TFileOperate *store_;
    ConsoleCore *core_ = nullptr;
    ui::TextGrid *grid_ = nullptr;
    ui::TextGrid *record_ = nullptr;
    QVector<int> widths_{60, 120, 80};
    bool ownTick_ = false;
    bool *recordTick_ = &ownTick_;
};

}  // namespace console
