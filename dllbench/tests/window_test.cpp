// Offscreen smoke test of the bench window: the widgets show the logic's
// models and forward clicks.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "formtestwindow.h"
#include "nosdk.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"

using namespace bench;

// Each slot builds its own TFormTest over fakes in a fresh temporary directory, so no state passes
// between slots. The logic is declared before the window, so it is destroyed after it.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    // "抓包": every link's chunks into the chosen file; a file that cannot be
    // written leaves the box unticked with the reason.
    void captureBoxRecordsTheLinks() {
        QTemporaryDir dir;
        ui::ScriptedPrompts prompts;
        links::FakeSerialControl serial;
        links::FakeLink tcp;
        ui::ManualTimer timer;
        BenchDeps d;
        d.prompts = &prompts;
        d.serial = &serial;
        d.tcp = &tcp;
        d.timer = &timer;
        d.dvrSdk = std::make_unique<NoSdk>();
        d.appDir = dir.path();
        d.writeLog = false;
        TFormTest logic(std::move(d));
        TFormTestWindow w(&logic, &prompts);
        // The scripted answer is the temporary directory itself, which cannot be opened for
        // writing, so the box must stay unticked and the message must name that path.
        prompts.files.push_back(dir.path());  // a folder
        w.captureBox->click();
        QVERIFY(!w.captureBox->isChecked());
        QVERIFY(prompts.Messages().join(QString()).contains(dir.path()));
        const QString file = dir.filePath(QStringLiteral("bench.pcapng"));
        prompts.files.push_back(file);
        w.captureBox->click();
        QVERIFY(w.captureBox->isChecked());
        // The size right after capture starts is the baseline, so the later growth counts only the
        // two chunks that follow.
        const qint64 header = QFileInfo(file).size();
        // One chunk goes out and one comes in on the TCP fake; both directions must reach the
        // file.
        tcp.Write("~2001D0420000FDA3\r");
        tcp.Inject("~2001D00000");
        QVERIFY(QFileInfo(file).size() > header + 29);
        w.captureBox->click();
        QVERIFY(!w.captureBox->isChecked());
        // Once the box is unticked, the file size is frozen: a later write must not change it.
        const qint64 stopped = QFileInfo(file).size();
        tcp.Write("more");
        QCOMPARE(QFileInfo(file).size(), stopped);
    }
    void showsAndForwards() {
        QTemporaryDir dir;
        ui::ScriptedPrompts prompts;
        links::FakeSerialControl serial;
        ui::ManualTimer timer;
        BenchDeps d;
        d.prompts = &prompts;
        d.serial = &serial;
        d.timer = &timer;
        d.dvrSdk = std::make_unique<NoSdk>();
        d.appDir = dir.path();
        d.writeLog = false;
        TFormTest logic(std::move(d));
        TFormTestWindow w(&logic, &prompts);
        w.show();
        // Waiting for exposure makes the visualRect-based clicks below land on laid-out rows.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("QEL调测工具[Ver7.2]"));
        // The channel list already holds 1000 rows before any library is loaded.
        QCOMPARE(w.channelList->model()->rowCount(), 1000);
        QVERIFY(w.timedButton->isEnabled());
        QVERIFY(!w.stopButton->isEnabled());

        // The browse button asks the prompts for a file, and the scripted answer is the fake
        // protocol library; after it the command list holds three commands.
        prompts.files.push_back(FAKEPROTO_PATH);
        QPushButton *browse = nullptr;
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("浏览")) browse = b;
        QVERIFY(browse);
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(w.commandList->model()->rowCount(), 3);
        // QTRY_VERIFY polls through the event loop, because the status text may arrive after the
        // click returns.
        QTRY_VERIFY(w.statusMemo->toPlainText().startsWith(QStringLiteral("DLL连接成功！")));

        // Clicking the centre of row 0 selects the first command: the logic's current code becomes
        // 1000 and the parameter grid fills with its two parameters.
        const QRect first = w.commandList->visualRect(w.commandList->model()->index(0, 0));
        QTest::mouseClick(w.commandList->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(logic.CurrentCode(), 1000);
        QCOMPARE(w.paramGrid->model()->rowCount(), 2);
        QCOMPARE(w.paramGrid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("参数值"));

        QTest::mouseClick(w.sendButton, Qt::LeftButton);
        // The bytes written are compared exactly: code, parameter values separated by commas, and
        // a closing CR.
        QCOMPARE(serial.written, QByteArray("F1000:1,20,1.5\r"));
        // The value in the reply lands in channel 0's second column with four decimals: 3.25
        // becomes "3.2500".
        serial.Inject("OK 3.25\r");
        QCOMPARE(w.channelList->model()->index(0, 1).data().toString(), QStringLiteral("3.2500"));

        // The interval typed into the edit reaches the timer as 250 ms, and starting swaps which
        // of the two buttons is enabled.
        w.intervalEdit->setText("250");
        QTest::mouseClick(w.timedButton, Qt::LeftButton);
        QCOMPARE(timer.Interval(), 250);
        QVERIFY(!w.timedButton->isEnabled());
        QVERIFY(w.stopButton->isEnabled());
        // The reply is injected between the two fires, so one send is answered and the second is
        // still waiting when stop is clicked.
        timer.Fire();
        serial.Inject("OK 1\r");
        timer.Fire();
        QCOMPARE(w.sendValue->text(), QStringLiteral("1"));
        QCOMPARE(w.successValue->text(), QStringLiteral("1"));
        QTest::mouseClick(w.stopButton, Qt::LeftButton);
        // Stop must halt the timer as well as re-enable the buttons.
        QVERIFY(!timer.IsActive());
        // The summary beside the counters: one good send, one waiting.
        QVERIFY2(w.summaryLabel->text().startsWith(QStringLiteral("发送 2")), qPrintable(w.summaryLabel->text()));
        QVERIFY(w.summaryLabel->text().contains(QStringLiteral("正常 1")));

        // The serial panel hides when the network transport is chosen.
        for (QRadioButton *r : w.findChildren<QRadioButton *>())
            if (r->text() == QStringLiteral("网口")) QTest::mouseClick(r, Qt::LeftButton);
        QVERIFY(!w.portBox->isVisible());
        QCOMPARE(logic.in.transport, int(kTcp));

        // Only the fixed prefix of the message is checked, since the rest of it is not fixed by
        // this test.
        QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(prompts.Messages().last().startsWith(QStringLiteral("最后编译时间：")));
        QStringList menus;
        for (QAction *a : w.menuBar()->actions()) menus << a->text();
        // The menu captions are compared in order, with their & mnemonics.
        QCOMPARE(menus, QStringList({"设置(&S)", "调试", "帮助(&H)", "语言"}));
        w.close();
    }

    // The keyboard moves the command the grid and the send use, and the
    // shortcuts send, start, stop and clear.
    void keyboard() {
        QTemporaryDir dir;
        ui::ScriptedPrompts prompts;
        links::FakeSerialControl serial;
        ui::ManualTimer timer;
        BenchDeps d;
        d.prompts = &prompts;
        d.serial = &serial;
        d.timer = &timer;
        d.dvrSdk = std::make_unique<NoSdk>();
        d.appDir = dir.path();
        d.writeLog = false;
        TFormTest logic(std::move(d));
        TFormTestWindow w(&logic, &prompts);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The library is connected directly on the logic rather than through the browse button,
        // which loads the same three commands.
        logic.ConnectDll(FAKEPROTO_PATH);
        const QRect first = w.commandList->visualRect(w.commandList->model()->index(0, 0));
        QTest::mouseClick(w.commandList->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(logic.CurrentCode(), 1000);
        w.commandList->setFocus();
        // The selection and the logic move together: Down goes from 1000 to 1001, End to the last
        // command 3000, and Home back to 1000.
        QTest::keyClick(w.commandList, Qt::Key_Down);
        QCOMPARE(logic.CurrentCode(), 1001);
        QCOMPARE(w.paramGrid->model()->rowCount(), 0);  // 1001 has no parameters
        QTest::keyClick(w.commandList, Qt::Key_End);
        QCOMPARE(logic.CurrentCode(), 3000);
        QTest::keyClick(w.commandList, Qt::Key_Home);
        QCOMPARE(logic.CurrentCode(), 1000);
        // An edited value survives a click on the row already chosen.
        logic.params.SetCell(1, 2, "8");
        QTest::mouseClick(w.commandList->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(logic.params.Cell(1, 2), QStringLiteral("8"));

        QTest::keyClick(&w, Qt::Key_F8);
        QCOMPARE(serial.written, QByteArray("F1000:1,20,8\r"));
        // serial.written accumulates, so the second send appears as the same frame appended.
        serial.Inject("OK 1\r");  // answered: the next send goes at once
        QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(serial.written, QByteArray("F1000:1,20,8\rF1000:1,20,8\r"));
        QTest::keyClick(&w, Qt::Key_F5);
        QVERIFY(logic.TimedRunning());
        QVERIFY(timer.IsActive());
        QTest::keyClick(&w, Qt::Key_F6);
        QVERIFY(!logic.TimedRunning());
        QVERIFY(!timer.IsActive());
        // The memo is checked non-empty first, so the F12 clear can be seen to take effect.
        QVERIFY(!logic.memo.Lines().isEmpty());
        QTest::keyClick(&w, Qt::Key_F12);
        QVERIFY(logic.memo.Lines().isEmpty());

        // A long parameter name shows whole.
        const QString longName = QStringLiteral("1-第二路直流输出电压告警上限值(单位:伏特)");
        logic.params.SetCell(0, 1, longName);
        // processEvents lets the grid resize its column after the model change, before the width
        // is read.
        QApplication::processEvents();
        QVERIFY(w.paramGrid->columnWidth(0) >= w.paramGrid->fontMetrics().horizontalAdvance(longName));

        // The time switch reaches the logic.
        QVERIFY(!logic.in.showTime);
        w.timeBox->click();
        QVERIFY(logic.in.showTime);
        w.close();
    }

    void dialogs() {
        TFormInputPhoneNum phone;
        phone.result = true;
        phone.show();  // showing clears the flag
        QVERIFY(!phone.result);
        phone.number->setText("12345");
        // The OK button is found by its caption; clicking it must both set result and hide the
        // dialog.
        for (QPushButton *b : phone.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("确定(&O)")) QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(phone.result);
        QVERIFY(!phone.isVisible());

        QTemporaryDir dir;
        ui::ScriptedPrompts prompts;
        links::FakeSerialControl serial;
        BenchDeps d;
        d.prompts = &prompts;
        d.serial = &serial;
        d.dvrSdk = std::make_unique<NoSdk>();
        d.appDir = dir.path();
        d.writeLog = false;
        TFormTest logic(std::move(d));
        // With hex display on, the debug button feeds the memo's text to the logic as received
        // bytes. Each byte is logged as a hex pair followed by a space and the line break is
        // dropped: "7E 31\n0D" becomes "7E 31 0D ".
        logic.in.hexDisplay = true;
        TFormDeBug dbg(&logic);
        QCOMPARE(dbg.windowTitle(), QStringLiteral("调试窗口"));
        dbg.memo->setPlainText("7E 31\n0D");
        for (QPushButton *b : dbg.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("产生OnCom")) QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(logic.memo.Lines().last(), QStringLiteral("7E 31 0D "));
    }
};

// QTEST_MAIN creates the QApplication the widgets need. The moc include is required because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
