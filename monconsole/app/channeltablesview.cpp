/*
 * Builds the channel-table tab. Across the top are the sheet combo and the sub-device box. The
 * source grid sits over a checkable filter list on the left, and the target grid with its file
 * buttons is on the right. Each click or edit calls a ChannelTablesPage method or writes a page
 * field. Page signals call the Show methods, which rewrite the widgets from page state. showing_
 * is raised while those rewrites run, so the widget signals they cause are not sent back to the
 * page. View rows are one less than the page's grid rows.
 */
#include "channeltablesview.h"
#include "pageviews.h"
#include "viewparts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tform1.h"
#include "ui/languagemenu.h"

namespace console {

ChannelTablesView::ChannelTablesView(ChannelTablesPage &page, const ConsoleState &state, QWidget *parent)
    : QWidget(parent), page_(page) {
    auto *v = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    btnNameAndID = new QPushButton(views::Text::tr("载入通道ID配置(EXL)"));
    lblSheet = new QLabel(views::Text::tr("选择表："));
    cbbNameAndID = new QComboBox;
    cbbNameAndID->setMinimumContentsLength(8);
    ui::KeepText(cbbNameAndID);  // the channel workbook's sheet names
    edtNameAndIDAdd = new QLineEdit;
    edtNameAndIDAdd->setMaximumWidth(60);
    btnNameAndIDIni = new QPushButton(views::Text::tr("写入Ini文件"));
    top->addWidget(btnNameAndID);
    top->addWidget(lblSheet);
    top->addWidget(cbbNameAndID);
    top->addSpacing(12);
    top->addWidget(new QLabel(views::Text::tr("添加子设备编号：")));
    top->addWidget(edtNameAndIDAdd);
    top->addStretch();
    top->addWidget(btnNameAndIDIni);
    v->addLayout(top);

    // Source grid over the filter list on the left, the target on the right:
    // each grid gets the width its four columns need.
    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    // The grid's model and column widths come from the console state under the grid's object name.
    rzstrngrdNameAndIDIn = Grid(state, ChannelTablesPage::kSourceGrid);
    // A double click inserts the row; editing starts by typing or F2.
    rzstrngrdNameAndIDIn->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    left->addWidget(rzstrngrdNameAndIDIn, 3);

    auto *filter = new QGroupBox(views::Text::tr("筛选"));
    auto *f = new QGridLayout(filter);
    edtNameAndIDSelect = new QLineEdit;
    btnNameAndIDSelect = new QPushButton(views::Text::tr("筛选"));
    lvNameAndIDIn = new QTreeWidget;
    lvNameAndIDIn->setRootIsDecorated(false);
    lvNameAndIDIn->setHeaderLabels({views::Text::tr("通道名"), views::Text::tr("通道ID"), views::Text::tr("单位")});
    lvNameAndIDIn->setColumnWidth(0, 170);
    lvNameAndIDIn->setColumnWidth(1, 80);
    btnNameAndIDAll = new QPushButton(views::Text::tr("全选"));
    btnNameAndIDNoAll = new QPushButton(views::Text::tr("全不选"));
    btnNameAndIDSelectAll = new QPushButton(views::Text::tr("配置"));
    f->addWidget(edtNameAndIDSelect, 0, 0, 1, 3);
    f->addWidget(btnNameAndIDSelect, 0, 3);
    f->addWidget(lvNameAndIDIn, 1, 0, 1, 4);
    f->addWidget(btnNameAndIDAll, 2, 1);
    f->addWidget(btnNameAndIDNoAll, 2, 2);
    f->addWidget(btnNameAndIDSelectAll, 2, 3);
    f->setColumnStretch(0, 1);
    left->addWidget(filter, 2);
    body->addLayout(left, 1);

    auto *target = new QVBoxLayout;
    rzstrngrdNameAndIDOut = Grid(state, ChannelTablesPage::kTargetGrid);
    // The target grid is read-only here. Its rows change only through page calls such as inserting
    // checked rows or Delete.
    rzstrngrdNameAndIDOut->setEditTriggers(QAbstractItemView::NoEditTriggers);
    target->addWidget(rzstrngrdNameAndIDOut, 1);
    auto *files = new QHBoxLayout;
    btnNameAndIDOut = new QPushButton(views::Text::tr("载入MDB"));
    btnrzstrngrdNameAndIDOutSave = new QPushButton(views::Text::tr("保存MDB"));
    btnNameAndIDOutExcel = new QPushButton(views::Text::tr("载入EXCEL"));
    btnrzstrngrdNameAndIDOutSaveEXCEL = new QPushButton(views::Text::tr("保存EXCEL"));
    btnNameAndIDInClear = new QPushButton(views::Text::tr("清空"));
    for (QPushButton *b : {btnNameAndIDOut, btnrzstrngrdNameAndIDOutSave, btnNameAndIDOutExcel,
                           btnrzstrngrdNameAndIDOutSaveEXCEL, btnNameAndIDInClear})
        files->addWidget(b);
    target->addLayout(files);
    body->addLayout(target, 1);
    v->addLayout(body, 1);

    // The lambdas capture the page pointer and use this view as context, so their connections end
    // when the view is destroyed.
    ChannelTablesPage *p = &page_;
    connect(btnNameAndID, &QPushButton::clicked, this, [p] { p->LoadChannelWorkbook(); });
    connect(cbbNameAndID, &QComboBox::activated, this, [this, p](int i) {
        if (!showing_) p->ChooseSheet(i);
    });
    // The sub-device text is copied on every change, with no showing_ check, because no Show
    // method writes this box.
    connect(edtNameAndIDAdd, &QLineEdit::textChanged, this, [p](const QString &t) { p->subDevice = t; });
    // setText in the boxesChanged handler raises textChanged. The guard stops the page's own
    // filter text from being written back to it.
    connect(edtNameAndIDSelect, &QLineEdit::textChanged, this, [this, p](const QString &t) {
        if (!showing_) p->filterText = t;
    });
    connect(btnNameAndIDSelect, &QPushButton::clicked, this, [p] { p->Filter(); });
    connect(btnNameAndIDAll, &QPushButton::clicked, this, [p] { p->CheckAll(true); });
    connect(btnNameAndIDNoAll, &QPushButton::clicked, this, [p] { p->CheckAll(false); });
    connect(btnNameAndIDSelectAll, &QPushButton::clicked, this, [p] { p->InsertChecked(); });
    connect(btnNameAndIDIni, &QPushButton::clicked, this, [p] { p->WriteIni(); });
    connect(btnNameAndIDOut, &QPushButton::clicked, this, [p] { p->LoadDatabase(); });
    connect(btnrzstrngrdNameAndIDOutSave, &QPushButton::clicked, this, [p] { p->SaveDatabase(); });
    connect(btnNameAndIDOutExcel, &QPushButton::clicked, this, [p] { p->LoadWorkbook(); });
    connect(btnrzstrngrdNameAndIDOutSaveEXCEL, &QPushButton::clicked, this, [p] { p->SaveWorkbook(); });
    connect(btnNameAndIDInClear, &QPushButton::clicked, this, [p] { p->ClearTarget(); });
    // Grid rows count from the caption row, view rows from the first data row.
    connect(rzstrngrdNameAndIDIn, &QTableView::clicked, this, [p](const QModelIndex &i) { p->SourceClicked(i.row() + 1); });
    connect(rzstrngrdNameAndIDIn, &QTableView::doubleClicked, this,
            [p](const QModelIndex &i) { p->SourceDoubleClicked(i.row() + 1); });
    // ShowTargetRow moves the current index and so raises this signal; showing_ keeps that from
    // calling SetTargetRow again. An invalid index, such as one with no current row, is ignored.
    connect(rzstrngrdNameAndIDOut->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, p](const QModelIndex &i) {
                if (!showing_ && i.isValid()) p->SetTargetRow(i.row() + 1);
            });
    // Routes the grid's key presses through eventFilter below, so Delete reaches the page.
    rzstrngrdNameAndIDOut->installEventFilter(this);
    connect(lvNameAndIDIn, &QTreeWidget::itemChanged, this, [this, p](QTreeWidgetItem *item) {
        // setCheckState in ShowFiltered raises itemChanged, hence the guard. An item's top-level
        // index equals its position in Filtered(), because ShowFiltered adds the items in that
        // order.
        if (!showing_) p->SetChecked(lvNameAndIDIn->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });

    connect(&page_, &ChannelTablesPage::sheetsChanged, this, [this] { ShowSheets(); });
    connect(&page_, &ChannelTablesPage::filterChanged, this, [this] { ShowFiltered(); });
    connect(&page_, &ChannelTablesPage::targetRowChanged, this, [this] { ShowTargetRow(); });
    // Only the filter text is refreshed here, under showing_, so it is not copied back.
    connect(&page_, &ChannelTablesPage::boxesChanged, this, [this] {
        showing_ = true;
        edtNameAndIDSelect->setText(page_.filterText);
        showing_ = false;
    });
    // The first fill draws whatever state the page already has.
    ShowSheets();
    ShowFiltered();
    ShowTargetRow();
}

bool ChannelTablesView::eventFilter(QObject *watched, QEvent *event) {
    // Only Delete on the target grid is taken. Returning true keeps the grid from handling the
    // key. Every other key or object goes to the base filter.
    if (watched == rzstrngrdNameAndIDOut && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        page_.DeleteTargetRow();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QTableView *ChannelTablesView::Grid(const ConsoleState &state, const QString &name) {
    auto *view = new QTableView;
    view->setObjectName(name);
    // Views built with the same name share one model held by the state.
    view->setModel(state.Grid(name));
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(22);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    const QVector<int> widths = state.Widths(name);
    // Stored widths apply to as many columns as the list holds; any further columns keep their
    // default widths.
    for (int c = 0; c < widths.size(); ++c) view->setColumnWidth(c, widths[c]);
    // "序号 999" whole; the unit column takes what is left.
    view->setColumnWidth(0, std::max(view->columnWidth(0), view->fontMetrics().horizontalAdvance(QStringLiteral("序号 999")) + 12));
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

void ChannelTablesView::ShowSheets() {
    showing_ = true;
    // The combo is cleared and refilled under showing_, so the refill cannot pick a sheet on the
    // page.
    cbbNameAndID->clear();
    cbbNameAndID->addItems(page_.sheets.items);
    cbbNameAndID->setCurrentIndex(page_.sheets.current);
    showing_ = false;
    // The label is shown or hidden together with the combo.
    cbbNameAndID->setVisible(page_.sheets.visible);
    lblSheet->setVisible(page_.sheets.visible);
}

void ChannelTablesView::ShowFiltered() {
    showing_ = true;
    // The list is rebuilt from scratch each time, with a checkbox in column 0 holding each item's
    // checked flag.
    lvNameAndIDIn->clear();
    for (const ChannelTablesPage::FilterItem &i : page_.Filtered()) {
        auto *item = new QTreeWidgetItem(lvNameAndIDIn, {i.name, i.id, i.unit});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, i.checked ? Qt::Checked : Qt::Unchecked);
    }
    showing_ = false;
}

void ChannelTablesView::ShowTargetRow() {
    showing_ = true;
    // Page rows count the caption row, so page row 1 is view row 0. A TargetRow of 0 gives
    // index(-1, 1), which is invalid. Column 1 is the cell made current.
    const QModelIndex i = rzstrngrdNameAndIDOut->model()->index(page_.TargetRow() - 1, 1);
    rzstrngrdNameAndIDOut->setCurrentIndex(i);
    rzstrngrdNameAndIDOut->scrollTo(i);
    showing_ = false;
}

// Builds a view and hands it to the window under the caption of the page's first tab. If
// ReplacePage refuses it, the view is deleted and null is returned.
ChannelTablesView *ChannelTablesView::Install(TForm1 &window, ChannelTablesPage &page, const ConsoleState &state) {
    auto *view = new ChannelTablesView(page, state);
    if (window.ReplacePage(ChannelTablesPage::Descriptor().tabs.front().caption, view)) return view;
    delete view;
    return nullptr;
}

// The tables of the program folder load as the window is made.
std::vector<ViewFactory> ChannelTablesPage::Views() {
    return {[](IPage &p, ConsoleCore &core) -> QWidget * {
        // The factory's page is always a ChannelTablesPage, so the static_cast holds.
        auto &page = static_cast<ChannelTablesPage &>(p);
        // The view is built before loading, so its signal connections already exist when loading
        // raises sheetsChanged and the other signals.
        auto *view = new ChannelTablesView(page, core.state);
        page.LoadChannelWorkbook(false);
        return view;
    }};
}

}  // namespace console
