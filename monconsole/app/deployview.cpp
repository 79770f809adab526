/*
 * Builds the deployment tab. At the top is a run group that picks a product and version and shows
 * the command count, the notes and the run and stop buttons. Below it come a progress strip and an
 * editing group holding the product and version upkeep, the command table and the line editors.
 * Widgets write straight to DeployPage fields or call its methods. The show lambda, run once and
 * then on each changed signal, copies all page state back. It uses Fill for combos and rewrites
 * texts only when they differ, so the refresh does not re-enter the page's handlers.
 */
#include "deployview.h"
#include "pageviews.h"
#include "progressview.h"
#include "viewparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "consolecore.h"
#include "deploy.h"
#include "ui/languagemenu.h"

namespace console {

using views::Button;
using views::Table;

namespace {

// The width is sized for minChars characters, whatever the items hold.
QComboBox *Combo(const QString &name, int minChars = 12) {
    auto *c = new QComboBox;
    c->setObjectName(name);
    c->setMinimumContentsLength(minChars);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

// The items are replaced only when the count or any text differs, so an unchanged list keeps its
// entries. Signals stay blocked throughout, so neither the refill nor the new index raises
// currentIndexChanged to the page's handlers.
void Fill(QComboBox *box, const QStringList &items, int current) {
    const QSignalBlocker b(box);
    if (box->count() != items.size() || [&] {
            for (int i = 0; i < items.size(); ++i)
                if (box->itemText(i) != items[i]) return true;
            return false;
        }())
    {
        box->clear();
        box->addItems(items);
    }
    // An index past the end clears the choice: with 3 items, current 3 gives -1. A negative index
    // is passed on unchanged.
    box->setCurrentIndex(current < items.size() ? current : -1);
}

}  // namespace

QWidget *MakeDeployView(DeployPage &page, ConsoleCore &core) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);

    // Run group.
    auto *run = new QGroupBox(views::Text::tr("一键操作"));
    auto *rl = new QGridLayout(run);
    auto *equipment = Combo(QStringLiteral("cbbDeployEquipment"));
    auto *version = Combo(QStringLiteral("cbbDeployVersion"));
    // Products and versions as the deployment list names them.
    ui::KeepText(equipment);
    ui::KeepText(version);
    auto *count = new QLineEdit;
    count->setObjectName(QStringLiteral("edtDeployListNum"));
    count->setReadOnly(true);
    count->setMaximumWidth(60);
    auto *note = new QPlainTextEdit;
    note->setObjectName(QStringLiteral("mmoDeployNote"));
    note->setReadOnly(true);
    note->setMaximumHeight(90);
    rl->addWidget(new QLabel(views::Text::tr("设备：")), 0, 0);
    rl->addWidget(equipment, 0, 1);
    rl->addWidget(new QLabel(views::Text::tr("版本：")), 0, 2);
    rl->addWidget(version, 0, 3);
    rl->addWidget(new QLabel(views::Text::tr("命令条数：")), 0, 4);
    rl->addWidget(count, 0, 5);
    rl->addWidget(Button(views::Text::tr("一键操作"), QStringLiteral("btnOneKeyDown"), w, [&page] { page.Run(); }), 0, 6);
    rl->addWidget(Button(views::Text::tr("停止操作"), QStringLiteral("btnOneKeyDownStop"), w, [&page] { page.Stop(); }), 0, 7);
    rl->addWidget(new QLabel(views::Text::tr("配置说明：")), 1, 0, Qt::AlignTop);
    rl->addWidget(note, 1, 1, 1, 7);
    rl->setColumnStretch(8, 1);
    // Fill blocks these signals during refreshes, so in practice they carry user choices.
    QObject::connect(equipment, &QComboBox::currentIndexChanged, w, [&page](int i) { page.EquipmentChosen(i); });
    QObject::connect(version, &QComboBox::currentIndexChanged, w, [&page](int i) { page.VersionChosen(i); });

