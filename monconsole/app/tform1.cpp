/*
 * Builds the console's main window from the core's state and the page table, and keeps the widgets
 * and core_.state.boxes in step in both directions. Any edit calls PullBoxes, which copies every
 * box into the state. A boxesChanged signal calls ShowBoxes, which writes the state back with
 * showing_ set so the widgets' own change signals pull nothing half-written. Page tabs are nested
 * into group QTabWidgets by the page table's group names, and each view carries its key as a
 * property, so F1, F5 and ReplacePage find a page whatever language its caption shows.
 */
#include "tform1.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QCheckBox>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>
#include <QCloseEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>

#include "consolesettings.h"
#include "pageset.h"
#include "ui/languagemenu.h"
#include "ui/memobinder.h"
#include "viewparts.h"

namespace console {

namespace {

// The key (what the core stores) of the item shown, and the item of a key.
QString KeyIn(const QComboBox *c) { return c->currentData().isValid() ? c->currentData().toString() : c->currentText(); }
// Selects the item whose data equals key. An unknown key leaves the current choice as it is, and
// the shown index is not set again, so no needless currentTextChanged fires.
void ShowKey(QComboBox *c, const QString &key) {
    const int i = c->findData(key);
    if (i >= 0 && i != c->currentIndex()) c->setCurrentIndex(i);
}
// setEditable comes before setCurrentText because an editable combo takes any text, such as a port
// path not in the list, while a non-editable one only selects a matching item.
QComboBox *Combo(const QStringList &items, const QString &current, bool editable = false) {
    auto *c = new QComboBox;
    c->addItems(items);
    c->setEditable(editable);
    c->setCurrentText(current);
    return c;
}

// A choice whose items are keys the core compares, shown translated.
QComboBox *KeyedCombo(const std::vector<std::pair<QString, QString>> &keysAndTexts, const QString &current) {
    auto *c = new QComboBox;
    // The key is the item's data, so KeyIn reads the key back whatever translation the item's text
    // shows.
    for (const auto &[key, text] : keysAndTexts) c->addItem(text, key);
    // With a key not among the items, the first item added stays selected.
    ShowKey(c, current);
    return c;
}

// A status panel keeps its whole message: what does not fit is elided in
// the middle (the end of a device path stays) and the tooltip has it all.
class StatusLabel : public QLabel {
public:
    // The width of 50 lets the status bar squeeze the panel below its text width; paintEvent then
    // elides what does not fit.
    QSize minimumSizeHint() const override { return {50, QLabel::minimumSizeHint().height()}; }
    // text() keeps the full message for the tooltip and for painting; only the drawn form is
    // shortened.
    void SetMessage(const QString &text) {
        setText(text);
        setToolTip(text);
    }

protected:
    // Replaces QLabel's own painting so that only the elided form is drawn, with the cut in the
    // middle at the width of the contents rectangle.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QRect r = contentsRect();
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
    }
};

// Per page: its section of the help (F1) and its main action (F5, a
// caption of the page views). The page table's captions are the pages' keys;
// the tabs show them in the language of the run.
struct PageKeys {
    // Matched by KeysOf against a tab's key; it is the untranslated source text.
    const char *caption;
    // Passed to the help hook by CurrentHelpSection.
    const char *section;
    // Translated in views::kTextContext and compared with button texts by MainAction.
    const char *mainAction;
};
// QT_TRANSLATE_NOOP only marks each caption for extraction; the stored text stays the source
// string, so it compares equal to the untranslated keys that the views carry.
const PageKeys kPageKeys[] = {
    {QT_TRANSLATE_NOOP("console::TForm1", "基本信息"), "basic", "设备信息"},
    {QT_TRANSLATE_NOOP("console::TForm1", "基本命令"), "acquisition", "获取综合数据"},
    {QT_TRANSLATE_NOOP("console::TForm1", "获取历史数据"), "history", "读取历史数据"},
    {QT_TRANSLATE_NOOP("console::TForm1", "用电量专用取历史数据"), "power", "读取"},
    {QT_TRANSLATE_NOOP("console::TForm1", "获取专用数据"), "specialdata", "获取数据"},
    {QT_TRANSLATE_NOOP("console::TForm1", "参数配置"), "parameters", "读取参数"},
    {QT_TRANSLATE_NOOP("console::TForm1", "遥控"), "control", "发送"},
    {QT_TRANSLATE_NOOP("console::TForm1", "专用或特殊型命令"), "special", "读取信息"},
    {QT_TRANSLATE_NOOP("console::TForm1", "开关量输入输出连动"), "linkage", "读取参数"},
    {QT_TRANSLATE_NOOP("console::TForm1", "下载配置表"), "deploy", "一键操作"},
    {QT_TRANSLATE_NOOP("console::TForm1", "布防操作"), "arming", "读时段"},
    {QT_TRANSLATE_NOOP("console::TForm1", "查看流文件"), "stream", "载入文件"},
    {QT_TRANSLATE_NOOP("console::TForm1", "通道号与通道名"), "channels", "载入通道ID配置(EXL)"},
    {QT_TRANSLATE_NOOP("console::TForm1", "数据块处理"), "blocks", "读块数据"},
};
// The tabs that hold other tabs, for the translation; Shown() finds them.
[[maybe_unused]] const char *const kGroupCaptions[] = {QT_TRANSLATE_NOOP("console::TForm1", "采集信息"),
                                      QT_TRANSLATE_NOOP("console::TForm1", "辅助工具")};

// Linear search on the trimmed key. A null result makes CurrentHelpSection return an empty string
// and MainAction return null.
const PageKeys *KeysOf(const QString &key) {
    for (const PageKeys &k : kPageKeys)
        if (key.trimmed() == QString::fromUtf8(k.caption)) return &k;
    return nullptr;
}

// A tab's caption as shown: the key in Chinese (spaces and all), its
// translation otherwise.
QString Shown(const QString &key) {
    // Translation is looked up with the trimmed key, because padding spaces are not part of the
    // catalogue entry.
    const QString bare = key.trimmed();
    const QString shown = QCoreApplication::translate("console::TForm1", bare.toUtf8().constData());
    // translate returns its source text when there is no translation; the untrimmed key is then
    // shown, spaces and all.
    return shown == bare ? key : shown;
}

// The view of a tab carries its key, whatever its caption reads.
constexpr auto kPageKeyProperty = "monPageKey";

// Group tabs in PageAll carry no key property, so their key falls back to the caption they show.
QString KeyOf(const QTabWidget *tabs, int i) {
    const QWidget *view = tabs->widget(i);
    const QVariant key = view ? view->property(kPageKeyProperty) : QVariant();
    return key.isValid() ? key.toString() : tabs->tabText(i);
}

// An empty tooltip becomes just the key text; otherwise the key is appended in full-width
// parentheses.
void AddKeyTip(QAbstractButton *b, const QKeySequence &key) {
    const QString k = key.toString(QKeySequence::NativeText);
    b->setToolTip(b->toolTip().isEmpty() ? k : b->toolTip() + TForm1::tr("（%1）").arg(k));
}

// Settings key of the ASC/HEX choice, written only by SaveSettings.
constexpr auto kHexKey = "memo/hex";
// Settings key of the window geometry, restored at the end of the constructor.
constexpr auto kGeometryKey = "window/geometry";
}  // namespace

