/*
 * Builds the Qt widgets for the basic-info page and the parameter page, and maps each page and tab
 * to the function that builds its view. Each view mirrors fields of its page. A widget's signal
 * copies the user's edit into a page member, and the page's changed signal runs a show lambda that
 * writes the page state back into the widgets. ConsoleViewTable gathers every page type's Views()
 * once into a table indexed by page and then tab. MakeTabView looks a view up in that table and
 * builds it for a page taken from a PageSet.
 */
#include "pageviews.h"
#include "progressview.h"
#include "viewparts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "pagelist.h"
#include "pageset.h"
#include "ui/languagemenu.h"

namespace console {

using views::Button;
using views::Table;

// Widgets made without a parent end up owned by their group box or layout, and through the grid by
// w. The lambdas capture page by reference and use w as the connection context, so the page has to
// outlive w.
QWidget *MakeBasicInfoView(BasicInfoPage &page, ConsoleCore &core) {
    auto *w = new QWidget;
    auto *grid = new QGridLayout(w);

    auto *address = new QGroupBox(views::Text::tr("地址"));
    auto *al = new QHBoxLayout(address);
    auto *newAddress = new QLineEdit(page.EdtAddressNew);
    newAddress->setObjectName(QStringLiteral("EdtAddressNew"));
    al->addWidget(new QLabel(views::Text::tr("新地址：")));
    al->addWidget(newAddress);
    al->addWidget(Button(views::Text::tr("设置主机地址"), w, [&page] { page.SetAddress(); }));
    // Each keystroke is copied into page.EdtAddressNew, so SetAddress can work from the page's
    // field without asking the widget.
    QObject::connect(newAddress, &QLineEdit::textChanged, w, [&page](const QString &t) { page.EdtAddressNew = t; });

    auto *clock = new QGroupBox(views::Text::tr("时间"));
    auto *cl = new QGridLayout(clock);
    auto *date = new QDateEdit;
    date->setObjectName(QStringLiteral("DateTimePDate"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    auto *time = new QTimeEdit;
    time->setObjectName(QStringLiteral("DateTimePTime"));
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    cl->addWidget(new QLabel(views::Text::tr("日期：")), 0, 0);
    cl->addWidget(date, 0, 1);
    cl->addWidget(new QLabel(views::Text::tr("时间：")), 1, 0);
    cl->addWidget(time, 1, 1);
    cl->addWidget(Button(views::Text::tr("读"), w, [&page] { page.ReadClock(); }), 0, 2);
    cl->addWidget(Button(views::Text::tr("写"), w, [&page] { page.WriteClock(); }), 1, 2);
    cl->addWidget(Button(views::Text::tr("设成系统时间"), w, [&page] { page.SetSystemTime(); }), 2, 0, 1, 3);
    // The page keeps its own copy of the date and time. show() writes that copy back under signal
    // blockers, so the write does not come back here as a new change.
    QObject::connect(date, &QDateEdit::dateChanged, w, [&page](const QDate &d) { page.DateTimePDate.setDate(d); });
    QObject::connect(time, &QTimeEdit::timeChanged, w, [&page](const QTime &t) { page.DateTimePTime.setTime(t); });

    auto *info = new QGroupBox(views::Text::tr("设备信息"));
    auto *il = new QVBoxLayout(info);
    // show() fills these seven labels in a fixed order: address, software, hardware, device name,
    // factory, serial, remark.
    QLabel *labels[7];
    for (QLabel *&l : labels) {
        l = new QLabel;
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        il->addWidget(l);
    }
    il->addWidget(Button(views::Text::tr("设备信息"), w, [&page] { page.DeviceInfo(); }));

    auto *line = new QGroupBox(views::Text::tr("通讯波特率"));
    auto *ll = new QGridLayout(line);
    auto *bps = new QComboBox;
    bps->setObjectName(QStringLiteral("cbbSetBPS"));
    bps->addItems(BasicInfoPage::kBauds);
    // Both combo boxes start at the index stored in the page, and the connections below copy every
    // later change back into it.
    bps->setCurrentIndex(page.cbbSetBPS);
    auto *check = new QComboBox;
    check->setObjectName(QStringLiteral("cbbSetCheckNum"));
    check->addItems(BasicInfoPage::kCheckModes);
    check->setCurrentIndex(page.cbbSetCheckNum);
    ll->addWidget(bps, 0, 0);
    ll->addWidget(Button(views::Text::tr("设置"), w, [&page] { page.SetBaud(); }), 0, 1);
    ll->addWidget(check, 1, 0);
    ll->addWidget(Button(views::Text::tr("设置"), w, [&page] { page.SetCheckMode(); }), 1, 1);
    QObject::connect(bps, &QComboBox::currentIndexChanged, w, [&page](int i) { page.cbbSetBPS = i; });
    QObject::connect(check, &QComboBox::currentIndexChanged, w, [&page](int i) { page.cbbSetCheckNum = i; });

    auto *log = new QGroupBox(views::Text::tr("设备操作日志查询"));
    auto *gl = new QGridLayout(log);
    auto *device = new QComboBox;
    device->setObjectName(QStringLiteral("cbbCvDevice"));
    auto *op = new QComboBox;
    op->setObjectName(QStringLiteral("cbbCvDeviceOp"));
    op->setMinimumContentsLength(10);
    // The devices and their logs as Config.ini names them.
    ui::KeepText(device);
    ui::KeepText(op);
    gl->addWidget(new QLabel(views::Text::tr("设备：")), 0, 0);
    gl->addWidget(device, 0, 1);
    gl->addWidget(new QLabel(views::Text::tr("操作：")), 0, 2);
    gl->addWidget(op, 0, 3);
    gl->addWidget(Button(views::Text::tr("查询"), w, [&page] { page.Query(); }), 0, 4);
    gl->addWidget(Button(views::Text::tr("查询所有记录"), w, [&page] { page.QueryAll(); }), 0, 5);
    // The grid position decides placement, not the order of adding. This box sits in column 8,
    // after the save and clear buttons in columns 6 and 7, and the table below spans all nine
    // columns 0 to 8.
    gl->addWidget(views::FastReadBox(*core.fast, FastRead::kOperationLog, w), 0, 8);
    gl->addWidget(Button(views::Text::tr("保存信息"), w, [&page] { page.SaveLog(); }), 0, 6);
    gl->addWidget(Button(views::Text::tr("清空"), w, [&page] { page.ClearLog(); }), 0, 7);
    gl->addWidget(Table(page.lvCvDevice, QStringLiteral("lvCvDevice"), {50, 60, 140, 100, 300}, {true}), 1, 0, 1, 9);
    // activated is emitted only for a user's choice, not for setCurrentIndex. The refill in show()
    // therefore never calls DeviceChanged or overwrites cbbCvDeviceOp.
    QObject::connect(device, &QComboBox::activated, w, [&page](int i) { page.DeviceChanged(i); });
    QObject::connect(op, &QComboBox::activated, w, [&page](int i) { page.cbbCvDeviceOp = i; });

    grid->addWidget(address, 0, 0);
    grid->addWidget(clock, 1, 0);
    grid->addWidget(line, 2, 0);
    // The info box spans rows 0 to 2 of column 1. Row 3 holds the log, spans both columns and
    // takes all spare height.
    grid->addWidget(info, 0, 1, 3, 1);
    grid->addWidget(log, 3, 0, 1, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);

    // The labels array is captured by value, which copies the seven pointers. The signal blockers
    // keep the refill of the date, time and both combo boxes from writing back into the page.
    auto show = [&page, date, time, labels, device, op] {
        const QString texts[7] = {page.lblAddress, page.lblSoftware, page.lblHardware, page.lblDeviceName,
                                  page.lblFactory, page.lblSerial,   page.lblRemark};
        for (int i = 0; i < 7; ++i) labels[i]->setText(texts[i]);
        const QSignalBlocker b1(date), b2(time), b3(device), b4(op);
        date->setDate(page.DateTimePDate.date());
        time->setTime(page.DateTimePTime.time());
        device->clear();
        device->addItems(page.devices);
        device->setCurrentIndex(page.cbbCvDevice);
        op->clear();
        op->addItems(page.operations);
        op->setCurrentIndex(page.cbbCvDeviceOp);
    };
    // show runs on each changed signal until w is destroyed. The direct call fills the view from
    // the page's current state.
    QObject::connect(&page, &BasicInfoPage::changed, w, show);
    show();
    (void)core;
    return w;
}

// The table box is editable, so a table number outside kTables can be typed. currentTextChanged
// passes every edit straight to SetTable.
QWidget *MakeParametersView(ParameterPage &page, ConsoleCore &core) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    auto *top = new QHBoxLayout;
    auto *table = new QComboBox;
    table->setObjectName(QStringLiteral("cbbParameterConfigure"));
    table->setEditable(true);
    table->setMinimumWidth(80);
    table->addItems(ParameterPage::kTables);
    table->setCurrentText(page.Table());
    top->addWidget(new QLabel(views::Text::tr("表号：")));
    top->addWidget(table);
    top->addWidget(Button(views::Text::tr("读取参数"), w, [&page] { page.ReadRows(); }));
    top->addWidget(Button(views::Text::tr("配置参数"), w, [&page] { page.WriteRows(); }));
    top->addWidget(Button(views::Text::tr("块读取参数"), w, [&page] { page.ReadBlocks(); }));
    top->addWidget(views::FastReadBox(*core.fast, FastRead::kBlocks, w));
    top->addWidget(Button(views::Text::tr("块配置参数"), w, [&page] { page.WriteBlocks(); }));
    auto *lookup = Button(views::Text::tr("获取ID对应名称"), w, [&page] { page.LookupNames(); });
    lookup->setObjectName(QStringLiteral("btnLookup"));
    top->addWidget(lookup);
    top->addStretch();
    auto *files = new QHBoxLayout;
    files->addWidget(Button(views::Text::tr("载入MDB"), w, [&page] { page.LoadMdb(); }));
    files->addWidget(Button(views::Text::tr("保存MDB"), w, [&page] { page.SaveMdb(); }));
    files->addWidget(Button(views::Text::tr("载入EXCEL"), w, [&page] { page.LoadExcel(); }));
    files->addWidget(Button(views::Text::tr("保存EXCEL"), w, [&page] { page.SaveExcel(); }));
    files->addStretch();
    v->addLayout(top);
    v->addLayout(files);
    v->addWidget(views::ProgressStrip(core.state.progress, ParameterPage::kOwner));
    const QString name = ParameterPage::kGrid;
    // The model and column widths come from core.state under the kGrid name, so this table shows
    // the grid the page fills. MarkCaption is built from the same name.
    QTableView *grid = Table(core.state.Grid(name), name, core.state.Widths(name), {true});
    v->addWidget(views::MarkCaption(core.state, name, {grid}));
    v->addWidget(grid, 1);
    QObject::connect(table, &QComboBox::currentTextChanged, w, [&page](const QString &t) { page.SetTable(t); });
    auto show = [&page, table, lookup] {
        // The text is set only when it differs. When SetTable leads to changed, the box already
        // holds page.Table(), so it is not set again.
        if (table->currentText() != page.Table()) table->setCurrentText(page.Table());
        lookup->setVisible(page.LookupVisible());
    };
    QObject::connect(&page, &ParameterPage::changed, w, show);
    show();
    return w;
}

// The position of a factory in the returned vector is its tab number. A page with one entry has
// only tab 0.
std::vector<ViewFactory> BasicInfoPage::Views() { return {ViewOf<BasicInfoPage, MakeBasicInfoView>}; }

std::vector<ViewFactory> ParameterPage::Views() { return {ViewOf<ParameterPage, MakeParametersView>}; }

const std::vector<std::vector<ViewFactory>> &ConsoleViewTable() {
    // Built on the first call as a function-local static. There is one row per type of
    // ConsolePageTypes in that order, and MakeTabView reads it with the same page number it gives
    // pages.At.
    static const std::vector<std::vector<ViewFactory>> table = [] {
        std::vector<std::vector<ViewFactory>> t;
        ForEachPage(ConsolePageTypes{}, [&t]<class Page>() { t.push_back(Page::Views()); });
        return t;
    }();
    return table;
}

QWidget *MakeTabView(const PageSet &pages, size_t page, size_t tab, ConsoleCore &core) {
    IPage *p = pages.At(page);
    const auto &views = ConsoleViewTable();
    // Returns nullptr for a missing page, a page or tab past the table, or an empty factory. For
    // example, tab 1 of a page whose Views() has one entry gives nullptr.
    if (!p || page >= views.size() || tab >= views[page].size() || !views[page][tab]) return nullptr;
    return views[page][tab](*p, core);
}

}  // namespace console
