/*
 * Lays out the linkage page: a table-number chooser with read, write, save and load buttons, and
 * an input list edited in place through a combo-box delegate. It also holds a read-only output
 * list, where a click selects that output in the ExpressionEditor, and the expression group.
 * Widget edits go to LinkagePage or ExpressionEditor, and each object's changed signal refreshes
 * its own part of the view. The choose-in tree is rebuilt in place under a shared flag, so the
 * refresh doesn't echo check states back to the editor.
 */
#include "linkageview.h"
#include "pageviews.h"
#include "progressview.h"
#include "viewparts.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "linkage.h"

namespace console {

using views::Button;
using views::Table;

namespace {

QTableView *List(ui::TextGrid *grid, const QString &name, const QVector<int> &widths) {
    auto *view = new QTableView;
    view->setObjectName(name);
    view->setModel(grid);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(21);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < widths.size(); ++c) view->setColumnWidth(c, widths[c]);
    view->horizontalHeader()->setStretchLastSection(true);
    // Long captions over narrow number columns: two lines.
    view->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter) | Qt::Alignment(Qt::TextWordWrap));
    // A fixed 40-pixel height leaves room for the wrapped two-line captions.
    view->horizontalHeader()->setFixedHeight(40);
    return view;
}

// The shared drop-down of the input list: the column's choices over the
// cell, its text into the cell when it closes.
class InCellEditor : public QStyledItemDelegate {
public:
    InCellEditor(LinkagePage &page, QObject *parent) : QStyledItemDelegate(parent), page_(page) {}
    // A new combo is built for each edit; its choices depend only on the column.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override {
        auto *box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("cbblvListViewInPublic"));
        box->setEditable(true);
        // The cells hold the device's own words; their choices read the same.
        box->addItems(LinkagePage::CellChoices(index.column()));
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        // The box is editable, so a cell text that isn't among the choices still shows as is.
        static_cast<QComboBox *>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override {
        // The model is not written here; the page takes the text and the row, passed as the model
        // row plus one.
        page_.CommitInCell(index.row() + 1, index.column(), static_cast<QComboBox *>(editor)->currentText());
    }

private:
    LinkagePage &page_;
};

}  // namespace

