// Offscreen smoke test of the main window: it shows the core's state and
// forwards clicks; no logic of its own.
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

#include <QMap>
#include <QTemporaryDir>

#include <QAbstractButton>
#include <QMenu>
#include <QSet>
#include <QFile>
#include <QSettings>
#include <QTextBrowser>

#include "captureaction.h"
#include "fixture.h"
#include "helpwindow.h"
#include "pageset.h"
#include "pageviews.h"
#include "streamfileview.h"
#include "tform1.h"
#include "windowtabs.h"

using namespace contest;

namespace {

// The Chinese help page in the source tree. The help-related tests below read it.
QString ShippedHelp() { return qEnvironmentVariable("MON_SOURCE_DIR") + QStringLiteral("/resources/help/index.html"); }

// The whole window as the program lays it out: every page's view, the
// stream-file view in its tab.
struct FullWindow {
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    TestSerial serial;
    links::FakeLink tcp;
    console::ConsoleAssembly a{{.programDir = dir.path(),
                                .prompts = &prompts,
                                .timers = [] { return std::unique_ptr<ui::ITimer>(new ui::ManualTimer); },
                                .serial = &serial,
                                .tcp = &tcp}};
    QStringList helpAsked;
    std::unique_ptr<console::TForm1> w;
    FullWindow() {
        console::WindowHooks hooks;
        hooks.pageView = [this](size_t page, size_t tab) { return console::MakeTabView(a.pages, page, tab, a.core); };
        hooks.help = [this](const QString &section) { helpAsked << section; };
        w = std::make_unique<console::TForm1>(a.core, console::ConsoleConfig{}, hooks);
        // Here the stream-file view reads the temporary folder itself, which holds no shipped
        // files.
        w->ReplacePage(console::kStreamFileTab, new console::StreamFileView(prompts, dir.path()));
        // Built after w because it takes the window. capture is declared after w, so it is
        // destroyed first.
        capture = std::make_unique<console::CaptureAction>(*w, a.core.state, prompts, std::vector<links::ILink *>{&tcp});
    }
    std::unique_ptr<console::CaptureAction> capture;
    QList<contest::LeafTab> Tabs() const { return contest::LeafTabs(*w); }
    // Unlike the English fixture, no events are processed after the tab change. Callers that need
    // it wait or send keys.
    void Show(contest::LeafTab tab) const {
        contest::ShowTab(*w, tab);
    }
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsPagesAndForwards() {
        Console c;
        console::ConsoleConfig config;
        QStringList menus;
        console::WindowHooks hooks;
        hooks.menu = [&](const QString &e) { menus << e; };
        // The hook lists /dev/ttyS1 first, yet the combo must end on /dev/ttyS0.
        hooks.availablePorts = [] { return QStringList{"/dev/ttyS1", "/dev/ttyS0"}; };
        console::TForm1 w(*c.core, config, hooks);
        w.show();
        // Title and captions are compared exactly, so any change to the Chinese texts fails here.
        QCOMPARE(w.windowTitle(), QStringLiteral("Halvers邮电部协议调试软件 V2.50"));

        const QStringList tabs{"基本信息", "采集信息", "参数配置", "遥控", "专用或特殊型命令", "开关量输入输出连动",
                               "下载配置表", "布防操作", "辅助工具", "数据块处理"};
        QCOMPARE(w.PageAll->count(), 10);
        for (int i = 0; i < tabs.size(); ++i) QCOMPARE(w.PageAll->tabText(i), tabs[i]);
        QCOMPARE(w.PageAll->currentIndex(), 0);
        // The trailing space belongs to the caption and must be kept.
        QCOMPARE(w.collectionPages->tabText(0), QStringLiteral("基本命令 "));
        QCOMPARE(w.PageCtrlPort->tabText(3), QStringLiteral("动态库连接"));
        QCOMPARE(w.cbbPort->currentText(), QStringLiteral("/dev/ttyS0"));
        QVERIFY(!w.edtPacketSize->isEnabled());

        // Boxes reach the core; the address goes to the queue.
        w.EdtAddressSign->setText("12");
        // The address box is parsed and handed to the queue, so "12" becomes address 12.
        QCOMPARE(c.core->queue->Address(), 12u);
        w.edtTime->setText("700");
        QCOMPARE(c.st().boxes.interval, QStringLiteral("700"));

        // "定时发送" before any command does nothing.
        QTest::mouseClick(w.btnTimeSend, Qt::LeftButton);
        // With no command chosen, a timed send starts nothing. Send stays enabled and stop stays
        // disabled.
        QVERIFY(w.btnTimeSend->isEnabled());
        QVERIFY(!w.btnTimeSendStop->isEnabled());

        // The stop button follows the runner, in red.
        QVERIFY(w.btn18->isHidden());
        // A one-command script. The tick runs it, which shows the stop button styled red.
        c.runner().Replace(QStringLiteral("1-255-2-0x4100-获取综合数据-;"));
        c.Tick();
        QVERIFY(!w.btn18->isHidden());
        QVERIFY(w.btn18->styleSheet().contains("red"));
        QTest::mouseClick(w.btn18, Qt::LeftButton);
        // Pressing stop hides the button again and empties the runner's script.
        QVERIFY(w.btn18->isHidden());
        QVERIFY(c.st().StepScript.isEmpty());

        // Memo and display mode.
        w.FlushMemo();
        QVERIFY(w.mmoMemInform->toPlainText().contains(QStringLiteral("发送码：~200CD041")));
        // Button 1 of the display group is the hex mode. Clicking it sets hexDisplay in the core.
        auto *hex = qobject_cast<QRadioButton *>(w.RadioGroup1->button(1));
        QTest::mouseClick(hex, Qt::LeftButton);
        QVERIFY(c.st().hexDisplay);
        QTest::mouseClick(w.btnClearInfo, Qt::LeftButton);
        w.FlushMemo();
        QVERIFY(w.mmoMemInform->toPlainText().isEmpty());

        // Status panel and variants.
        c.st().SetStatus(0, QStringLiteral("串口正常打开"));
        QCOMPARE(w.statusPanels[0]->text(), QStringLiteral("串口正常打开"));
        // cbbConveyer1 is the variant combo of the TCP page. Choosing variable packets there also
        // enables the packet size.
        w.cbbConveyer1->setCurrentText(console::kVariantVariable);  // the TCP page is in use
        QVERIFY(w.edtPacketSize->isEnabled());

        // Tools the setup file does not name stay disabled.
        for (QAction *a : w.menuBar()->actions()) {
            // The default ConsoleConfig names no tools, so the ISP entry must be disabled.
            if (a->text() == QLatin1String("ISP")) QVERIFY(!a->isEnabled());
            if (a->text() == QStringLiteral("数据处理")) a->trigger();
        }
        QCOMPARE(menus, QStringList{QStringLiteral("数据处理")});
        for (QAction *a : w.menuBar()->actions())
            if (a->text() == QStringLiteral("会话日志")) a->trigger();
        QCOMPARE(menus.last(), QStringLiteral("会话日志"));
        // Without pages every page tab shows its grids or nothing.
        QCOMPARE(w.TabsWithoutView().size(), 13);
    }

