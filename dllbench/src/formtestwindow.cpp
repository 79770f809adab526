/*
 * Builds the bench's main window and two small dialogs, and turns every control event into either
 * a call on the TFormTest it is given or a write into that object's `in` fields. Editors push each
 * change into logic_->in as it happens, so the logic reads current values when it sends. In the
 * other direction, the logic's stateChanged signal drives Refresh, which pulls the counters,
 * summary, status text, library path and save tick back into the widgets. The constructor builds
 * every widget before it wires the shortcuts and calls ShowTransportPanels and Refresh, because
 * both use the pointers that BuildLeft sets. The window owns the pcapng capture and attaches it to
 * every link the logic reports.
 */
#include "formtestwindow.h"
#include "benchplots.h"
#include "ui/memobinder.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "controltestwindow.h"
#include "paramsheet.h"
#include "ui/languagemenu.h"

namespace bench {

namespace {

// Sets one text as both tooltip and status-bar tip and returns the same widget or action, so it
// can wrap a construction or addAction call inline.
template <class W>
W *Hint(W *w, const QString &hint) {
    w->setToolTip(hint);
    w->setStatusTip(hint);
    return w;
}

}  // namespace

TFormTestWindow::TFormTestWindow(TFormTest *logic, ui::IPrompts *prompts, QWidget *parent)
    : QMainWindow(parent), logic_(logic), prompts_(prompts) {
    setWindowTitle(tr("QEL调测工具[Ver7.2]"));

    QToolBar *tb = addToolBar(QStringLiteral("tools"));
    tb->setMovable(false);
    QStyle *st = style();
    // The toolbar actions have an icon and no text, so the hint is the only place their purpose is
    // shown.
    connect(Hint(tb->addAction(st->standardIcon(QStyle::SP_DirOpenIcon), QString()), tr("查找动态链接库文件")),
            &QAction::triggered, this, [this] { logic_->ChooseDll(); });
    Hint(tb->addAction(st->standardIcon(QStyle::SP_DialogApplyButton), QString()), tr("动态链接库连接测试"));
    connect(Hint(tb->addAction(st->standardIcon(QStyle::SP_ArrowRight), QString()), tr("生成发送码")),
            &QAction::triggered, this, [this] { logic_->Send(); });
    connect(Hint(tb->addAction(st->standardIcon(QStyle::SP_TrashIcon), QString()), tr("清空字符串表格")),
            &QAction::triggered, this, [this] { logic_->Clear(); });
    connect(tb->addAction(st->standardIcon(QStyle::SP_DriveHDIcon), QStringLiteral("ISP")), &QAction::triggered, this,
            [this] { logic_->StartIsp(); });
    connect(Hint(tb->addAction(st->standardIcon(QStyle::SP_DialogCloseButton), QString()), tr("退出系统")),
            &QAction::triggered, this, &QWidget::close);

    // The memo spans the window below the controls and takes what room the
    // user gives it: a day of traffic is read there.
    auto *top = new QSplitter(Qt::Horizontal);
    // BuildLeft and BuildCommands fill the panel, editor and button pointers that the shortcuts,
    // ShowTransportPanels and Refresh below dereference, so they must run first.
    QWidget *left = BuildLeft();
    top->addWidget(left);
    top->addWidget(BuildCommands());
    // The channel table is read-only, selects whole rows and allows several rows at once; its row
    // numbers are hidden.
    channelList = Hint(new QTableView, QString());
    channelList->setModel(&logic_->channels);
    channelList->setShowGrid(true);
    channelList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    channelList->setSelectionBehavior(QAbstractItemView::SelectRows);
    channelList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    channelList->verticalHeader()->hide();
    channelList->verticalHeader()->setDefaultSectionSize(20);
    channelList->setColumnWidth(0, 100);
    channelList->setColumnWidth(1, 150);
    top->addWidget(channelList);
    // The left panel does not grow and cannot be collapsed, and its width stays between 280 and
    // 360. Extra width is split 3:2 between the command group and the channel table.
    top->setStretchFactor(0, 0);
    top->setStretchFactor(1, 3);
    top->setStretchFactor(2, 2);
    top->setCollapsible(0, false);
    statusMemo = Hint(new QPlainTextEdit, tr("显示通信状态和发送代码"));
    statusMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // WrapAnywhere breaks long send codes that have no spaces at the widget edge instead of
    // forcing a horizontal scroll.
    statusMemo->setWordWrapMode(QTextOption::WrapAnywhere);
    statusMemo->setReadOnly(true);
    new ui::MemoBinder(&logic_->memo, statusMemo);
    // Beside the memo, the channel values and response times of the sends.
    auto *bottom = new QSplitter(Qt::Horizontal);
    bottom->addWidget(statusMemo);
    // Adding the plots to the splitter reparents them, so the window tree deletes them.
    auto *plots = new BenchPlots(*logic_, *prompts_, ui::QtTimerFactory());
    plots->setObjectName(QStringLiteral("benchPlots"));
    bottom->addWidget(plots);
    bottom->setStretchFactor(0, 1);
    bottom->setStretchFactor(1, 1);
    // Top and bottom share height 3:2 and neither can be collapsed to zero. The initial 540/260
    // sizes set the split before the user drags it.
    split = new QSplitter(Qt::Vertical);
    split->addWidget(top);
    split->addWidget(bottom);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    split->setSizes({540, 260});
    setCentralWidget(split);

    auto *sb = statusBar();
    statusPanel_ = new QLabel;
    statusPanel_->setMinimumWidth(200);
    auto *panel1 = new QLabel;
    panel1->setMinimumWidth(50);
    // The status text gets stretch 1 and takes the spare width of the bar; the second panel only
    // keeps its minimum of 50.
    sb->addPermanentWidget(statusPanel_, 1);
    sb->addPermanentWidget(panel1);

    BuildMenus();
    auto *about = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(about, &QShortcut::activated, this, [this] { logic_->ShowBuildTime(); });
    // The keys of the port tool where the two share a task.
    auto key = [this](const QList<QKeySequence> &keys, auto fn) {
        auto *a = new QAction(this);
        a->setShortcuts(keys);
        // WindowShortcut makes the keys work anywhere in this window even though the action has no
        // menu or toolbar entry.
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, fn);
        addAction(a);
        return a;
    };
    // F8 and Ctrl+Enter both send the current command, like the toolbar arrow and the send button.
    sendAction = key({QKeySequence(Qt::Key_F8), QKeySequence(Qt::CTRL | Qt::Key_Return)}, [this] { logic_->Send(); });
    // Refresh disables the timed button while a run is active, but a shortcut is not disabled with
    // it, so the guard keeps F5 from starting a second run.
    timedAction = key({QKeySequence(Qt::Key_F5)}, [this] {
        if (!logic_->TimedRunning()) logic_->StartTimed();
    });
    // F6 or Ctrl+F2 stops a timed run; F12 clears the string table.
    stopAction = key({QKeySequence(Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_F2)}, [this] { logic_->StopTimed(); });
    clearAction = key({QKeySequence(Qt::Key_F12)}, [this] { logic_->Clear(); });