QWidget *MakeLinkageView(LinkagePage &page, ConsoleCore &core) {
    ExpressionEditor &ed = *page.editor;
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);

    auto *top = new QHBoxLayout;
    auto *table = new QComboBox;
    table->setObjectName(QStringLiteral("cbbTableNo"));
    table->setEditable(true);
    table->addItems(LinkagePage::kTables);
    top->addWidget(new QLabel(views::Text::tr("选择表号：")));
    top->addWidget(table);
    top->addWidget(Button(views::Text::tr("读取参数"), w, [&page] { page.Read(); }));
    top->addWidget(Button(views::Text::tr("配置参数"), w, [&page] { page.Write(); }));
    top->addWidget(Button(views::Text::tr("保存参数"), w, [&page] { page.Save(); }));
    top->addWidget(Button(views::Text::tr("载入参数"), w, [&page] { page.Load(); }));
    top->addStretch();
    v->addLayout(top);
    // Setting the combo from showPage also emits currentTextChanged; the equality check stops the
    // page's own value from calling SetTable again.
    QObject::connect(table, &QComboBox::currentTextChanged, w, [&page](const QString &t) {
        if (t != page.cbbTableNo) page.SetTable(t);
    });

    auto *lists = new QHBoxLayout;
    auto *inBox = new QGroupBox(views::Text::tr("开关量输入"));
    auto *il = new QVBoxLayout(inBox);
    QTableView *in = List(page.lvListViewIn, QStringLiteral("lvListViewIn"), {60, 108, 70});
    in->setItemDelegate(new InCellEditor(page, in));
    // CurrentChanged opens the drop-down as soon as a cell becomes current, by click or arrow key.
    in->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                        QAbstractItemView::EditKeyPressed);
    il->addWidget(in);
    auto *inButtons = new QHBoxLayout;
    inButtons->addWidget(Button(views::Text::tr("全部一般关联"), w, [&page] { page.AllGeneral(); }));
    inButtons->addWidget(Button(views::Text::tr("全部无关联"), w, [&page] { page.AllNone(); }));
    inButtons->addStretch();
    il->addLayout(inButtons);

    auto *outBox = new QGroupBox(views::Text::tr("开关量输出"));
    auto *ol = new QVBoxLayout(outBox);
    QTableView *out = List(page.lvListViewOut, QStringLiteral("lvListViewOut"), {60, 56, 50, 40, 84});
    out->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ol->addWidget(out);
    // As with the input cells, the editor gets the model row plus one.
    QObject::connect(out, &QTableView::clicked, w, [&ed](const QModelIndex &i) { ed.Select(i.row() + 1); });
    lists->addWidget(inBox, 5);
    lists->addWidget(outBox, 6);
    v->addWidget(views::MarkCaption(core.state, LinkagePage::kMark, {in, out}));
    v->addLayout(lists, 1);

    auto *exprBox = new QGroupBox(views::Text::tr("输出表达式"));
    auto *el = new QGridLayout(exprBox);
    auto *outNo = new QLineEdit;
    outNo->setObjectName(QStringLiteral("edtEdtOutNo"));
    outNo->setReadOnly(true);
    auto *outStat = new QComboBox;
    outStat->setObjectName(QStringLiteral("cbbOutStat"));
    outStat->addItems(PageTexts(LinkagePage::kOutStates));
    auto *op = new QComboBox;
    op->setObjectName(QStringLiteral("cbbOutConnection"));
    op->addItems(ExpressionEditor::kOperators);
    el->addWidget(new QLabel(views::Text::tr("路号 ：")), 0, 0);
    el->addWidget(outNo, 0, 1);
    el->addWidget(new QLabel(views::Text::tr("输出告警状态：")), 1, 0);
    el->addWidget(outStat, 1, 1);
    el->addWidget(new QLabel(views::Text::tr("关系 ：")), 2, 0);
    el->addWidget(op, 2, 1);
    auto *choose = new QTreeWidget;
    choose->setObjectName(QStringLiteral("lvChooseIn"));
    choose->setRootIsDecorated(false);
    choose->setHeaderLabels({views::Text::tr("路号"), views::Text::tr("名称")});
    choose->setColumnWidth(0, 70);
    choose->setContextMenuPolicy(Qt::ActionsContextMenu);
    choose->setMaximumHeight(150);
    auto *del = new QAction(views::Text::tr("删除此路通道"), choose);
    choose->addAction(del);
    auto *chooseBox = new QGroupBox(views::Text::tr("选择关联输入"));
    auto *cl = new QGridLayout(chooseBox);
    cl->addWidget(choose, 0, 0, 1, 2);
    cl->addWidget(Button(views::Text::tr("全选"), w, [&ed] { ed.CheckAll(true); }), 1, 0);
    cl->addWidget(Button(views::Text::tr("清空"), w, [&ed] { ed.CheckAll(false); }), 1, 1);
    auto *derived = new QComboBox;
    derived->setObjectName(QStringLiteral("cbbChooseIn"));
    derived->addItems(PageTexts(ExpressionEditor::kDerived));
    el->addWidget(new QLabel(views::Text::tr("增加关联输入")), 3, 0);
    el->addWidget(derived, 3, 1);
    // With an empty combo, currentIndex is -1 and value() returns a default-constructed entry.
    el->addWidget(Button(views::Text::tr("增加"), w, [&ed, derived] { ed.Add(ExpressionEditor::kDerived.value(derived->currentIndex())); }), 4, 1);
    el->setRowStretch(5, 1);
    el->addWidget(chooseBox, 0, 2, 6, 1);
    el->setColumnStretch(2, 1);
    v->addWidget(exprBox);

    // activated fires only on user picks, so showEditor's setCurrentIndex never reaches the
    // editor.
    QObject::connect(outStat, &QComboBox::activated, w, [&ed, outStat](int) { ed.SetOutState(outStat->currentText()); });
    QObject::connect(op, &QComboBox::activated, w, [&ed, op](int) { ed.SetOperator(op->currentText()); });
    QObject::connect(del, &QAction::triggered, w, [&ed, choose] {
        // With no current item, indexOfTopLevelItem gives -1, which is passed to Delete as it is.
        ed.Delete(choose->indexOfTopLevelItem(choose->currentItem()));
    });
    // The flag is shared so the itemChanged handler and showEditor see the same value for the
    // view's lifetime.
    auto refreshing = std::make_shared<bool>(false);
    QObject::connect(choose, &QTreeWidget::itemChanged, w, [&ed, choose, refreshing](QTreeWidgetItem *item, int) {
        // setText and setCheckState in showEditor emit itemChanged; the flag drops those, so only
        // user checks reach the editor.
        if (!*refreshing) ed.SetChecked(choose->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });

    auto showEditor = [&ed, outNo, outStat, op, choose, refreshing] {
        *refreshing = true;
        const QSignalBlocker b1(outStat), b2(op);
        outNo->setText(ed.edtEdtOutNo);
        // indexOf gives -1 for an unknown text, which leaves the combo with no selection.
        outStat->setCurrentIndex(LinkagePage::kOutStates.indexOf(ed.cbbOutStat));
        op->setCurrentIndex(ExpressionEditor::kOperators.indexOf(ed.cbbOutConnection));
        // Rows change in place: a row may be the one whose signal got us here.
        const int rows = static_cast<int>(ed.lvChooseIn.size());
        while (choose->topLevelItemCount() > rows) delete choose->takeTopLevelItem(choose->topLevelItemCount() - 1);
        while (choose->topLevelItemCount() < rows) new QTreeWidgetItem(choose);
        // For example, with 5 items and 3 rows, the last two items are deleted and the first three
        // are rewritten.
        for (int i = 0; i < rows; ++i) {
            const ChooseInRow &r = ed.lvChooseIn[static_cast<size_t>(i)];
            QTreeWidgetItem *item = choose->topLevelItem(i);
            item->setText(0, QString::number(r.number));
            item->setText(1, r.name);
            item->setCheckState(0, r.checked ? Qt::Checked : Qt::Unchecked);
        }
        *refreshing = false;
    };
    auto showPage = [&page, table] {
        // The text is set only when it differs, avoiding a needless currentTextChanged.
        if (table->currentText() != page.cbbTableNo) table->setCurrentText(page.cbbTableNo);
    };
    QObject::connect(&ed, &ExpressionEditor::changed, w, showEditor);
    QObject::connect(&page, &LinkagePage::changed, w, showPage);
    // Fills both parts once before any changed signal arrives.
    showEditor();
    showPage();
    return w;
}

std::vector<ViewFactory> LinkagePage::Views() { return {ViewOf<LinkagePage, MakeLinkageView>}; }

}  // namespace console
