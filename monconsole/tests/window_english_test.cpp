// The main window in English, offscreen: every page, sub-page and
// connection tab shown with no Chinese text left, the keys and the help in
// English, and the choices whose items the core keeps by their Chinese names.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <cstdio>

#include "captureaction.h"
#include "fixture.h"
#include "helpwindow.h"
#include "pageviews.h"
#include "streamfileview.h"
#include "tform1.h"
#include "windowtabs.h"
#include "ui/language.h"
#include "ui/languagemenu.h"

using namespace contest;

namespace {

// Builds the path of a shipped help page under MON_SOURCE_DIR. The tests read these pages directly
// from the source tree, not from the binary folder.
QString HelpPage(const QString &name) { return qEnvironmentVariable("MON_SOURCE_DIR") + QStringLiteral("/resources/help/") + name; }

// The shipped Config and Templet folders, so the pages show what they read
// from them as the program does.
void CopyShippedFiles(const QString &to) {
    // MON_BINARY_DIR/bin is where the built program keeps its Config and Templet folders. Those
    // are the folders copied here.
    const QDir bin(qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin"));
    for (const QString &folder : {QStringLiteral("Config"), QStringLiteral("Templet")}) {
        // Lists files only, descending into subfolders. Empty folders are therefore not recreated
        // in the copy.
        QDirIterator it(bin.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString target = QDir(to).filePath(bin.relativeFilePath(from));
            // QFile::copy does not create missing folders, so the parent is made first. The
            // temporary folder is new, so no copy meets an existing file.
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(from, target);
        }
    }
}

QString ReadAll(const QString &path) {
    QFile f(path);
    // A missing or unreadable file gives an empty string. The callers test for that with isEmpty.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The window as the program puts it together.
struct EnglishWindow {
    // Deleted with all its contents when the fixture goes away, so every test starts from fresh
    // copies.
    QTemporaryDir dir;
    // The comma expression runs the copy as a member initializer. Members are built in declaration
    // order, so the files are in place after dir exists and before the assembly below reads
    // programDir.
    bool copied = (CopyShippedFiles(dir.path()), true);
    ui::ScriptedPrompts prompts;
    TestSerial serial;
    links::FakeLink tcp;
    // Timers come from ManualTimer, so nothing runs by itself. The serial and TCP links are the
    // test doubles declared above.
    console::ConsoleAssembly a{{.programDir = dir.path(),
                                .prompts = &prompts,
                                .timers = [] { return std::unique_ptr<ui::ITimer>(new ui::ManualTimer); },
                                .serial = &serial,
                                .tcp = &tcp}};
    // Filled by the menu and help hooks, so tests can check which key each entry or F1 press
    // passed on.
    QStringList menus, helpAsked;
    std::unique_ptr<console::TForm1> w;
    std::unique_ptr<console::CaptureAction> capture;
    EnglishWindow() {
        console::WindowHooks hooks;
        // Each page tab gets the view the assembly's page set builds for it, as the program does.
        // Without this hook the tabs stay without views.
        hooks.pageView = [this](size_t page, size_t tab) { return console::MakeTabView(a.pages, page, tab, a.core); };
        hooks.menu = [this](const QString &entry) { menus << entry; };
        hooks.help = [this](const QString &section) { helpAsked << section; };
        w = std::make_unique<console::TForm1>(a.core, console::ConsoleConfig{}, hooks);
        // Swaps the stream-file tab's content for a real StreamFileView reading the copied Config
        // folder.
        w->ReplacePage(console::kStreamFileTab, new console::StreamFileView(prompts, dir.filePath(QStringLiteral("Config"))));
        // Built after w because it takes the window. Declared after w, so it is destroyed before
        // the window it refers to.
        capture = std::make_unique<console::CaptureAction>(*w, a.core.state, prompts, std::vector<links::ILink *>{&tcp});
    }
    QList<contest::LeafTab> Tabs() const { return contest::LeafTabs(*w); }
    void Show(contest::LeafTab tab) const {
        contest::ShowTab(*w, tab);
        // Lets queued events run, so what the new tab shows is in place before the caller inspects
        // it.
        QCoreApplication::processEvents();
    }
    // Every caption a user can press: buttons, menu entries and their entries.
    QSet<QString> Pressable() const {
        QSet<QString> names;
        // Removes the mnemonic markers, so "&Open" is compared as "Open", the way the help writes
        // it.
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) names << b->text().remove(QLatin1Char('&'));
        // Only the menu bar's entries and one level of their submenus are gathered. Deeper
        // submenus are not.
        for (QAction *a : w->menuBar()->actions()) {
            names << a->text();
            if (a->menu())
                for (QAction *sub : a->menu()->actions()) names << sub->text();
        }
        return names;
    }
};

}  // namespace

class WindowEnglishTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Returns a list of problems found while loading the English translation. A failure in
        // initTestCase makes QTest skip every other slot, so no test runs half-translated.
        const QStringList problems = ui::InstallLanguage(*qApp, ui::Language::English, ui::TranslationsFolder());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Every page, sub-page and connection tab shown: no text of the window
    // is still Chinese.
    void noChineseLeftOnAnyPage() {
        EnglishWindow f;
        console::TForm1 &w = *f.w;
        w.show();
        // Showing each leaf tab builds its view, so its captions are present when the window's
        // texts are gathered.
        for (const auto &tab : f.Tabs()) f.Show(tab);
        // The connection area has its own tab widget. Each of its tabs is brought forward in turn
        // so its texts are gathered too.
        for (int i = 0; i < w.PageCtrlPort->count(); ++i) {
            w.PageCtrlPort->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
        // The buttons that change captions: the hidden commands and the advanced reads.
        for (const char *name : {"btnProfessional", "btnHistoryHC"})
            if (auto *b = w.findChild<QPushButton *>(QLatin1String(name))) b->click();
        QCoreApplication::processEvents();

        // Gathers every text of the window still holding Chinese. They are printed before the
        // check fails, so the log names what is left.
        const QStringList left = ui::ChineseTextsIn(&w);
        if (!left.isEmpty())
            std::fprintf(stderr, "Chinese left (%lld):\n%s\n", static_cast<long long>(left.size()),
                         left.join(QLatin1Char('\n')).toUtf8().constData());
        QVERIFY(left.isEmpty());
        // The translator is there, not just Latin captions.
        QCOMPARE(w.PageAll->tabText(0), QStringLiteral("Basic info"));
        QCOMPARE(w.BtnOpen->text(), QStringLiteral("Open"));
    }

    // F1 opens each page's section of the English help, whose F5 note names
    // the page's main action as the window shows it; F5 presses it.
    void keysAndHelpInEnglish() {
        EnglishWindow f;
        console::TForm1 &w = *f.w;
        const QString html = ReadAll(HelpPage(QStringLiteral("index_en.html")));
        QVERIFY(!html.isEmpty());
        w.show();
        w.activateWindow();
        // Key clicks reach the window's shortcuts only once it is active. Offscreen this has to be
        // waited for.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        for (const auto &tab : f.Tabs()) {
            f.Show(tab);
            const QString caption = tab.first->tabText(tab.second);
            // MainAction is the button F5 presses on the tab now shown. It must exist and be
            // visible on every leaf tab.
            QAbstractButton *main = w.MainAction();
            QVERIFY2(main && main->isVisible(), qPrintable(caption));
            const QString section = w.CurrentHelpSection();
            QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(section)), qPrintable(caption + " " + section));
            // The caption is HTML-escaped, because the help is HTML. A caption with "&" appears
            // there as "&amp;".
            QVERIFY2(html.contains(QStringLiteral("(F5: <b>%1</b>)").arg(main->text().toHtmlEscaped())),
                     qPrintable(caption + ": " + main->text()));
            QTest::keyClick(&w, Qt::Key_F1);
            // F1 hands the current section to the help hook. The last entry must be the section
            // just checked.
            QCOMPARE(f.helpAsked.last(), section);
        }
        // Tab 0 of the collection pages is the basic-command tab. Its F5 puts a 0x4100 command
        // into StepScript.
        f.Show({w.collectionPages, 0});
        QTest::keyClick(&w, Qt::Key_F5);
        QVERIFY(f.a.core.state.StepScript.contains(QStringLiteral("0x4100")));
        // The same anchors in both pages.
        const QRegularExpression anchor(QStringLiteral("id=\"([a-z]+)\""));
        auto anchors = [&anchor](const QString &page) {
            QStringList ids;
            for (auto it = anchor.globalMatch(page); it.hasNext();) ids << it.next().captured(1);
            return ids;
        };
        // The lists are compared in order, so both help pages need the same sections in the same
        // sequence.
        QCOMPARE(anchors(html), anchors(ReadAll(HelpPage(QStringLiteral("index.html")))));
    }

    // Every button the English help names (<b>…</b>) is one of the window's.
    void englishHelpNamesButtonsAsTheyAre() {
        EnglishWindow f;
        QSet<QString> names = f.Pressable();
        // This caption appears only after "More commands" is pressed. Pressable is gathered with
        // nothing pressed, so it is added by hand.
        names << QStringLiteral("Back");  // "More commands" pressed
        QString html = ReadAll(HelpPage(QStringLiteral("index_en.html")));
        // Entities are decoded so bold names containing < or > match the button captions. &amp; is
        // decoded last, so "&amp;lt;" ends as the text "&lt;" rather than "<".
        html.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        QStringList missing;
        int quoted = 0;
        // The lazy match takes each bold run separately. "." does not match a line break, so a
        // bold run split across lines is not checked.
        for (auto it = QRegularExpression(QStringLiteral("<b>(.+?)</b>")).globalMatch(html); it.hasNext();) {
            const QString name = it.next().captured(1);
            ++quoted;
            if (!names.contains(name)) missing << name;
        }
        // At least 51 bold names are required, so a pattern that matched nothing cannot pass with
        // an empty missing list.
        QVERIFY(quoted > 50);
        if (!missing.isEmpty()) std::fprintf(stderr, "not in the window: %s\n", missing.join(QStringLiteral(", ")).toUtf8().constData());
        QVERIFY(missing.isEmpty());
        // File names keep their Chinese; the rest is English.
        html.remove(QRegularExpression(QStringLiteral("<code>.*?</code>")));
        QVERIFY2(!ui::HasChinese(html), "the English help still holds Chinese");
    }

    // The English page opens in English, the Chinese one otherwise or when
    // the English one is missing.
    void helpPageOfTheLanguage() {
        const QString chinese = HelpPage(QStringLiteral("index.html"));
        // With the English page beside index.html, English picks index_en.html. Chinese keeps the
        // file given.
        QCOMPARE(console::HelpWindow::FileFor(chinese, ui::Language::English), HelpPage(QStringLiteral("index_en.html")));
        QCOMPARE(console::HelpWindow::FileFor(chinese, ui::Language::Chinese), chinese);
        QTemporaryDir dir;
        const QString alone = dir.filePath(QStringLiteral("index.html"));
        // The temporary folder is empty, so there is no English page beside alone. FileFor falls
        // back to the given file.
        QCOMPARE(console::HelpWindow::FileFor(alone, ui::Language::English), alone);
        console::HelpWindow help(console::HelpWindow::FileFor(chinese, ui::Language::English));
        QVERIFY(help.Loaded());
        help.ShowSection(QStringLiteral("sessionlog"));
        QVERIFY(help.browser()->toPlainText().contains(QStringLiteral("Session log")));
        // The screenshot is taken only when MON_HELP_SCREENSHOT names a file. The section is shown
        // again after the resize, and the short waits let the 900x640 layout settle before the
        // grab.
        if (const QString shot = qEnvironmentVariable("MON_HELP_SCREENSHOT"); !shot.isEmpty()) {
            help.resize(900, 640);
            QTest::qWait(200);
            help.ShowSection(QStringLiteral("sessionlog"));
            QTest::qWait(200);
            help.grab().save(shot);
        }
        QVERIFY2(ui::ChineseTextsIn(&help).isEmpty(), qPrintable(ui::ChineseTextsIn(&help).join(QLatin1Char('\n'))));
    }

    // Shown in English, the choices and menu entries still reach the core by
    // the Chinese names it keeps and compares.
    void keysStayChinese() {
        EnglishWindow f;
        console::TForm1 &w = *f.w;
        console::Boxes &b = f.a.core.state.boxes;
        // Chooses the item by its English caption. The core's box still receives the Chinese key.
        w.cbbCheck->setCurrentText(QStringLiteral("O (odd)"));
        QCOMPARE(b.parity, QStringLiteral("O（奇数）"));
        w.cbbConveyer->setCurrentText(QStringLiteral("Variable packets"));
        QCOMPARE(b.variantSerial, console::kVariantVariable);
        // Variable packets is the variant under which the packet size can be edited.
        QVERIFY(w.edtPacketSize->isEnabled());
        b.parity = QStringLiteral("E（偶数）");
        b.variantSerial = console::kVariantZa;
        // Pushes the changed boxes to the window. The combos must show the English captions of the
        // Chinese keys.
        f.a.core.state.NotifyBoxes();
        QCOMPARE(w.cbbCheck->currentText(), QStringLiteral("E (even)"));
        QCOMPARE(w.cbbConveyer->currentText(), QStringLiteral("za device"));
        // Showing the new values must not write the English caption back into the core.
        QCOMPARE(b.parity, QStringLiteral("E（偶数）"));

        for (QAction *a : w.menuBar()->actions()) {
            if (a->text() == QStringLiteral("Session log")) a->trigger();
            if (a->text() == QStringLiteral("Help")) a->trigger();
        }
        // Both entries are triggered by English text, but the menu hook receives their Chinese
        // keys, in menu-bar order.
        QCOMPARE(f.menus, (QStringList{QStringLiteral("会话日志"), QStringLiteral("帮助")}));
        // The tab keeps its key under an English caption.
        QVERIFY(w.ReplacePage(QStringLiteral("通道号与通道名"), new QWidget));
        QCOMPARE(w.toolPages->tabText(1), QStringLiteral("Channel IDs and names"));
        QWidget stray;
        QVERIFY(!w.ReplacePage(QStringLiteral("Channel IDs and names"), &stray));
    }

    // --lang picks the language of the run; the remembered one is left alone.
    void programTakesTheLanguageFromItsCommandLine() {
        // XDG_CONFIG_HOME and XDG_DATA_HOME point into this folder, so the runs cannot read or
        // write the user's remembered language.
        QTemporaryDir home;
        const QString bin = qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin/");
        auto check = [&](const QString &lang) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            p.setProcessEnvironment(env);
            // Runs the built program with --check, offscreen. The wait is capped at 60 seconds
            // before standard output is read.
            p.start(bin + QStringLiteral("monconsole"), {QStringLiteral("--lang"), lang, QStringLiteral("--check")});
            p.waitForFinished(60000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const QString english = check(QStringLiteral("en"));
        QVERIFY2(english.contains(QStringLiteral("Program folder: ")), qPrintable(english));
        // The English run reports the English help page as the one it would show.
        QVERIFY2(english.contains(QStringLiteral("/index_en.html")), qPrintable(english));
        QVERIFY2(!english.contains(QStringLiteral("程序目录")), qPrintable(english));
        const QString chinese = check(QStringLiteral("zh"));
        QVERIFY2(chinese.contains(QStringLiteral("程序目录：")), qPrintable(chinese));
        // No language file appears under the test config folder, so a language given by --lang is
        // not remembered.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("config/montools/language.conf"))));
    }
};

QTEST_MAIN(WindowEnglishTest)
#include "window_english_test.moc"
