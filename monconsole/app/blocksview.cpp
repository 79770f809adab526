/*
 * Builds the widgets of the data-block page and the remote-control page and wires them to the page
 * objects. Edits go straight into page fields, and buttons call page methods. The data-block
 * page's changed signal redraws the receive memo. The remote-control view passes grid double
 * clicks to the page. It also gives the page's picker a showModal function, which runs a modal
 * dialog over the picker's grid for as long as the picker holds a close function that can end it.
 */
#include "blocksview.h"
#include "pageviews.h"
#include "viewparts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "blocks.h"

namespace console {

using views::Button;
using views::Table;

namespace {

// The picker's modal window over its grid; a double click picks.
void InstallPickerWindow(TFormExcelList &picker, QWidget *owner) {
    // The function is stored on the picker and run later, so the picker and the owner must outlive
    // every call. The dialog lives on the stack, and exec blocks until the dialog is accepted or
    // closed.
    picker.showModal = [&picker, owner] {
        // The parent is the owner's top-level window, so the modal dialog sits over the console
        // window rather than over the tab's widget.
        QDialog dialog(owner->window());
        dialog.setWindowTitle(picker.caption);
        dialog.setGeometry(picker.left, picker.top, picker.width, picker.height);
        auto *l = new QVBoxLayout(&dialog);
        auto *box = new QGroupBox(picker.caption);
        box->setObjectName(QStringLiteral("sgrpbxList"));
        auto *bl = new QVBoxLayout(box);
        // The dialog shows the picker's own table with its column widths. Rows are selected whole
        // and cells cannot be edited, since a double click is the pick.
        QTableView *grid = Table(picker.grid, QStringLiteral("rzstrngrdExcelList"), picker.columnWidths);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->horizontalHeader()->setStretchLastSection(true);
        bl->addWidget(grid);
        if (!picker.warning.isEmpty()) {
            auto *note = new QLabel(picker.warning);
            note->setObjectName(QStringLiteral("lblListWarning"));
            note->setWordWrap(true);
            bl->addWidget(note);
        }
        l->addWidget(box);
        // View rows count from the first data row, so FixedRows is added to get the grid row. With
        // one fixed row, a double click on view row 2 reports grid row 3.
        QObject::connect(grid, &QTableView::doubleClicked, &dialog,
                         [&picker](const QModelIndex &i) { picker.GridDoubleClick(i.row() + picker.grid.FixedRows()); });
        // close holds a reference to the stack dialog, so it is valid only while exec runs.
        picker.close = [&dialog] { dialog.accept(); };
        dialog.exec();
        // Cleared so that a later call of close cannot reach the destroyed dialog.
        picker.close = nullptr;
    };
}

}  // namespace

QWidget *MakeDataBlockView(DataBlockPage &page, ConsoleCore &core) {
    (void)core;
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    auto *top = new QHBoxLayout;
    auto *type = new QComboBox;
    type->setObjectName(QStringLiteral("cbbPieceDataType"));
    type->setEditable(true);
    type->addItems(PageTexts(DataBlockPage::kTypes));
    // No list item is chosen at first. The page's saved text is then put in as typed text, so a
    // type name that is not in the list still shows.
    type->setCurrentIndex(-1);
    type->setEditText(page.cbbPieceDataTypeText);
    type->setMinimumWidth(120);
    auto *size = new QLineEdit(page.edtPieceDataSize);
    size->setObjectName(QStringLiteral("edtPieceDataSize"));
    top->addWidget(new QLabel(views::Text::tr("数据类型")));
    top->addWidget(type);
    top->addWidget(new QLabel(views::Text::tr("块的大小")));
    top->addWidget(size);
    top->addWidget(Button(views::Text::tr("读块数据"), QStringLiteral("btnPieceDataR"), w, [&page] { page.ReadBlock(); }));
    top->addWidget(Button(views::Text::tr("写块数据"), QStringLiteral("btnPieceDataW"), w, [&page] { page.WriteBlock(); }));
    top->addStretch();
    QObject::connect(type, &QComboBox::activated, w, [&page, type](int i) {
        page.cbbPieceDataTypeIndex = i;
        page.cbbPieceDataTypeText = type->itemText(i);
    });
    // Typing over the box leaves no item chosen: the text is the type.
    QObject::connect(type, &QComboBox::editTextChanged, w, [&page, type](const QString &t) {
        page.cbbPieceDataTypeText = t;
        // findText gives -1 when the text matches no item exactly. Typed text that equals an
        // item's text still records that item's index.
        page.cbbPieceDataTypeIndex = type->findText(t, Qt::MatchExactly);
    });
    QObject::connect(size, &QLineEdit::textEdited, w, [&page](const QString &t) { page.edtPieceDataSize = t; });

    auto *sendBox = new QGroupBox(views::Text::tr("发送数据"));
    auto *sl = new QVBoxLayout(sendBox);
    auto *send = new QPlainTextEdit(page.mmoPieceDataW);
    send->setObjectName(QStringLiteral("mmoPieceDataW"));
    sl->addWidget(send);
    QObject::connect(send, &QPlainTextEdit::textChanged, w, [&page, send] { page.mmoPieceDataW = send->toPlainText(); });
    auto *recvBox = new QGroupBox(views::Text::tr("接收数据"));
    auto *rl = new QVBoxLayout(recvBox);
    auto *recv = new QPlainTextEdit;
    recv->setObjectName(QStringLiteral("mmoPieceDataR"));
    recv->setReadOnly(true);
    rl->addWidget(recv);
    v->addLayout(top);
    v->addWidget(sendBox, 1);
    v->addWidget(recvBox, 1);
    // The receive memo is rebuilt from the page's received lines joined by newlines: once now, and
    // again on each changed signal.
    auto show = [&page, recv] { recv->setPlainText(page.mmoPieceDataR.join(QLatin1Char('\n'))); };
    QObject::connect(&page, &DataBlockPage::changed, w, show);
    show();
    return w;
}

QWidget *MakeRemoteControlView(RemoteControlPage &page, ConsoleCore &core) {
    (void)core;
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    auto *choice = new QGroupBox(views::Text::tr("选择"));
    choice->setObjectName(QStringLiteral("srdgrpControl"));
    auto *cl = new QVBoxLayout(choice);
    auto *modes = new QButtonGroup(w);
    // Each radio button's id is its index in kModes, so idClicked hands Choose that same index.
    for (int i = 0; i < RemoteControlPage::kModes.size(); ++i) {
        auto *r = new QRadioButton(PageText(RemoteControlPage::kModes[i]));
        modes->addButton(r, i);
        cl->addWidget(r);
    }
    cl->addWidget(Button(views::Text::tr("发送"), QStringLiteral("suiButtonControl"), w, [&page] { page.Send(); }));
    cl->addStretch();
    QObject::connect(modes, &QButtonGroup::idClicked, w, [&page](int i) { page.Choose(i); });
    QTableView *grid = Table(page.Grid(), RemoteControlPage::kGrid, {40, 120, 80});
    // The page gets the column, the grid row (view row plus fixed rows) and the left and top of
    // the window's outer frame.
    QObject::connect(grid, &QTableView::doubleClicked, w, [&page, w](const QModelIndex &i) {
        const QRect main = w->window()->frameGeometry();
        page.CellDoubleClicked(i.column(), i.row() + page.Grid().FixedRows(), main.left(), main.top());
    });
    InstallPickerWindow(page.picker, w);
    h->addWidget(choice);
    h->addWidget(grid, 1);
    return w;
}

// Each page's list holds exactly one factory, which wraps its maker function.
std::vector<ViewFactory> DataBlockPage::Views() { return {ViewOf<DataBlockPage, MakeDataBlockView>}; }

std::vector<ViewFactory> RemoteControlPage::Views() { return {ViewOf<RemoteControlPage, MakeRemoteControlView>}; }

}  // namespace console
