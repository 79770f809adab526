/*
 * Builds the port test window and wires each control to PortProbeLogic. The left side holds three
 * tabs (port settings, commands, PPP), and the right side holds the send view, the receive tabs
 * and the status view. The constructor builds these before the menus, then pushes the initial
 * control values and shows the logic's state. Before an action makes the logic act, PushSettings
 * copies the current control values into the logic's fields. The logic reports back through
 * stateChanged, which RefreshState turns into status panels, button states and the command list,
 * and through the memo models bound to the views.
 */
#include "formportprobe.h"  // beside it, where lupdate finds the class

#include "ui/languagemenu.h"
#include "ui/memobinder.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using portprobe::PortProbeLogic;

namespace {
// Makes a button with no parent; the tooltip is set only when a hint is given, so an empty hint
// leaves none.
QPushButton *Button(const QString &text, const QString &hint = QString()) {
    auto *b = new QPushButton(text);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}
// Splits a memo into lines; an empty memo yields no lines rather than one empty line, while
// "a\nb\n" yields "a", "b" and an empty last line.
QStringList MemoLines(QPlainTextEdit *m) {
    QString t = m->toPlainText();
    return t.isEmpty() ? QStringList() : t.split('\n');
}
}  // namespace

// serial_ and prompts_ are built before the body runs, so both exist when logic_ is created from
// them; prompts_ is handed the window.
TFormportprobe::TFormportprobe(QWidget *parent) : QMainWindow(parent), prompts_(this) {
    logic_ = std::make_unique<PortProbeLogic>(serial_, prompts_, ui::QtTimerFactory());
    setWindowTitle(tr("串行口调试程序[Ver2.41]"));

    auto *split = new QSplitter(Qt::Horizontal);
    pgcLeft = new QTabWidget;
    pgcLeft->addTab(BuildPortTab(), tr("端口设置"));
    pgcLeft->addTab(BuildSendTab(), tr("发送命令"));
    pgcLeft->addTab(BuildPppTab(), tr("PPP协议"));
    // Opens on the command tab, index 1, which the edit-command menu actions also select.
    pgcLeft->setCurrentIndex(1);
    split->addWidget(pgcLeft);
    split->addWidget(BuildRightSide());
    // Stretch 0 against 1 gives any extra width to the right-hand views, not to the left tabs.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    setCentralWidget(split);

    panel0_ = new QLabel;
    panel1_ = new QLabel;
    panel0_->setFixedWidth(200);
    panel1_->setFixedWidth(200);
    statusBar()->addWidget(panel0_);
    statusBar()->addWidget(panel1_);

    // Menus come after the tabs because the show toggles take pgcLeft and sendArea_ by value when
    // they are built.
    BuildMenus();
    connect(logic_.get(), &PortProbeLogic::stateChanged, this, &TFormportprobe::RefreshState);
    connect(logic_.get(), &PortProbeLogic::localAddressChanged, this,
            [this](const QString &a) { edtLocalAddress_->setText(a); });
    // The control connections were all made after their defaults were set, so this call is what
    // hands those defaults to the logic; RefreshState then fills the panels before any
    // stateChanged arrives.
    PushSettings();
    RefreshState();
}

// Members such as logic_ are destroyed before the QMainWindow base destructor deletes child
// widgets, so the central widget is taken and deleted here instead.
TFormportprobe::~TFormportprobe() {
    // The controls go first, while the logic they forward to still lives.
    delete takeCentralWidget();
}

// Makes a wrapped memo with a context menu; with a model, a MemoBinder links the model to the
// view, and with none the caller fills the view itself.
QPlainTextEdit *TFormportprobe::MakeView(ui::InfoMemo *model) {
    auto *v = new QPlainTextEdit;
    // Long hex lines wrap: a view scrolled sideways hides where lines begin.
    v->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    v->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (model) new ui::MemoBinder(model, v);
    AddMemoMenu(v, model);
    return v;
}

// Gives a memo the save/load menu and routes its events through eventFilter, which tracks the
// focused memo and handles typing in the PPP view.
void TFormportprobe::AddMemoMenu(QPlainTextEdit *memo, ui::InfoMemo *model) {
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    memo->installEventFilter(this);
    // memo and model are captured by value, so each memo's menu acts on its own model; saving
    // takes the model's lines when there is one, else the visible text.
    connect(memo, &QWidget::customContextMenuRequested, this, [this, memo, model](const QPoint &at) {
        focusedMemo_ = memo;
        QMenu menu;
        QAction *clear = menu.addAction(tr("清除"));
        clear->setShortcut(QKeySequence(Qt::Key_Delete));
        QAction *save = menu.addAction(tr("保存到文件(&S)"));
        QAction *load = menu.addAction(tr("从文件中调入(&O)"));
        QAction *chosen = menu.exec(memo->mapToGlobal(at));
        if (chosen == save) {
            logic_->SaveMemoLines(model ? model->Lines() : MemoLines(memo));
        } else if (chosen == load) {
            // An empty result from LoadMemoLines leaves the memo untouched; otherwise a model is
            // cleared and refilled line by line, while a plain memo gets the lines joined back
            // with newlines.
            if (auto lines = logic_->LoadMemoLines()) {
                if (model) {
                    model->Clear();
                    for (const QString &l : *lines) model->Append(l);
                } else {
                    memo->setPlainText(lines->join('\n'));
                }
            }
        }
    });
}