    // Every tab of every page shows that page's view, under its caption, once.
    void everyPageTabShowsItsView() {
        QTemporaryDir dir;
        ui::ScriptedPrompts prompts;
        TestSerial serial;
        links::FakeLink tcp;
        console::ConsoleAssembly a({.programDir = dir.path(),
                                    .prompts = &prompts,
                                    .timers = [] { return std::unique_ptr<ui::ITimer>(new ui::ManualTimer); },
                                    .serial = &serial,
                                    .tcp = &tcp});
        // The assembly's page set reports no clashes between pages.
        QVERIFY(a.pages.clashes.isEmpty());
        const auto &table = console::ConsolePageTable();
        const auto &views = console::ConsoleViewTable();
        // The view table runs parallel to the page table: one entry per page, and per page one
        // entry per tab.
        QCOMPARE(views.size(), table.size());
        for (size_t i = 0; i < table.size(); ++i) QCOMPARE(views[i].size(), table[i].tabs.size());

        console::WindowHooks hooks;
        hooks.pageView = [&a](size_t page, size_t tab) { return console::MakeTabView(a.pages, page, tab, a.core); };
        console::TForm1 w(a.core, console::ConsoleConfig{}, hooks);
        // With the pageView hook every tab gets a view, so none is reported missing.
        QCOMPARE(w.TabsWithoutView(), QStringList{});
        // Counts each caption over the top tabs and the tab widgets nested in them. A count of 1
        // catches a tab shown twice as well as one missing.
        QMap<QString, int> shown;
        for (int i = 0; i < w.PageAll->count(); ++i) {
            ++shown[w.PageAll->tabText(i)];
            if (auto *group = qobject_cast<QTabWidget *>(w.PageAll->widget(i)))
                for (int j = 0; j < group->count(); ++j) ++shown[group->tabText(j)];
        }
        for (const console::PageDescriptor &d : table)
            for (const console::PageTab &t : d.tabs) QCOMPARE(shown.value(t.caption), 1);
        // The layout the window has always had.
        const QStringList tabs{"基本信息", "采集信息", "参数配置", "遥控", "专用或特殊型命令", "开关量输入输出连动",
                               "下载配置表", "布防操作", "辅助工具", "数据块处理"};
        for (int i = 0; i < tabs.size(); ++i) QCOMPARE(w.PageAll->tabText(i), tabs[i]);
        // The trailing spaces are part of these captions.
        const QStringList collection{"基本命令 ", "获取历史数据  ", "用电量专用取历史数据", "获取专用数据  "};
        for (int i = 0; i < collection.size(); ++i) QCOMPARE(w.collectionPages->tabText(i), collection[i]);
        QCOMPARE(w.toolPages->tabText(0), QStringLiteral("查看流文件"));
        QCOMPARE(w.toolPages->tabText(1), QStringLiteral("通道号与通道名"));
    }

