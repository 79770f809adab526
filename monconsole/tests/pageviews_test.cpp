// The two page views forward to their logic and show what it holds.
#include <QApplication>
#include <QComboBox>
#include <QAbstractButton>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "deploy.h"
#include "deployview.h"
#include "history.h"
#include "historyview.h"
#include "pagesfixture.h"
#include "pageviews.h"
#include "parameters.h"

using namespace contest;

namespace {

// Returns the QApplication that is already running, or makes one on the first call; each widget
// test calls it before it builds a view, because widgets need an application object.
QApplication &Gui() {
    // These are static because QApplication keeps using the argc and argv it was given for as long
    // as it exists.
    static int argc = 1;
    static char name[] = "pageviews_test";
    static char *argv[] = {name, nullptr};
    // Never destroyed: a keyboard device made by a key event outlives a
    // static application and crashes at exit.
    static QApplication *app = qobject_cast<QApplication *>(QApplication::instance())
                                   ? qobject_cast<QApplication *>(QApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

// Searches all descendants and returns the first push button whose caption equals text, or nullptr
// when no button matches; the callers click the result without checking it.
QPushButton *ButtonOf(QWidget *w, const QString &text) {
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

QString ParameterPageGrid() { return console::ParameterPage::kGrid; }

}  // namespace

TEST(PageViews, ParametersViewFollowsTheTableAndForwardsItsButtons) {
    Gui();
    PagesConsole c;
    std::unique_ptr<QWidget> view(console::MakeParametersView(*c.params, *c.core));
    view->show();
    auto *table = view->findChild<QComboBox *>(QStringLiteral("cbbParameterConfigure"));
    auto *lookup = view->findChild<QPushButton *>(QStringLiteral("btnLookup"));
    ASSERT_TRUE(table && lookup);
    // The name look-up button stays hidden until the chosen table is one that holds ids; once "41"
    // is chosen below, it shows.
    EXPECT_FALSE(lookup->isVisible());
    // The caption of a grid with no device data yet; gone once read.
    auto *caption = view->findChild<QLabel *>(QStringLiteral("markCaption"));
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->text(), QStringLiteral("示例数据：尚未从设备读取"));
    // Marking the grid as device data hides the caption; MarkDeviceDataStale shows it again with
    // the stale text.
    c.st().SetMark(ParameterPageGrid(), console::DataMark::Device);
    EXPECT_FALSE(caption->isVisible());
    c.st().MarkDeviceDataStale();
    EXPECT_TRUE(caption->isVisible());
    EXPECT_TRUE(caption->text().contains(QStringLiteral("已过时")));
    table->setCurrentText(QStringLiteral("41"));
    EXPECT_EQ(c.params->Table(), QStringLiteral("41"));
    EXPECT_TRUE(lookup->isVisible());
    // Reading table 41 queues a row read whose item is HexOf("41") followed by 2C, then the
    // look-up step 3-1.
    ButtonOf(view.get(), QStringLiteral("读取参数"))->click();
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-1-2-0xFC00-获取配置表-0x41-34312C-;3-1-;"));
}

TEST(PageViews, BasicInfoViewShowsRepliesAndForwardsItsButtons) {
    Gui();
    PagesConsole c;
    std::unique_ptr<QWidget> view(console::MakeBasicInfoView(*c.basic, *c.core));
    auto *device = view->findChild<QComboBox *>(QStringLiteral("cbbCvDevice"));
    auto *op = view->findChild<QComboBox *>(QStringLiteral("cbbCvDeviceOp"));
    ASSERT_TRUE(device && op);
    // The DeviceNo section has Count=2, so the device combo holds two entries; the op combo holds
    // 5, the two operations of 公共部分 plus the three of 门禁控制器.
    EXPECT_EQ(device->count(), 2);
    EXPECT_EQ(op->count(), 5);
    ButtonOf(view.get(), QStringLiteral("读"))->click();
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0x4D, "F2E000"));
    // A clock reply, in which 07DE is 2014, 0C is 12 and 02 is the day; the date editor must show
    // that date.
    c.tcp.Inject(ReplyFrame(0, "07DE0C0203080509"));
    EXPECT_EQ(view->findChild<QDateEdit *>(QStringLiteral("DateTimePDate"))->date(), QDate(2014, 12, 2));
    // Index 5 of the check-number combo goes out as 06 in the 0xA2 request below.
    view->findChild<QComboBox *>(QStringLiteral("cbbSetCheckNum"))->setCurrentIndex(5);
    QPushButton *set = nullptr;
    // Two buttons share the caption 设置, so this loop keeps the last match, whereas ButtonOf would
    // return the first.
    for (QPushButton *b : view->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("设置")) set = b;  // the second: check mode
    ASSERT_TRUE(set);
    set->click();
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0xA2, "06"));
}

