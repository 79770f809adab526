// Two small pages. "数据块处理" reads one raw block of a device (history data
// or the history channel-ID table) and writes one block typed as hex text;
// both go out at once, without a step, so there is no retry. "遥控" switches
// an output by a character command (0x45) or a string command (0x30) and
// says "遥控成功" once the device confirms.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "consolecore.h"
#include "pagedescriptor.h"
#include "tools/dialogs.h"

namespace console {

class DataBlockPage : public QObject, public IPage {
    Q_OBJECT
public:
    bool Attach(ConsoleCore &core) override;
    // The tabs, grids and making of the page; its views come from Views(),
    // defined beside them, one per tab.
    static PageDescriptor Descriptor();
    static std::vector<ViewFactory> Views();

    static const QStringList kTypes;  // cbbPieceDataType: type 0 and type 1; shown through PageText

    // The controls as the user set them.
    int cbbPieceDataTypeIndex = -1;                             // no item chosen
    QString cbbPieceDataTypeText = QStringLiteral("0");         // its text then
    QString edtPieceDataSize = QStringLiteral("1024");          // "块的大小"
    QString mmoPieceDataW;                                      // "发送数据", as typed
    QStringList mmoPieceDataR;                                  // "接收数据", one line per block

    void ReadBlock();   // btnPieceDataRClick "读块数据"
    void WriteBlock();  // btnPieceDataWClick "写块数据"
    void ClearReceived();

    // The INFO of a request; nullopt after a message.
    std::optional<QString> ReadInfo() const;
    std::optional<QString> WriteInfo() const;

signals:
    void changed();

private:
    std::optional<int> Type() const;
    int Size() const;
    bool DecodeBlock(const QByteArray &frame);

    ConsoleCore *core_ = nullptr;
};

class RemoteControlPage : public QObject, public IPage {
    Q_OBJECT
public:
    // configIni lists the channels of the picker (section rzstrngrdControl).
    explicit RemoteControlPage(const QString &configIni);
    bool Attach(ConsoleCore &core) override;
    // The tabs, grids and making of the page; its views come from Views(),
    // defined beside them, one per tab.
    static PageDescriptor Descriptor();
    static inline const QString kGrid = QStringLiteral("rzstrngrdControl");
    static std::vector<ViewFactory> Views();

    static const QStringList kModes;  // srdgrpControl; shown through PageText
    enum Mode { kCharCommand = 0, kStringCommand = 1 };
    int srdgrpControl = -1;

    ui::TextGrid &Grid() { return *grid_; }
    // The channel picker; its window sets showModal and close.
    TFormExcelList picker;

    void Choose(int mode);  // srdgrpControlClick
    // suiButtonControlClick "发送": asks first (confirm, or the prompts'
    // question when unset), naming the output and the state.
    void Send();
    std::function<bool(const QString &text)> confirm;
    QString ConfirmText() const;
    // The grid cell (col, row) double-clicked; row 1, column 2 in string
    // mode asks the picker, placed by the main window's corner.
    void CellDoubleClicked(int col, int row, int mainLeft = 0, int mainTop = 0);

    // The step script of the chosen mode; nullopt after a message.
    std::optional<QString> Script() const;

signals:
    void changed();

private:
    ConsoleCore *core_ = nullptr;
    ui::TextGrid *grid_ = nullptr;
};

}  // namespace console
