/*
 * Builds the two views that sit on one HistoryPage: the general records view and the power view.
 * Each widget writes its edit straight into a page field or calls a page method. The page's
 * changed signal runs a show lambda that copies the page's fields back into the widgets under
 * signal blockers, so refreshing doesn't write back into the page. Record grids are shown through
 * ReadableRecords, which folds the time columns into one, while the plots read the raw grid.
 */
#include "historyview.h"
#include "pageviews.h"
#include "viewparts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "history.h"
#include "historyplot.h"
#include "progressview.h"
#include "recordspanel.h"

namespace console {

using views::Button;

namespace {

// Columns past the given widths take the last of them.
QTableView *Table(ui::TextGrid *grid, const QString &name, const QVector<int> &widths) {
    QTableView *view = views::Table(grid, name);
    // For example, widths {40, 100} make column 0 40 wide and columns 1 and up 100 wide; an empty
    // list gives 70 everywhere.
    view->horizontalHeader()->setDefaultSectionSize(widths.isEmpty() ? 70 : widths.last());
    for (int c = 0; c < widths.size(); ++c) view->setColumnWidth(c, widths[c]);
    return view;
}

// A record grid with one "时间" column in place of 年 ... 秒; the values
// and the exports keep every column.
QTableView *RecordTable(ui::TextGrid *grid, const QString &name, QWidget *owner) {
    auto *view = new QTableView;
    view->setObjectName(name);
    // The model is parented to owner, not the view, so it lives as long as the page's widget.
    auto *model = new ReadableRecords(*grid, owner);
    view->setModel(model);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(22);
    view->horizontalHeader()->setDefaultSectionSize(80);
    // Widths are set again after every model reset, because a reset can change the column count. A
    // column whose source is -1 gets 150, every other column 90, and the 序号 column 50.
    auto widths = [view, model] {
        view->setColumnWidth(0, 50);
        for (int c = 1; c < model->columnCount(); ++c)
            view->setColumnWidth(c, model->Columns().source.value(c) == -1 ? 150 : 90);
    };
    QObject::connect(model, &QAbstractItemModel::modelReset, view, widths);
    widths();
    return view;
}

QDateEdit *Picker(const QString &name, const QDate &date, QObject *ctx, std::function<void(const QDate &)> set) {
    auto *p = new QDateEdit(date);
    p->setObjectName(name);
    p->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    p->setCalendarPopup(true);
    // ctx bounds the connection's lifetime. show() blocks these pickers, so only user edits reach
    // the setter.
    QObject::connect(p, &QDateEdit::dateChanged, ctx, std::move(set));
    return p;
}

QRadioButton *Radio(const QString &text, const QString &name, QButtonGroup *group, int id) {
    auto *r = new QRadioButton(text);
    r->setObjectName(name);
    group->addButton(r, id);
    return r;
}

}  // namespace

QWidget *MakeHistoryView(HistoryPage &page, ConsoleCore &core) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);

    auto *top = new QHBoxLayout;
    // The caption is the page's field, because ToggleAdvanced changes it and show() copies it
    // back.
    auto *hc = Button(page.btnHistoryHCCaption, QStringLiteral("btnHistoryHC"), w, [&page] { page.ToggleAdvanced(); });
    top->addWidget(Button(views::Text::tr("读取历史数据"), QStringLiteral("btnHistoryCR"), w, [&page] { page.ShowSimple(); }));
    top->addWidget(hc);
    top->addSpacing(12);
    top->addWidget(new QLabel(views::Text::tr("设备序号")));
    auto *device = new QComboBox;
    device->setObjectName(QStringLiteral("cbbEquipmentList"));
    // Device numbers 0 to 9.
    for (int i = 0; i < 10; ++i) device->addItem(QString::number(i));
    top->addWidget(device);
    auto *save = new QCheckBox(views::Text::tr("保存数据"));
    save->setObjectName(QStringLiteral("schckbxSaveHistory"));
    top->addWidget(save);
    top->addWidget(views::FastReadBox(*core.fast, FastRead::kHistory, w));
    top->addStretch();
    top->addWidget(Button(views::Text::tr("保存Excel"), QStringLiteral("btnSaveHistoryNote"), w, [&page] { page.SaveExcel(); }));
    top->addWidget(Button(views::Text::tr("保存Txt"), QStringLiteral("btn15"), w, [&page] { page.SaveText(); }));
    top->addWidget(Button(views::Text::tr("清除"), QStringLiteral("btnClearHistoryNote"), w, [&page] { page.Clear(); }));
    v->addLayout(top);

    // The simple group.
    auto *simple = new QGroupBox(views::Text::tr("获取记录方式"));
    auto *sl = new QHBoxLayout(simple);
    auto *clientGroup = new QButtonGroup(w);
    sl->addWidget(Radio(views::Text::tr("读取所有未读记录"), QStringLiteral("rbclientNoReadNote"), clientGroup,
                        HistoryPage::ClientNoReadNote));
    sl->addWidget(Radio(views::Text::tr("读取所有记录"), QStringLiteral("rbclientAllNote"), clientGroup,
                        HistoryPage::ClientAllNote));
    sl->addWidget(Radio(views::Text::tr("指定时间读取记录"), QStringLiteral("rbclientNoteTime"), clientGroup,
                        HistoryPage::ClientNoteTime));
    auto *clientStart = Picker(QStringLiteral("dtpclientNoteStart"), page.dtpclientNoteStart, w,
                               [&page](const QDate &d) { page.dtpclientNoteStart = d; });
    auto *clientEnd = Picker(QStringLiteral("dtpclientNoteEnd"), page.dtpclientNoteEnd, w,
                             [&page](const QDate &d) { page.dtpclientNoteEnd = d; });
    // editingFinished fires on Enter or loss of focus. true marks the simple group's end picker,
    // and false marks the advanced group's.
    QObject::connect(clientEnd, &QDateEdit::editingFinished, w, [&page] { page.EndPickerClosed(true); });
    sl->addWidget(clientStart);
    sl->addWidget(new QLabel(views::Text::tr("至")));
    sl->addWidget(clientEnd);
    sl->addWidget(Button(views::Text::tr("确定"), QStringLiteral("btnclientNote"), w, [&page] { page.ClientRead(); }));
    sl->addStretch();
    v->addWidget(simple);

    // The advanced group.
    auto *advanced = new QGroupBox(views::Text::tr("高级操作"));
    auto *al = new QGridLayout(advanced);
    auto *modeGroup = new QButtonGroup(w);
    // QT_TRANSLATE_NOOP only marks the text; views::Text::tr translates it below. The array index
    // becomes the button id, which is cast to HistoryPage::Mode, so this order must follow that
    // enum.
    const std::pair<const char *, const char *> modes[] = {
        {QT_TRANSLATE_NOOP("ConsoleViews", "取下一条记录"), "rbNextNote"},
        {QT_TRANSLATE_NOOP("ConsoleViews", "只取实时最新记录"), "rbNewNote"},
        {QT_TRANSLATE_NOOP("ConsoleViews", "指针移到最老位置"), "rbOldNote"},
        {QT_TRANSLATE_NOOP("ConsoleViews", "固定位置取记录"), "rbfixupNote"},
        {QT_TRANSLATE_NOOP("ConsoleViews", "获取所有未读记录"), "rbAllNote"},
        {QT_TRANSLATE_NOOP("ConsoleViews", "指定时段取记录"), "rbfixupTimeNote"}};
    for (int i = 0; i < 6; ++i) {
        QRadioButton *r = Radio(views::Text::tr(modes[i].first), QLatin1String(modes[i].second), modeGroup, i);
        // The NewNote mode can't be chosen in this view.
        if (i == HistoryPage::NewNote) r->setEnabled(false);
        // Two rows of three: the row is i / 3, the column i % 3.
        al->addWidget(r, i / 3, i % 3);
    }
    auto *position = new QLineEdit(page.edtNotePosition);
    position->setObjectName(QStringLiteral("edtNotePosition"));
    position->setMaximumWidth(80);
    auto *spanStart = Picker(QStringLiteral("dtpfixupTimeNoteStart"), page.dtpfixupTimeNoteStart, w,
                             [&page](const QDate &d) { page.dtpfixupTimeNoteStart = d; });
    auto *spanEnd = Picker(QStringLiteral("dtpfixupTimeNoteEnd"), page.dtpfixupTimeNoteEnd, w,
                           [&page](const QDate &d) { page.dtpfixupTimeNoteEnd = d; });
    QObject::connect(spanEnd, &QDateEdit::editingFinished, w, [&page] { page.EndPickerClosed(false); });
    auto *chkTime = new QCheckBox(views::Text::tr("是否校正时间"));
    chkTime->setObjectName(QStringLiteral("chkTime"));
    auto *chknewly = new QCheckBox(views::Text::tr("是否重取"));
    chknewly->setObjectName(QStringLiteral("chknewly"));
    al->addWidget(new QLabel(views::Text::tr("记录位置：")), 0, 3);
    al->addWidget(position, 0, 4);
    al->addWidget(new QLabel(views::Text::tr("时段：")), 1, 3);
    auto *span = new QHBoxLayout;
    span->addWidget(spanStart);
    span->addWidget(new QLabel(views::Text::tr("至")));
    span->addWidget(spanEnd);
    al->addLayout(span, 1, 4);
    al->addWidget(chkTime, 0, 5);
    al->addWidget(chknewly, 1, 5);
    al->addWidget(Button(views::Text::tr("读取参数"), QStringLiteral("btnHistoryR"), w, [&page] { page.ReadRecords(); }), 0, 6);
    al->addWidget(Button(views::Text::tr("获取40表配置"), QStringLiteral("btn9"), w, [&page] { page.ReadTable40(); }), 1, 6);
    // Column 7 absorbs any extra width, keeping the controls packed to the left.
    al->setColumnStretch(7, 1);
    v->addWidget(advanced);

    auto *grids = new QHBoxLayout;
    const QString layoutName = HistoryPage::kLayoutGrid;
    // Saved column widths are looked up in the core state by the grid's name.
    auto *layoutView = Table(page.layout, layoutName, core.state.Widths(layoutName));
    layoutView->setMinimumWidth(300);
    grids->addWidget(layoutView, 2);
    grids->addWidget(RecordTable(page.records, QStringLiteral("rzstrngrdHistory"), w), 5);
    v->addWidget(views::ProgressStrip(core.state.progress, HistoryPage::kRecordsOwner));
    // The kept records against their own time, below the grids.
    auto *gridsBox = new QWidget;
    gridsBox->setLayout(grids);
    grids->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(gridsBox);
    // The plot uses the default Qt timer factory.
    split->addWidget(MakeHistoryPlot(*page.records, core.Prompts()));
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    v->addWidget(split, 1);

    QObject::connect(device, &QComboBox::currentTextChanged, w, [&page](const QString &t) { page.cbbEquipmentList = t; });
    QObject::connect(save, &QCheckBox::toggled, w, [&page](bool on) { page.SetSaveHistory(on); });
    QObject::connect(clientGroup, &QButtonGroup::idClicked, w,
                     [&page](int id) { page.SetClientMode(static_cast<HistoryPage::ClientMode>(id)); });
    QObject::connect(modeGroup, &QButtonGroup::idClicked, w,
                     [&page](int id) { page.SetMode(static_cast<HistoryPage::Mode>(id)); });
    QObject::connect(position, &QLineEdit::textChanged, w, [&page](const QString &t) { page.edtNotePosition = t; });
    QObject::connect(chkTime, &QCheckBox::toggled, w, [&page](bool on) { page.chkTime = on; });
    QObject::connect(chknewly, &QCheckBox::toggled, w, [&page](bool on) { page.chknewly = on; });

    // Takes the widget pointers by value and the page by reference. Setting the date, check and
    // combo values would emit their signals back into the page, hence the blockers. The radios
    // need none because idClicked fires only on user clicks.
    auto show = [=, &page] {
        const QSignalBlocker b1(save), b2(chkTime), b3(chknewly), b4(clientStart), b5(clientEnd), b6(spanStart),
            b7(spanEnd), b8(device);
        hc->setText(page.btnHistoryHCCaption);
        advanced->setVisible(page.advancedVisible);
        // The layout grid shows only together with the advanced group.
        layoutView->setVisible(page.advancedVisible);
        simple->setVisible(page.simpleVisible);
        save->setChecked(page.schckbxSaveHistory);
        chkTime->setChecked(page.chkTime);
        chknewly->setChecked(page.chknewly);
        device->setCurrentText(page.cbbEquipmentList);
        // button() returns null for an id that isn't in the group, so an unknown mode leaves the
        // radios as they were.
        if (QAbstractButton *b = modeGroup->button(page.mode)) b->setChecked(true);
        if (QAbstractButton *b = clientGroup->button(page.clientMode)) b->setChecked(true);
        position->setEnabled(page.PositionEnabled());
        clientStart->setEnabled(page.ClientPickersEnabled());
        clientEnd->setEnabled(page.ClientPickersEnabled());
        clientStart->setDate(page.dtpclientNoteStart);
        clientEnd->setDate(page.dtpclientNoteEnd);
        spanStart->setDate(page.dtpfixupTimeNoteStart);
        spanEnd->setDate(page.dtpfixupTimeNoteEnd);
    };
    // The connection context is w, so the refresh stops when the view is destroyed.
    QObject::connect(&page, &HistoryPage::changed, w, show);
    show();
    return w;
}

