/*
 * Finds interface texts still shown in Chinese and offers a switch of language. ChineseTextsIn
 * walks a widget tree depth-first with a Collector. The Collector reads each kind of widget's
 * visible strings (titles, tips, tab and item texts, placeholders, horizontal headers) and the
 * texts of its actions and submenus. It records every distinct text that HasChinese flags, once.
 * An object marked by KeepText is skipped together with everything reached through it.
 * AddLanguageMenu marks its language names that way; picking one saves it and, if the user agrees,
 * RestartWindow closes the window and ends the run.
 */
#include "ui/languagemenu.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBox>
#include <QTreeWidget>

namespace ui {
namespace {

// True only for a non-null object whose keep-text property KeepText has set; Widget and Action
// then return before reading it or anything under it.
bool Kept(const QObject *o) { return o && o->property(kKeepText).toBool(); }

class Collector {
public:
    // Each entry reads "class objectName (what): text", in the order the walk met it.
    QStringList found;

    // Each text once: a tab's text shows in its bar and its widget, a menu's
    // title in its action too.
    void Check(const QObject *o, const QString &what, const QString &text) {
        // Empty texts and texts without Chinese are dropped, and a text already met under any kind
        // is not reported again, so the first place it appears is the one listed.
        if (!HasChinese(text) || seenTexts_.contains(text)) return;
        seenTexts_.insert(text);
        found << QStringLiteral("%1 %2 (%3): %4")
                     .arg(QString::fromLatin1(o->metaObject()->className()), o->objectName(), what, text);
    }

    // An action shared by several widgets is read once, through the first owner that lists it.
    void Action(const QObject *owner, QAction *a) {
        if (Kept(a) || seenActions_.contains(a)) return;
        seenActions_.insert(a);
        Check(owner, QStringLiteral("action"), a->text());
        // A tool tip equal to the text without its mnemonic ampersand is skipped; for example text
        // "&打开" and tip "打开" gives an empty string, which Check drops.
        Check(owner, QStringLiteral("action tip"), a->toolTip() == a->text().remove(QLatin1Char('&')) ? QString() : a->toolTip());
        Check(owner, QStringLiteral("action status tip"), a->statusTip());
        // A submenu is walked as a widget, so its title and its own actions are read too.
        if (QMenu *m = a->menu()) Widget(m);
    }

    // Reads header entries 0 to count-1 in the given orientation as strings.
    void Header(const QObject *o, const QAbstractItemModel *m, Qt::Orientation orientation, int count) {
        for (int i = 0; i < count; ++i) Check(o, QStringLiteral("header"), m->headerData(i, orientation).toString());
    }

    void Widget(QWidget *w) {
        // The seen set stops a menu that is reached both as a child and through an action from
        // being walked twice.
        if (Kept(w) || seenWidgets_.contains(w)) return;
        seenWidgets_.insert(w);
        if (w->isWindow()) Check(w, QStringLiteral("window title"), w->windowTitle());
        Check(w, QStringLiteral("tool tip"), w->toolTip());
        Check(w, QStringLiteral("status tip"), w->statusTip());
        Check(w, QStringLiteral("what's this"), w->whatsThis());
        if (auto *l = qobject_cast<QLabel *>(w)) Check(w, QStringLiteral("label"), l->text());
        if (auto *b = qobject_cast<QAbstractButton *>(w)) Check(w, QStringLiteral("button"), b->text());
        if (auto *g = qobject_cast<QGroupBox *>(w)) Check(w, QStringLiteral("group title"), g->title());
        if (auto *m = qobject_cast<QMenu *>(w)) Check(w, QStringLiteral("menu title"), m->title());
        if (auto *d = qobject_cast<QDockWidget *>(w)) Check(w, QStringLiteral("dock title"), d->windowTitle());
        if (auto *t = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < t->count(); ++i) {
                Check(w, QStringLiteral("tab"), t->tabText(i));
                Check(w, QStringLiteral("tab tip"), t->tabToolTip(i));
            }
        }
        if (auto *t = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < t->count(); ++i) Check(w, QStringLiteral("tab"), t->tabText(i));
        }
        if (auto *t = qobject_cast<QToolBox *>(w)) {
            for (int i = 0; i < t->count(); ++i) Check(w, QStringLiteral("page"), t->itemText(i));
        }
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            // Items are read only from a non-editable combo; an editable one has its line edit's
            // placeholder read instead.
            if (!c->isEditable())
                for (int i = 0; i < c->count(); ++i) Check(w, QStringLiteral("item"), c->itemText(i));
            if (c->lineEdit()) Check(w, QStringLiteral("placeholder"), c->lineEdit()->placeholderText());
        }
        if (auto *e = qobject_cast<QLineEdit *>(w)) Check(w, QStringLiteral("placeholder"), e->placeholderText());
        if (auto *e = qobject_cast<QPlainTextEdit *>(w)) Check(w, QStringLiteral("placeholder"), e->placeholderText());
        if (auto *e = qobject_cast<QTextEdit *>(w)) Check(w, QStringLiteral("placeholder"), e->placeholderText());
        // Prefix and suffix are read from integer spin boxes only; the special value text below is
        // read from every spin box kind.
        if (auto *s = qobject_cast<QSpinBox *>(w)) {
            Check(w, QStringLiteral("prefix"), s->prefix());
            Check(w, QStringLiteral("suffix"), s->suffix());
        }
        if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) Check(w, QStringLiteral("special value"), s->specialValueText());
        if (auto *p = qobject_cast<QProgressBar *>(w)) Check(w, QStringLiteral("format"), p->format());
        // A model marked by KeepText keeps its headers out of the list; only horizontal headers
        // are read.
        if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->model() && !Kept(v->model())) {
            // Column headers name what is shown; cells are the device's data.
            Header(w, v->model(), Qt::Horizontal, v->model()->columnCount());
        }
        if (auto *t = qobject_cast<QTreeWidget *>(w)) {
            if (QTreeWidgetItem *h = t->headerItem())
                for (int i = 0; i < h->columnCount(); ++i) Check(w, QStringLiteral("header"), h->text(i));
        }
        // Actions come before children, and each child widget recurses, so the walk goes as deep
        // as the widgets are nested.
        for (QAction *a : w->actions()) Action(w, a);
        for (QObject *child : w->children())
            if (auto *cw = qobject_cast<QWidget *>(child)) Widget(cw);
    }

