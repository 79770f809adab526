/*
 * Builds the view of SpecialPage. On the left is a radio list of SpecialPage::kItems. On the right
 * are the command buttons, a channel/value group, a three-way configure choice, the special grid
 * and a record box with its own grid. Each control forwards to a page method or writes a page
 * field. The `show` lambda runs on every SpecialPage::changed and once at the end, pulling
 * visibility, configure captions, column widths, edit text and the record tick back from the page.
 */
#include "specialview.h"
#include "pageviews.h"
#include "viewparts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "special.h"

namespace console {

using views::Button;
using views::Table;

QWidget *MakeSpecialView(SpecialPage &page, ConsoleCore &core) {
    (void)core;
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);

    auto *choice = new QGroupBox(views::Text::tr("选择"));
    choice->setObjectName(QStringLiteral("srdgrpSpecial"));
    auto *cl = new QVBoxLayout(choice);
    auto *items = new QButtonGroup(w);
    // The button id is the index into kItems, so idClicked hands the page that same index.
    for (int i = 0; i < SpecialPage::kItems.size(); ++i) {
        auto *r = new QRadioButton(PageText(SpecialPage::kItems[i]));
        items->addButton(r, i);
        cl->addWidget(r);
    }
    cl->addStretch();
    QObject::connect(items, &QButtonGroup::idClicked, w, [&page](int i) { page.Choose(i); });

    auto *right = new QVBoxLayout;
    auto *buttons = new QHBoxLayout;
    // `read` and `write` are kept because `show` toggles their visibility.
    auto *read = Button(views::Text::tr("读取信息"), QStringLiteral("btnSpecialR"), w, [&page] { page.Read(); });
    auto *write = Button(views::Text::tr("配置信息"), QStringLiteral("btnSpecialW"), w, [&page] { page.Write(); });
    buttons->addWidget(read);
    buttons->addWidget(write);
    buttons->addWidget(Button(views::Text::tr("载入参数"), QStringLiteral("btnSpecialL"), w, [&page] { page.LoadParameters(); }));
    buttons->addWidget(Button(views::Text::tr("保存参数"), QStringLiteral("btnSpecialS"), w, [&page] { page.SaveParameters(); }));
    buttons->addStretch();

    auto *channel = new QGroupBox;
    channel->setObjectName(QStringLiteral("grpSpecialChannel"));
    auto *chl = new QHBoxLayout(channel);
    auto *channelBox = new QLineEdit;
    channelBox->setObjectName(QStringLiteral("edt1SpecialChannels"));
    auto *valueBox = new QLineEdit;
    valueBox->setObjectName(QStringLiteral("edt2edt1SpecialValue"));
    chl->addWidget(new QLabel(views::Text::tr("通道号：")));
    chl->addWidget(channelBox);
    chl->addWidget(new QLabel(views::Text::tr("通道值：")));
    chl->addWidget(valueBox);
    // Same action as the "配置信息" button: page.Write().
    chl->addWidget(Button(views::Text::tr("配置参数"), QStringLiteral("btnSpecialChannelW"), w, [&page] { page.Write(); }));
    // textEdited fires only on user input, not on setText, so the text pushed in by `show` never
    // loops back into the page.
    QObject::connect(channelBox, &QLineEdit::textEdited, w, [&page](const QString &t) { page.edt1SpecialChannels = t; });
    QObject::connect(valueBox, &QLineEdit::textEdited, w, [&page](const QString &t) { page.edt2edt1SpecialValue = t; });