    // Editing group.
    auto *edit = new QGroupBox(views::Text::tr("一键操作配置"));
    edit->setObjectName(QStringLiteral("grpDeployConfig"));
    auto *el = new QGridLayout(edit);
    auto *equipment1 = Combo(QStringLiteral("cbbDeployEquipment1"));
    auto *version1 = Combo(QStringLiteral("cbbDeployVersion1"));
    ui::KeepText(equipment1);
    ui::KeepText(version1);
    auto *newEquipment = new QLineEdit;
    newEquipment->setObjectName(QStringLiteral("edtDeployEquipment2"));
    auto *newVersion = new QLineEdit;
    newVersion->setObjectName(QStringLiteral("edtDeployVersion2"));
    auto *addVersion = Button(views::Text::tr("增加版本"), QStringLiteral("btnDeployAddVersion"), w, [&page] { page.AddVersion(); });
    auto *alterEquipment = Button(views::Text::tr("修改设备"), QStringLiteral("btnDeployAddEquipmentChange"), w,
                                  [&page] { page.AlterEquipment(); });
    auto *alterVersion = Button(views::Text::tr("修改版本"), QStringLiteral("btnDeployAddVersionChange"), w,
                                [&page] { page.AlterVersion(); });
    auto *deleteVersion = Button(views::Text::tr("删除版本"), QStringLiteral("btnDeployAddVersionDele"), w,
                                 [&page] { page.DeleteVersion(); });
    auto *names = new QGridLayout;
    names->addWidget(new QLabel(views::Text::tr("设备：")), 0, 0);
    names->addWidget(equipment1, 0, 1);
    names->addWidget(newEquipment, 0, 2);
    names->addWidget(Button(views::Text::tr("增加设备"), QStringLiteral("btnDeployAddEquipment"), w,
                            [&page] { page.AddEquipment(); }), 0, 3);
    names->addWidget(alterEquipment, 0, 4);
    names->addWidget(new QLabel(views::Text::tr("版本：")), 1, 0);
    names->addWidget(version1, 1, 1);
    names->addWidget(newVersion, 1, 2);
    names->addWidget(addVersion, 1, 3);
    names->addWidget(alterVersion, 1, 4);
    names->addWidget(deleteVersion, 1, 5);
    names->setColumnStretch(6, 1);
    el->addLayout(names, 0, 0, 1, 2);

    auto *table = new QTableView;
    table->setObjectName(QStringLiteral("rzstrngrdDeploy"));
    // The table shows the page's own model of command lines; it cannot be edited here.
    table->setModel(page.rzstrngrdDeploy);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setColumnWidth(0, 50);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    el->addWidget(table, 1, 0);
    QObject::connect(table, &QTableView::clicked, w, [&page](const QModelIndex &i) { page.LineClicked(i.row() + 1); });

    auto *editors = new QGridLayout;
    auto *order = Combo(QStringLiteral("cbbDeployOrder"), 22);
    ui::KeepText(order);  // the commands of the deployment list file, written back as they are
    auto *name = new QLineEdit;
    name->setObjectName(QStringLiteral("edtDeployName"));
    auto *param = new QLineEdit;
    param->setObjectName(QStringLiteral("edtDeployPam"));
    auto *file = Button(views::Text::tr("打开文件"), QStringLiteral("btnDeployFile"), w, [&page] { page.ChooseFile(); });
    auto *next = Combo(QStringLiteral("cbbDeployNextTime"), 6);
    // Both interval lists start from the page's constant lists, which Fill later compares and
    // keeps.
    next->addItems(DeployPage::kNextTimes);
    auto *repeat = Combo(QStringLiteral("cbbDeployTime"), 6);
    repeat->addItems(DeployPage::kRepeatTimes);
    auto *lock = new QCheckBox(views::Text::tr("锁住信息"));
    lock->setObjectName(QStringLiteral("chkDeployLock"));
    auto *note1 = new QPlainTextEdit;
    note1->setObjectName(QStringLiteral("mmoDeployNote1"));
    auto *addLine = Button(views::Text::tr("增加"), QStringLiteral("btnDeployOrder"), w, [&page] { page.AddLine(); });
    auto *alterLine = Button(views::Text::tr("修改"), QStringLiteral("btnDeployAlter"), w, [&page] { page.AlterLine(); });
    auto *deleteLine = Button(views::Text::tr("删除"), QStringLiteral("btnOrderDele"), w, [&page] { page.DeleteLine(); });
    auto *import = Button(views::Text::tr("导入init文件"), QStringLiteral("btnGetFile"), w, [&page] { page.ImportIni(); });
    editors->addWidget(new QLabel(views::Text::tr("命令：")), 0, 0);
    editors->addWidget(order, 0, 1, 1, 3);
    editors->addWidget(new QLabel(views::Text::tr("名称：")), 1, 0);
    editors->addWidget(name, 1, 1, 1, 3);
    editors->addWidget(new QLabel(views::Text::tr("参数：")), 2, 0);
    editors->addWidget(param, 2, 1, 1, 2);
    editors->addWidget(file, 2, 3);
    editors->addWidget(new QLabel(views::Text::tr("下条命令间隔时间(ms)：")), 3, 0, 1, 2);
    editors->addWidget(next, 3, 2);
    editors->addWidget(lock, 3, 3);
    editors->addWidget(new QLabel(views::Text::tr("失败重发间隔时间(ms)：")), 4, 0, 1, 2);
    editors->addWidget(repeat, 4, 2);
    auto *lineButtons = new QHBoxLayout;
    lineButtons->addWidget(addLine);
    lineButtons->addWidget(alterLine);
    lineButtons->addWidget(deleteLine);
    editors->addLayout(lineButtons, 5, 0, 1, 4);
    editors->addWidget(new QLabel(views::Text::tr("配置说明：")), 6, 0, 1, 4);
    editors->addWidget(note1, 7, 0, 1, 4);
    auto *fileButtons = new QHBoxLayout;
    fileButtons->addWidget(Button(views::Text::tr("写入"), QStringLiteral("btnDeployWrite"), w, [&page] { page.WriteSettings(); }));
    fileButtons->addWidget(Button(views::Text::tr("备份ini文件"), QStringLiteral("btnSaveIni"), w, [&page] { page.BackupIni(); }));
    fileButtons->addWidget(import);
    fileButtons->addWidget(Button(views::Text::tr("导出此配置"), QStringLiteral("btnSaveIniDeploy"), w,
                                  [&page] { page.ExportList(); }));
    editors->addLayout(fileButtons, 8, 0, 1, 4);
    el->addLayout(editors, 1, 1);
    el->setColumnStretch(0, 3);
    el->setColumnStretch(1, 2);

