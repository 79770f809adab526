// The console's own dialogs in English: the channel picker the remote-control
// page opens, with kit's warning about its list, shows no Chinese caption.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTimer>

#include "blocks.h"
#include "fixture.h"
#include "ui/language.h"
#include "ui/languagemenu.h"

using namespace contest;

namespace {

TEST(EnglishDialogs, ChannelPickerHasNoChineseLeft) {
    static int argc = 1;
    static char name[] = "english_dialogs_test";
    static char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The language is installed before any widget is built, so every caption is created already
    // translated. Any problem reported while loading the translations fails the test and prints
    // the whole list.
    const QStringList problems = ui::InstallLanguage(app, ui::Language::English, ui::TranslationsFolder());
    ASSERT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();

    // A channel count that is no number: the picker tells so under its list.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Config.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "many" is not a number, so the picker is expected to put a warning under its list (checked
    // below). The single entry "1=7--Door" gives the list one row.
    f.write("[rzstrngrdControl]\nCount=many\n1=7--Door\n");
    f.close();

    Console c;
    console::RemoteControlPage control{ini};
    ASSERT_TRUE(control.Attach(*c.core));
    // The first registered view factory builds the page's widget from the page and the core. It is
    // shown so the page has a live window when the picker opens from it.
    std::unique_ptr<QWidget> view(console::RemoteControlPage::Views().front()(control, *c.core));
    ASSERT_TRUE(view);
    view->show();
    control.Choose(console::RemoteControlPage::kStringCommand);

    QStringList chinese;
    QString title, box;
    bool shown = false;
    // The picker runs modally and blocks inside CellDoubleClicked, so the checks must run from
    // within its event loop. This zero-delay shot fires once that loop processes events, copies
    // out what is to be checked, then rejects the dialog so the call returns. If no modal dialog
    // is active, shown stays false.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = true;
        chinese = ui::ChineseTextsIn(dialog);
        title = dialog->windowTitle();
        if (auto *g = dialog->findChild<QGroupBox *>(QStringLiteral("sgrpbxList"))) box = g->title();
        dialog->reject();
    });
    // With the string command chosen above, double-clicking this cell is what opens the channel
    // picker.
    control.CellDoubleClicked(2, 1);
    ASSERT_TRUE(shown) << "the picker opened";
    EXPECT_TRUE(chinese.isEmpty()) << chinese.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(title, QStringLiteral("Remote control selection"));
    // The list's group box, found by its object name, carries the same caption as the window.
    EXPECT_EQ(box, title);
    EXPECT_TRUE(control.picker.warning.contains(QStringLiteral("is not a valid number"))) << control.picker.warning.toStdString();
    // Column 1 of row 0 is the second header cell, so the list's headers are translated along with
    // the captions.
    EXPECT_EQ(control.picker.grid.Cell(1, 0), QStringLiteral("Meaning"));
}

}  // namespace
