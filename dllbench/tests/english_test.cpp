// The bench in English: every window and dialog it opens holds no Chinese
// caption once a send has filled the counters, the summary and the status,
// and the memo speaks English too (the library's own texts aside).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "controltestwindow.h"
#include "formtestwindow.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"
#include "nosdk.h"
#include "ui/languagemenu.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"

namespace {

// Filled by main with the problems from installing English, before any test runs. The first test
// stops at once when it holds any, because every later check assumes the translations are in
// place.
QStringList problems;  // of installing English

// Joins every Chinese caption that ui::ChineseTextsIn finds under w, one per line, so a failed
// check prints them all.
std::string Found(QWidget *w) { return ui::ChineseTextsIn(w).join('\n').toStdString(); }

// True only for a push button below w whose text matches exactly.
bool HasButton(QWidget *w, const QString &text) {
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text) return true;
    return false;
}

TEST(BenchInEnglish, WindowAfterARunHoldsNoChinese) {
    ASSERT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    links::FakeLink tcp;
    ui::ManualTimer timer, replyTimer;
    bench::BenchDeps d;
    d.prompts = &prompts;
    d.serial = &serial;
    d.tcp = &tcp;
    d.timer = &timer;
    d.replyTimer = &replyTimer;
    d.dvrSdk = std::make_unique<bench::NoSdk>();
    d.appDir = dir.path();
    d.writeLog = false;
    bench::TFormTest logic(std::move(d));
    bench::TFormTestWindow w(&logic, &prompts);
    w.show();
    EXPECT_EQ(w.windowTitle(), "QEL debug tool [Ver7.2]");
    EXPECT_TRUE(HasButton(&w, "Open port"));

    // The order matters: the port opens and the library connects before the timed run, so the
    // first tick has a command and a port to send on.
    logic.OpenPort();
    logic.ConnectDll(FAKEPROTO_PATH);
    w.ApplyStart(QString(), QString(), QString(), 0);
    logic.StartTimed();
    // The first tick sends, and the injected reply completes it, so the memo then holds the
    // success line checked below.
    timer.Fire();
    serial.Inject("OK 3.25\r");
    const QStringList memo = logic.memo.Lines();
    EXPECT_TRUE(memo.contains("Communication OK!")) << memo.join('\n').toStdString();
    for (const QString &line : memo) EXPECT_FALSE(ui::HasChinese(line)) << line.toStdString();
    timer.Fire();  // the second send waits unanswered
    logic.StopTimed();
    // Lets queued events run, so the summary label shows the counters after the stop: two sent,
    // one of them good.
    QApplication::processEvents();
    EXPECT_TRUE(w.summaryLabel->text().startsWith("Sent 2")) << w.summaryLabel->text().toStdString();
    EXPECT_TRUE(w.summaryLabel->text().contains("good 1")) << w.summaryLabel->text().toStdString();
    EXPECT_TRUE(ui::ChineseTextsIn(&w).isEmpty()) << Found(&w);

    // Every message a box showed.
    for (const QString &m : prompts.Messages()) EXPECT_FALSE(ui::HasChinese(m)) << m.toStdString();

    // The language menu is there, with each language in its own name.
    QStringList menus;
    for (QAction *a : w.menuBar()->actions()) menus << a->text();
    // The exact order of the menu bar's titles, with the language menu last.
    EXPECT_EQ(menus, QStringList({"&Settings", "Debug", "&Help", "Language"}));
}

TEST(BenchInEnglish, DialogsHoldNoChinese) {
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    bench::BenchDeps d;
    d.prompts = &prompts;
    d.serial = &serial;
    d.dvrSdk = std::make_unique<bench::NoSdk>();
    d.appDir = dir.path();
    d.writeLog = false;
    // No TCP link or timers are given: only dialogs are built here, and none of them sends.
    bench::TFormTest logic(std::move(d));

    bench::TFormDeBug debug(&logic);
    EXPECT_TRUE(ui::ChineseTextsIn(&debug).isEmpty()) << Found(&debug);
    EXPECT_TRUE(HasButton(&debug, "Raise OnCom"));

    bench::TFormInputPhoneNum phone;
    EXPECT_TRUE(ui::ChineseTextsIn(&phone).isEmpty()) << Found(&phone);

    bench::TFrmControlTestWindow control(nullptr, &prompts, nullptr, dir.path());
    EXPECT_TRUE(ui::ChineseTextsIn(&control).isEmpty()) << Found(&control);
    EXPECT_EQ(control.windowTitle(), "Control generator test");
    // A database that is not there: the reason, in English.
    control.Logic().TestConnect();
    // ASSERT stops the test before last() can be called on an empty list.
    ASSERT_FALSE(prompts.Messages().isEmpty());
    EXPECT_TRUE(prompts.Messages().last().startsWith("Connection failed")) << prompts.Messages().last().toStdString();
    EXPECT_FALSE(ui::HasChinese(prompts.Messages().last()));
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Installed after QApplication exists and before InitGoogleTest, so every window the tests
    // build picks up English; any problems are kept for the first test to report.
    problems = ui::InstallLanguage(app, ui::Language::English, ui::TranslationsFolder());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
