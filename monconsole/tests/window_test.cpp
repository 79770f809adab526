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

#include <QMap>
#include <QTemporaryDir>

#include "fixture.h"
#include "pageset.h"
#include "pageviews.h"
#include "tform1.h"

using namespace contest;

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsPagesAndForwards() {
        Console c;
        console::ConsoleConfig config;
        QStringList menus;
        console::WindowHooks hooks;
        hooks.menu = [&](const QString &e) { menus << e; };
        hooks.availablePorts = [] { return QStringList{"/dev/ttyS1", "/dev/ttyS0"}; };
        console::TForm1 w(*c.core, config, hooks);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Halvers邮电部协议调试软件 V2.50"));

        const QStringList tabs{"基本信息", "采集信息", "参数配置", "遥控", "专用或特殊型命令", "开关量输入输出连动",
                               "下载配置表", "布防操作", "辅助工具", "数据块处理"};
        QCOMPARE(w.PageAll->count(), 10);
        for (int i = 0; i < tabs.size(); ++i) QCOMPARE(w.PageAll->tabText(i), tabs[i]);
        QCOMPARE(w.PageAll->currentIndex(), 0);
        QCOMPARE(w.collectionPages->tabText(0), QStringLiteral("基本命令 "));
        QCOMPARE(w.PageCtrlPort->tabText(3), QStringLiteral("动态库连接"));
        QCOMPARE(w.cbbPort->currentText(), QStringLiteral("/dev/ttyS0"));
        QVERIFY(!w.edtPacketSize->isEnabled());

        // Boxes reach the core; the address goes to the queue.
        w.EdtAddressSign->setText("12");
        QCOMPARE(c.core->queue->Address(), 12u);
        w.edtTime->setText("700");
        QCOMPARE(c.st().boxes.interval, QStringLiteral("700"));

        // "定时发送" before any command does nothing.
        QTest::mouseClick(w.btnTimeSend, Qt::LeftButton);
        QVERIFY(w.btnTimeSend->isEnabled());
        QVERIFY(!w.btnTimeSendStop->isEnabled());

        // The stop button follows the runner, in red.
        QVERIFY(w.btn18->isHidden());
        c.runner().Replace(QStringLiteral("1-255-2-0x4100-获取综合数据-;"));
        c.Tick();
        QVERIFY(!w.btn18->isHidden());
        QVERIFY(w.btn18->styleSheet().contains("red"));
        QTest::mouseClick(w.btn18, Qt::LeftButton);
        QVERIFY(w.btn18->isHidden());
        QVERIFY(c.st().StepScript.isEmpty());

        // Memo and display mode.
        w.FlushMemo();
        QVERIFY(w.mmoMemInform->toPlainText().contains(QStringLiteral("发送码：~200CD041")));
        auto *hex = qobject_cast<QRadioButton *>(w.RadioGroup1->button(1));
        QTest::mouseClick(hex, Qt::LeftButton);
        QVERIFY(c.st().hexDisplay);
        QTest::mouseClick(w.btnClearInfo, Qt::LeftButton);
        w.FlushMemo();
        QVERIFY(w.mmoMemInform->toPlainText().isEmpty());

        // Status panel and variants.
        c.st().SetStatus(0, QStringLiteral("串口正常打开"));
        QCOMPARE(w.statusPanels[0]->text(), QStringLiteral("串口正常打开"));
        w.cbbConveyer1->setCurrentText(console::kVariantVariable);  // the TCP page is in use
        QVERIFY(w.edtPacketSize->isEnabled());

        // Tools the setup file does not name stay disabled.
        for (QAction *a : w.menuBar()->actions()) {
            if (a->text() == QLatin1String("ISP")) QVERIFY(!a->isEnabled());
            if (a->text() == QStringLiteral("数据处理")) a->trigger();
        }
        QCOMPARE(menus, QStringList{QStringLiteral("数据处理")});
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
        QVERIFY(a.pages.clashes.isEmpty());
        const auto &table = console::ConsolePageTable();
        const auto &views = console::ConsoleViewTable();
        QCOMPARE(views.size(), table.size());
        for (size_t i = 0; i < table.size(); ++i) QCOMPARE(views[i].size(), table[i].tabs.size());

        console::WindowHooks hooks;
        hooks.pageView = [&a](size_t page, size_t tab) { return console::MakeTabView(a.pages, page, tab, a.core); };
        console::TForm1 w(a.core, console::ConsoleConfig{}, hooks);
        QCOMPARE(w.TabsWithoutView(), QStringList{});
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
            b.parity = mode[0] == QLatin1Char('N')   ? QStringLiteral("N（缺省）")
                       : mode[0] == QLatin1Char('E') ? QStringLiteral("E（偶数）")
                                                      : QStringLiteral("O（奇数）");
            b.dataBits = mode.mid(2, 1);
            b.stopBits = mode.mid(4, 1);
            b.baud = QStringLiteral("4800");
            c.st().NotifyBoxes();
            w.edtTime->setText(QStringLiteral("900"));  // any edit pulls every box back
            QCOMPARE(w.cbbCheck->currentText().left(1), mode.left(1));
            QCOMPARE(w.cbbData->currentText(), mode.mid(2, 1));
            QCOMPARE(console::SettingsText(c.st().boxes), QStringLiteral("4800,") + mode);
        }
    }

    void statusShowsTheSessionCounters() {
        Console c;
        console::ConsoleConfig config;
        console::TForm1 w(*c.core, config, {});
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
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[")).match(last).hasMatch(), qPrintable(last));
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