    auto *configure = new QGroupBox;
    configure->setObjectName(QStringLiteral("rgSpecialConfigure"));
    auto *cfl = new QVBoxLayout(configure);
    auto *subItems = new QButtonGroup(w);
    // Three captionless buttons whose texts are filled by `show` from ConfigureItems of the
    // current command.
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton;
        subItems->addButton(r, i);
        cfl->addWidget(r);
    }
    cfl->addStretch();
    QObject::connect(subItems, &QButtonGroup::idClicked, w, [&page](int i) { page.ChooseConfigure(i); });

    QTableView *grid = Table(page.Grid(), QLatin1String(SpecialPage::kGridName), {}, {true});
    // The clicked row is shifted by FixedRows so the page gets a grid row; with one fixed row, the
    // first shown row arrives as 1.
    QObject::connect(grid, &QTableView::clicked, w,
                     [&page](const QModelIndex &i) { page.RowClicked(i.row() + page.Grid().FixedRows()); });

    auto *record = new QGroupBox(views::Text::tr("记录"));
    auto *rl = new QVBoxLayout(record);
    auto *rb = new QHBoxLayout;
    rb->addWidget(Button(views::Text::tr("保存Excel"), QStringLiteral("btnrzstrngrdSpecialS"), w, [&page] { page.SaveRecordWorkbook(); }));
    auto *keep = new QCheckBox(views::Text::tr("保存数据"));
    keep->setObjectName(QStringLiteral("schckbxrzstrngrdSpecial"));
    QObject::connect(keep, &QCheckBox::toggled, w, [&page](bool on) { page.SetRecordTicked(on); });
    rb->addWidget(keep);
    rb->addWidget(Button(views::Text::tr("清除"), QStringLiteral("btnrzstrngrdSpecialC"), w, [&page] { page.ClearRecord(); }));
    rb->addWidget(Button(views::Text::tr("保存Txt"), QStringLiteral("btn14"), w, [&page] { page.SaveRecordText(); }));
    rb->addStretch();
    rl->addLayout(rb);
    rl->addWidget(Table(page.RecordGrid(), QLatin1String(SpecialPage::kRecordGridName), {}, {true}), 1);

    right->addLayout(buttons);
    right->addWidget(channel);
    right->addWidget(configure);
    right->addWidget(grid, 3);
    right->addWidget(record, 2);
    h->addWidget(choice);
    h->addLayout(right, 1);

    // Widget pointers are captured by value and the page by reference; the connection is tied to
    // `w`.
    auto show = [&page, read, write, channel, configure, subItems, grid, channelBox, valueBox, keep] {
        read->setVisible(page.ReadVisible());
        write->setVisible(page.WriteVisible());
        channel->setVisible(page.ChannelGroupVisible());
        configure->setVisible(page.ConfigureVisible());
        grid->setVisible(page.GridVisible());
        const QStringList sub = SpecialPage::ConfigureItems(page.srdgrpSpecial);
        // An exclusive group ignores unchecking its checked button, so exclusivity is lifted while
        // setting states; this lets all three end unchecked when rgSpecialConfigure is outside
        // 0..2.
        subItems->setExclusive(false);
        for (int i = 0; i < 3; ++i) {
            QAbstractButton *b = subItems->button(i);
            // QStringList::value gives an empty text when ConfigureItems has fewer than three
            // entries.
            b->setText(sub.value(i));
            b->setChecked(i == page.rgSpecialConfigure);
        }
        subItems->setExclusive(true);
        const QVector<int> &widths = page.Widths();
        for (int c = 0; c < widths.size(); ++c) grid->setColumnWidth(c, widths[c]);
        // Compared first so an edit that already matches the page keeps its cursor instead of
        // being reset by setText.
        if (channelBox->text() != page.edt1SpecialChannels) channelBox->setText(page.edt1SpecialChannels);
        if (valueBox->text() != page.edt2edt1SpecialValue) valueBox->setText(page.edt2edt1SpecialValue);
        // Blocks toggled so restoring the tick does not call SetRecordTicked again.
        const QSignalBlocker b(keep);
        keep->setChecked(page.RecordTicked());
    };
    QObject::connect(&page, &SpecialPage::changed, w, show);
    show();
    return w;
}

// One factory, hence one tab; ViewOf casts the IPage back to SpecialPage before calling
// MakeSpecialView.
std::vector<ViewFactory> SpecialPage::Views() { return {ViewOf<SpecialPage, MakeSpecialView>}; }

}  // namespace console
