// The terminal in English: no Chinese caption on any page of the window,
// and the lines it writes itself (modem dialogue, PPP frames, status) in
// English too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

#include "app/formportprobe.h"
#include "link/fakeserialcontrol.h"
#include "ui/languagemenu.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"

namespace {

// Filled by main before any test runs; the first test asserts it is empty.
QStringList problems;  // of installing English

// Joins the Chinese texts still in the window into a failure message.
std::string Found(QWidget *w) { return ui::ChineseTextsIn(w).join('\n').toStdString(); }

void ExpectEnglish(const QStringList &lines) {
    for (const QString &l : lines) EXPECT_FALSE(ui::HasChinese(l)) << l.toStdString();
}

TEST(PortProbeInEnglish, EveryPageOfTheWindow) {
    ASSERT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    TFormportprobe w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "Serial port debugger [Ver2.41]");
    QStringList menus;
    for (QAction *a : w.menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, QStringList({"&Run", "&Edit", "&Port", "&View", "Language"}));
    for (QTabWidget *tabs : w.findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i) {
            // Each tab is made current and events are processed before the window is searched for
            // Chinese text.
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            EXPECT_TRUE(ui::ChineseTextsIn(&w).isEmpty()) << Found(&w);
        }

    // An LCP request and a UDP packet on a closed port: the frames are
    // still described on the PPP page.
    w.cbbPort->setCurrentText("/nonexistent/ttyEN");
    w.pgcLeft->setCurrentIndex(2);
    for (QPushButton *b : w.pgcPpp->widget(0)->findChildren<QPushButton *>())
        if (b->text() == "Request") b->click();
    w.findChild<QPushButton *>("btnUdpSend")->click();
    const QStringList ppp = w.Logic().pppView.Lines();
    ASSERT_GE(ppp.size(), 2);
    // Request clears the LCP options, so the first line shows none.
    EXPECT_EQ(ppp[0], "[000] - Sent==>>LCP[0XC021],Code[1'Configure-Request'],Id[1],Options[none]");
    EXPECT_TRUE(ppp[1].startsWith("[001] - Sent:Version[4],Header length[20],Source IP[")) << ppp[1].toStdString();
    EXPECT_TRUE(ppp[1].contains("Upper protocol{UDP}:Source port[")) << ppp[1].toStdString();
    ExpectEnglish(ppp);
    EXPECT_TRUE(w.Logic().sendView.Text().contains("Opening the port failed!")) << w.Logic().sendView.Text().toStdString();
}

TEST(PortProbeInEnglish, ModemDialogueAndStatus) {
    links::FakeSerialControl serial;
    ui::ScriptedPrompts prompts;
    std::vector<ui::ManualTimer *> timers;  // send, status, auto-dial, dial wait
    // The factory records timers in creation order, so timers[1] is the status timer and timers[3]
    // the dial wait.
    portprobe::PortProbeLogic logic(serial, prompts, [&] {
        auto t = std::make_unique<ui::ManualTimer>();
        timers.push_back(t.get());
        return std::unique_ptr<ui::ITimer>(std::move(t));
    });
    logic.port.port = "COM3";
    timers[1]->Fire();
    EXPECT_EQ(logic.StatusPanel(0), "Port state: closed");

    logic.PppConnect();  // a silent modem
    // A single dial-wait tick with no reply gives exactly the two lines below.
    timers[3]->Fire();
    EXPECT_EQ(logic.pppView.Lines(),
              (QStringList{"[000] - at -->>testing whether the modem answers!", "[001] - The modem does not answer!"}));
    logic.pppView.Clear();
    logic.PppConnect();  // one that answers, then the user stops the wait
    serial.Inject("\r\nOK\r\n");
    timers[3]->Fire();
    timers[3]->Fire();
    timers[3]->Fire();
    logic.PppStop();
    timers[3]->Fire();
    // The two lines of the modem test are skipped, and only the dialling and stop lines are
    // compared.
    EXPECT_EQ(logic.pppView.Lines().mid(2), (QStringList{"[002] - Dialling...", "[003] - Stopped!"}));
    timers[1]->Fire();
    EXPECT_EQ(logic.StatusPanel(0), "Port state: open");

    // An end character above one byte is expected to be refused with the error line below.
    logic.options.endText = "0x1FF";
    logic.SendText("x");
    EXPECT_TRUE(logic.sendView.Text().contains("Error (1)==>>Bad end character!")) << logic.sendView.Text().toStdString();
    ExpectEnglish(logic.sendView.Lines());
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // English is installed before the tests run, so every window they create is already
    // translated.
    problems = ui::InstallLanguage(app, ui::Language::English, ui::TranslationsFolder());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