    // A check mode or baud set on the device reaches the port's combos and
    // stays in the boxes (the next PullBoxes must not read the old ones back).
    void portCombosFollowTheDevice() {
        Console c;
        console::ConsoleConfig config;
        console::TForm1 w(*c.core, config, {});
        const QStringList modes{"N,8,1", "E,8,1", "O,8,1", "N,7,1", "E,7,1", "O,7,1"};
        for (const QString &mode : modes) {
            console::Boxes &b = c.st().boxes;
            // Maps the mode's first letter to the Chinese parity key the boxes hold. For example,
            // "E,7,1" gives "E（偶数）".
            b.parity = mode[0] == QLatin1Char('N')   ? QStringLiteral("N（缺省）")
                       : mode[0] == QLatin1Char('E') ? QStringLiteral("E（偶数）")
                                                      : QStringLiteral("O（奇数）");
            // Characters 2 and 4 of the mode are the data and stop bits. "E,7,1" gives "7" and
            // "1".
            b.dataBits = mode.mid(2, 1);
            b.stopBits = mode.mid(4, 1);
            b.baud = QStringLiteral("4800");
            c.st().NotifyBoxes();
            // Any edit pulls every box back from the window. Combos still showing the previous
            // mode would overwrite what was just set.
            w.edtTime->setText(QStringLiteral("900"));  // any edit pulls every box back
            QCOMPARE(w.cbbCheck->currentText().left(1), mode.left(1));
            QCOMPARE(w.cbbData->currentText(), mode.mid(2, 1));
            // The settings text joins baud and mode. "E,7,1" must give "4800,E,7,1".
            QCOMPARE(console::SettingsText(c.st().boxes), QStringLiteral("4800,") + mode);
        }
    }

