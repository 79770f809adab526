/*
 * Builds the two views of AcquisitionPage: command buttons, sub-command choice and file buttons
 * above a table of the page's grid, with a plot of that grid in a splitter below. Button clicks
 * call page members; the page's changed signal runs a show lambda that copies page state back into
 * the widgets. The dispatcher's reply hook and the state's counter signal are chained so the plot
 * gets a point for each accepted reply to a grid request, and a gap for each refused or failed
 * one.
 */
#include "acquisitionview.h"
#include "pageviews.h"
#include "viewparts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "acquisition.h"
#include "plotpanel.h"

namespace console {

namespace {

// The view is the connection's context, so the click stops reaching the page once the view is
// destroyed; the page is captured by reference and must outlive the view.
QPushButton *Button(const QString &text, QWidget *ctx, AcquisitionPage &page, void (AcquisitionPage::*press)()) {
    auto *b = new QPushButton(text);
    QObject::connect(b, &QPushButton::clicked, ctx, [&page, press] { (page.*press)(); });
    return b;
}

}  // namespace

QWidget *MakeAcquisitionView(AcquisitionPage &page, ConsoleCore &core) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);

    auto *commands = new QGroupBox(views::Text::tr("实时数据"));
    auto *cl = new QHBoxLayout(commands);
    // Kept in an array so show can hide or show these three together from
    // page.basicButtonsVisible.
    QPushButton *basic[3] = {
        Button(views::Text::tr("获取模拟量量化数据(定点数)"), w, page, &AcquisitionPage::GetAnalog),
        Button(views::Text::tr("获取开关量状态"), w, page, &AcquisitionPage::GetSwitches),
        Button(views::Text::tr("获取告警状态"), w, page, &AcquisitionPage::GetAlarms),
    };
    for (QPushButton *b : basic) cl->addWidget(b);
    cl->addWidget(Button(views::Text::tr("获取综合数据"), w, page, &AcquisitionPage::GetIntegrated));
    cl->addWidget(Button(views::Text::tr("连续获取综合数据"), w, page, &AcquisitionPage::PollIntegrated));
    auto *professional = Button(page.professionalCaption, w, page, &AcquisitionPage::ToggleProfessional);
    professional->setObjectName(QStringLiteral("btnProfessional"));
    cl->addWidget(professional);
    cl->addStretch();

    auto *sub = new QGroupBox(views::Text::tr("次命令"));
    auto *sl = new QHBoxLayout(sub);
    auto *choice = new QComboBox;
    choice->setObjectName(QStringLiteral("suiComboBox1"));
    choice->setEditable(true);
    choice->addItems(AcquisitionPage::kSubCommands);
    choice->setCurrentText(page.suiComboBox1);
    sl->addWidget(new QLabel(views::Text::tr("次命令：")));
    sl->addWidget(choice);
    sl->addWidget(Button(views::Text::tr("获取次命令表配置"), w, page, &AcquisitionPage::GetSubTable));
    sl->addWidget(Button(views::Text::tr("次命令取实时数据"), w, page, &AcquisitionPage::GetSubData));
    sl->addStretch();
    // A typed or chosen sub-command is stored in the page as it changes.
    QObject::connect(choice, &QComboBox::currentTextChanged, w, [&page](const QString &t) { page.suiComboBox1 = t; });

    auto *files = new QGroupBox(views::Text::tr("文件"));
    auto *fl = new QHBoxLayout(files);
    fl->addWidget(Button(views::Text::tr("保存EXCEL"), w, page, &AcquisitionPage::SaveExcel));
    fl->addWidget(Button(views::Text::tr("载入EXCEL通道表"), w, page, &AcquisitionPage::LoadChannelTable));
    fl->addWidget(Button(views::Text::tr("保存EXCEL通道表"), w, page, &AcquisitionPage::SaveChannelTable));
    fl->addStretch();

    auto *top = new QHBoxLayout;
    top->addWidget(sub);
    top->addWidget(files);
    v->addWidget(commands);
    v->addLayout(top);

    // The same name picks both the table model and its stored column widths from core.state.
    const QString name = AcquisitionPage::kGrid;
    auto *table = new QTableView;
    table->setObjectName(name);
    table->setModel(core.state.Grid(name));
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(22);
    const QVector<int> widths = core.state.Widths(name);
    // Only as many columns get widths as Widths returns; the last column stretches to fill.
    for (int c = 0; c < widths.size(); ++c) table->setColumnWidth(c, widths[c]);
    table->horizontalHeader()->setStretchLastSection(true);
    // The ticked channels over time, below the grid.
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(table);
    ui::TextGrid *grid = core.state.Grid(name);
    // The plot reads the same TextGrid object the table shows.
    auto *plot = new plot::PlotPanel(*grid, {1, 4, 2, 3, 5, 2}, core.Prompts(), ui::QtTimerFactory()());
    plot->setObjectName(QStringLiteral("acquisitionPlot"));
    split->addWidget(plot);
    // The table takes three parts of the height and the plot two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    v->addWidget(split, 1);
    // A point per reply decoded into the grid; a gap for a request of the
    // grid that got no accepted reply (none, a bad frame, an error code, or
    // content refused). Duplicates and late replies say nothing.
    auto ours = [&core] {
        static const QList<int> words{0x4100, 0x4101, 0x4200, 0x4300};
        return words.contains(core.state.exchange.Current().word);
    };
    // The reply hook lives on in the dispatcher after the view is gone; the QPointer turns null
    // then, and the hook stops plotting.
    QPointer<plot::PlotPanel> alive(plot);
    // Shared snapshot of the late-reply counter, compared and updated on every reply.
    auto late = std::make_shared<int64_t>(core.state.counters.late);
    // Each call chains onto the hook already set, so earlier hooks keep running before this one.
    core.dispatcher->onReply = [previous = core.dispatcher->onReply, alive, ours, late, &core](int rtn, bool accepted) {
        if (previous) previous(rtn, accepted);
        // A rise in the late counter marks this reply as late, so it adds nothing. Example:
        // snapshot 3, counter now 4, so untaken is true, the snapshot becomes 4 and the plot is
        // left unchanged.
        const bool untaken = core.state.counters.late > *late;
        *late = core.state.counters.late;
        if (!alive || untaken || !ours()) return;
        // Only a zero return code on an accepted reply adds a point; any other reply to a grid
        // request adds a gap.
        if (rtn == 0 && accepted) alive->Sampler().Sample();
        else alive->Sampler().Rejected();
    };
    // -1 means no baseline yet: the first counter change only records the sum.
    auto failures = std::make_shared<int64_t>(-1);
    QObject::connect(&core.state, &ConsoleState::countersChanged, plot, [plot, failures, ours, &core] {
        // A rise in timeouts plus bad frames while a grid request is current adds a gap. Example:
        // baseline 5, now 6, so one Rejected, and the baseline becomes 6.
        const int64_t now = core.state.counters.noAnswer + core.state.counters.badFrames;
        if (*failures >= 0 && now > *failures && ours()) plot->Sampler().Rejected();
        *failures = now;
    });

    auto show = [&page, basic, professional, choice] {
        for (QPushButton *b : basic) b->setVisible(page.basicButtonsVisible);
        professional->setText(page.professionalCaption);
        if (choice->currentText() != page.suiComboBox1) {
            // Blocked so that putting the page's text into the box does not fire
            // currentTextChanged and write it back.
            const QSignalBlocker block(choice);
            choice->setCurrentText(page.suiComboBox1);
        }
    };
    QObject::connect(&page, &AcquisitionPage::changed, w, show);
    // Run once so the new widgets start from the page's current state.
    show();
    return w;
}