TForm1::TForm1(ConsoleCore &core, const ConsoleConfig &config, WindowHooks hooks, QWidget *parent)
    : QMainWindow(parent), core_(core), hooks_(std::move(hooks)) {
    setWindowTitle(config.Caption());
    // The boxes are loaded before any widget is built, because each Build function takes its
    // initial texts from core_.state.boxes.
    if (hooks_.settings) LoadBoxes(*hooks_.settings, core_.state.boxes);
    BuildMenu(config);
    // Must be set before BuildConnection, which fills cbbComType from it.
    comTypes_ = config.comTypes;

    auto *central = new QWidget;
    auto *v = new QVBoxLayout(central);
    auto *top = new QHBoxLayout;
    // The connection area gets three parts of the row's width, and the timed and address groups
    // get one each.
    top->addWidget(BuildConnection(), 3);
    top->addWidget(BuildTimed(), 1);
    top->addWidget(BuildAddress(), 1);
    v->addLayout(top);
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(BuildPages());
    split->addWidget(BuildInformation());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // Initial widths only; the stretch factors decide how a later resize is shared.
    split->setSizes({840, 440});
    v->addWidget(split, 1);
    setCentralWidget(central);

    // The first panel is wider and takes three parts of the stretch; ShowStatus fills panel i from
    // Status(i).
    for (int i = 0; i < 2; ++i) {
        statusPanels[i] = new StatusLabel;
        statusPanels[i]->setMinimumWidth(i == 0 ? 100 : 50);
        statusBar()->addWidget(statusPanels[i], i == 0 ? 3 : 1);
    }
    lblCounters = new QLabel;
    lblCounters->setToolTip(tr("本次会话：发送次数、得到应答、无应答、丢弃的坏帧、迟到或重复的应答、响应时间（最后一字节发出到应答收齐）"));
    btnResetCounters = new QPushButton(tr("清零"));
    statusBar()->addPermanentWidget(lblCounters);
    statusBar()->addPermanentWidget(btnResetCounters);
    // Resetting only changes the state; the label follows through countersChanged.
    connect(btnResetCounters, &QPushButton::clicked, this, [this] { core_.state.ResetCounters(); });
    connect(&core_.state, &ConsoleState::countersChanged, this, [this] { ShowCounters(); });
    ShowCounters();

    ConsoleState &st = core_.state;
    // Connected after every widget exists, since each Show function dereferences the widgets.
    connect(&st, &ConsoleState::boxesChanged, this, [this] { ShowBoxes(); });
    connect(&st, &ConsoleState::timedChanged, this, [this] { ShowTimed(); });
    connect(&st, &ConsoleState::stopChanged, this, [this] { ShowStop(); });
    connect(&st, &ConsoleState::statusChanged, this, [this] { ShowStatus(); });
    // SearchPorts refills the port list but keeps boxes.port; a remembered port then replaces it,
    // and ShowBoxes pushes that into the editable combo even when the search did not find it.
    SearchPorts();
    // The port left last time wins over the first port the search finds.
    if (hooks_.settings && !RememberedPort(*hooks_.settings).isEmpty())
        core_.state.boxes.port = RememberedPort(*hooks_.settings);
    ShowBoxes();
    ShowTimed();
    ShowStop();
    // Comes last because the shortcuts and the tab order capture the pointers the Build functions
    // set.
    BuildKeys();
    // Default size; restoreGeometry overrides it only when the stored bytes are valid, and an
    // empty value leaves 1300x780.
    resize(1300, 780);
    if (hooks_.settings) restoreGeometry(hooks_.settings->value(QLatin1String(kGeometryKey)).toByteArray());
}

