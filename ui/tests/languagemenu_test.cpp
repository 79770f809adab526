/*
 * Tests the language menu helpers. ChineseTextsIn must find Chinese in every visible text while
 * skipping kept widgets, data cells and the language names. HasChinese must count full-width
 * punctuation. Choosing a language must be remembered, and a restart must relaunch the program
 * without --lang. The restart test runs this same binary as a child process, and a static
 * initializer steers it by the MON_RESTART_STAGE variable.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QProcess>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/languagemenu.h"

namespace {

// The child of LanguageRestart.ExecsTheProgramAgainWithoutItsLanguage, run
// before any test: asks for a restart and ends through RestartIfRequested;
// the program run again prints what it was started with.
const bool restartChild = [] {
    // This runs during static initialization, before the QApplication below and before any test.
    // An empty variable means a normal test run.
    const QByteArray stage = qgetenv("MON_RESTART_STAGE");
    if (stage.isEmpty()) return false;
    // This is the second stage: the relaunched program prints its own arguments.
    // /proc/self/cmdline separates them with NUL bytes, which are turned into spaces here.
    if (stage == "again") {
        QFile cmdline(QStringLiteral("/proc/self/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly)) std::exit(4);
        std::printf("RESTARTED:%s\n", cmdline.readAll().replace('\0', ' ').constData());
        std::exit(0);
    }
    // The stage is set before the relaunch so that the relaunched program, which inherits the
    // environment, takes the "again" branch.
    qputenv("MON_RESTART_STAGE", "again");
    ui::RequestRestart();
    // The list holds --lang en, which must disappear, and --child-marker, which must survive. Exit
    // code 3 is reached only if the relaunch did not replace this process.
    ui::RestartIfRequested(0, {"languagemenu_test", "--child-marker", "--lang", "en"});
    std::exit(3);  // not started again
}();

int argc = 1;
char name[] = "languagemenu_test";
char *argv[] = {name};
// One QApplication serves every test in this binary; it is built after restartChild has run.
QApplication app(argc, argv);

TEST(ChineseTexts, FoundWhereverAUserCanSeeThemButNotInKeptOrDataCells) {
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Console"));
    auto *tabs = new QTabWidget;
    auto *page = new QWidget;
    auto *box = new QGroupBox(QStringLiteral("串口"), page);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(box);
    layout->addWidget(new QLabel(QStringLiteral("Port"), page));
    auto *button = new QPushButton(QStringLiteral("Open"), page);
    button->setToolTip(QStringLiteral("打开串口"));
    layout->addWidget(button);
    auto *combo = new QComboBox(page);
    combo->addItems({QStringLiteral("Hex"), QStringLiteral("文本")});
    layout->addWidget(combo);
    auto *ports = new QComboBox(page);
    ports->addItem(QStringLiteral("温度传感器"));  // a device's own name
    // The device name is data: marking the combo keeps its Chinese item out of the report.
    ui::KeepText(ports);
    layout->addWidget(ports);
    auto *model = new QStandardItemModel(1, 2, page);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("数值")});
    // A Chinese data cell must not be reported; only the Chinese header label is expected.
    model->setItem(0, 0, new QStandardItem(QStringLiteral("A相电压")));
    auto *table = new QTableView(page);
    table->setModel(model);
    layout->addWidget(table);
    tabs->addTab(page, QStringLiteral("Acquisition"));
    tabs->addTab(new QWidget, QStringLiteral("历史"));
    w.setCentralWidget(tabs);
    QMenu *file = w.menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("退出"));
    // The menu's title "语言" is expected in the report, but its language names are kept, so "中文" is
    // not.
    ui::AddLanguageMenu(w.menuBar());

    QStringList found = ui::ChineseTextsIn(&w);
    const QStringList expected = {QStringLiteral("串口"), QStringLiteral("打开串口"), QStringLiteral("文本"),
                                  QStringLiteral("数值"), QStringLiteral("历史"), QStringLiteral("退出"),
                                  QStringLiteral("语言")};
    for (const QString &e : expected) {
        // Reports read "Class objectName: text", so the match is by suffix. Each hit is erased so
        // that whatever remains is unexpected.
        const auto hit = std::find_if(found.begin(), found.end(), [&](const QString &f) { return f.endsWith(": " + e); });
        EXPECT_NE(hit, found.end()) << e.toStdString();
        if (hit != found.end()) found.erase(hit);
    }
    // Not the kept combo, not the data cell, not the language names.
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

TEST(ChineseTexts, FullWidthPunctuationCounts) {
    EXPECT_TRUE(ui::HasChinese(QStringLiteral("Port：")));
    EXPECT_TRUE(ui::HasChinese(QStringLiteral("“quoted”。")));
    // The degree sign, ± and ASCII punctuation are not CJK, so this text counts as having no
    // Chinese.
    EXPECT_FALSE(ui::HasChinese(QStringLiteral("Voltage (V) 25.0 °C ±1")));
}

TEST(LanguageMenu, ChoosingRemembersAndTicksTheCurrentOne) {
    QMainWindow w;
    QMenu *menu = ui::AddLanguageMenu(w.menuBar());
    auto *zh = menu->findChild<QAction *>(QStringLiteral("language_zh"));
    auto *en = menu->findChild<QAction *>(QStringLiteral("language_en"));
    ASSERT_TRUE(zh && en);
    // The tick follows the language currently shown.
    EXPECT_EQ(zh->isChecked(), ui::CurrentLanguage() == ui::Language::Chinese);
    // Choosing the language already shown asks nothing and is remembered.
    (ui::CurrentLanguage() == ui::Language::Chinese ? zh : en)->trigger();
    EXPECT_EQ(ui::RememberedLanguage(), ui::CurrentLanguage());
}

// The new language shows after a restart: the menu closes the window (a
// window that refuses keeps running, as it was) and main() starts the
// program again without the --lang that would override the choice.
class Refusing : public QMainWindow {
public:
    bool refuse = true;
    // refuse decides whether the close is ignored or accepted, so the same window can test both
    // outcomes.
    void closeEvent(QCloseEvent *e) override { refuse ? e->ignore() : e->accept(); }
};

TEST(LanguageRestart, AWindowThatRefusesToCloseIsNotRestarted) {
    Refusing w;
    w.show();
    // A refused close returns false and leaves no restart requested.
    EXPECT_FALSE(ui::RestartWindow(&w));
    EXPECT_FALSE(ui::RestartRequested());
    w.refuse = false;
    EXPECT_TRUE(ui::RestartWindow(&w));
    EXPECT_TRUE(ui::RestartRequested());
    // The request is cleared so later tests see none. With nothing requested, exit code 7 is
    // returned and "/nonexistent" is never run.
    ui::RequestRestart(false);
    EXPECT_EQ(ui::RestartIfRequested(7, {"/nonexistent"}), 7) << "nothing asked: the exit code stands";
}

TEST(LanguageRestart, ArgumentsLoseOnlyTheLanguage) {
    using V = std::vector<std::string>;
    const struct {
        V in, out;
    } cases[] = {
        {{"monconsole", "--lang", "en", "--port", "/dev/ttyUSB0"}, {"monconsole", "--port", "/dev/ttyUSB0"}},
        {{"dllbench", "--lang=zh", "--dll", "q.so"}, {"dllbench", "--dll", "q.so"}},
        {{"portprobe", "--port", "--lang"}, {"portprobe", "--port"}},
        {{"--lang", "--lang", "en"}, {"--lang"}},  // the program's own name is never dropped
    };
    // Both "--lang x" and "--lang=x" are removed, and a trailing --lang with no value goes too. In
    // the last case the first "--lang" is the program name and stays, while "--lang en" after it
    // is removed.
    for (const auto &c : cases) EXPECT_EQ(ui::ArgumentsWithoutLanguage(c.in), c.out);
}

TEST(LanguageRestart, ExecsTheProgramAgainWithoutItsLanguage) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MON_RESTART_STAGE"), QStringLiteral("first"));
    child.setProcessEnvironment(env);
    // This binary is started again with stage "first", so its static initializer asks for the
    // restart instead of running tests.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-marker")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("RESTARTED:"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("--child-marker"))) << out.toStdString();
    // Only the text after RESTARTED:, the relaunched command line, must lack --lang; the first
    // stage's own arguments are not checked.
    EXPECT_FALSE(out.section(QStringLiteral("RESTARTED:"), 1).contains(QStringLiteral("--lang"))) << out.toStdString();
}

}  // namespace
