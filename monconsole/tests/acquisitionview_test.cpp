// The acquisition sub-pages' views forward to the page and show what it holds.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "acquisition.h"
#include "acquisitionview.h"
#include "pagesfixture.h"

using namespace contest;

namespace {

// QApplication keeps references to argc and argv, so they live as statics beside it. The first
// call makes the one application, and later calls return it.
QApplication &Gui() {
    static int argc = 1;
    static char name[] = "acquisitionview_test";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Returns the first push button in w with exactly this text, or nullptr.
QPushButton *ButtonOf(QWidget *w, const QString &text) {
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

TEST(AcquisitionView, ProfessionalButtonsSubCommandAndSpecialValue) {
    Gui();
    PagesConsole c;
    auto a = std::make_unique<console::AcquisitionPage>(c.dir.path(), c.store.get());
    console::AcquisitionPage &page = *a;
    ASSERT_TRUE(c.core->AddPage(std::move(a)));
    std::unique_ptr<QWidget> view(console::MakeAcquisitionView(page, *c.core));
    // The view is shown so that isVisible reports the page's state; a hidden top-level widget
    // would make every child invisible.
    view->show();
    QPushButton *analog = ButtonOf(view.get(), QStringLiteral("获取模拟量量化数据(定点数)"));
    ASSERT_TRUE(analog);
    EXPECT_FALSE(analog->isVisible());
    ButtonOf(view.get(), QStringLiteral("专业功能"))->click();
    EXPECT_TRUE(analog->isVisible());
    ASSERT_TRUE(ButtonOf(view.get(), QStringLiteral("返回")));
    analog->click();
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-1-2-0x4200-获取定点数模拟量数据-;"));

    // Setting the combo's text reaches the page, and 0x8F appears as 143 in the step.
    view->findChild<QComboBox *>(QStringLiteral("suiComboBox1"))->setCurrentText(QStringLiteral("0x8F"));
    ButtonOf(view.get(), QStringLiteral("次命令取实时数据"))->click();
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-1-2-0x4101-获取次命令数据-143-;"));

    std::unique_ptr<QWidget> special(console::MakeSpecialValueView(page));
    // The special-value view is a separate widget over the same page. Channel 3 goes out as 33
    // between 01 and 2C.
    special->findChild<QLineEdit *>(QStringLiteral("edtGetDataChannel"))->setText(QStringLiteral("3"));
    ButtonOf(special.get(), QStringLiteral("获取数据"))->click();
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0x15, "01" "33" "2C"));
    c.tcp.Inject(ReplyFrame(0, "01" + HexOf(QStringLiteral("28FF00")) + "2C"));
    EXPECT_EQ(special->findChild<QLineEdit *>(QStringLiteral("edtGetDataValue"))->text(), QStringLiteral("28FF00"));
}