QWidget *TFormportprobe::BuildPortTab() {
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    cbbPort = new QComboBox;
    // Lists COM1 to COM16; PushSettings passes on the text, not the index, so a typed device path
    // goes through unchanged.
    for (int i = 1; i <= 16; ++i) cbbPort->addItem(QStringLiteral("COM%1").arg(i));
    cbbPort->setEditable(true);  // a device path may be typed
    cbbPort->setToolTip(tr("COMn = /dev/ttyS(n-1)，也可输入设备路径"));
    cbbBaud_ = new QComboBox;
    cbbBaud_->addItems({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "28800", "38400",
                        "56000", "128000", "256000"});
    // Defaults: 9600 baud, parity index 2 (N), data index 4 (8 bits), stop index 0 (1 bit) and
    // mode index 1 (Hex); PushSettings sends parity, data, stop and mode as indexes, not texts.
    cbbBaud_->setCurrentText("9600");
    cbbParity_ = new QComboBox;
    cbbParity_->addItems({tr("E （偶数）"), tr("M （标记）"), tr("N （缺省）"), tr("O （奇数）"), tr("S （空格）")});
    cbbParity_->setCurrentIndex(2);
    cbbData_ = new QComboBox;
    cbbData_->addItems({"4", "5", "6", "7", tr("8 （缺省）")});
    cbbData_->setCurrentIndex(4);
    cbbStop_ = new QComboBox;
    cbbStop_->addItems({tr("1 （缺省）"), "1.5", "2"});
    cbbMode_ = new QComboBox;
    cbbMode_->addItems({"0-Ascii", "1-Hex"});
    cbbMode_->setCurrentIndex(1);
    form->addRow(tr("端口号："), cbbPort);
    form->addRow(tr("波特率："), cbbBaud_);
    form->addRow(tr("奇偶校验位："), cbbParity_);
    form->addRow(tr("数据位："), cbbData_);
    form->addRow(tr("停止位："), cbbStop_);
    form->addRow(tr("通信方式:"), cbbMode_);
    v->addLayout(form);
    // Connected only after the defaults are set, so filling the boxes pushes nothing; after that,
    // each text change, typed or chosen, pushes all settings.
    for (QComboBox *c : {cbbPort, cbbBaud_, cbbParity_, cbbData_, cbbStop_, cbbMode_})
        connect(c, &QComboBox::currentTextChanged, this, &TFormportprobe::PushSettings);

    auto *buttons = new QHBoxLayout;
    auto *open = Button(tr("打开端口(&O)"), "F2");
    auto *close = Button(tr("关闭端口(&C)"), "F3");
    connect(open, &QPushButton::clicked, this, &TFormportprobe::btnOpenClick);
    connect(close, &QPushButton::clicked, this, &TFormportprobe::btnCloseClick);
    buttons->addWidget(open);
    buttons->addWidget(close);
    v->addLayout(buttons);

    auto *ascii = new QGroupBox("ASCII");
    auto *ag = new QFormLayout(ascii);
    edtChar_ = new QLineEdit("A");
    edtDec_ = new QLineEdit("65");
    edtHex_ = new QLineEdit("0x41");
    ag->addRow("Char:", edtChar_);
    ag->addRow("Dec:", edtDec_);
    ag->addRow("Hex:", edtHex_);
    // Writes one converted value into all three fields with their signals blocked, then selects
    // the field the user worked in.
    auto show = [this](const PortProbeLogic::Converted &c, QLineEdit *sel) {
        QSignalBlocker b1(edtChar_), b2(edtDec_), b3(edtHex_);
        edtChar_->setText(c.ch);
        edtDec_->setText(c.dec);
        edtHex_->setText(c.hex);
        sel->selectAll();
    };
    // A character converts on each user edit, while decimal and hex wait for Return; an empty
    // result from the logic leaves the fields as typed.
    connect(edtChar_, &QLineEdit::textEdited, this, [this, show](const QString &t) {
        if (auto c = logic_->CharEdited(t)) show(*c, edtChar_);
    });
    for (QLineEdit *e : {edtDec_, edtHex_})
        connect(e, &QLineEdit::returnPressed, this, [this, e, show] {
            if (auto c = logic_->NumberEntered(e->text())) show(*c, e);
        });
    v->addWidget(ascii);

    auto *state = new QGroupBox(tr("状态"));
    auto *sg = new QHBoxLayout(state);
    chkDtr_ = new QCheckBox("DTREnable");
    chkRts_ = new QCheckBox("RTSEnbale");
    auto *refresh = Button(tr("刷新"));
    sg->addWidget(chkDtr_);
    sg->addWidget(chkRts_);
    sg->addWidget(refresh);
    // clicked fires only on user clicks, so the refresh below can set the boxes without calling
    // SetDtr or SetRts again.
    connect(chkDtr_, &QCheckBox::clicked, this, [this](bool on) { logic_->SetDtr(on); });
    connect(chkRts_, &QCheckBox::clicked, this, [this](bool on) { logic_->SetRts(on); });
    connect(refresh, &QPushButton::clicked, this, [this] {
        bool dtr, rts;
        logic_->RefreshLines(dtr, rts);
        chkDtr_->setChecked(dtr);
        chkRts_->setChecked(rts);
    });
    v->addWidget(state);

    auto *save = new QGroupBox(tr("返回码保存设置"));
    auto *vg = new QVBoxLayout(save);
    chkSave_ = new QCheckBox(tr("是否保存"));
    lblSaveFile_ = new QLabel;
    lblSaveFile_->setWordWrap(true);
    vg->addWidget(chkSave_);
    vg->addWidget(lblSaveFile_);
    // The box takes the state SaveToggled returns rather than the click's value, so it can end up
    // unchecked after being clicked on.
    connect(chkSave_, &QCheckBox::clicked, this, [this](bool on) { chkSave_->setChecked(logic_->SaveToggled(on)); });
    v->addWidget(save);
    v->addStretch();
    return page;
}