// Builds the special-value view: kind and channel are written into the page as they change, and
// the read-only value field mirrors page.edtGetDataValue on each changed signal.
QWidget *MakeSpecialValueView(AcquisitionPage &page) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    auto *box = new QGroupBox(views::Text::tr("专用数据"));
    auto *l = new QHBoxLayout(box);
    auto *kind = new QComboBox;
    kind->setObjectName(QStringLiteral("cbbGetDataType"));
    kind->addItems(PageTexts(AcquisitionPage::kSpecialKinds));
    // indexOf gives -1 for a stored kind not in the list; the max clamps that to the first entry.
    kind->setCurrentIndex(std::max<qsizetype>(0, AcquisitionPage::kSpecialKinds.indexOf(page.cbbGetDataType)));
    auto *channel = new QLineEdit(page.edtGetDataChannel);
    channel->setObjectName(QStringLiteral("edtGetDataChannel"));
    channel->setMaximumWidth(80);
    auto *value = new QLineEdit;
    value->setObjectName(QStringLiteral("edtGetDataValue"));
    value->setReadOnly(true);
    value->setMinimumWidth(220);
    l->addWidget(new QLabel(views::Text::tr("类型：")));
    l->addWidget(kind);
    l->addWidget(new QLabel(views::Text::tr("通道：")));
    l->addWidget(channel);
    l->addWidget(Button(views::Text::tr("获取数据"), w, page, &AcquisitionPage::GetSpecialValue));
    l->addWidget(new QLabel(views::Text::tr("数值：")));
    l->addWidget(value);
    l->addStretch();
    v->addWidget(box);
    v->addStretch();
    // Shown in the user's language; the page keeps the kind itself.
    QObject::connect(kind, &QComboBox::currentIndexChanged, w,
                     [&page](int i) { page.cbbGetDataType = AcquisitionPage::kSpecialKinds.value(i); });
    QObject::connect(channel, &QLineEdit::textChanged, w, [&page](const QString &t) { page.edtGetDataChannel = t; });
    auto show = [&page, value] { value->setText(page.edtGetDataValue); };
    QObject::connect(&page, &AcquisitionPage::changed, w, show);
    show();
    return w;
}

// Two factories in order: the acquisition view, and the special-value view, which casts the page
// and ignores the core.
std::vector<ViewFactory> AcquisitionPage::Views() {
    return {ViewOf<AcquisitionPage, MakeAcquisitionView>,
            [](IPage &page, ConsoleCore &) { return MakeSpecialValueView(static_cast<AcquisitionPage &>(page)); }};
}

}  // namespace console