TForm1::~TForm1() = default;

// binder_ is created in BuildInformation, so this works at any time after construction.
void TForm1::FlushMemo() { binder_->Flush(); }

// Without settings nothing is kept. The show-time choice is not written here because its toggle
// saves it at once; sync writes to storage now rather than later.
void TForm1::SaveSettings() {
    if (!hooks_.settings) return;
    QSettings &s = *hooks_.settings;
    SaveBoxes(s, core_.state.boxes);
    s.setValue(QLatin1String(kHexKey), core_.state.hexDisplay);
    s.setValue(QLatin1String(kGeometryKey), saveGeometry());
    s.sync();
}

// When PageAll's current tab is a group, descends one level to that group's current tab; deeper
// nesting is not looked at. The key written is the view's property, or the tab text when the view
// has none.
QWidget *TForm1::ShownPage(QString *key) const {
    QTabWidget *tabs = PageAll;
    if (auto *group = qobject_cast<QTabWidget *>(PageAll->currentWidget())) tabs = group;
    if (key) *key = KeyOf(tabs, tabs->currentIndex());
    return tabs->currentWidget();
}

// Empty when the shown page's key has no entry in kPageKeys.
QString TForm1::CurrentHelpSection() const {
    QString key;
    ShownPage(&key);
    const PageKeys *k = KeysOf(key);
    return k ? QString::fromUtf8(k->section) : QString();
}

// Searches every button below the shown page, at any depth, and returns the first whose text
// equals the translated main-action caption; null when the key has no entry or no button shows
// that text.
QAbstractButton *TForm1::MainAction() const {
    QString key;
    QWidget *page = ShownPage(&key);
    const PageKeys *k = KeysOf(key);
    if (!k || !page) return nullptr;
    const QString caption = QCoreApplication::translate(views::kTextContext, k->mainAction);
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
        if (b->text() == caption) return b;
    return nullptr;
}

// Looks in PageAll and in each group one level down. Group tabs themselves are skipped, so a
// group's caption never matches. When nothing matches, view is left untouched and unparented.
bool TForm1::ReplacePage(const QString &key, QWidget *view) {
    QList<QTabWidget *> all{PageAll};
    for (int i = 0; i < PageAll->count(); ++i)
        if (auto *group = qobject_cast<QTabWidget *>(PageAll->widget(i))) all << group;
    for (QTabWidget *tabs : all) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (KeyOf(tabs, i) != key || qobject_cast<QTabWidget *>(tabs->widget(i))) continue;
            QWidget *old = tabs->widget(i);
            const bool shown = tabs->currentIndex() == i;
            // Set before insertion, so KeyOf and later ReplacePage calls find the key whatever
            // caption is shown.
            view->setProperty(kPageKeyProperty, key);
            // Removing and inserting at the same index keeps the tab's place among its siblings.
            tabs->removeTab(i);
            tabs->insertTab(i, view, Shown(key));
            // Removing the current tab moves the current index elsewhere, so the page that was
            // shown is selected again.
            if (shown) tabs->setCurrentIndex(i);
            // removeTab does not delete the widget, so the old view is deleted here, after the new
            // one has taken its place.
            delete old;
            return true;
        }
    }
    return false;
}