QWidget *TFormportprobe::BuildSendTab() {
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    pgcSend = new QTabWidget;

    auto *run = new QWidget;
    auto *rl = new QVBoxLayout(run);
    auto *rb = new QHBoxLayout;
    // Stop starts disabled; RefreshState then enables exactly one of Run and Stop, based on
    // Running().
    btnRun_ = Button(tr("运行(&R)"), "F5");
    btnStop_ = Button(tr("停止(&P)"), "F6");
    btnStop_->setEnabled(false);
    connect(btnRun_, &QPushButton::clicked, this, &TFormportprobe::btnRunClick);
    connect(btnStop_, &QPushButton::clicked, this, &TFormportprobe::btnStopClick);
    rb->addWidget(btnRun_);
    rb->addWidget(btnStop_);
    rl->addLayout(rb);
    auto *interval = new QGroupBox(tr("时间间隔(毫秒)"));
    auto *il = new QHBoxLayout(interval);
    edtInterval_ = new QLineEdit("1000");
    auto *up = new QToolButton;
    up->setArrowType(Qt::UpArrow);
    auto *down = new QToolButton;
    down->setArrowType(Qt::DownArrow);
    il->addWidget(edtInterval_);
    il->addWidget(up);
    il->addWidget(down);
    // Steps the interval by 50 ms, clamped to 100..10000: "1000" stepped up gives 1050, "9980"
    // gives 10000, and text that is not a number reads as 0 and becomes 100.
    auto stepBy = [this](int d) {
        // In 64 bits: a typed 2147483647 plus a step would not fit an int.
        const qint64 v = std::clamp<qint64>(qint64{edtInterval_->text().toInt()} + d, 100, 10000);
        edtInterval_->setText(QString::number(v));
    };
    connect(up, &QToolButton::clicked, this, [stepBy] { stepBy(50); });
    connect(down, &QToolButton::clicked, this, [stepBy] { stepBy(-50); });
    // The logic may rewrite the typed interval; setting the text again emits textChanged once
    // more, and this stops when the logic returns the text unchanged.
    connect(edtInterval_, &QLineEdit::textChanged, this, [this](const QString &t) {
        QString shown = logic_->IntervalEdited(t);
        if (shown != t) edtInterval_->setText(shown);
    });
    rl->addWidget(interval);
    rl->addStretch();
    pgcSend->addTab(run, tr("执行"));

    auto *set = new QWidget;
    auto *sl = new QVBoxLayout(set);
    auto *sendSet = new QGroupBox(tr("发送设置"));
    auto *sg = new QGridLayout(sendSet);
    chkEndChar_ = new QCheckBox(tr("加入结束符"));
    chkEndChar_->setChecked(true);
    edtEndChar_ = new QLineEdit("0x0D");
    chkChecksum_ = new QCheckBox(tr("加入校验码"));
    sg->addWidget(chkEndChar_, 0, 0);
    sg->addWidget(edtEndChar_, 0, 1);
    sg->addWidget(chkChecksum_, 1, 0);
    sl->addWidget(sendSet);
    sl->addStretch();
    pgcSend->addTab(set, tr("设置"));

    auto *modem = new QWidget;
    auto *ml = new QGridLayout(modem);
    auto *dial = Button(tr("拔号"));
    chkAutoDial_ = new QCheckBox(tr("自动拔号"));
    // Starts from the logic's stored number; PushSettings later writes the edited text back.
    edtModemNumber_ = new QLineEdit(logic_->modemNumber);
    ml->addWidget(dial, 0, 0);
    ml->addWidget(chkAutoDial_, 0, 1);
    ml->addWidget(edtModemNumber_, 1, 0, 1, 2);
    ml->setRowStretch(2, 1);
    // As with the other actions below, settings are pushed first so the logic acts on what the
    // controls show now.
    connect(dial, &QPushButton::clicked, this, [this] {
        PushSettings();
        logic_->ModemDial();
    });
    connect(chkAutoDial_, &QCheckBox::clicked, this, [this](bool on) {
        PushSettings();
        logic_->SetAutoDial(on);
    });
    pgcSend->addTab(modem, "Modem");
    v->addWidget(pgcSend);

    auto *cmd = new QGroupBox(tr("命令代码"));
    auto *cl = new QGridLayout(cmd);
    auto *fmt = new QGroupBox(tr("命令码格式"));
    auto *fl = new QHBoxLayout(fmt);
    rbAscii_ = new QRadioButton("ASCII");
    rbHex_ = new QRadioButton("HEX");
    rbAscii_->setChecked(true);
    fl->addWidget(rbAscii_);
    fl->addWidget(rbHex_);
    chkEnvelope_ = new QCheckBox(tr("邮电部协议"));
    chkEnvelope_->setObjectName(QStringLiteral("chkEnvelope"));
    cl->addWidget(fmt, 0, 0, 1, 2);
    cl->addWidget(chkEnvelope_, 0, 2);

    rbSingle = new QRadioButton(tr("单命令"));
    rbSingle->setChecked(true);
    cl->addWidget(rbSingle, 1, 0);
    cl->addWidget(new QLabel(tr("Hex格式:")), 2, 0);
    edtHexCmd_ = new QLineEdit("6A3B");
    cl->addWidget(edtHexCmd_, 2, 1);
    auto *convert = Button(tr("转化(&C)"));
    cl->addWidget(convert, 2, 2);
    cl->addWidget(new QLabel(tr("Ascii格式:")), 3, 0);
    // The default single command is "atdt" followed by the logic's modem number.
    edtAscii = new QLineEdit(QStringLiteral("atdt") + logic_->modemNumber);
    cl->addWidget(edtAscii, 3, 1);
    auto *send = Button(tr("发送(&S)"));
    cl->addWidget(send, 3, 2);
    auto *testUdp = Button(tr("测试Udp"));
    cl->addWidget(testUdp, 4, 2);
    // Converting writes the logic's singleText into edtAscii, whose textChanged then pushes the
    // same text to the logic again.
    connect(convert, &QPushButton::clicked, this, [this] {
        PushSettings();
        logic_->ConvertHex();
        edtAscii->setText(logic_->singleText);
    });
    connect(send, &QPushButton::clicked, this, [this] {
        PushSettings();
        logic_->SendSingle();
    });
    connect(testUdp, &QPushButton::clicked, this, [this] {
        PushSettings();
        logic_->TestUdp();
    });

    rbMulti = new QRadioButton(tr("多命令"));
    cl->addWidget(rbMulti, 5, 0);
    // Each group keeps exactly one of its two radio buttons checked, independent of the other
    // pair.
    auto *modes = new QButtonGroup(cmd);
    modes->addButton(rbSingle);
    modes->addButton(rbMulti);
    auto *formats = new QButtonGroup(cmd);
    formats->addButton(rbAscii_);
    formats->addButton(rbHex_);
    auto *multi = new QTabWidget;
    lstCommands_ = new QListWidget;
    mmoEditCommands = new QPlainTextEdit("ok\nconnect 15200");
    AddMemoMenu(mmoEditCommands, nullptr);
    multi->addTab(lstCommands_, tr("命令行"));
    multi->addTab(mmoEditCommands, tr("编辑命令"));
    cl->addWidget(multi, 6, 0, 1, 3);
    // Every edit of the memo replaces the logic's command lines; RefreshState then rebuilds the
    // list only if its items differ.
    connect(mmoEditCommands, &QPlainTextEdit::textChanged, this, [this] {
        logic_->SetCommandLines(MemoLines(mmoEditCommands));
    });
    // RefreshState sets the row with signals blocked, so this reaches the logic only on a user
    // change, and the check skips a row the logic already has selected.
    connect(lstCommands_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row != logic_->SelectedLine()) logic_->SelectLine(row);
    });
    connect(lstCommands_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        PushSettings();
        logic_->SendText(item->text());
    });
    // toggled, unlike clicked, also fires on programmatic changes, so any change of these options
    // pushes all settings.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{rbAscii_, rbHex_, rbSingle, rbMulti, chkEnvelope_,
                                                                       chkEndChar_, chkChecksum_})
        connect(b, &QAbstractButton::toggled, this, &TFormportprobe::PushSettings);
    for (QLineEdit *e : {edtEndChar_, edtHexCmd_, edtAscii, edtModemNumber_})
        connect(e, &QLineEdit::textChanged, this, &TFormportprobe::PushSettings);
    // The memo's initial text was set before the connection above, so its lines are handed to the
    // logic here.
    logic_->SetCommandLines(MemoLines(mmoEditCommands));
    v->addWidget(cmd, 1);
    return page;
}

