// Offscreen test of the "通道号与通道名" view: it shows the page's state and
// forwards clicks, keys and check boxes. With MON_SCREENSHOT=FILE it also
// saves a picture of the window with a composed channel list.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "channeltables.h"
#include "channeltablesview.h"
#include "fixture.h"
#include "tform1.h"
#include "tools/fileoperate.h"
#include "workbook/workbook.h"

using namespace contest;

namespace {
// As a hand does it: a click, then the double click on the same cell.
void DoubleClick(QTableView *v, int row, int col) {
    const QRect r = v->visualRect(v->model()->index(row, col));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, r.center());
}
}  // namespace

class ChannelTablesWindowTest : public QObject {
    Q_OBJECT
private slots:
    void forwardsAndShows() {
        QTemporaryDir dir;
        const QDir bin(QString::fromLocal8Bit(qgetenv("MON_BINARY_DIR")) + "/bin");
        QDir(dir.path()).mkpath("Config");
        QVERIFY(QFile::copy(bin.filePath("Config/通道号ID配置表.xlsx"), dir.filePath("Config/通道号ID配置表.xlsx")));
        QVERIFY(QFile::copy(bin.filePath("Config/Config.ini"), dir.filePath("Config/Config.ini")));

        Console c(false);
        console::TFileOperate store(dir.path(), c.prompts);
        auto owned = std::make_unique<console::ChannelTablesPage>(dir.path(), store);
        console::ChannelTablesPage &page = *owned;
        QVERIFY(c.core->AddPage(std::move(owned)));
        console::ConsoleConfig config;
        console::TForm1 w(*c.core, config, {});
        auto *v = console::ChannelTablesView::Install(w, page, c.st());
        QVERIFY(v);
        QCOMPARE(w.toolPages->tabText(w.toolPages->indexOf(v)), QStringLiteral("通道号与通道名"));
        page.LoadChannelWorkbook(false);
        w.PageAll->setCurrentIndex(8);
        w.toolPages->setCurrentWidget(v);
        w.show();

        // Six sheets: the box shows them; choosing one loads it.
        QVERIFY(v->cbbNameAndID->isVisible());
        QCOMPARE(v->cbbNameAndID->count(), 6);
        v->cbbNameAndID->setCurrentIndex(4);
        emit v->cbbNameAndID->activated(4);
        QCOMPARE(page.Source().Cell(1, 1), QStringLiteral("机房温度1"));

        // Filter, check one, "配置" with sub-device 3.
        QTest::keyClicks(v->edtNameAndIDAdd, "3");
        v->edtNameAndIDSelect->setText("温度");
        QTest::mouseClick(v->btnNameAndIDSelect, Qt::LeftButton);
        QCOMPARE(v->lvNameAndIDIn->topLevelItemCount(), 2);
        v->lvNameAndIDIn->topLevelItem(1)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(v->btnNameAndIDSelectAll, Qt::LeftButton);
        QCOMPARE(page.Target().Cell(1, 1), QStringLiteral("机房温度2"));
        QCOMPARE(page.Target().Cell(2, 1), QStringLiteral("03050103"));
        QTest::mouseClick(v->btnNameAndIDAll, Qt::LeftButton);
        QCOMPARE(v->lvNameAndIDIn->topLevelItem(0)->checkState(0), Qt::Checked);

        // A click copies the name into the filter box; a double click inserts.
        DoubleClick(v->rzstrngrdNameAndIDIn, 4, 1);
        QCOMPARE(v->edtNameAndIDSelect->text(), QStringLiteral("水浸告警"));
        QCOMPARE(page.Target().Cell(1, 2), QStringLiteral("水浸告警"));
        QCOMPARE(page.TargetRow(), 3);
        QCOMPARE(v->rzstrngrdNameAndIDOut->currentIndex().row(), 2);

        // Choosing a target row and pressing Delete removes it.
        v->rzstrngrdNameAndIDOut->setCurrentIndex(v->rzstrngrdNameAndIDOut->model()->index(0, 1));
        QCOMPARE(page.TargetRow(), 1);
        QTest::keyClick(v->rzstrngrdNameAndIDOut, Qt::Key_Delete);
        QCOMPARE(page.Target().Cell(1, 1), QStringLiteral("水浸告警"));

        // "写入Ini文件" reaches the page.
        QTest::mouseClick(v->btnNameAndIDIni, Qt::LeftButton);
        QCOMPARE(c.prompts.Messages().last(), QStringLiteral("完成"));

        // One sheet: no box.
        wb::Workbook one;
        one.SheetAt(0)->SetCell(4, 3, "UPS输出电压");
        one.SheetAt(0)->SetCell(4, 2, "60101");
        QVERIFY(one.Save(dir.filePath("Config/通道号ID配置表.xlsx").toStdString(), nullptr));
        QTest::mouseClick(v->btnNameAndID, Qt::LeftButton);
        QVERIFY(!v->cbbNameAndID->isVisible());
        QVERIFY(!v->lblSheet->isVisible());
        QCOMPARE(page.Source().Cell(1, 1), QStringLiteral("UPS输出电压"));

        const QByteArray shot = qgetenv("MON_SCREENSHOT");
        if (!shot.isEmpty()) {
            const QString ids = dir.filePath("Config/通道号ID配置表.xlsx");
            QFile::remove(ids);
            QVERIFY(QFile::copy(bin.filePath("Config/通道号ID配置表.xlsx"), ids));
            Picture(w, *v, page, QString::fromLocal8Bit(shot));
        }
    }

private:
    // A channel list being composed: sheet "交流配电", filter "电压",
    // sub-device 3, three channels configured.
    void Picture(console::TForm1 &w, console::ChannelTablesView &v, console::ChannelTablesPage &page,
                 const QString &file) {
        page.ClearTarget();
        page.SetTargetRow(1);
        QTest::mouseClick(v.btnNameAndID, Qt::LeftButton);
        v.edtNameAndIDAdd->setText("3");
        v.edtNameAndIDSelect->setText("电压");
        QTest::mouseClick(v.btnNameAndIDSelect, Qt::LeftButton);
        for (int i : {0, 1, 2}) v.lvNameAndIDIn->topLevelItem(i)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(v.btnNameAndIDSelectAll, Qt::LeftButton);
        DoubleClick(v.rzstrngrdNameAndIDIn, 8, 1);
        QCOMPARE(page.Target().Cell(1, 4), QStringLiteral("市电停电告警"));
        QVERIFY(w.grab().save(file));
    }
};

QTEST_MAIN(ChannelTablesWindowTest)
#include "channeltables_window_test.moc"