void TForm1::BuildKeys() {
    // A key presses the first of its buttons that is shown and enabled (the
    // connection page shown picks "开", "打开" or "连接"), at once.
    auto key = [this](const QKeySequence &seq, QList<QAbstractButton *> buttons) {
        // Every button of the list gets the key in its tooltip, whether or not it is the one
        // pressed.
        for (QAbstractButton *b : buttons) AddKeyTip(b, seq);
        auto *sc = new QShortcut(seq, this);
        // The list is captured by value and checked at press time. Only buttons on the shown
        // connection tab are visible, so for example Ctrl+O opens the serial port or the TCP link
        // depending on that tab.
        connect(sc, &QShortcut::activated, this, [buttons] {
            for (QAbstractButton *b : buttons)
                if (b->isVisible() && b->isEnabled()) return b->click();
        });
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_O), {BtnOpen, BtnListen, btnConnect});
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), {BtnClose, BtnSocketClose});
    // Escape presses the stop button only while ShowStop keeps it visible.
    key(QKeySequence(Qt::Key_Escape), {btn18});
    key(QKeySequence(Qt::CTRL | Qt::Key_L), {btnClearInfo});
    key(QKeySequence(Qt::CTRL | Qt::Key_S), {btnInformSave});
    // F5 looks up the page's main action at each press, so it follows page changes.
    auto *mainAction = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(mainAction, &QShortcut::activated, this, [this] {
        QAbstractButton *b = MainAction();
        if (b && b->isEnabled() && b->isVisible()) b->click();
    });
    // HelpContents is the platform's help key; it does nothing when no help hook is set.
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] {
        if (hooks_.help) hooks_.help(CurrentHelpSection());
    });

    // Tab follows the layout: connection row by row, timed send, address,
    // the pages, then the information area.
    const QList<QWidget *> order{cbbPort,       btnMSComm,      cbbBaud,     cbbCheck,    BtnOpen,        cbbData,
                                 cbbStop,       cbbConveyer,    BtnClose,    medtEdtIP,   edtEdtPort,     BtnListen,
                                 cbbConveyer1,  BtnSocketClose, edtPacketSize, edtPacketIntervalTime, cbbComType,
                                 btnConnect,    lstComParam,    btnCreateObj, edtTime,    btnTimeSend,    btnTimeSendStop,
                                 EdtAddressSign, btnGetAddress, btn18,       PageAll,     RadioGroup1->button(0),
                                 RadioGroup1->button(1), chkShowTime, btnClearInfo, btnInformSave, mmoMemInform};
    // Chains consecutive pairs, so Tab moves through the list in the order written.
    for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::closeEvent(QCloseEvent *event) {
    // Settings are written before the base class handles the event, so geometry is saved while the
    // window still exists.
    SaveSettings();
    QMainWindow::closeEvent(event);
}

void TForm1::BuildMenu(const ConsoleConfig &config) {
    // An entry reaches the hook by its key, the Chinese caption, whatever it shows.
    auto entry = [this](QMenu *menu, const char *key, bool enabled = true) {
        const QString text = tr(key);
        QAction *a = menu ? menu->addAction(text) : menuBar()->addAction(text);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, [this, key = QString::fromUtf8(key)] {
            if (hooks_.menu) hooks_.menu(key);
        });
    };
    // Entries for tools that are not installed stay in the menu bar, disabled.
    entry(nullptr, "ISP", config.ispInstalled);
    entry(nullptr, "dllbench");
    entry(nullptr, QT_TR_NOOP("智能设备测试"), config.equTestInstalled);
    entry(nullptr, QT_TR_NOOP("动态库管理"), config.manageDllInstalled);
    QMenu *serial = menuBar()->addMenu(tr("串口调试"));
    entry(serial, "portprobe");
    entry(serial, QT_TR_NOOP("串口监听Snoop"));
    entry(nullptr, QT_TR_NOOP("数据处理"));
    entry(nullptr, QT_TR_NOOP("会话日志"));
    // The language menu sits between the other entries and the help entry.
    ui::AddLanguageMenu(menuBar());
    entry(nullptr, QT_TR_NOOP("帮助"));
}

