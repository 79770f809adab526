// Wiring of the window: captions, menus and shortcuts, toggles, and the
// command memo feeding the list. Behaviour itself is tested on the logic.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "app/formportprobe.h"
#include "ui/memobinder.h"

namespace {
// Returns the first action whose text matches exactly, mnemonic ampersand included, or nullptr.
QAction *FindAction(QWidget *w, const QString &text) {
    for (QAction *a : w->findChildren<QAction *>())
        if (a->text() == text) return a;
    return nullptr;
}
QPushButton *FindButton(QWidget *w, const QString &text) {
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}
}  // namespace

// No language is installed in this binary, so the window shows its source captions.
TEST(PortProbeForm, MenusShortcutsAndDefaults) {
    TFormportprobe w;
    EXPECT_EQ(w.windowTitle(), "串行口调试程序[Ver2.41]");
    struct { const char *text; QKeySequence key; } menu[] = {
        {"运行", QKeySequence(Qt::Key_F5)},
        {"单步运行", QKeySequence(Qt::Key_F8)},
        {"停止", QKeySequence(Qt::CTRL | Qt::Key_F2)},
        {"清除发送与接收", QKeySequence(Qt::Key_F12)},
        {"编辑命令行(&M)", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M)},
        {"编辑单命令(&S)", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)},
        {"打开", QKeySequence(Qt::Key_F2)},
        {"关闭", QKeySequence(Qt::Key_F3)},
    };
    // Each listed action must exist and carry exactly the expected shortcut.
    for (auto &m : menu) {
        QAction *a = FindAction(&w, QString::fromUtf8(m.text));
        ASSERT_TRUE(a) << m.text;
        EXPECT_EQ(a->shortcut(), m.key) << m.text;
    }
    EXPECT_FALSE(FindAction(&w, "接收码区(&R)")->isVisible());
    EXPECT_FALSE(FindButton(&w, "停止(&P)")->isEnabled());
    EXPECT_TRUE(FindButton(&w, "运行(&R)")->isEnabled());
    EXPECT_EQ(FindButton(&w, "打开端口(&O)")->toolTip(), "F2");
    EXPECT_EQ(w.pgcReceive->count(), 4);
    EXPECT_EQ(w.pgcReceive->tabText(3), "PPP协议");
    EXPECT_TRUE(w.rbSingle->isChecked());
    // The port combo starts with 16 entries.
    EXPECT_EQ(w.cbbPort->count(), 16);
    // The default command list, before the memo is edited.
    EXPECT_EQ(w.Logic().CommandLines(), (QStringList{"ok", "connect 15200"}));
}

TEST(PortProbeForm, TogglesRunStateAndCommandMemo) {
    TFormportprobe w;
    w.show();
    QAction *left = FindAction(&w, "左控制框(&L)");
    QAction *bar = FindAction(&w, "显示左控制区");
    // Hiding the left area through the menu unchecks the toolbar toggle, and the toolbar toggle
    // re-checks the menu action, so the two stay in step.
    left->trigger();
    EXPECT_FALSE(w.pgcLeft->isVisible());
    EXPECT_FALSE(bar->isChecked());
    bar->trigger();
    EXPECT_TRUE(w.pgcLeft->isVisible());
    EXPECT_TRUE(left->isChecked());

    // The slot is called directly, and the stop action must put the run state back.
    w.btnRunClick();
    EXPECT_FALSE(FindButton(&w, "运行(&R)")->isEnabled());
    EXPECT_TRUE(FindButton(&w, "停止(&P)")->isEnabled());
    FindAction(&w, "停止")->trigger();
    EXPECT_TRUE(FindButton(&w, "运行(&R)")->isEnabled());

    w.mmoEditCommands->setPlainText("at\nati");
    // Each memo line becomes one command and one list entry.
    EXPECT_EQ(w.Logic().CommandLines(), (QStringList{"at", "ati"}));
    auto *list = w.findChild<QListWidget *>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 2);

    // The line break that ends the memo's last line makes no command.
    w.mmoEditCommands->setPlainText("at\nati\n");
    EXPECT_EQ(w.Logic().CommandLines(), (QStringList{"at", "ati"}));
    EXPECT_EQ(list->count(), 2);

    // Editing the command lines switches the left area to its second page and shows the memo.
    FindAction(&w, "编辑命令行(&M)")->trigger();
    EXPECT_EQ(w.pgcLeft->currentIndex(), 1);
    EXPECT_TRUE(w.mmoEditCommands->isVisible());
}

TEST(PortProbeForm, KeysTypedInThePppViewAreEchoedThere) {
    TFormportprobe w;
    w.show();
    // The fourth receive page must be a plain-text view for keys to reach it.
    auto *ppp = qobject_cast<QPlainTextEdit *>(w.pgcReceive->widget(3));
    ASSERT_TRUE(ppp);
    // Sends a key press straight to the PPP view, without focus or window events.
    auto key = [&](int k, const QString &text) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(ppp, &e);
    };
    key(Qt::Key_A, "a");
    key(Qt::Key_T, "t");
    // Typed characters are echoed into one line, and backspace removes the last one.
    EXPECT_EQ(w.Logic().pppView.Lines(), QStringList{"[000] - at"});
    key(Qt::Key_Backspace, QString());
    EXPECT_EQ(w.Logic().pppView.Lines(), QStringList{"[000] - a"});
    w.Logic().port.port = "/nonexistent/ttyPPP";  // never a real line
    key(Qt::Key_Return, "\r");  // the port cannot open: an error line, but the echo stays
    key(Qt::Key_X, "x");
    // After Return the next character starts a new echo line, and the open failure does not erase
    // the echoed text.
    EXPECT_EQ(w.Logic().pppView.Lines(), (QStringList{"[000] - a", "[001] - x"}));
}

TEST(PortProbeForm, MemoViewsAppendInBatchesAndFollowClears) {
    ui::InfoMemo memo;
    QPlainTextEdit view;
    ui::MemoBinder binder(&memo, &view, 1000);
    for (int i = 0; i < 3; ++i) memo.AppendInfoLine(QString::number(i), 1000);
    // Appended lines stay out of the view until the binder flushes.
    EXPECT_EQ(view.toPlainText(), "");
    binder.Flush();
    EXPECT_EQ(view.toPlainText(), "[000] - 0\n[001] - 1\n[002] - 2");
    memo.AppendInfoLine("x", 1000);
    // A clear between flushes drops the pending line and restarts the numbering at 000.
    memo.Clear();
    memo.AppendInfoLine("y", 1000);
    binder.Flush();
    EXPECT_EQ(view.toPlainText(), "[000] - y");
}

int main(int argc, char **argv) {
    // No translator is installed, so captions stay in their source language.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