    // Each state change of the logic repaints the counters and buttons; the direct call below
    // fills them once before the first signal.
    connect(logic_, &TFormTest::stateChanged, this, &TFormTestWindow::Refresh);
    // Shows the panels for the transport already held in logic_->in, so the window opens on the
    // right editors.
    ShowTransportPanels(logic_->in.transport);
    Refresh();
    resize(1240, 860);
}

TFormTestWindow::~TFormTestWindow() = default;

QWidget *TFormTestWindow::BuildLeft() {
    auto *left = new QWidget;
    left->setMinimumWidth(280);
    left->setMaximumWidth(360);
    auto *v = new QVBoxLayout(left);
    v->setContentsMargins(0, 0, 0, 0);

    auto *tgroup = new QGroupBox;
    auto *tl = new QHBoxLayout(tgroup);
    auto *transports = new QButtonGroup(this);
    const QStringList names = {tr("串口"), tr("网口"), tr("视频口")};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(names[i]);
        // Button ids 0..2 follow the order of names, and the button whose id equals
        // logic_->in.transport starts checked.
        r->setChecked(i == logic_->in.transport);
        transports->addButton(r, i);
        tl->addWidget(r);
    }
    // idClicked fires only on a user click. It stores the id as the transport and swaps the
    // visible panels at once.
    connect(transports, &QButtonGroup::idClicked, this, [this](int id) {
        logic_->in.transport = id;
        ShowTransportPanels(id);
    });
    v->addWidget(tgroup);

    serialPanel_ = new QWidget;
    auto *sf = new QFormLayout(serialPanel_);
    portBox = new QComboBox;
    portBox->setEditable(true);
    // Five numbered ports plus a hint entry; the combo is editable, so any other port can be
    // typed.
    portBox->addItems({"1", "2", "3", "4", "5", tr("可直接输入数字")});
    portBox->setEditText(logic_->in.port);
    connect(portBox, &QComboBox::currentTextChanged, this, [this](const QString &t) { logic_->in.port = t; });
    // Picking the hint entry (index 5) replaces its text with a fixed port number, so the hint
    // text never reaches logic_->in.port.
    connect(portBox, &QComboBox::activated, this, [this](int i) {
        if (i == 5) portBox->setEditText(QStringLiteral("7"));
    });
    sf->addRow(tr("串口"), portBox);
    settingsBox_ = new QComboBox;
    settingsBox_->setEditable(true);
    // Presets in the usual baud, parity, data bits, stop bits form; the combo is editable for
    // other strings.
    settingsBox_->addItems({"2400,N,8,1", "4800,N,8,1", "9600,N,8,1", "19200,N,8,1", "38400,N,8,1", "57600,N,8,1",
                            "9600,E,7,1", "1200,E,8,1"});
    settingsBox_->setEditText(logic_->in.settings);
    connect(settingsBox_, &QComboBox::currentTextChanged, this, [this](const QString &t) { logic_->in.settings = t; });
    sf->addRow(tr("速率"), settingsBox_);
    v->addWidget(serialPanel_);

    netPanel_ = new QWidget;
    auto *nf = new QFormLayout(netPanel_);
    auto *ip = new QLineEdit(logic_->in.ip);
    connect(ip, &QLineEdit::textChanged, this, [this](const QString &t) { logic_->in.ip = t; });
    nf->addRow(tr("IP："), ip);
    auto *port = new QLineEdit(logic_->in.tcpPort);
    connect(port, &QLineEdit::textChanged, this, [this](const QString &t) { logic_->in.tcpPort = t; });
    nf->addRow(tr("端口"), port);
    // The DVR-only fields are nested in the net panel, so they are hidden whenever the net panel
    // is, and ShowTransportPanels only shows them for kDvr.
    dvrOnly_ = new QWidget;
    auto *df = new QFormLayout(dvrOnly_);
    df->setContentsMargins(0, 0, 0, 0);
    auto *type = new QComboBox;
    type->addItems({"232", "422"});
    connect(type, &QComboBox::currentIndexChanged, this, [this](int i) { logic_->in.dvrType = i; });
    df->addRow(tr("类型"), type);
    auto *user = new QLineEdit(logic_->in.user);
    connect(user, &QLineEdit::textChanged, this, [this](const QString &t) { logic_->in.user = t; });
    df->addRow(tr("用户名:"), user);
    auto *pw = new QLineEdit(logic_->in.password);
    pw->setEchoMode(QLineEdit::Password);
    connect(pw, &QLineEdit::textChanged, this, [this](const QString &t) { logic_->in.password = t; });
    df->addRow(tr("密 码:"), pw);
    nf->addRow(dvrOnly_);
    v->addWidget(netPanel_);

    auto *ports = new QHBoxLayout;
    auto *open = new QPushButton(tr("打开端口"));
    auto *close = new QPushButton(tr("关闭端口"));
    connect(open, &QPushButton::clicked, this, [this] { logic_->OpenPort(); });
    connect(close, &QPushButton::clicked, this, [this] { logic_->ClosePort(); });
    ports->addWidget(open);
    ports->addWidget(close);
    v->addLayout(ports);

    auto *form = new QFormLayout;
    addressEdit_ = new QLineEdit(logic_->in.address);
    connect(addressEdit_, &QLineEdit::textChanged, this, [this](const QString &t) { logic_->in.address = t; });
    form->addRow(tr("设备地址"), addressEdit_);
    intervalEdit = new QLineEdit(logic_->in.interval);
    connect(intervalEdit, &QLineEdit::textChanged, this, [this](const QString &t) { logic_->in.interval = t; });
    form->addRow(tr("时间间隔(毫秒)"), intervalEdit);
    v->addLayout(form);

    auto *timed = new QHBoxLayout;
    timedButton = new QPushButton(tr("定时发送"));
    stopButton = new QPushButton(tr("停止发送"));
    connect(timedButton, &QPushButton::clicked, this, [this] { logic_->StartTimed(); });
    connect(stopButton, &QPushButton::clicked, this, [this] { logic_->StopTimed(); });
    timed->addWidget(timedButton);
    timed->addWidget(stopButton);
    v->addLayout(timed);

    auto *counters = new QFormLayout;
    sendValue = new QLabel("0");
    successValue = new QLabel("0");
    errorValue = new QLabel("0");
    counters->addRow(tr("发送次数"), sendValue);
    counters->addRow(tr("成功次数"), successValue);
    // The error label carries the full list of failed outcomes, and states that the send count
    // equals successes plus errors.
    auto *errLabel = Hint(new QLabel(tr("错误次数")),
                          tr("没有得到正常应答的发送：校验错、返回码错、无应答、未发出、无效应答、"
                                         "迟到应答（超时后才到）和应答不符（答的是别的命令）；发送次数 = 成功次数 + 错误次数"));
    counters->addRow(errLabel, errorValue);
    v->addLayout(counters);
    summaryLabel = new QLabel;
    summaryLabel->setWordWrap(true);
    summaryLabel->setToolTip(tr("每次发送的结果：正常、校验错、返回码错、无应答、未发出、无效应答、迟到应答、"
                                            "应答不符；主动上报另计，不算作应答；正常应答的响应时间"
                                            "（从发送码最后一个字节离开串口算到应答最后一个字节）"));
    v->addWidget(summaryLabel);

    v->addWidget(new QLabel(tr("动态库文件名")));
    auto *dll = new QHBoxLayout;
    dllEdit_ = new QLineEdit;
    // textEdited, unlike textChanged, is not emitted by setText, so Refresh copying
    // logic_->in.dllPath into this editor does not write it back.
    connect(dllEdit_, &QLineEdit::textEdited, this, [this](const QString &t) { logic_->in.dllPath = t; });
    auto *browse = Hint(new QPushButton(tr("浏览")), tr("查找动态链接库文件"));
    connect(browse, &QPushButton::clicked, this, [this] { logic_->ChooseDll(); });
    dll->addWidget(dllEdit_);
    dll->addWidget(browse);
    v->addLayout(dll);

    auto *disp = new QGroupBox;
    auto *dl = new QHBoxLayout(disp);
    auto *asc = new QRadioButton(tr("ASC码显示"));
    auto *hex = new QRadioButton(tr("十六进制显示"));
    asc->setChecked(!logic_->in.hexDisplay);
    hex->setChecked(logic_->in.hexDisplay);
    // Only the hex button is connected. Both radios share the group box as parent and are
    // auto-exclusive, so checking ASCII unchecks hex and stores false.
    connect(hex, &QRadioButton::toggled, this, [this](bool on) { logic_->in.hexDisplay = on; });
    dl->addWidget(asc);
    dl->addWidget(hex);
    v->addWidget(disp);
    timeBox = new QCheckBox(tr("显示时间"));
    timeBox->setToolTip(tr("每行前加上 时:分:秒.毫秒"));
    timeBox->setChecked(logic_->in.showTime);
    connect(timeBox, &QCheckBox::toggled, this, [this](bool on) { logic_->in.showTime = on; });
    v->addWidget(timeBox);

    saveBox_ = new QCheckBox(tr("保存发送和返回码"));
    // clicked fires only on user action, so Refresh calling setChecked on this box does not call
    // SaveTrafficClicked again.
    connect(saveBox_, &QCheckBox::clicked, this, [this](bool on) { logic_->SaveTrafficClicked(on); });
    v->addWidget(saveBox_);
    captureBox = new QCheckBox(tr("抓包"));
    captureBox->setToolTip(tr("收发的每一块数据存入 pcapng 文件，可用 Wireshark 打开"));
    // clicked rather than toggled, so the setChecked calls here and in StartCapture do not
    // re-enter this handler. Unticking releases the capture object.
    connect(captureBox, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) {
            capture_.reset();
            return;
        }
        const QString name = prompts_->SaveFile(tr("抓包文件(*.pcapng)|*.pcapng"));
        // A cancelled file prompt (empty name) or a failed start leaves the box unticked.
        captureBox->setChecked(!name.isEmpty() && StartCapture(name));
    });
    v->addWidget(captureBox);
    v->addStretch(1);
    return left;
}