TEST(PageViews, DeployViewRunsTheChosenListOfTheShippedFile) {
    Gui();
    PagesConsole c;
    // The deploy page reads DeployConfig.ini from the Config folder of the fixture's directory, so
    // the shipped file is copied there first.
    QFile::copy(qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin/Config/DeployConfig.ini"),
                c.Path(QStringLiteral("Config/DeployConfig.ini")));
    // A reference is kept before ownership moves to the core, so that the view and the checks can
    // still reach the page.
    auto owned = std::make_unique<console::DeployPage>(c.dir.path());
    console::DeployPage &page = *owned;
    ASSERT_TRUE(c.core->AddPage(std::move(owned)));
    std::unique_ptr<QWidget> view(console::MakeDeployView(page, *c.core));
    view->show();
    auto combo = [&](const char *name) { return view->findChild<QComboBox *>(QLatin1String(name)); };
    // The numbers below come from the shipped file: two equipments, a list number of 6 for the
    // first equipment and version, and two grid rows for the second pair of combos.
    ASSERT_EQ(combo("cbbDeployEquipment")->count(), 2);
    combo("cbbDeployEquipment")->setCurrentIndex(0);
    combo("cbbDeployVersion")->setCurrentIndex(0);
    EXPECT_EQ(page.edtDeployListNum, QStringLiteral("6"));
    combo("cbbDeployEquipment1")->setCurrentIndex(0);
    combo("cbbDeployVersion1")->setCurrentIndex(1);
    EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("grpDeployConfig"))->isVisible());
    EXPECT_EQ(view->findChild<QTableView *>(QStringLiteral("rzstrngrdDeploy"))->model()->rowCount(), 2);
    // One-key operation starts a script that first reads and then sets the host address; stopping
    // it empties the script.
    ButtonOf(view.get(), QStringLiteral("一键操作"))->click();
    EXPECT_TRUE(c.st().StepScript.startsWith(QStringLiteral("1-200-502-0x5000-获取主机地址-;1-200-502-0xE300-设置主机地址-02-;")))
        << c.st().StepScript.toStdString();
    ButtonOf(view.get(), QStringLiteral("停止操作"))->click();
    EXPECT_TRUE(c.st().StepScript.isEmpty());
}

TEST(PageViews, HistoryViewShowsItsPanelsAndForwardsModesAndButtons) {
    Gui();
    PagesConsole c;
    // The fixture has no history page, so one is built here on the fixture's folder and store and
    // handed to the core.
    auto page = std::make_unique<console::HistoryPage>(c.dir.path(), c.store.get());
    console::HistoryPage &h = *page;
    ASSERT_TRUE(c.core->AddPage(std::move(page)));
    std::unique_ptr<QWidget> view(console::MakeHistoryView(h, *c.core));
    view->show();
    auto *advanced = view->findChild<QPushButton *>(QStringLiteral("btnHistoryHC"));
    auto *layout = view->findChild<QWidget *>(QStringLiteral("rzstrngrdHistoryR"));
    auto *position = view->findChild<QWidget *>(QStringLiteral("edtNotePosition"));
    ASSERT_TRUE(advanced && layout && position);
    EXPECT_FALSE(layout->isVisible());
    advanced->click();
    EXPECT_EQ(advanced->text(), QStringLiteral("关闭高级项"));
    EXPECT_TRUE(layout->isVisible());
    // The note-position field is enabled only in the fixup-note mode, which the radio button below
    // selects.
    EXPECT_FALSE(position->isEnabled());
    view->findChild<QAbstractButton *>(QStringLiteral("rbfixupNote"))->click();
    EXPECT_EQ(h.mode, console::HistoryPage::FixupNote);
    EXPECT_TRUE(position->isEnabled());
    view->findChild<QAbstractButton *>(QStringLiteral("chknewly"))->click();
    ButtonOf(view.get(), QStringLiteral("读取参数"))->click();
    EXPECT_TRUE(c.st().StepScript.startsWith(QStringLiteral("1-1-2-0x4000-获历史数据-00000102")))
        << c.st().StepScript.toStdString();

    // The record grid shows one "时间" column for 年 … 秒; the progress strip
    // of an unread-records read shows its count, and its "终止" ends it.
    ui::TextGrid &g = *h.records;
    // The record grid holds year through second as six separate decimal columns; the view merges
    // them into one 时间 column, so 8 columns show as 3, and 2026.000, 12.000 … 7.000 become
    // 2026-12-03 09:05:07 with two-digit parts.
    g.SetColCount(8);
    const QStringList header{"序号", "年", "月", "日", "时", "分", "秒", "A相电压"};
    const QStringList row{"1", "2026.000", "12.000", "3.000", "9.000", "5.000", "7.000", "220.500"};
    for (int col = 0; col < 8; ++col) g.SetCell(col, 0, header[col]), g.SetCell(col, 1, row[col]);
    QAbstractItemModel *shown = view->findChild<QTableView *>(QStringLiteral("rzstrngrdHistory"))->model();
    ASSERT_EQ(shown->columnCount(), 3);
    EXPECT_EQ(shown->headerData(1, Qt::Horizontal).toString(), QStringLiteral("时间"));
    EXPECT_EQ(shown->index(0, 1).data().toString(), QStringLiteral("2026-12-03 09:05:07"));
    EXPECT_EQ(shown->index(0, 2).data().toString(), QStringLiteral("220.500"));
    auto *strip = view->findChild<QWidget *>(QStringLiteral("progress"));
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->isVisible());
    // In AllNote mode ReadRecords starts a counted job: the strip appears and reports 0 records
    // because no reply has arrived yet.
    h.SetMode(console::HistoryPage::AllNote);
    h.ReadRecords();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(strip->findChild<QLabel *>(QStringLiteral("progressText"))->text().startsWith(QStringLiteral("读取历史记录：0 条")));
    // Stopping both empties the step script and marks the progress as stopped.
    strip->findChild<QPushButton *>(QStringLiteral("progressStop"))->click();
    EXPECT_TRUE(c.st().StepScript.isEmpty());
    EXPECT_TRUE(c.st().progress.Stopped());

    std::unique_ptr<QWidget> power(console::MakePowerHistoryView(h, *c.core));
    power->findChild<QAbstractButton *>(QStringLiteral("rbHistoryYDLyear"))->click();
    // The date is compared with the real current date, because only the basic-information page
    // receives the fixture's fixed clock.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(power->findChild<QDateEdit *>(QStringLiteral("dtpHistoryYDL"))->date(), QDate(today.year(), today.month(), 1));
}