private:
    QSet<const QObject *> seenWidgets_;
    QSet<const QObject *> seenActions_;
    QSet<QString> seenTexts_;
};

}  // namespace

// A null object is ignored.
void KeepText(QObject *o) {
    if (o) o->setProperty(kKeepText, true);
}

// Tests single UTF-16 units, so a full-width comma (U+FF0C) alone makes "OK，" count; characters
// stored as surrogate pairs match none of the ranges.
bool HasChinese(const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // CJK ideographs, their extension A, CJK punctuation and full-width forms.
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x3000 && u <= 0x303F) ||
            (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    // Empty text has no Chinese.
    return false;
}

// A fresh Collector for each call, so nothing seen in an earlier walk is skipped; a null root
// gives an empty list.
QStringList ChineseTextsIn(QWidget *root) {
    Collector c;
    if (root) c.Widget(root);
    return c.found;
}

// The restart is requested before the close and withdrawn with false when the window refuses to
// close, so a refused close leaves no restart pending and returns false.
bool RestartWindow(QWidget *window) {
    RequestRestart();
    if (!window->close()) {
        RequestRestart(false);
        return false;
    }
    // Other top-level windows (help, plots) would keep the run alive.
    QCoreApplication::quit();
    return true;
}

QMenu *AddLanguageMenu(QMenuBar *bar) {
    // The title goes through translate under the "ui::Language" context, like the box caption
    // below.
    QMenu *menu = bar->addMenu(QCoreApplication::translate("ui::Language", "语言"));
    menu->setObjectName(QStringLiteral("languageMenu"));
    // The group belongs to the menu and keeps the two checkable actions exclusive.
    auto *group = new QActionGroup(menu);
    const Language now = CurrentLanguage();
    const struct {
        Language lang;
        QString name;  // each in its own language: found whatever is shown
    } choices[] = {{Language::Chinese, QStringLiteral("中文")}, {Language::English, QStringLiteral("English")}};
    for (const auto &choice : choices) {
        QAction *a = menu->addAction(choice.name);
        // Marked so ChineseTextsIn never reports the language names.
        KeepText(a);
        a->setCheckable(true);
        a->setChecked(choice.lang == now);
        a->setActionGroup(group);
        // The object name ends in the language's code, one name for each choice.
        a->setObjectName(QStringLiteral("language_") + LanguageCode(choice.lang));
        const Language lang = choice.lang;
        // The menu is the connection's context, so the connection ends when the menu is destroyed.
        QObject::connect(a, &QAction::triggered, menu, [lang, bar] {
            // The choice is saved even when no restart follows; picking the language already
            // running shows no box.
            RememberLanguage(lang);
            if (lang == CurrentLanguage()) return;
            // The pages are built in the language of the start: a restart
            // shows the other one. Offered, not forced: what the window holds
            // would go with it.
            QMessageBox box(QMessageBox::Question, QCoreApplication::translate("ui::Language", "语言"),
                            lang == Language::English
                                ? QStringLiteral("The interface will be in English from the next start.\n"
                                                 "界面将在下次启动时显示为英文。\n\n"
                                                 "Restart now? What the window shows and was not saved is not kept.\n"
                                                 "立即重新启动？窗口中未保存的内容不会保留。")
                                : QStringLiteral("界面将在下次启动时显示为中文。\n"
                                                 "The interface will be in Chinese from the next start.\n\n"
                                                 "立即重新启动？窗口中未保存的内容不会保留。\n"
                                                 "Restart now? What the window shows and was not saved is not kept."),
                            QMessageBox::NoButton, bar->window());
            // Button texts carry both languages and are not translated, so either reader can
            // follow them.
            QAbstractButton *now = box.addButton(QStringLiteral("立即重启 / Restart now"), QMessageBox::AcceptRole);
            QAbstractButton *later = box.addButton(QStringLiteral("下次启动 / Later"), QMessageBox::RejectRole);
            // Later is the default, so Enter alone never restarts.
            box.setDefaultButton(qobject_cast<QPushButton *>(later));
            box.exec();
            // Only the restart button restarts; any other way out of the box keeps the window and
            // the run.
            if (box.clickedButton() == now) RestartWindow(bar->window());
        });
    }
    return menu;
}

}  // namespace ui