QWidget *TForm1::BuildConnection() {
    const Boxes &b = core_.state.boxes;
    // The core keeps the variant and the parity by their Chinese names.
    const std::vector<std::pair<QString, QString>> variants{{kVariantGeneral, tr("通用设备")},
                                                            {kVariantZa, tr("za设备")},
                                                            {kVariantVariable, tr("数据包可变")}};
    PageCtrlPort = new QTabWidget;

    auto *serial = new QWidget;
    auto *g = new QGridLayout(serial);
    // Editable so that a port the search did not list can be typed in.
    cbbPort = Combo({}, b.port, true);
    // Editable so that a rate not in the list can be entered.
    cbbBaud = Combo({"1200", "2400", "4800", "9600", "19200", "28800", "57600", "115200"}, b.baud, true);
    // Parity keys are the source strings themselves, so the state keeps the same value in every
    // language.
    cbbCheck = KeyedCombo({{QStringLiteral("E（偶数）"), tr("E（偶数）")},
                           {QStringLiteral("M（标记）"), tr("M（标记）")},
                           {QStringLiteral("N（缺省）"), tr("N（缺省）")},
                           {QStringLiteral("O（奇数）"), tr("O（奇数）")},
                           {QStringLiteral("S（空格）"), tr("S（空格）")}},
                          b.parity);
    cbbData = Combo({"4", "5", "6", "7", "8"}, b.dataBits);
    cbbStop = Combo({"1", "1.5", "2"}, b.stopBits);
    cbbConveyer = KeyedCombo(variants, b.variantSerial);
    BtnOpen = new QPushButton(tr("开"));
    BtnClose = new QPushButton(tr("关"));
    btnMSComm = new QPushButton(tr("查找"));
    btnMSComm->setToolTip(tr("查找最新的串口"));
    // A whole device path fits ("/dev/serial/by-id/..." scrolls, its tooltip has it all).
    cbbPort->setMinimumContentsLength(24);
    cbbPort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The tooltip follows the text, so a path too long for the box is still readable in full.
    connect(cbbPort, &QComboBox::currentTextChanged, cbbPort, &QWidget::setToolTip);
    g->addWidget(new QLabel(tr("端口：")), 0, 0);
    g->addWidget(cbbPort, 0, 1);
    g->addWidget(btnMSComm, 0, 2);
    g->addWidget(new QLabel(tr("波特率：")), 0, 3);
    g->addWidget(cbbBaud, 0, 4);
    g->addWidget(new QLabel(tr("校验：")), 0, 5);
    g->addWidget(cbbCheck, 0, 6);
    g->addWidget(new QLabel(tr("数据位：")), 1, 0);
    g->addWidget(cbbData, 1, 1);
    g->addWidget(new QLabel(tr("停止位：")), 1, 3);
    g->addWidget(cbbStop, 1, 4);
    // The variant choice spans the two columns of the parity label and combo.
    g->addWidget(cbbConveyer, 1, 5, 1, 2);
    g->addWidget(BtnOpen, 0, 7);
    g->addWidget(BtnClose, 1, 7);
    PageCtrlPort->addTab(serial, tr("串口设置"));

    auto *tcp = new QWidget;
    auto *t = new QGridLayout(tcp);
    medtEdtIP = new QLineEdit(b.ip);
    edtEdtPort = new QLineEdit(b.tcpPort);
    cbbConveyer1 = KeyedCombo(variants, b.variantTcp);
    BtnListen = new QPushButton(tr("打开"));
    BtnSocketClose = new QPushButton(tr("关闭"));
    t->addWidget(new QLabel(tr("IP：")), 0, 0);
    t->addWidget(medtEdtIP, 0, 1);
    t->addWidget(new QLabel(tr("端口：")), 0, 2);
    t->addWidget(edtEdtPort, 0, 3);
    t->addWidget(BtnListen, 0, 4);
    t->addWidget(cbbConveyer1, 1, 1);
    t->addWidget(BtnSocketClose, 1, 4);
    PageCtrlPort->addTab(tcp, tr("网络口设置"));

    auto *packet = new QWidget;
    auto *p = new QFormLayout(packet);
    edtPacketSize = new QLineEdit(b.packetSize);
    edtPacketIntervalTime = new QLineEdit(b.packetInterval);
    p->addRow(tr("数据包长度(字节)："), edtPacketSize);
    p->addRow(tr("间隔时间(ms)："), edtPacketIntervalTime);
    PageCtrlPort->addTab(packet, tr("数据包设置"));

    auto *dll = new QWidget;
    auto *d = new QGridLayout(dll);
    cbbComType = new QComboBox;
    cbbComType->addItems(comTypes_);
    lstComParam = new QListWidget;
    lstComParam->setMaximumHeight(48);
    btnConnect = new QPushButton(tr("连接"));
    btnCreateObj = new QPushButton(tr("设置"));
    d->addWidget(new QLabel(tr("通信类型")), 0, 0);
    d->addWidget(cbbComType, 0, 1);
    d->addWidget(btnConnect, 0, 2);
    d->addWidget(lstComParam, 1, 0, 1, 2);
    d->addWidget(btnCreateObj, 1, 2);
    PageCtrlPort->addTab(dll, tr("动态库连接"));

    // Any change pulls every box at once; showing_ stops this while ShowBoxes or SearchPorts
    // writes the widgets.
    for (QComboBox *c : {cbbPort, cbbBaud, cbbCheck, cbbData, cbbStop, cbbConveyer, cbbConveyer1})
        connect(c, &QComboBox::currentTextChanged, this, [this] { PullBoxes(); });
    for (QLineEdit *e : {medtEdtIP, edtEdtPort, edtPacketSize, edtPacketIntervalTime})
        connect(e, &QLineEdit::textChanged, this, [this] { PullBoxes(); });
    // The buttons only call the link, which works from the boxes PullBoxes has already stored.
    connect(BtnOpen, &QPushButton::clicked, this, [this] { core_.link->OpenSerial(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { core_.link->CloseSerial(); });
    connect(btnMSComm, &QPushButton::clicked, this, [this] { SearchPorts(); });
    connect(BtnListen, &QPushButton::clicked, this, [this] { core_.link->OpenTcp(); });
    connect(BtnSocketClose, &QPushButton::clicked, this, [this] { core_.link->CloseTcp(); });
    return PageCtrlPort;
}

QWidget *TForm1::BuildTimed() {
    auto *box = new QGroupBox(tr("定时操作"));
    auto *g = new QGridLayout(box);
    // Initial interval from the boxes; edits go back through PullBoxes.
    edtTime = new QLineEdit(core_.state.boxes.interval);
    lblTimeSend = new QLabel;
    lblTimeSucceed = new QLabel;
    btnTimeSend = new QPushButton(tr("定时发送"));
    btnTimeSendStop = new QPushButton(tr("停止发送"));
    g->addWidget(new QLabel(tr("间隔时间(毫秒) ")), 0, 0);
    g->addWidget(edtTime, 0, 1);
    g->addWidget(lblTimeSend, 1, 0);
    g->addWidget(lblTimeSucceed, 1, 1);
    g->addWidget(btnTimeSend, 2, 0);
    g->addWidget(btnTimeSendStop, 2, 1);
    connect(edtTime, &QLineEdit::textChanged, this, [this] { PullBoxes(); });
    connect(btnTimeSend, &QPushButton::clicked, this, [this] { core_.runner->StartTimedSend(); });
    connect(btnTimeSendStop, &QPushButton::clicked, this, [this] { core_.runner->StopTimedSend(); });
    return box;
}

QWidget *TForm1::BuildAddress() {
    auto *box = new QGroupBox(tr("地址"));
    auto *g = new QGridLayout(box);
    EdtAddressSign = new QLineEdit(core_.state.boxes.address);
    btnGetAddress = new QPushButton(tr("获取地址"));
    btn18 = new QPushButton(tr("终止"));
    btn18->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    g->addWidget(new QLabel(tr("设备地址：")), 0, 0);
    g->addWidget(EdtAddressSign, 0, 1);
    g->addWidget(btnGetAddress, 1, 0);
    g->addWidget(btn18, 1, 1);
    // The boxes are pulled first, so AddressChanged already sees the new address in the state.
    connect(EdtAddressSign, &QLineEdit::textChanged, this, [this] {
        PullBoxes();
        core_.AddressChanged();
    });
    connect(btnGetAddress, &QPushButton::clicked, this, [this] { core_.GetAddress(); });
    connect(btn18, &QPushButton::clicked, this, [this] { core_.runner->Terminate(); });
    return box;
}

QWidget *TForm1::BuildInformation() {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    auto *modes = new QHBoxLayout;
    // The window owns the group; ids 0 and 1 are what the idClicked handler tells apart.
    RadioGroup1 = new QButtonGroup(this);
    auto *asc = new QRadioButton(tr("ASC码显示"));
    auto *hex = new QRadioButton(tr("HEX制显示"));
    asc->setChecked(true);
    RadioGroup1->addButton(asc, 0);
    RadioGroup1->addButton(hex, 1);
    modes->addWidget(asc);
    modes->addWidget(hex);
    chkShowTime = new QCheckBox(tr("显示时间"));
    chkShowTime->setToolTip(tr("每行信息前加毫秒时间戳"));
    modes->addWidget(chkShowTime);
    modes->addStretch();
    btnClearInfo = new QPushButton(tr("清空信息"));
    btnInformSave = new QPushButton(tr("保存"));
    modes->addWidget(btnClearInfo);
    modes->addWidget(btnInformSave);
    v->addLayout(modes);
    mmoMemInform = new QPlainTextEdit;
    mmoMemInform->setReadOnly(true);
    mmoMemInform->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoMemInform->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoMemInform->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(mmoMemInform, 1);
    // The binder shows the core's memo in the edit; setParent makes the window own and delete it.
    binder_ = new ui::MemoBinder(&core_.state.memo, mmoMemInform);
    binder_->setParent(this);
    // idClicked fires only on user clicks, so the restore below sets hexDisplay itself after
    // checking the button.
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int id) { core_.state.hexDisplay = id == 1; });
    if (hooks_.settings && hooks_.settings->value(QLatin1String(kHexKey), false).toBool()) {
        hex->setChecked(true);
        core_.state.hexDisplay = true;
    }
    // Read before the toggle is connected, so restoring the box writes nothing back to the
    // settings.
    const bool stamped = hooks_.settings && hooks_.settings->value(QStringLiteral("memo/showTime"), false).toBool();
    chkShowTime->setChecked(stamped);
    core_.state.SetShowTime(stamped);
    // Saved at each toggle, unlike the ASC/HEX choice, which waits for SaveSettings.
    connect(chkShowTime, &QCheckBox::toggled, this, [this](bool on) {
        core_.state.SetShowTime(on);
        if (hooks_.settings) hooks_.settings->setValue(QStringLiteral("memo/showTime"), on);
    });
    // Clearing and saving happen in the core; the binder reflects the memo's changes.
    connect(btnClearInfo, &QPushButton::clicked, this, [this] { core_.ClearMemo(); });
    connect(btnInformSave, &QPushButton::clicked, this, [this] { core_.SaveMemo(); });
    return w;
}

