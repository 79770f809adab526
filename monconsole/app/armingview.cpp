/*
 * Builds the arming page's view: a list of periods, 48 fixed slot rows, seven weekday boxes and
 * two groups of ten password checks and edits. User actions call ArmingPage members or write
 * straight into its arrays; the page's changed signal runs show, which rewrites every widget from
 * the page. A shared refreshing flag, signal blockers and signals that fire only on user action
 * keep that rewrite from being sent back to the page. Password keys pass through a filter that
 * asks ArmingPage::PasswordKey whether to accept each key.
 */
#include "armingview.h"
#include "pageviews.h"
#include "progressview.h"
#include "viewparts.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "arming.h"

namespace console {

using views::Button;
using views::Table;

namespace {

// The key filter of the password edits; keys without a character
// (arrows, Tab, Delete) move and edit as usual.
class PasswordKeys : public QObject {
public:
    using QObject::QObject;
    // A refused key is consumed by returning true; an accepted key with clearFirst empties the
    // edit and then passes on, so it lands in the emptied edit.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto *edit = qobject_cast<QLineEdit *>(watched);
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (!edit || text.size() != 1) return false;
        const QChar key = text[0];
        // Keys without a printable character, other than the page's backspace, pass untouched.
        if (key != ArmingPage::kBackspace && !key.isPrint()) return false;
        const ArmingPage::KeyVerdict v = ArmingPage::PasswordKey(edit->text(), key);
        if (!v.accept) return true;
        if (v.clearFirst) edit->clear();
        return false;
    }
};

}  // namespace

