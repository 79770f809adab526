// The views of the linkage and arming pages: real widgets forward to the
// pages and show what they hold; the password edits filter keys as typed.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QKeyEvent>
#include <QTreeWidget>

#include "arming.h"
#include "armingview.h"
#include "linkage.h"
#include "linkageview.h"
#include "pagesfixture.h"

using namespace contest;

namespace {

// The other view tests of this program may have made the application.
void App() {
    // argc and argv are static because QApplication keeps references to them for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "linkagearmingviews_test";
    static char *argv[] = {name, nullptr};
    // The application is made only once per process. Every test calls App, and the first caller
    // creates it.
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// Keys as typed; the edit's filters see each one before it takes effect.
void Type(QWidget *w, const QString &text) {
    for (QChar ch : text) {
        // The key code is 0, so the edit's filters must judge each key by its text alone.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}
void Backspace(QWidget *w) {
    // Backspace carries both its key code and "\b", so a filter may recognise it by either.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QApplication::sendEvent(w, &press);
}

template <class Page>
Page *AddPage(PagesConsole &c, std::unique_ptr<Page> page) {
    // The raw pointer is taken before ownership moves to the core, which keeps the page alive for
    // the test.
    Page *raw = page.get();
    EXPECT_TRUE(c.core->AddPage(std::move(page)));
    return raw;
}

}  // namespace

TEST(LinkageArmingViews, PasswordEditsTakeDigitsOnly) {
    App();
    PagesConsole c;
    auto *page = AddPage(c, std::make_unique<console::ArmingPage>());
    std::unique_ptr<QWidget> view(console::MakeArmingView(*page, *c.core));
    view->show();
    auto *edit = view->findChild<QLineEdit *>(QStringLiteral("edtFixUpPassword1"));
    ASSERT_TRUE(edit);
    // Focus is set so the key events reach the edit the way typing would.
    edit->setFocus();
    const struct {
        QString typed, shown;
    } cases[] = {
        {"05", "5"},                // a leading zero goes
        {"12a3 -4", "1234"},        // other keys are dropped
        {"123456789", "12345678"},  // eight digits at most
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        edit->clear();
        Type(edit, k.typed);
        EXPECT_EQ(edit->text(), k.shown);
        // Each filtered key is forwarded as it is typed, so the page's first password matches what
        // the edit shows.
        EXPECT_EQ(page->edtFixUpPassword[0], k.shown);
    }
    // The last case left "12345678" in the edit. Backspace must still work at the eight-digit
    // limit and leave seven digits.
    Backspace(edit);
    EXPECT_EQ(page->edtFixUpPassword[0], "1234567") << "backspace at eight digits";
}

TEST(LinkageArmingViews, ArmingViewEditsTheSelectedPeriod) {
    App();
    PagesConsole c;
    auto *page = AddPage(c, std::make_unique<console::ArmingPage>());
    std::unique_ptr<QWidget> view(console::MakeArmingView(*page, *c.core));
    auto *list = view->findChild<QTreeWidget *>(QStringLiteral("lvTimeList"));
    auto *config = view->findChild<QTreeWidget *>(QStringLiteral("lvTimeConfig"));
    ASSERT_TRUE(list && config);
    ASSERT_EQ(list->topLevelItemCount(), 4);
    ASSERT_EQ(config->topLevelItemCount(), 48);
    EXPECT_EQ(config->topLevelItem(47)->text(2), "00：00");
    // The emitted click selects period 1. The check state and checkbox that follow apply to that
    // period only.
    emit list->itemClicked(list->topLevelItem(1), 0);
    config->topLevelItem(0)->setCheckState(0, Qt::Checked);
    view->findChild<QCheckBox *>(QStringLiteral("schckbxTimeConfig7"))->click();
    EXPECT_EQ(page->lvTimeList[1].mask, "01-00-00-00-00-00");
    // The list row shows the page's new mask straight away, along with the value in column 3.
    EXPECT_EQ(list->topLevelItem(1)->text(2), "01-00-00-00-00-00");
    EXPECT_EQ(list->topLevelItem(1)->text(3), "40");
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    // Checking a list row is forwarded to the same period's checked flag.
    EXPECT_TRUE(page->lvTimeList[1].checked);
}

TEST(LinkageArmingViews, LinkageViewForwardsTheListsAndTheExpressionEditor) {
    App();
    PagesConsole c;
    auto *page = AddPage(c, std::make_unique<console::LinkagePage>(c.store.get()));
    std::unique_ptr<QWidget> view(console::MakeLinkageView(*page, *c.core));
    view->show();
    auto *table = view->findChild<QComboBox *>(QStringLiteral("cbbTableNo"));
    auto *out = view->findChild<QTableView *>(QStringLiteral("lvListViewOut"));
    auto *choose = view->findChild<QTreeWidget *>(QStringLiteral("lvChooseIn"));
    ASSERT_TRUE(table && out && choose);
    table->setCurrentText("7");
    EXPECT_EQ(page->cbbTableNo, "7");

    // Clicking output row 0 selects output 1 in the expression editor. Its design-data expression
    // is 03|020805.
    emit out->clicked(out->model()->index(0, 0));
    EXPECT_EQ(view->findChild<QLineEdit *>(QStringLiteral("edtEdtOutNo"))->text(), "输出1路");
    EXPECT_EQ(view->findChild<QComboBox *>(QStringLiteral("cbbOutConnection"))->currentText(), "|");
    EXPECT_EQ(choose->topLevelItem(1)->checkState(0), Qt::Checked) << "input 2 of 03|020805";
    // Unchecking input 8 in the tree reaches the page and rewrites the expression without it: two
    // inputs, 02 and 05.
    choose->topLevelItem(7)->setCheckState(0, Qt::Unchecked);  // input 8
    EXPECT_EQ(page->lvListViewOut->Cell(5, 1), "02|0205");

    // The cell editor of the input list: the delay is guarded.
    auto *in = view->findChild<QTableView *>(QStringLiteral("lvListViewIn"));
    ASSERT_TRUE(in);
    // Model row 2, column 2 is input 3's delay. Model rows start at 0, while the page's Cell rows
    // start at 1.
    const QModelIndex delay = in->model()->index(2, 2);
    in->setCurrentIndex(delay);
    auto *editor = in->findChild<QComboBox *>(QStringLiteral("cbblvListViewInPublic"));
    ASSERT_TRUE(editor) << "the drop-down opens on the cell";
    // 70000 is over 65535, so committing it must store "0" and show one box.
    editor->setCurrentText("70000");
    // Moving the current index closes the drop-down editor, and that commits its text.
    in->setCurrentIndex(in->model()->index(2, 1));  // focus moves on: the editor closes
    EXPECT_EQ(page->lvListViewIn->Cell(2, 3), "0");
    EXPECT_EQ(c.prompts.Messages(), QStringList{"数据无效"});
}