// The table shows the state's grid of that name directly as its model. Only the first
// widths.size() columns get a stored width; any further column keeps the default.
QTableView *TForm1::GridView(const QString &name) {
    auto *view = new QTableView;
    ui::TextGrid *grid = core_.state.Grid(name);
    view->setObjectName(name);
    view->setModel(grid);
    view->verticalHeader()->hide();
    const QVector<int> widths = core_.state.Widths(name);
    for (int c = 0; c < widths.size(); ++c) view->setColumnWidth(c, widths[c]);
    // A fixed row height of 22, with the row numbers hidden.
    view->verticalHeader()->setDefaultSectionSize(22);
    return view;
}

QWidget *TForm1::BuildPages() {
    PageAll = new QTabWidget;
    // All ten captions stay readable; the page area takes the width they need.
    PageAll->setUsesScrollButtons(false);
    // tab is the page table's entry; page and index locate it for the pageView hook; ofPage is
    // false only for the window's own tool.
    struct Slot {
        PageTab tab;
        size_t page = 0, index = 0;
        bool ofPage = true;
    };
    std::vector<Slot> entries;
    const std::vector<PageDescriptor> &table = ConsolePageTable();
    for (size_t p = 0; p < table.size(); ++p)
        for (size_t t = 0; t < table[p].tabs.size(); ++t) entries.push_back({table[p].tabs[t], p, t});
    // The window's own tool; the program puts the stream-file view in it.
    entries.push_back({{91, kToolsGroup, kStreamFileTab, {}}, 0, 0, false});
    std::stable_sort(entries.begin(), entries.end(), [](const Slot &a, const Slot &b) { return a.tab.place < b.tab.place; });

    // A group's tab is added when its first tab in sorted order arrives, so groups appear where
    // their lowest-placed tab sorts.
    QMap<QString, QTabWidget *> groups;
    for (const Slot &s : entries) {
        QTabWidget *into = PageAll;
        if (!s.tab.group.isEmpty()) {
            into = groups.value(s.tab.group);
            if (!into) {
                into = new QTabWidget;
                groups.insert(s.tab.group, into);
                PageAll->addTab(into, Shown(s.tab.group));
            }
        }
        // Only page-table tabs ask the hook; the tool tab and any tab whose hook gives null get a
        // fallback view.
        QWidget *view = s.ofPage && hooks_.pageView ? hooks_.pageView(s.page, s.index) : nullptr;
        if (!view) {
            // Recorded for TabsWithoutView; the tool tab is not, since it never has a page view.
            if (s.ofPage) withoutView_ << s.tab.caption;
            view = new QWidget;
            // Several grids sit side by side, a single grid fills the page, and a tab with no grid
            // gets an empty stretch.
            if (s.tab.grids.size() > 1) {
                auto *h = new QHBoxLayout(view);
                for (const QString &g : s.tab.grids) h->addWidget(GridView(g));
            } else {
                auto *l = new QVBoxLayout(view);
                if (s.tab.grids.isEmpty()) l->addStretch();
                else l->addWidget(GridView(s.tab.grids.front()));
            }
        }
        // Every view, hook-made or fallback, carries its table caption as key.
        view->setProperty(kPageKeyProperty, s.tab.caption);
        into->addTab(view, Shown(s.tab.caption));
    }
    // Null when no tab names that group.
    collectionPages = groups.value(kCollectionGroup);
    toolPages = groups.value(kToolsGroup);
    // Both levels start at their first tab.
    PageAll->setCurrentIndex(0);
    collectionPages->setCurrentIndex(0);
    return PageAll;
}