QWidget *TFormTestWindow::BuildCommands() {
    auto *group = new QGroupBox(tr("命令与参数配置"));
    auto *v = new QVBoxLayout(group);
    v->addWidget(new QLabel(tr("命令功能：")));
    commandList = Hint(new QListView, tr("显示命令的中文名"));
    commandList->setModel(&logic_->commands);
    commandList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The current row, however it moved (mouse, arrows, Home/End, typing),
    // is the command the grid and the send use.
    connect(commandList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &i) {
                if (i.isValid()) logic_->SelectCommand(i.row());
            });
    connect(commandList, &QListView::clicked, this, [this](const QModelIndex &i) {
        // A click on a new row has already selected it through currentChanged, so the check skips
        // a second SelectCommand for the same row.
        if (i.row() != logic_->SelectedLine()) logic_->SelectCommand(i.row());
    });
    connect(commandList, &QListView::doubleClicked, this, [this](const QModelIndex &i) {
        // A double click selects the row if it is not yet current, then sends it.
        if (i.row() != logic_->SelectedLine()) logic_->SelectCommand(i.row());
        logic_->Send();
    });
    v->addWidget(commandList, 3);
    v->addWidget(new QLabel(tr("参数：")));
    paramGrid = Hint(new QTableView, tr("显示命令的参数"));
    paramGrid->setModel(&logic_->params);
    paramGrid->setColumnWidth(0, 160);
    paramGrid->setColumnWidth(1, 80);
    // Long parameter names show whole; the value column takes the rest.
    paramGrid->horizontalHeader()->setMinimumSectionSize(80);
    // The name column fits its contents but never shrinks below 80; the value column stretches to
    // fill the rest of the width.
    paramGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    paramGrid->horizontalHeader()->setStretchLastSection(true);
    paramGrid->verticalHeader()->setDefaultSectionSize(20);
    v->addWidget(paramGrid, 4);
    auto *buttons = new QHBoxLayout;
    sendButton = Hint(new QPushButton(tr("发送命令")), tr("生成发送代码并发送"));
    connect(sendButton, &QPushButton::clicked, this, [this] { logic_->Send(); });
    auto *exp = new QPushButton(tr("导出参数"));
    connect(exp, &QPushButton::clicked, this, [this] { ExportParams(); });
    auto *imp = new QPushButton(tr("导入参数"));
    connect(imp, &QPushButton::clicked, this, [this] { ImportParams(); });
    auto *clr = Hint(new QPushButton(tr("清空表格")), tr("清空字符串表格"));
    connect(clr, &QPushButton::clicked, this, [this] { logic_->Clear(); });
    for (QPushButton *b : {sendButton, exp, imp, clr}) buttons->addWidget(b);
    v->addLayout(buttons);
    return group;
}