QWidget *TFormportprobe::BuildPppTab() {
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *dial = new QGroupBox(tr("拔号"));
    auto *dl = new QHBoxLayout(dial);
    edtPppNumber = new QLineEdit(logic_->pppNumber);
    auto *connectBtn = Button(tr("连接"));
    connectBtn->setObjectName(QStringLiteral("btnPppConnect"));
    auto *stop = Button(tr("停止"));
    dl->addWidget(edtPppNumber);
    dl->addWidget(connectBtn);
    dl->addWidget(stop);
    connect(connectBtn, &QPushButton::clicked, this, [this] {
        PushSettings();
        logic_->PppConnect();
    });
    connect(stop, &QPushButton::clicked, this, [this] { logic_->PppStop(); });
    v->addWidget(dial);

    pgcPpp = new QTabWidget;
    using B = ppp::TPppSession::Button;
    // Each row is one PPP button: its label, the session button it sends, and separate tooltip
    // hints for the LCP and IPCP tabs; QT_TR_NOOP only marks the texts, which tr translates when
    // the buttons are made.
    struct Def { const char *text; B b; const char *lcpHint; const char *ipcpHint; };
    const Def defs[] = {
        {QT_TR_NOOP("请求"), B::kRequest, QT_TR_NOOP("配置项为空的请求"), QT_TR_NOOP("以本地地址进行请求")},
        {QT_TR_NOOP("确认"), B::kAck, "", ""},
        {QT_TR_NOOP("拒绝"), B::kReject, "", ""},
        {QT_TR_NOOP("关闭"), B::kClose, "", ""},
    };
    // Tab 0 is LCP and tab 1 IPCP, each with the same four buttons; tab and which are captured by
    // value so each button sends its own command to its own layer.
    for (int tab = 0; tab < 2; ++tab) {
        auto *w = new QWidget;
        auto *l = new QHBoxLayout(w);
        for (const Def &d : defs) {
            const char *hint = tab == 0 ? d.lcpHint : d.ipcpHint;
            // An empty hint, as every button but the request has, gives no tooltip.
            auto *b = Button(tr(d.text), *hint ? tr(hint) : QString());
            B which = d.b;
            connect(b, &QPushButton::clicked, this, [this, tab, which] {
                PushSettings();
                tab == 0 ? logic_->Ppp().LcpCommand(which) : logic_->Ppp().IpcpCommand(which);
            });
            l->addWidget(b);
        }
        pgcPpp->addTab(w, tab == 0 ? "LCP" : "IPCP");
    }
    v->addWidget(pgcPpp);

    auto *udp = new QGroupBox("UDP");
    auto *ul = new QFormLayout(udp);
    // The UDP fields start from the session's text fields and, through PushSettings, write back to
    // them on every change.
    edtLocalAddress_ = new QLineEdit(QString::fromStdString(logic_->Ppp().LocalAddressText));
    edtRemoteHost_ = new QLineEdit(QString::fromStdString(logic_->Ppp().RemoteHostText));
    edtLocalPort_ = new QLineEdit(QString::fromStdString(logic_->Ppp().LocalPortText));
    edtRemotePort_ = new QLineEdit(QString::fromStdString(logic_->Ppp().RemotePortText));
    edtUdpData_ = new QLineEdit(QString::fromStdString(logic_->Ppp().UdpDataText));
    ul->addRow("LocalAddress:", edtLocalAddress_);
    ul->addRow("RemoteHost:", edtRemoteHost_);
    ul->addRow("LocalPort:", edtLocalPort_);
    ul->addRow("RemotePort:", edtRemotePort_);
    ul->addRow(tr("数据:"), edtUdpData_);
    auto *row = new QHBoxLayout;
    auto *sendUdp = Button(tr("UDP发送"));
    sendUdp->setObjectName(QStringLiteral("btnUdpSend"));
    chkPassive_ = new QCheckBox(tr("被动显示"));
    chkPassive_->setToolTip(tr("不作返回处理"));
    row->addWidget(sendUdp);
    row->addWidget(chkPassive_);
    ul->addRow(row);
    connect(sendUdp, &QPushButton::clicked, this, [this] {
        PushSettings();
        logic_->SendUdp();
    });
    for (QLineEdit *e : {edtLocalAddress_, edtRemoteHost_, edtLocalPort_, edtRemotePort_, edtUdpData_, edtPppNumber})
        connect(e, &QLineEdit::textChanged, this, &TFormportprobe::PushSettings);
    connect(chkPassive_, &QCheckBox::toggled, this, &TFormportprobe::PushSettings);
    v->addWidget(udp);

    auto *conv = new QGroupBox(QStringLiteral("Ascii<=>Hex"));
    auto *cl = new QHBoxLayout(conv);
    mmoAscii_ = new QPlainTextEdit;
    mmoHex_ = new QPlainTextEdit;
    AddMemoMenu(mmoAscii_, nullptr);
    AddMemoMenu(mmoHex_, nullptr);
    cl->addWidget(mmoAscii_);
    cl->addWidget(mmoHex_);
    // converterGuard stops a loop: typing in the Ascii memo rewrites the Hex memo, whose
    // textChanged calls back here, finds the guard set, and returns before rewriting the Ascii
    // memo.
    auto rewrite = [this](QPlainTextEdit *from, QPlainTextEdit *to, bool asciiToHex) {
        if (logic_->converterGuard) return;
        logic_->converterGuard = true;
        QStringList lines = MemoLines(from);
        to->setPlainText((asciiToHex ? logic_->AsciiToHexLines(lines) : logic_->HexToAsciiLines(lines)).join('\n'));
        logic_->converterGuard = false;
    };
    connect(mmoAscii_, &QPlainTextEdit::textChanged, this, [=, this] { rewrite(mmoAscii_, mmoHex_, true); });
    connect(mmoHex_, &QPlainTextEdit::textChanged, this, [=, this] { rewrite(mmoHex_, mmoAscii_, false); });
    v->addWidget(conv, 1);
    return page;
}