void TForm1::PullBoxes() {
    // Skipped while ShowBoxes or SearchPorts writes the widgets, so their intermediate texts never
    // reach the state.
    if (showing_) return;
    Boxes &b = core_.state.boxes;
    b.port = cbbPort->currentText();
    b.baud = cbbBaud->currentText();
    b.parity = KeyIn(cbbCheck);
    b.dataBits = cbbData->currentText();
    b.stopBits = cbbStop->currentText();
    b.variantSerial = KeyIn(cbbConveyer);
    b.variantTcp = KeyIn(cbbConveyer1);
    b.ip = medtEdtIP->text();
    b.tcpPort = edtEdtPort->text();
    b.packetSize = edtPacketSize->text();
    b.packetInterval = edtPacketIntervalTime->text();
    b.interval = edtTime->text();
    b.address = EdtAddressSign->text();
    // When Transport is 2 the TCP variant decides whether the packet boxes can be edited,
    // otherwise the serial variant does.
    const bool editable = ConsoleLink::PacketBoxesEditable(core_.state.Transport == 2 ? b.variantTcp : b.variantSerial);
    edtPacketSize->setEnabled(editable);
    edtPacketIntervalTime->setEnabled(editable);
}

void TForm1::ShowBoxes() {
    // set and setc skip equal texts, so only real changes emit signals, and showing_ keeps those
    // from pulling.
    showing_ = true;
    const Boxes &b = core_.state.boxes;
    auto set = [](QLineEdit *e, const QString &t) {
        if (e->text() != t) e->setText(t);
    };
    auto setc = [](QComboBox *c, const QString &t) {
        if (c->currentText() != t) c->setCurrentText(t);
    };
    setc(cbbPort, b.port);
    setc(cbbBaud, b.baud);
    // A check mode set on the device must reach the port's combos, or the
    // next PullBoxes would read the old ones back.
    ShowKey(cbbCheck, b.parity);
    setc(cbbData, b.dataBits);
    setc(cbbStop, b.stopBits);
    ShowKey(cbbConveyer, b.variantSerial);
    ShowKey(cbbConveyer1, b.variantTcp);
    set(edtPacketSize, b.packetSize);
    set(edtPacketIntervalTime, b.packetInterval);
    set(edtTime, b.interval);
    set(EdtAddressSign, b.address);
    set(medtEdtIP, b.ip);
    set(edtEdtPort, b.tcpPort);
    // Cleared before the pull, which would otherwise return at once.
    showing_ = false;
    // Reads the shown values back into the state and updates whether the packet boxes are enabled.
    PullBoxes();
}