void TFormTestWindow::BuildMenus() {
    QMenu *set = menuBar()->addMenu(tr("设置(&S)"));
    set->addAction(tr("通讯参数(&P)"));
    connect(set->addAction(tr("拨号")), &QAction::triggered, this, [this] {
        TFormInputPhoneNum dlg(this);
        dlg.exec();
        // result is true only when OK was pressed. showEvent resets it, so Esc or closing the
        // dialog leaves it false and nothing is dialled.
        if (dlg.result) logic_->Dial(dlg.number->text());
    });
    connect(set->addAction(tr("挂断")), &QAction::triggered, this, [this] { logic_->HangUp(); });
    statusAction_ = set->addAction(tr("显示状态行(&D)"));
    statusAction_->setCheckable(true);
    statusAction_->setChecked(true);
    // The checked state of this menu item is the visibility of the status bar; it starts checked.
    connect(statusAction_, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    QMenu *dbg = menuBar()->addMenu(tr("调试"));
    connect(dbg->addAction(tr("摸拟串口产生OnCom")), &QAction::triggered, this, [this] {
        TFormDeBug dlg(logic_, this);
        dlg.exec();
    });
    connect(dbg->addAction(tr("测试控制生成器")), &QAction::triggered, this, [this] { OpenControlTest(); });
    QMenu *help = menuBar()->addMenu(tr("帮助(&H)"));
    help->addAction(tr("关于调测工具(&F)"));
    // The language menu is added after the other menus, so it sits last in the menu bar.
    ui::AddLanguageMenu(menuBar());
}

void TFormTestWindow::OpenControlTest(bool modal) {
    auto *w = new TFrmControlTestWindow(logic_->Agent(), prompts_, this);
    // WA_DeleteOnClose frees the window when it closes, whether it ran modal through exec or was
    // shown modeless.
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (modal) {
        w->exec();
    } else {
        w->show();
    }
}

void TFormTestWindow::ShowTransportPanels(int transport) {
    // The serial panel shows only for kSerial and the net panel for every other transport. The DVR
    // fields add kDvr's user, password and type.
    serialPanel_->setVisible(transport == kSerial);
    netPanel_->setVisible(transport != kSerial);
    dvrOnly_->setVisible(transport == kDvr);
}

void TFormTestWindow::Refresh() {
    // Only one of the start and stop buttons is enabled at a time: start while idle, stop while a
    // timed run is active.
    const bool running = logic_->TimedRunning();
    timedButton->setEnabled(!running);
    stopButton->setEnabled(running);
    sendValue->setText(logic_->SendLabel());
    successValue->setText(logic_->SuccessLabel());
    errorValue->setText(logic_->ErrorLabel());
    // The response times, the summary's last part, on a line of their own.
    QString summary = logic_->SummaryLine();
    // The last double space before the response times becomes a line break. For example "a  b  c"
    // becomes "a  b" and "c" on the next line. A summary without a double space is shown
    // unchanged.
    const qsizetype last = summary.lastIndexOf(QStringLiteral("  "));
    if (last >= 0) summary.replace(last, 2, QStringLiteral("\n"));
    summaryLabel->setText(summary);
    statusPanel_->setText(logic_->StatusText());
    // The path is set only when it differs, so typing in the editor does not have its text and
    // cursor reset on every state change.
    if (dllEdit_->text() != logic_->in.dllPath) dllEdit_->setText(logic_->in.dllPath);
    saveBox_->setChecked(logic_->SavingTicked());
}

void TFormTestWindow::ExportParams() { ExportParameterSheet(*logic_, *prompts_); }
void TFormTestWindow::ImportParams() { ImportParameterSheet(*logic_, *prompts_); }

void TFormTestWindow::ApplyStart(const QString &dll, const QString &port, const QString &settings, int command) {
    // Settings are applied before the port opens. Editing the combo text emits currentTextChanged,
    // which stores it in logic_->in, so OpenPort uses the given settings. An empty argument keeps
    // what the window already holds.
    if (!settings.isEmpty()) settingsBox_->setEditText(settings);
    if (!port.isEmpty()) {
        portBox->setEditText(port);
        logic_->OpenPort();
    }
    if (!dll.isEmpty()) logic_->ConnectDll(dll);
    // A command outside 0..RowCount-1, such as -1, selects nothing and keeps the current command.
    if (command >= 0 && command < logic_->commands.RowCount()) {
        // Moves the list's highlight to the row, so the view and the selected command agree.
        commandList->setCurrentIndex(logic_->commands.index(command, 0));
        logic_->SelectCommand(command);
    }
}

void TFormTestWindow::closeEvent(QCloseEvent *e) {
    // The logic shuts down before the close is accepted, so it runs while the window and its
    // widgets still exist.
    logic_->Shutdown();
    e->accept();
}

// --- dialogs ------------------------------------------------------------------------

TFormDeBug::TFormDeBug(TFormTest *logic, QWidget *parent) : QDialog(parent) {
    setWindowTitle(tr("调试窗口"));
    auto *v = new QVBoxLayout(this);
    auto *tabs = new QTabWidget;
    auto *page = new QWidget;
    auto *pv = new QVBoxLayout(page);
    memo = new QPlainTextEdit;
    pv->addWidget(memo);
    tabs->addTab(page, tr("摸拟串口产生OnComm"));
    v->addWidget(tabs);
    auto *h = new QHBoxLayout;
    auto *gen = new QPushButton(tr("产生OnCom"));
    auto *quit = new QPushButton(tr("退出(&X)"));
    // The memo text is passed whole to Simulate, which the header describes as hex bytes treated
    // as a received block.
    connect(gen, &QPushButton::clicked, this, [this, logic] { logic->Simulate(memo->toPlainText()); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    h->addStretch(1);
    h->addWidget(gen);
    h->addWidget(quit);
    v->addLayout(h);
    resize(480, 320);
}

TFormInputPhoneNum::TFormInputPhoneNum(QWidget *parent) : QDialog(parent) {
    setWindowTitle(tr("请输入电话号码"));
    auto *v = new QVBoxLayout(this);
    number = new QLineEdit(QStringLiteral("114"));
    v->addWidget(number);
    auto *h = new QHBoxLayout;
    auto *ok = new QPushButton(tr("确定(&O)"));
    auto *cancel = new QPushButton(tr("放弃(&C)"));
    // result records which button closed the dialog; BuildMenus reads it after exec returns.
    connect(ok, &QPushButton::clicked, this, [this] {
        result = true;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        result = false;
        reject();
    });
    h->addWidget(ok);
    h->addWidget(cancel);
    v->addLayout(h);
}

void TFormInputPhoneNum::showEvent(QShowEvent *e) {
    // Clears result each time the dialog is shown, so only an OK press in this showing counts.
    result = false;
    QDialog::showEvent(e);
}

bool TFormTestWindow::StartCapture(const QString &path) {
    // The new capture replaces capture_ only after Start succeeds, so a failed start keeps any
    // running capture and shows the reason through prompts_.
    auto capture = std::make_unique<links::Capture>();
    capture->application = QStringLiteral("dllbench");
    QString why;
    if (!capture->Start(path, &why)) {
        prompts_->Message(why);
        return false;
    }
    // Every link the logic reports is attached, so both serial and network traffic reach the file.
    for (links::ILink *l : logic_->Links()) capture->Attach(*l);
    // When the capture stops by itself, the box is unticked and the message is shown. setChecked
    // does not emit clicked, so the handler does not run again.
    capture->onStopped = [this](const QString &message) {
        if (captureBox) captureBox->setChecked(false);
        prompts_->Message(message);
    };
    capture_ = std::move(capture);
    if (captureBox) captureBox->setChecked(true);
    return true;
}

}  // namespace bench
