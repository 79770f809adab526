// The view of "通道号与通道名": lays out the page's boxes, grids and list and
// forwards every event to ChannelTablesPage.
#pragma once
#include <QWidget>

#include "channeltables.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTreeWidget;

namespace console {

class TForm1;

class ChannelTablesView : public QWidget {
    Q_OBJECT
public:
    ChannelTablesView(ChannelTablesPage &page, const ConsoleState &state, QWidget *parent = nullptr);

    // Puts the view in the window's tab "通道号与通道名".
    static ChannelTablesView *Install(TForm1 &window, ChannelTablesPage &page, const ConsoleState &state);

    QPushButton *btnNameAndID = nullptr, *btnNameAndIDSelect = nullptr, *btnNameAndIDAll = nullptr,
                *btnNameAndIDNoAll = nullptr, *btnNameAndIDSelectAll = nullptr, *btnNameAndIDIni = nullptr,
                *btnNameAndIDOut = nullptr, *btnrzstrngrdNameAndIDOutSave = nullptr, *btnNameAndIDOutExcel = nullptr,
                *btnrzstrngrdNameAndIDOutSaveEXCEL = nullptr, *btnNameAndIDInClear = nullptr;
    QLabel *lblSheet = nullptr;
    QComboBox *cbbNameAndID = nullptr;
    QLineEdit *edtNameAndIDAdd = nullptr, *edtNameAndIDSelect = nullptr;
    QTableView *rzstrngrdNameAndIDIn = nullptr, *rzstrngrdNameAndIDOut = nullptr;
    QTreeWidget *lvNameAndIDIn = nullptr;

protected:
    // Delete in the target grid removes its current row.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *Grid(const ConsoleState &state, const QString &name);
    void ShowSheets();
    void ShowFiltered();
    void ShowTargetRow();

    ChannelTablesPage &page_;
    bool showing_ = false;
};

}  // namespace console