    void statusShowsTheSessionCounters() {
        Console c;
        console::ConsoleConfig config;
        console::TForm1 w(*c.core, config, {});
        // One command, 0x4200. The tick sends it and the reply answers it, so the counters read 1
        // sent, 1 answered and 0 unanswered.
        c.runner().Replace(QStringLiteral("1-1-2-0x4200-a-;"));
        c.Tick();
        c.Receive(ReplyFrame(0, "01"));
        QVERIFY2(w.lblCounters->text().contains(QStringLiteral("发送 1  应答 1  无应答 0")), qPrintable(w.lblCounters->text()));
        QTest::mouseClick(w.btnResetCounters, Qt::LeftButton);
        QVERIFY(w.lblCounters->text().startsWith(QStringLiteral("发送 0")));
        w.chkShowTime->setChecked(true);
        c.st().AppendInfoLine(QStringLiteral("x"));
        QVERIFY(w.chkShowTime->isChecked());
        const QString last = c.st().memo.Lines().last();
        // With the time shown, each memo line starts with hh:mm:ss.zzz, then a space and "[". For
        // example: "12:03:04.567 [".
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[")).match(last).hasMatch(), qPrintable(last));
    }

    // The boxes, the display mode, "显示时间" and the geometry come back in
    // the next run; the port left wins over the first port the search finds.
    void settingsComeBackNextRun() {
        QTemporaryDir dir;
        // An INI file in the temporary folder. Both windows below share it through the hooks.
        QSettings s(dir.filePath("monconsole.conf"), QSettings::IniFormat);
        console::WindowHooks hooks;
        hooks.settings = &s;
        hooks.availablePorts = [] { return QStringList{"/dev/ttyS0"}; };
        // Only /dev/ttyS0 is offered by the search. The path saved from the first run must still
        // win.
        const QString path = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        QSize size;
        {
            // The first console and window end with this block, so the second is built only from
            // what they left in s.
            Console c;
            console::TForm1 w(*c.core, console::ConsoleConfig{}, hooks);
            w.show();
            w.cbbPort->setCurrentText(path);
            w.cbbBaud->setCurrentText("115200");
            w.cbbCheck->setCurrentText(QStringLiteral("E（偶数）"));
            w.cbbData->setCurrentText("7");
            w.cbbStop->setCurrentText("2");
            w.EdtAddressSign->setText("1");
            w.medtEdtIP->setText("10.0.0.7");
            w.edtEdtPort->setText("4001");
            w.edtTime->setText("700");
            QTest::mouseClick(w.RadioGroup1->button(1), Qt::LeftButton);
            w.chkShowTime->setChecked(true);
            w.resize(1111, 777);
            // Whatever size the window actually took is kept, so the comparison does not depend on
            // the platform granting 1111x777.
            size = w.size();
            w.close();
        }
        Console c;
        console::TForm1 w(*c.core, console::ConsoleConfig{}, hooks);
        const console::Boxes &b = c.st().boxes;
        QCOMPARE(w.cbbPort->currentText(), path);
        QCOMPARE(b.port, path);
        QCOMPARE(b.baud, QStringLiteral("115200"));
        QCOMPARE(w.cbbCheck->currentText(), QStringLiteral("E（偶数）"));
        QCOMPARE(b.dataBits, QStringLiteral("7"));
        QCOMPARE(b.stopBits, QStringLiteral("2"));
        QCOMPARE(w.EdtAddressSign->text(), QStringLiteral("1"));
        QCOMPARE(c.core->queue->Address(), 1u);
        QCOMPARE(b.ip, QStringLiteral("10.0.0.7"));
        QCOMPARE(b.tcpPort, QStringLiteral("4001"));
        QCOMPARE(b.interval, QStringLiteral("700"));
        QVERIFY(c.st().hexDisplay);
        QVERIFY(w.RadioGroup1->button(1)->isChecked());
        QVERIFY(w.chkShowTime->isChecked());
        QCOMPARE(w.size(), size);

        // A device path of 16 characters shows whole; a status message is kept whole.
        w.show();
        // The port combo must be wider than a 16-character device name plus 20 pixels.
        QVERIFY(w.cbbPort->width() > w.cbbPort->fontMetrics().horizontalAdvance(QStringLiteral("/dev/ttyUSB10xyz")) + 20);
        // A long message naming the whole device path is kept in the panel's text and in its
        // tooltip.
        const QString failed = QStringLiteral("发送失败：写入 ") + path + QStringLiteral(" 失败（串口设备已移除）");
        c.st().SetStatus(0, failed);
        QCOMPARE(w.statusPanels[0]->text(), failed);
        QCOMPARE(w.statusPanels[0]->toolTip(), failed);
    }

    // Every page has its main action (F5) and its section of the help (F1);
    // the keys of the connection and information areas press their buttons.
    void keysOfEveryPage() {
        FullWindow f;
        console::TForm1 &w = *f.w;
        QFile help(ShippedHelp());
        QVERIFY2(help.open(QIODevice::ReadOnly), qPrintable(ShippedHelp()));
        const QString html = QString::fromUtf8(help.readAll());
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        for (const auto &tab : f.Tabs()) {
            f.Show(tab);
            const QString caption = tab.first->tabText(tab.second);
            QAbstractButton *main = w.MainAction();
            QVERIFY2(main, qPrintable(caption));
            QVERIFY2(main->isVisible(), qPrintable(caption));
            const QString section = w.CurrentHelpSection();
            QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(section)), qPrintable(caption + " " + section));
            // The help names the page's F5 in its section.
            QVERIFY2(html.contains(QStringLiteral("（F5：「%1」）").arg(main->text())), qPrintable(caption));
            QTest::keyClick(&w, Qt::Key_F1);
            QCOMPARE(f.helpAsked.last(), section);
        }

