// The communication page and the stream-file tab, offscreen: they show the
// logic's state and forward clicks.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "commagent.h"
#include "commpageview.h"
#include "fixture.h"
#include "streamfileview.h"
#include "tform1.h"
#include "workbook/workbook.h"

using namespace contest;

namespace {
// Creates the QApplication on the heap on the first call and returns the same one on every later
// call.
QApplication &Gui() {
    static int argc = 1;
    static char name[] = "views_test";
    static char *argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}
}  // namespace

TEST(Views, CommunicationPageShowsTheAgentAndForwardsClicks) {
    Gui();
    Console c(false);
    console::TComInfoList types;
    // Two types: the first points at FAKECOMM_PATH with no directory, the second at other.so with
    // EMPTYCOMM_DIR.
    types.Add(QStringLiteral("测试"), QStringLiteral(FAKECOMM_PATH), QString());
    types.Add(QStringLiteral("其他"), QStringLiteral("other.so"), QStringLiteral(EMPTYCOMM_DIR));
    // Timers are ManualTimer, which fire only when driven, and each log line goes into the
    // fixture's memo, where the connect message is read below.
    console::TCommAgents agent([] { return std::unique_ptr<ui::ITimer>(new ui::ManualTimer); },
                               [&](const QString &l) { c.st().memo.Append(l); }, QStringLiteral(EMPTYCOMM_DIR));
    agent.AttachTo(*c.core->link);
    console::TForm1 w(*c.core, console::ConsoleConfig{}, console::WindowHooks{});
    console::CommPageView view(w, agent, types);
    // Loading the first type's library fills the parameter list with three items.
    agent.LoadCommDll(types.Item(0).dll);

    ASSERT_EQ(w.cbbComType->count(), 2);
    ASSERT_EQ(w.lstComParam->count(), 3);
    EXPECT_EQ(w.lstComParam->item(2)->text(), QStringLiteral("P3=d3"));
    // Editing an item's text writes it back into agent.params.
    w.lstComParam->item(0)->setText(QStringLiteral("P1=edited"));
    EXPECT_EQ(agent.params[0], QStringLiteral("P1=edited"));

    w.btnCreateObj->click();
    // While an object is set up the type box is disabled, so the library cannot change under it; a
    // second click undoes both.
    EXPECT_EQ(w.btnCreateObj->text(), QStringLiteral("取消设置"));
    EXPECT_FALSE(w.cbbComType->isEnabled());
    w.btnCreateObj->click();
    EXPECT_EQ(w.btnCreateObj->text(), QStringLiteral("设置"));
    EXPECT_TRUE(w.cbbComType->isEnabled());

    // Another type loads its library: here the fallback, with no parameters.
    w.cbbComType->setCurrentIndex(1);
    EXPECT_TRUE(agent.LoadedPath().endsWith(QStringLiteral("/OtherAgent.so")));
    EXPECT_EQ(w.lstComParam->count(), 0);
    w.btnConnect->click();
    // Connect without a created object only logs, and the button keeps its label.
    EXPECT_EQ(c.st().memo.Lines().last(), QStringLiteral("对象未创建"));
    EXPECT_EQ(w.btnConnect->text(), QStringLiteral("连接"));
}

TEST(Views, StreamTabPagesAndShowsItsLabels) {
    Gui();
    QTemporaryDir dir;
    wb::Workbook book;
    wb::Sheet &sh = *book.SheetAt(0);
    sh.SetName("S");
    const char *rows[][3] = {{"ChannelName", "DataType", "Power"}, {"A", "uchar", "1"}, {"Sum", "uchar", "1"}};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) sh.SetCell(r + 1, col + 1, rows[r][col]);
    std::string err;
    ASSERT_TRUE(book.Save(QDir(dir.path()).filePath(QStringLiteral("流文件结构.xlsx")).toStdString(), &err));
    QByteArray bytes;
    // Two equal bytes a record, A then the check byte, 25 records.
    for (int k = 1; k <= 25; ++k) bytes += QByteArray(1, char(k)) + QByteArray(1, char(k));
    QFile f(QDir(dir.path()).filePath(QStringLiteral("a.HIS")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    ui::ScriptedPrompts prompts;
    console::StreamFileView view(prompts, dir.path());
    // rowsPerPage follows the view's height, so the checks below compute with r instead of a fixed
    // number.
    view.resize(600, 20 * 12 + 120);
    view.show();
    // Processing events lets the shown view lay itself out before rows per page is read.
    QApplication::processEvents();
    EXPECT_EQ(view.cbbHexFile->currentText(), QStringLiteral("S"));
    const int rows0 = view.Viewer().rowsPerPage;
    ASSERT_GT(rows0, 1);
    ASSERT_TRUE(view.LoadFile(f.fileName())) << prompts.Messages().join(',').toStdString();
    EXPECT_EQ(view.lblHexFileTotal->text(), QStringLiteral("总记录条数:25"));
    view.btnHexFileEnd->click();
    const qint64 r = view.Viewer().rowsPerPage;
    // The last page starts at r * (24 / r) + 1 and the total is (25 + r - 1) / r; with r = 20 that
    // is row 21 of page 2 of 2.
    EXPECT_EQ(view.Viewer().FirstShown(), r * (24 / r) + 1);
    EXPECT_EQ(view.lblHexFileTotalPage->text(),
              QStringLiteral("页数:%1/%1").arg((25 + r - 1) / r));
    view.btnHexFileHome->click();
    EXPECT_EQ(view.Viewer().FirstShown(), 1);
    view.edtHexFileJump->setText(QStringLiteral("x"));
    // "x" is no number, so the jump only shows the prompt for a correct page.
    view.btnHexFileJump->click();
    EXPECT_EQ(prompts.Messages().last(), QStringLiteral("请输入正确的页数"));
}
