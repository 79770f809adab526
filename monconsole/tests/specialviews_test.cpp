// The views of the special-command, data-block and remote-control pages
// forward to their logic and show what it holds.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "blocks.h"
#include "fixture.h"
#include "pageviews.h"
#include "special.h"

using namespace contest;

namespace {

// Creates one QApplication on the first call and returns that same one afterwards; argc and argv
// are static because QApplication keeps references to them for as long as it lives.
QApplication &Gui() {
    static int argc = 1;
    static char name[] = "specialviews_test";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// As typed: the text and the edit signal.
void Type(QLineEdit *box, const QString &text) {
    // setText alone does not emit textEdited, so the signal is emitted by hand to reach handlers
    // that only react to user edits.
    box->setText(text);
    emit box->textEdited(text);
}

template <class B>
B *ByText(QWidget *w, const QString &text) {
    // Searches children at any depth and returns the first of type B whose text matches exactly,
    // trailing spaces included; callers use the result directly, so the label must be spelled as
    // the view builds it.
    for (B *b : w->findChildren<B *>())
        if (b->text() == text) return b;
    return nullptr;
}

struct Views : Console {
    console::SpecialPage special{QString(), nullptr};
    console::DataBlockPage blocks;
    console::RemoteControlPage control{QString()};
    Views() {
        Gui();
        // All three pages attach to the one core the Console fixture owns; the && chain stops at
        // the first attach that fails.
        EXPECT_TRUE(special.Attach(*core) && blocks.Attach(*core) && control.Attach(*core));
    }
    // The page's view as the window makes it.
    template <class Page>
    std::unique_ptr<QWidget> View(Page &page) {
        // Calls the first view factory the page type lists, with the page and the core; the widget
        // is shown so that isVisible reflects the page's own hiding, since an unshown parent makes
        // every child report hidden.
        std::unique_ptr<QWidget> v(Page::Views().front()(page, *core));
        if (v) v->show();
        return v;
    }
};

}  // namespace

TEST(SpecialViews, ChoiceShowsItsControlsAndTheChannelGroupWrites) {
    Views c;
    auto view = c.View(c.special);
    ASSERT_TRUE(view);
    auto *channel = view->findChild<QGroupBox *>(QStringLiteral("grpSpecialChannel"));
    auto *configure = view->findChild<QGroupBox *>(QStringLiteral("rgSpecialConfigure"));
    auto *grid = view->findChild<QTableView *>(QStringLiteral("rzstrngrdSpecial"));
    auto *write = view->findChild<QPushButton *>(QStringLiteral("btnSpecialW"));
    ASSERT_TRUE(channel && configure && grid && write);
    // Before any radio choice the configure group stays hidden.
    EXPECT_FALSE(configure->isVisible()) << "hidden at start";

    ByText<QRadioButton>(view.get(), QStringLiteral("配置参数(INT型)  "))->click();
    EXPECT_TRUE(channel->isVisible());
    EXPECT_FALSE(write->isVisible());
    EXPECT_EQ(grid->columnWidth(0), 100);
    // Both values must be typed before the button is clicked, because the script line at the next
    // check is built from the channel and the value as edited.
    Type(view->findChild<QLineEdit *>(QStringLiteral("edt1SpecialChannels")), QStringLiteral("300"));
    Type(view->findChild<QLineEdit *>(QStringLiteral("edt2edt1SpecialValue")), QStringLiteral("1234"));
    ByText<QPushButton>(view.get(), QStringLiteral("配置参数"))->click();
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-1-2-0xF000-配置INT型参数-2C04D2-;"));

    ByText<QRadioButton>(view.get(), QStringLiteral("CDMA通信口连接方式设置"))->click();
    EXPECT_FALSE(grid->isVisible());
    EXPECT_TRUE(configure->isVisible() && write->isVisible());
    // The radio is looked up inside the configure group only, so a button with the same text
    // elsewhere cannot match.
    QRadioButton *pc = ByText<QRadioButton>(configure, QStringLiteral("CDMA连接到PC机串口"));
    ASSERT_TRUE(pc);
    pc->click();
    write->click();
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-1-2-0x9900-CDMA通信口连接方式设置-01-;"));

    // "保存数据" ticks the flag the record-keeping decoders read.
    bool decodersTick = false;
    // The page keeps the address of this local flag, which lives until the end of the test, and
    // the checkbox click sets it.
    c.special.ShareRecordTick(&decodersTick);
    view->findChild<QCheckBox *>(QStringLiteral("schckbxrzstrngrdSpecial"))->click();
    EXPECT_TRUE(decodersTick);
}

TEST(SpecialViews, BlockAndRemoteControlViewsForwardAndShow) {
    Views c;
    auto blocks = c.View(c.blocks);
    ASSERT_TRUE(blocks);
    blocks->findChild<QPlainTextEdit *>(QStringLiteral("mmoPieceDataW"))->setPlainText(QStringLiteral("0A0B"));
    // Setting the text on the widget reaches the page's mmoPieceDataW field without any button.
    EXPECT_EQ(c.blocks.mmoPieceDataW, QStringLiteral("0A0B"));
    ByText<QPushButton>(blocks.get(), QStringLiteral("读块数据"))->click();
    c.Writes();
    c.Receive(ReplyFrame(0, "0002" "0A0B"));
    EXPECT_EQ(blocks->findChild<QPlainTextEdit *>(QStringLiteral("mmoPieceDataR"))->toPlainText(), QStringLiteral("0A0B"));

    auto control = c.View(c.control);
    ASSERT_TRUE(control);
    ByText<QRadioButton>(control.get(), QStringLiteral("遥控(设置字符串命令) "))->click();
    EXPECT_EQ(c.control.Grid().Cell(1, 1), QStringLiteral("通道号(字符串)"));
    // "发送" asks first: "否" sends nothing, "是" the command.
    ByText<QPushButton>(control.get(), QStringLiteral("发送"))->click();
    // No confirmation is queued yet in c.prompts.confirms, so the first click scripts nothing.
    EXPECT_TRUE(c.st().StepScript.isEmpty());
    // One "yes" is queued; the second click then sends the command and its follow-up step.
    c.prompts.confirms.push_back(true);
    ByText<QPushButton>(control.get(), QStringLiteral("发送"))->click();
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-1-2-0x3000-设置字符串命令-312C3100-;5-遥控成功-;"));
}