        // F5 on "基本命令" sends its command; Esc stops it; Ctrl+L clears the memo.
        f.Show({w.collectionPages, 0});
        QTest::keyClick(&w, Qt::Key_F5);
        QVERIFY(f.a.core.state.StepScript.contains(QStringLiteral("0x4100")));
        // No runner tick happens here, so the stop button is shown by hand. Esc then has something
        // to stop.
        f.a.core.state.stopVisible = true;  // as the runner's first tick shows it
        f.a.core.state.NotifyStop();
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(f.a.core.state.StepScript.isEmpty());
        f.a.core.state.AppendInfoLine(QStringLiteral("x"));
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
        // Ctrl+L empties the memo, so the line just added is gone.
        QCOMPARE(f.a.core.state.memo.Count(), 0);
        // Tab follows the layout: "查找" beside the port box, the baud after it.
        w.PageCtrlPort->setCurrentIndex(0);
        // Focus starts in the port combo. Four Tab presses must visit these four widgets in order.
        w.cbbPort->setFocus();
        QStringList visited;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *at = QApplication::focusWidget();
            // Any other widget is recorded by its class name, so a failure shows where focus went.
            visited << (at == w.btnMSComm ? "查找" : at == w.cbbBaud ? "波特率" : at == w.cbbCheck ? "校验" : at == w.BtnOpen ? "开" : at->metaObject()->className());
        }
        QCOMPARE(visited, (QStringList{"查找", "波特率", "校验", "开"}));
        // Ctrl+O opens the link of the connection page shown.
        w.PageCtrlPort->setCurrentIndex(1);
        // An invalid port on the TCP page. Ctrl+O then opens nothing and reports the port as
        // invalid in a message.
        f.a.core.state.boxes.tcpPort = QStringLiteral("x");
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.prompts.Messages().value(0), QStringLiteral("\"x\"不是有效的端口号"));
    }

    // Every button the help names (「…」) is a button or menu entry of the window.
    void helpNamesButtonsAsTheyAre() {
        FullWindow f;
        QSet<QString> names;
        // Same gathering as the English fixture's Pressable: & markers removed, menu entries one
        // submenu deep.
        for (QAbstractButton *b : f.w->findChildren<QAbstractButton *>()) names << b->text().remove(QLatin1Char('&'));
        for (QAction *a : f.w->menuBar()->actions()) {
            names << a->text();
            if (a->menu())
                for (QAction *sub : a->menu()->actions()) names << sub->text();
        }
        names << QStringLiteral("返回");  // "专业功能" pressed
        QFile help(ShippedHelp());
        QVERIFY(help.open(QIODevice::ReadOnly));
        QString html = QString::fromUtf8(help.readAll());
        // Only &lt; and &gt; are decoded, so names holding "<" or ">" match their captions.
        html.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        QStringList missing;
        int quoted = 0;
        // A name runs up to the first closing 」 and may span lines.
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("「([^」]+)」")).globalMatch(html);
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            ++quoted;
            if (!names.contains(name)) missing << name;
        }
        // At least 51 names must be quoted, so an empty match cannot pass.
        QVERIFY(quoted > 50);
        if (!missing.isEmpty()) std::fprintf(stderr, "not in the window: %s\n", missing.join(QStringLiteral(", ")).toUtf8().constData());
        QVERIFY(missing.isEmpty());
    }

    // The help window shows the shipped page, or says where it should be.
    void helpWindowShowsTheShippedPage() {
        console::HelpWindow help(ShippedHelp());
        QVERIFY(help.Loaded());
        help.ShowSection(QStringLiteral("sessionlog"));
        QVERIFY(help.isVisible());
        QVERIFY(help.browser()->toPlainText().contains(QStringLiteral("会话日志")));
        if (const QString shot = qEnvironmentVariable("MON_HELP_SCREENSHOT"); !shot.isEmpty()) {
            help.resize(900, 640);
            QTest::qWait(200);
            help.ShowSection(QStringLiteral("sessionlog"));
            QTest::qWait(200);
            help.grab().save(shot);
        }
        // A missing page does not load. The browser shows the path where the page was expected
        // instead.
        console::HelpWindow missing(QStringLiteral("/nonexistent/帮助/index.html"));
        QVERIFY(!missing.Loaded());
        QVERIFY(missing.browser()->toPlainText().contains(QStringLiteral("/nonexistent/帮助/index.html")));
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