QWidget *MakeArmingView(ArmingPage &page, ConsoleCore &core) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    // Shared by show and the itemChanged handlers: set while show rewrites the rows, so the check
    // changes it makes are not reported to the page.
    auto refreshing = std::make_shared<bool>(false);

    // ---- periods ----
    auto *periods = new QGroupBox(views::Text::tr("时段操作"));
    auto *pl = new QGridLayout(periods);
    auto *list = new QTreeWidget;
    list->setObjectName(QStringLiteral("lvTimeList"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({views::Text::tr("序号"), views::Text::tr("名称"), views::Text::tr("时段选择"), views::Text::tr("星期选择")});
    list->setColumnWidth(0, 56);
    list->setColumnWidth(1, 60);
    list->setColumnWidth(2, 140);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *add = new QAction(views::Text::tr("增加"), list);
    list->addAction(add);
    auto *config = new QTreeWidget;
    config->setObjectName(QStringLiteral("lvTimeConfig"));
    config->setRootIsDecorated(false);
    config->setHeaderLabels({views::Text::tr("时段号"), views::Text::tr("开始时间"), views::Text::tr("结束时间")});
    config->setColumnWidth(0, 64);
    // The 48 rows are made once here; show only sets their check states and relies on this count.
    for (int s = 0; s < 48; ++s) {
        auto *item = new QTreeWidgetItem(config, {QString::number(s + 1), ArmingPage::SlotStart(s), ArmingPage::SlotEnd(s)});
        item->setCheckState(0, Qt::Unchecked);
    }
    auto *weekBox = new QGroupBox(views::Text::tr("星期选择"));
    auto *wl = new QVBoxLayout(weekBox);
    const QStringList dayNames{views::Text::tr("星期一"), views::Text::tr("星期二"), views::Text::tr("星期三"),
                               views::Text::tr("星期四"), views::Text::tr("星期五"), views::Text::tr("星期六"),
                               views::Text::tr("星期日")};
    QVector<QCheckBox *> days;
    for (int d = 0; d < 7; ++d) {
        auto *box = new QCheckBox(dayNames[d]);
        box->setObjectName(QStringLiteral("schckbxTimeConfig%1").arg(d + 1));
        wl->addWidget(box);
        days << box;
        // clicked fires only on user action, so show's setChecked on these boxes does not call
        // SetWeekDay.
        QObject::connect(box, &QCheckBox::clicked, w, [&page, d](bool on) { page.SetWeekDay(d, on); });
    }
    wl->addWidget(Button(views::Text::tr("全选"), w, [&page] { page.AllWeekDays(); }));
    wl->addWidget(Button(views::Text::tr("清除"), w, [&page] { page.ClearWeekDays(); }));
    wl->addStretch();
    auto *listBox = new QVBoxLayout;
    listBox->addWidget(views::MarkCaption(core.state, ArmingPage::kMark, {list}));
    listBox->addWidget(list, 1);
    pl->addLayout(listBox, 0, 0, 1, 2);
    pl->addWidget(Button(views::Text::tr("读时段"), w, [&page] { page.ReadPeriods(); }), 1, 0);
    pl->addWidget(Button(views::Text::tr("设置时段"), w, [&page] { page.WritePeriods(); }), 1, 1);
    pl->addWidget(config, 0, 2, 1, 2);
    auto *all = Button(views::Text::tr("全选"), w, [&page] { page.AllSlots(); });
    all->setObjectName(QStringLiteral("suiButtonTimeConfigALL"));
    pl->addWidget(all, 1, 2);
    pl->addWidget(Button(views::Text::tr("清除"), w, [&page] { page.ClearSlots(); }), 1, 3);
    pl->addWidget(weekBox, 0, 4, 2, 1);
    pl->setColumnStretch(0, 3);
    pl->setColumnStretch(2, 2);

    QObject::connect(add, &QAction::triggered, w, [&page] { page.AddPeriod(); });
    // The clicked row's index is sent; show then makes the page's selection current.
    QObject::connect(list, &QTreeWidget::itemClicked, w, [&page, list](QTreeWidgetItem *item, int) {
        page.SelectPeriod(list->indexOfTopLevelItem(item));
    });
    // setCheckState in show also raises itemChanged, hence the refreshing guard.
    QObject::connect(list, &QTreeWidget::itemChanged, w, [&page, list, refreshing](QTreeWidgetItem *item, int) {
        if (!*refreshing) page.SetPeriodChecked(list->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
    QObject::connect(config, &QTreeWidget::itemChanged, w, [&page, config, refreshing](QTreeWidgetItem *item, int) {
        if (!*refreshing) page.SetSlot(config->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
    // Double-click changes only the page; the new check state comes back through show.
    QObject::connect(config, &QTreeWidget::itemDoubleClicked, w, [&page, config](QTreeWidgetItem *item, int) {
        page.ToggleSlot(config->indexOfTopLevelItem(item));
    });

    // ---- passwords ----
    auto *passwords = new QGroupBox(views::Text::tr("密码操作"));
    auto *wpl = new QGridLayout(passwords);
    auto *keys = new PasswordKeys(w);
    struct Pair {
        QCheckBox *check;
        QLineEdit *edit;
    };
    // Builds one group of ten pairs; each check and edit writes by reference into the given page
    // arrays, which must outlive the view.
    auto group = [&](const QString &title, const QString &name, std::array<QString, 10> &edits,
                     std::array<bool, 10> &checks, QVector<Pair> &pairs) {
        auto *box = new QGroupBox(title);
        auto *gl = new QGridLayout(box);
        for (int k = 0; k < 10; ++k) {
            auto *check = new QCheckBox(views::Text::tr("密码%1").arg(k + 1));
            check->setObjectName(QStringLiteral("chkFix%1Password%2").arg(name).arg(k + 1));
            auto *edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("edtFix%1Password%2").arg(name).arg(k + 1));
            // Pasted text passes no key filter.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), edit));
            edit->installEventFilter(keys);
            // Five rows of two columns of pairs. Example: k = 7 gives row 2 with the check in
            // column 2 and the edit in column 3.
            gl->addWidget(check, k % 5, (k / 5) * 2);
            gl->addWidget(edit, k % 5, (k / 5) * 2 + 1);
            pairs << Pair{check, edit};
            // toggled also fires on setChecked, so show blocks these checks' signals while it sets
            // them.
            QObject::connect(check, &QCheckBox::toggled, w, [&checks, k](bool on) { checks[static_cast<size_t>(k)] = on; });
            // textEdited fires only on user edits, so show's setText does not write back into the
            // page.
            QObject::connect(edit, &QLineEdit::textEdited, w, [&edits, k](const QString &t) { edits[static_cast<size_t>(k)] = t; });
        }
        return box;
    };
    QVector<Pair> up, down;
    wpl->addWidget(group(views::Text::tr("布防密码组"), QStringLiteral("Up"), page.edtFixUpPassword, page.chkFixUpPassword, up), 0, 0);
    wpl->addWidget(group(views::Text::tr("撤防密码组"), QStringLiteral("Down"), page.edtFixDownPassword, page.chkFixDownPassword, down), 0, 1);
    auto *pb = new QHBoxLayout;
    pb->addWidget(Button(views::Text::tr("读密码组"), w, [&page] { page.ReadPasswords(); }));
    pb->addWidget(Button(views::Text::tr("设置密码组"), w, [&page] { page.WritePasswords(); }));
    pb->addStretch();
    wpl->addLayout(pb, 1, 0, 1, 2);

    v->addWidget(periods, 3);
    v->addWidget(passwords, 2);

    auto show = [&page, list, config, days, up, down, refreshing] {
        *refreshing = true;
        // Rows change in place: a row may be the one whose signal got us here.
        const int rows = static_cast<int>(page.lvTimeList.size());
        while (list->topLevelItemCount() > rows) delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
        while (list->topLevelItemCount() < rows) new QTreeWidgetItem(list);
        for (int r = 0; r < rows; ++r) {
            const ArmingPeriod &p = page.lvTimeList[static_cast<size_t>(r)];
            QTreeWidgetItem *item = list->topLevelItem(r);
            for (int col = 0; col < 4; ++col) item->setText(col, QStringList{p.number, p.name, p.mask, p.week}[col]);
            item->setCheckState(0, p.checked ? Qt::Checked : Qt::Unchecked);
        }
        // An out-of-range selection leaves the current item as it is.
        if (page.selected >= 0 && page.selected < rows) list->setCurrentItem(list->topLevelItem(page.selected));
        for (int s = 0; s < 48; ++s)
            config->topLevelItem(s)->setCheckState(0, page.timeConfig[static_cast<size_t>(s)] ? Qt::Checked : Qt::Unchecked);
        for (int d = 0; d < 7; ++d) days[d]->setChecked(page.weekDays[static_cast<size_t>(d)]);
        for (int k = 0; k < 10; ++k) {
            const auto i = static_cast<size_t>(k);
            const QSignalBlocker b1(up[k].check), b2(down[k].check);
            up[k].check->setChecked(page.chkFixUpPassword[i]);
            down[k].check->setChecked(page.chkFixDownPassword[i]);
            // Set only when the text differs, so an edit whose text the page already holds is left
            // alone.
            if (up[k].edit->text() != page.edtFixUpPassword[i]) up[k].edit->setText(page.edtFixUpPassword[i]);
            if (down[k].edit->text() != page.edtFixDownPassword[i]) down[k].edit->setText(page.edtFixDownPassword[i]);
        }
        *refreshing = false;
    };
    QObject::connect(&page, &ArmingPage::changed, w, show);
    // A stored mask shows in its row at once.
    QObject::connect(&page, &ArmingPage::periodStored, w, [&page, list](int row) {
        if (QTreeWidgetItem *item = list->topLevelItem(row)) {
            item->setText(2, page.lvTimeList[static_cast<size_t>(row)].mask);
            item->setText(3, page.lvTimeList[static_cast<size_t>(row)].week);
        }
    });
    show();
    return w;
}

// The arming page has a single view.
std::vector<ViewFactory> ArmingPage::Views() { return {ViewOf<ArmingPage, MakeArmingView>}; }

}  // namespace console