// Counts come from the state; the start and stop buttons are always opposite, going by
// timedSending.
void TForm1::ShowTimed() {
    const ConsoleState &st = core_.state;
    lblTimeSend->setText(tr("发送次数：%1").arg(st.sendCount));
    lblTimeSucceed->setText(tr("成功次数：%1").arg(st.succeedCount));
    btnTimeSend->setEnabled(!st.timedSending);
    btnTimeSendStop->setEnabled(st.timedSending);
}

// The stop button shows only while the state asks for it, which also decides whether Escape
// reaches it.
void TForm1::ShowStop() { btn18->setVisible(core_.state.stopVisible); }

void TForm1::ShowCounters() { lblCounters->setText(core_.state.CountersText()); }

// The constructor creates both panels as StatusLabel, hence the cast that reaches SetMessage.
void TForm1::ShowStatus() {
    for (int i = 0; i < 2; ++i) static_cast<StatusLabel *>(statusPanels[i])->SetMessage(core_.state.Status(i));
}

void TForm1::SearchPorts() {
    // Without the hook the link's port list is not searched again, and the combo is refilled from
    // the list the link already holds.
    if (hooks_.availablePorts) core_.link->SearchPorts(hooks_.availablePorts());
    // Kept before clear, which empties the combo's text.
    const QString keep = core_.state.boxes.port;
    // With showing_ set, clear and addItems do not pull an empty or first-listed port into the
    // state.
    showing_ = true;
    cbbPort->clear();
    cbbPort->addItems(core_.link->ports);
    // Since the combo is editable, the kept port is shown even if the new list lacks it.
    cbbPort->setCurrentText(keep);
    showing_ = false;
}

}  // namespace console