// Stacks the send view, the receive tabs with their option row, and the status view; the 1:3:1
// stretch gives the receive tabs three fifths of any extra height.
QWidget *TFormportprobe::BuildRightSide() {
    auto *split = new QSplitter(Qt::Vertical);
    auto *sendTabs = new QTabWidget;
    sendTabs->addTab(MakeView(&logic_->sendView), tr("发送码"));
    sendArea_ = sendTabs;
    split->addWidget(sendTabs);

    auto *recv = new QWidget;
    auto *rl = new QVBoxLayout(recv);
    rl->setContentsMargins(0, 0, 0, 0);
    pgcReceive = new QTabWidget;
    pgcReceive->addTab(MakeView(&logic_->view1), tr("返回码1"));
    pgcReceive->addTab(MakeView(&logic_->view2), tr("返回码2"));
    // View 3 has no model: the logic's signals fill it, replacing all its text on view3Changed and
    // appending at the end on view3Appended.
    mmoView3_ = MakeView(nullptr);
    mmoView3_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mmoView3_->setReadOnly(true);
    pgcReceive->addTab(mmoView3_, tr("返回码3"));
    // The PPP view is bound to pppView, and eventFilter turns keys typed into it into PPP input.
    mmoPpp_ = MakeView(&logic_->pppView);
    mmoPpp_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    pgcReceive->addTab(mmoPpp_, tr("PPP协议"));
    connect(logic_.get(), &PortProbeLogic::view3Changed, this, [this] { mmoView3_->setPlainText(logic_->View3()); });
    connect(logic_.get(), &PortProbeLogic::view3Appended, this, [this](const QString &t) {
        // Moves to the end first because insertPlainText writes at the cursor, which the user may
        // have moved by clicking.
        mmoView3_->moveCursor(QTextCursor::End);
        mmoView3_->insertPlainText(t);
    });
    rl->addWidget(pgcReceive);
    auto *row = new QHBoxLayout;
    chkTime = new QCheckBox(tr("显示时间"));
    chkTime->setToolTip(tr("每行前加上 时:分:秒.毫秒"));
    connect(chkTime, &QCheckBox::toggled, this, [this](bool on) { logic_->showTime = on; });
    row->addWidget(chkTime);
    chkCapture = new QCheckBox(tr("抓包"));
    chkCapture->setToolTip(tr("收发的每一块数据存入 pcapng 文件（PPP 帧另存为 PPP），可用 Wireshark 打开"));
    // The capture box shows what CaptureToggled returns, and each state change sets it again from
    // Capturing().
    connect(chkCapture, &QCheckBox::clicked, this, [this](bool on) { chkCapture->setChecked(logic_->CaptureToggled(on)); });
    connect(logic_.get(), &PortProbeLogic::stateChanged, this, [this] { chkCapture->setChecked(logic_->Capturing()); });
    row->addWidget(chkCapture);
    row->addStretch(1);
    auto *clear = Button(tr("清除所有(&D)"));
    connect(clear, &QPushButton::clicked, this, [this] { logic_->ClearAll(); });
    row->addWidget(clear);
    rl->addLayout(row);
    split->addWidget(recv);

    auto *statusTabs = new QTabWidget;
    statusTabs->addTab(MakeView(&logic_->statusView), tr("通信口状态"));
    split->addWidget(statusTabs);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setStretchFactor(2, 1);
    return split;
}