QWidget *MakePowerHistoryView(HistoryPage &page, ConsoleCore &core) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    auto *top = new QHBoxLayout;
    auto *date = Picker(QStringLiteral("dtpHistoryYDL"), page.dtpHistoryYDL, w,
                        [&page](const QDate &d) { page.dtpHistoryYDL = d; });
    top->addWidget(new QLabel(views::Text::tr("日期选择：")));
    top->addWidget(date);
    auto *spans = new QButtonGroup(w);
    top->addWidget(Radio(views::Text::tr("读取一日数据"), QStringLiteral("rbHistoryYDLday"), spans, HistoryPage::PowerDay));
    top->addWidget(Radio(views::Text::tr("读取一月数据"), QStringLiteral("rbHistoryYDLmonth"), spans, HistoryPage::PowerMonth));
    top->addWidget(Radio(views::Text::tr("读取一年数据"), QStringLiteral("rbHistoryYDLyear"), spans, HistoryPage::PowerYear));
    top->addWidget(views::FastReadBox(*core.fast, FastRead::kPower, w));
    top->addStretch();
    top->addWidget(Button(views::Text::tr("读取"), QStringLiteral("btnHistoryYDLRead"), w, [&page] { page.ReadPower(); }));
    top->addWidget(Button(views::Text::tr("保存Txt"), QStringLiteral("btnHistoryYDL"), w, [&page] { page.SavePowerText(); }));
    top->addWidget(Button(views::Text::tr("清除"), QStringLiteral("btnHistoryYDLClear"), w, [&page] { page.ClearPower(); }));
    v->addLayout(top);
    v->addWidget(views::ProgressStrip(core.state.progress, HistoryPage::kPowerOwner));
    // The records summed per hour, day or month, below them; a span read
    // is summed one step finer than itself at first.
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(RecordTable(page.power, QStringLiteral("rzstrngrdHistoryYDL"), w));
    plot::RecordsPanel *bars = MakePowerPlot(*page.power, core.Prompts());
    // For example, a year span gives monthly bars, a month span daily bars, and any other span
    // hourly bars.
    auto finer = [bars](int span) {
        bars->SetBucket(span == HistoryPage::PowerYear    ? plot::Bucket::Month
                        : span == HistoryPage::PowerMonth ? plot::Bucket::Day
                                                          : plot::Bucket::Hour);
    };
    // The first bucket follows the page's current span.
    finer(page.powerSpan);
    split->addWidget(bars);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    v->addWidget(split, 1);
    // The bucket is set here and when the view is built. show() moves the radio but not the
    // bucket.
    QObject::connect(spans, &QButtonGroup::idClicked, w, [&page, finer](int id) {
        page.SetPowerSpan(static_cast<HistoryPage::PowerSpan>(id));
        finer(id);
    });
    auto show = [=, &page] {
        // Only the date picker needs blocking; setChecked never emits idClicked.
        const QSignalBlocker b(date);
        date->setDate(page.dtpHistoryYDL);
        if (QAbstractButton *r = spans->button(page.powerSpan)) r->setChecked(true);
    };
    QObject::connect(&page, &HistoryPage::changed, w, show);
    show();
    return w;
}

std::vector<ViewFactory> HistoryPage::Views() {
    // Both views are built on the same page, so edits in one reach the other through changed.
    return {ViewOf<HistoryPage, MakeHistoryView>, ViewOf<HistoryPage, MakePowerHistoryView>};
}

}  // namespace console
