// The logic of two small modal dialogs: the workbook list dialog, which
// the remote-control page uses as its channel picker (mode 2001, entries
// from Config.ini section rzstrngrdControl), and the channel dialog
// "选择保存通道" that ticks the fields a stream file shows and saves. Their
// windows only lay out and forward.
#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/textgrid.h"

namespace console {

class TFormExcelList {
    Q_DECLARE_TR_FUNCTIONS(TFormExcelList)

public:
    explicit TFormExcelList(QString configIni);

    int mode = 0;
    QString result;  // preset by the caller, the picked channel afterwards
    ui::TextGrid grid{2, 2, 1};  // rzstrngrdExcelList
    QString caption;
    int left = 0, top = 0, width = 0, height = 0;
    QVector<int> columnWidths;
    // Why the channel list was not read as stored (its count out of range,
    // ...); empty when it was.
    QString warning;
    static constexpr int kMaxChannels = 10000;

    // The show routine: prepares the dialog for the mode, then runs the
    // window's modal loop (showModal), which returns when it closes.
    void Show(int mainLeft, int mainTop);
    void Prepare(int mainLeft, int mainTop);
    // Copies column 0 of the row into the result and closes.
    void GridDoubleClick(int row);

    std::function<void()> showModal;
    std::function<void()> close;

private:
    QString configIni_;
};

class TfrmChannel {
public:
    // Flags: element 0 the changed flag, 1..n one per item (1 ticked).
    void Clear() { items.clear(), ticks.clear(); }
    void AddItem(const QString &caption, bool ticked) { items << caption, ticks << ticked; }
    void SetFlags(std::vector<uint8_t> *flags) { flags_ = flags; }

    void SelectAll();  // "全选"
    void ClearAll();   // "全清"
    // "确定": flags follow the ticks; element 0 becomes 1 when one changed.
    void Confirm();

    QStringList items;
    QVector<bool> ticks;
    std::function<void()> close;
    // Shown as QCoreApplication::translate("console::TfrmChannel", kCaption).
    static constexpr const char *kCaption = QT_TRANSLATE_NOOP("console::TfrmChannel", "选择保存通道");

private:
    std::vector<uint8_t> *flags_ = nullptr;
};

}  // namespace console