    QObject::connect(equipment1, &QComboBox::currentIndexChanged, w, [&page](int i) { page.EditEquipmentChosen(i); });
    QObject::connect(version1, &QComboBox::currentIndexChanged, w, [&page](int i) { page.EditVersionChosen(i); });
    QObject::connect(order, &QComboBox::currentIndexChanged, w, [&page](int i) { page.OrderChosen(i); });
    // activated is raised only by user picks, so the chosen index is stored directly.
    QObject::connect(next, &QComboBox::activated, w, [&page](int i) { page.cbbDeployNextTime = i; });
    QObject::connect(repeat, &QComboBox::activated, w, [&page](int i) { page.cbbDeployTime = i; });
    QObject::connect(lock, &QCheckBox::toggled, w, [&page](bool on) { page.locked = on; });
    // textEdited is not raised by setText, so the refresh in show does not write these fields
    // back.
    QObject::connect(name, &QLineEdit::textEdited, w, [&page](const QString &t) { page.edtDeployName = t; });
    QObject::connect(param, &QLineEdit::textEdited, w, [&page](const QString &t) { page.edtDeployPam = t; });
    QObject::connect(newEquipment, &QLineEdit::textEdited, w, [&page](const QString &t) { page.edtDeployEquipment2 = t; });
    QObject::connect(newVersion, &QLineEdit::textEdited, w, [&page](const QString &t) { page.edtDeployVersion2 = t; });
    // The memo is stored as lines split on newlines. setPlainText in show would raise textChanged
    // here, hence the blocker there.
    QObject::connect(note1, &QPlainTextEdit::textChanged, w,
                     [&page, note1] { page.mmoDeployNote1 = note1->toPlainText().split(QLatin1Char('\n')); });

    v->addWidget(run);
    // The strip follows the shared progress state, under its own caption.
    v->addWidget(views::ProgressStrip(core.state.progress, QStringLiteral("下载配置表")));
    v->addWidget(edit, 1);

    // Widget pointers are captured by value and the page by reference. The connection's context w
    // ends the lambda with the view.
    auto show = [=, &page] {
        Fill(equipment, page.equipments, page.cbbDeployEquipment);
        Fill(version, page.versions, page.cbbDeployVersion);
        count->setText(page.edtDeployListNum);
        note->setPlainText(page.mmoDeployNote.join(QLatin1Char('\n')));
        // The whole editing group is hidden unless the page allows editing.
        edit->setVisible(page.editingVisible);
        Fill(equipment1, page.equipments, page.cbbDeployEquipment1);
        Fill(version1, page.versions1, page.cbbDeployVersion1);
        Fill(order, page.orders, page.cbbDeployOrder);
        Fill(next, DeployPage::kNextTimes, page.cbbDeployNextTime);
        Fill(repeat, DeployPage::kRepeatTimes, page.cbbDeployTime);
        // Only a differing value is written, so when the user's own typing already updated the
        // page, the text and cursor are left alone.
        if (name->text() != page.edtDeployName) name->setText(page.edtDeployName);
        if (param->text() != page.edtDeployPam) param->setText(page.edtDeployPam);
        const QString memo = page.mmoDeployNote1.join(QLatin1Char('\n'));
        if (note1->toPlainText() != memo) {
            const QSignalBlocker b(note1);
            note1->setPlainText(memo);
        }
        addVersion->setEnabled(page.addVersionEnabled);
        alterEquipment->setEnabled(page.alterEquipmentEnabled);
        addLine->setEnabled(page.addLineEnabled);
        alterVersion->setEnabled(page.alterVersionEnabled);
        deleteVersion->setEnabled(page.deleteVersionEnabled);
        alterLine->setEnabled(page.alterLineEnabled);
        deleteLine->setEnabled(page.deleteLineEnabled);
        file->setVisible(page.fileButtonVisible);
        import->setVisible(page.importButtonVisible);
        // selectedKey is 1-based: key 3 selects view row 2. A key of 0 or less leaves the
        // selection as it is.
        if (page.selectedKey > 0) table->selectRow(page.selectedKey - 1);
    };
    QObject::connect(&page, &DeployPage::changed, w, show);
    show();
    (void)core;
    return w;
}

// The page's list holds one factory, wrapping MakeDeployView.
std::vector<ViewFactory> DeployPage::Views() { return {ViewOf<DeployPage, MakeDeployView>}; }

}  // namespace console