void TFormportprobe::BuildMenus() {
    // Adds a menu action with a shortcut and connects it; the run, port and clear entries reuse
    // the same handlers as the buttons.
    auto add = [this](QMenu *m, const QString &text, const QKeySequence &key, auto fn) {
        QAction *a = m->addAction(text);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    QMenu *run = menuBar()->addMenu(tr("运行(&R)"));
    add(run, tr("运行"), QKeySequence(Qt::Key_F5), [this] { btnRunClick(); });
    add(run, tr("单步运行"), QKeySequence(Qt::Key_F8), [this] { StepClick(); });
    add(run, tr("停止"), QKeySequence(Qt::CTRL | Qt::Key_F2), [this] { btnStopClick(); });
    // Sending the single command from anywhere in the window, and the
    // stop key the button's hint names.
    auto *sendKey = new QAction(this);
    // Two sequences cover both the main Return key and the keypad Enter key.
    sendKey->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(sendKey, &QAction::triggered, this, [this] {
        PushSettings();
        logic_->SendSingle();
    });
    // Added to the window itself, because an action's shortcut works only once the action belongs
    // to a shown widget.
    addAction(sendKey);
    auto *stopKey = new QAction(this);
    stopKey->setShortcut(QKeySequence(Qt::Key_F6));
    connect(stopKey, &QAction::triggered, this, [this] { btnStopClick(); });
    addAction(stopKey);
    QMenu *edit = menuBar()->addMenu(tr("编辑(&E)"));
    add(edit, tr("清除发送与接收"), QKeySequence(Qt::Key_F12), [this] { logic_->ClearAll(); });
    add(edit, tr("编辑命令行(&M)"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M), [this] {
        pgcLeft->setCurrentIndex(1);
        // A QTabWidget keeps its pages in an inner stacked widget, so the memo's grandparent is
        // the command tab widget; if the layout changes, the cast gives null and only focus is
        // set.
        if (auto *tabs = qobject_cast<QTabWidget *>(mmoEditCommands->parentWidget()->parentWidget()))
            tabs->setCurrentWidget(mmoEditCommands);
        mmoEditCommands->setFocus();
    });
    add(edit, tr("编辑单命令(&S)"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), [this] {
        pgcLeft->setCurrentIndex(1);
        edtAscii->setFocus();
        edtAscii->selectAll();
    });
    QMenu *portMenu = menuBar()->addMenu(tr("端口(&P)"));
    add(portMenu, tr("打开"), QKeySequence(Qt::Key_F2), [this] { btnOpenClick(); });
    add(portMenu, tr("关闭"), QKeySequence(Qt::Key_F3), [this] { btnCloseClick(); });
    QMenu *show = menuBar()->addMenu(tr("显示(&S)"));
    actLeft_ = show->addAction(tr("左控制框(&L)"));
    actSendArea_ = show->addAction(tr("发送码区(&S)"));
    QAction *recvArea = show->addAction(tr("接收码区(&R)"));
    recvArea->setVisible(false);
    QToolBar *bar = addToolBar(tr("显示"));
    tbLeft_ = bar->addAction(tr("显示左控制区"));
    tbSendArea_ = bar->addAction(tr("显示发送区"));
    // Each pane toggle exists twice, in the menu and on the toolbar, and both start checked
    // because the panes start shown.
    for (QAction *a : {actLeft_, actSendArea_, tbLeft_, tbSendArea_}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    // Either action of a pair sets both, with signals blocked so the partner's setChecked does not
    // call apply again, and shows or hides the pane.
    auto toggler = [this](QAction *menuAct, QAction *barAct, QWidget *target) {
        auto apply = [=](bool on) {
            QSignalBlocker b1(menuAct), b2(barAct);
            menuAct->setChecked(on);
            barAct->setChecked(on);
            target->setVisible(on);
        };
        connect(menuAct, &QAction::toggled, this, apply);
        connect(barAct, &QAction::toggled, this, apply);
    };
    toggler(actLeft_, tbLeft_, pgcLeft);
    toggler(actSendArea_, tbSendArea_, sendArea_);
    ui::AddLanguageMenu(menuBar());
}

// The null checks make calls that arrive while the tabs are still being built return without
// touching controls not yet created; edtLocalAddress_ is made in the PPP tab, the last of the
// three.
void TFormportprobe::PushSettings() {
    if (!logic_ || !cbbPort || !edtAscii || !edtLocalAddress_) return;
    // Overwrites each of these logic fields on every call, so the order in which controls change
    // does not matter.
    portprobe::PortChoice &p = logic_->port;
    p.port = cbbPort->currentText();
    p.baud = cbbBaud_->currentText();
    p.parityIndex = cbbParity_->currentIndex();
    p.dataBitsIndex = cbbData_->currentIndex();
    p.stopBitsIndex = cbbStop_->currentIndex();
    p.inputModeIndex = cbbMode_->currentIndex();
    portprobe::SendOptions &o = logic_->options;
    o.hex = rbHex_->isChecked();
    o.checksum = chkChecksum_->isChecked();
    o.envelope = chkEnvelope_->isChecked();
    o.endChar = chkEndChar_->isChecked();
    o.endText = edtEndChar_->text();
    logic_->singleCommand = rbSingle->isChecked();
    logic_->singleText = edtAscii->text();
    logic_->hexText = edtHexCmd_->text();
    logic_->modemNumber = edtModemNumber_->text();
    logic_->pppNumber = edtPppNumber->text();
    ppp::TPppSession &s = logic_->Ppp();
    s.LocalAddressText = edtLocalAddress_->text().toStdString();
    s.RemoteHostText = edtRemoteHost_->text().toStdString();
    s.LocalPortText = edtLocalPort_->text().toStdString();
    s.RemotePortText = edtRemotePort_->text().toStdString();
    // The UDP data is stored as the bytes TextToBytes makes of the typed text, not as the text
    // itself.
    s.UdpDataText = portprobe::TextToBytes(edtUdpData_->text()).toStdString();
    s.Passive = chkPassive_->isChecked();
}

// Mirrors the logic's state into the window: status panels, Run and Stop, the save and auto-dial
// boxes, and the command list with its selected row.
void TFormportprobe::RefreshState() {
    panel0_->setText(logic_->StatusPanel(0));
    QString typed = logic_->PppTyped();
    // The second panel shows "PPP: " followed by the typed PPP input, or stays empty when nothing
    // is typed.
    panel1_->setText(typed.isEmpty() ? QString() : QStringLiteral("PPP: ") + typed);
    btnRun_->setEnabled(!logic_->Running());
    btnStop_->setEnabled(logic_->Running());
    lblSaveFile_->setText(logic_->SaveFileName());
    chkSave_->setChecked(!logic_->SaveFileName().isEmpty());
    chkAutoDial_->setChecked(logic_->AutoDialOn());
    const QStringList &cmds = logic_->CommandLines();
    // The list is rebuilt only when its count or any item text differs from the logic's lines, so
    // an unchanged list keeps its items and scroll position; the rebuild is blocked so clearing
    // the list does not reach SelectLine.
    bool same = lstCommands_->count() == cmds.size();
    for (int i = 0; same && i < cmds.size(); ++i) same = lstCommands_->item(i)->text() == cmds[i];
    if (!same) {
        QSignalBlocker b(lstCommands_);
        lstCommands_->clear();
        lstCommands_->addItems(cmds);
    }
    // Setting the row with signals blocked keeps currentRowChanged from sending the same row back
    // to SelectLine.
    QSignalBlocker b(lstCommands_);
    lstCommands_->setCurrentRow(logic_->SelectedLine());
}

// Open, Run and Step push settings first; Close and Stop do not.
void TFormportprobe::btnOpenClick() {
    PushSettings();
    logic_->OpenPort();
}
void TFormportprobe::btnCloseClick() { logic_->ClosePort(); }
void TFormportprobe::btnRunClick() {
    PushSettings();
    logic_->Run();
}
void TFormportprobe::btnStopClick() { logic_->Stop(); }
void TFormportprobe::StepClick() {
    PushSettings();
    logic_->Step();
}

// Watches each memo that has a context menu: a click or focus records it as focusedMemo_, and keys
// typed into the PPP view go to the logic instead of the memo.
bool TFormportprobe::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        if (auto *m = qobject_cast<QPlainTextEdit *>(watched)) focusedMemo_ = m;
    }
    if (watched == mmoPpp_ && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Return, Backspace and printable text are consumed by returning true, so the memo does
        // not edit itself for them; other keys, such as arrows, reach the memo as usual.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            logic_->PppEnter();
            RefreshState();
            return true;
        }
        if (k->key() == Qt::Key_Backspace) {
            logic_->PppBackspace();
            return true;
        }
        // Only text that starts with a printable character counts, so control characters from keys
        // such as Tab or Escape fall through to the memo.
        if (!k->text().isEmpty() && k->text()[0].isPrint()) {
            logic_->PppKey(k->text());
            RefreshState();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
