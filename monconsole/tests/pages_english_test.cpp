// The pages in English: every tab title, list item and grid title a page
// gives its view has English, messages and memo lines come out in English,
// and what the pages write to files stays as the Chinese run writes it.
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>

#include "pagelist.h"
#include "pagesfixture.h"
#include "ui/language.h"

using namespace contest;

namespace {

// A language of its own for each test: translators installed before are removed.
void UseLanguage(ui::Language lang) {
    static int argc = 1;
    static char name[] = "pages_english_test";
    static char *argv[] = {name};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    for (QTranslator *t : app->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    const QStringList problems = ui::InstallLanguage(*app, lang, ui::TranslationsFolder());
    if (lang == ui::Language::English) ASSERT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

bool HasChinese(const QString &text) {
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{4dbf}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return text.contains(cjk);
}

// Every grid's column titles as a view shows them, "grid: title" for those
// still Chinese.
QStringList ChineseHeaders(const console::ConsoleState &st) {
    QStringList left;
    for (const QString &name : st.GridNames()) {
        const ui::TextGrid &g = *st.Grid(name);
        for (int c = 0; c < g.columnCount(); ++c) {
            const QString title = g.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            if (HasChinese(title)) left << name + QStringLiteral(": ") + title;
        }
    }
    return left;
}

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct WholeConsole {
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    TestSerial serial;
    links::FakeLink tcp;
    std::unique_ptr<console::ConsoleAssembly> a;
    WholeConsole() {
        QDir(dir.path()).mkpath(QStringLiteral("Config"));
        QFile f(QDir(dir.path()).filePath(QStringLiteral("Config/Config.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(kTestConfig);
        f.close();
        a = std::make_unique<console::ConsoleAssembly>(console::AssemblyParts{
            .programDir = dir.path(),
            .prompts = &prompts,
            .timers = [] { return std::unique_ptr<ui::ITimer>(new ui::ManualTimer); },
            .serial = &serial,
            .tcp = &tcp});
    }
    template <class Page>
    Page &Get() {
        Page *p = a->pages.Find<Page>();
        EXPECT_TRUE(p);
        return *p;
    }
};

TEST(PagesInEnglish, TitlesListsAndGridHeadersHaveEnglish) {
    UseLanguage(ui::Language::English);
    WholeConsole w;
    ASSERT_TRUE(w.a->pages.clashes.isEmpty());
    // Known captions: the translator is there.
    EXPECT_EQ(console::PageText(console::kCollectionGroup), QStringLiteral("Acquisition"));
    EXPECT_EQ(w.a->core.state.Grid(console::AcquisitionPage::kGrid)->headerData(0, Qt::Horizontal, Qt::DisplayRole),
              QStringLiteral("Channel"));

    QStringList left;
    auto check = [&left](const QStringList &keys) {
        for (const QString &k : keys)
            if (HasChinese(console::PageText(k))) left << k;
    };
    QSet<QString> titles{console::PageText(console::kCollectionGroup), console::PageText(console::kToolsGroup)};
    for (const console::PageDescriptor &d : console::ConsolePageTable())
        for (const console::PageTab &t : d.tabs) {
            check({t.caption, t.group});
            // Tabs stay told apart in English.
            EXPECT_FALSE(titles.contains(console::PageText(t.caption))) << t.caption.toStdString();
            titles.insert(console::PageText(t.caption));
        }
    // The lists the views offer, and the time column of the record views.
    check(console::AcquisitionPage::kSpecialKinds);
    check(console::DataBlockPage::kTypes);
    check(console::RemoteControlPage::kModes);
    check(console::SpecialPage::kItems);
    check(console::LinkagePage::kStateTexts);
    check(console::LinkagePage::kRelationTexts);
    check(console::LinkagePage::kOutStates);
    check(console::ExpressionEditor::kDerived);
    check({console::history::kTimeCaption});
    EXPECT_TRUE(left.isEmpty()) << left.join('\n').toStdString();

    EXPECT_TRUE(ChineseHeaders(w.a->core.state).isEmpty()) << ChineseHeaders(w.a->core.state).join('\n').toStdString();
    // Titles a page sets when a mode is chosen.
    auto &special = w.Get<console::SpecialPage>();
    for (int item = 0; item < console::SpecialPage::kItems.size(); ++item) {
        special.Choose(item);
        EXPECT_TRUE(ChineseHeaders(w.a->core.state).isEmpty())
            << item << ": " << ChineseHeaders(w.a->core.state).join('\n').toStdString();
        for (const QString &choice : console::SpecialPage::ConfigureItems(item)) EXPECT_FALSE(HasChinese(choice));
    }
}

TEST(PagesInEnglish, MessagesAndMemoLinesOfPageActions) {
    UseLanguage(ui::Language::English);
    WholeConsole w;
    auto &remote = w.Get<console::RemoteControlPage>();
    remote.Choose(console::RemoteControlPage::kCharCommand);
    EXPECT_EQ(remote.Grid().Cell(1, 1), QStringLiteral("Switch output channel"));
    QString asked;
    remote.confirm = [&asked](const QString &text) {
        asked = text;
        return false;
    };
    remote.Send();
    EXPECT_EQ(asked, QStringLiteral("Remote control will switch a device output:\nOutput: Switch output channel 1\n"
                                    "State (parameter): 1\nSend it?"));
    EXPECT_TRUE(w.a->core.state.memo.Lines().last().endsWith(QStringLiteral("Remote control cancelled")))
        << w.a->core.state.memo.Text().toStdString();
    // The script's command name is the device's word; the message it ends with is the user's.
    EXPECT_EQ(remote.Script().value_or(QString()),
              QStringLiteral("1-1-2-0x4500-设置Char型命令-0101-;5-Remote control done-;"));

    auto &blocks = w.Get<console::DataBlockPage>();
    blocks.cbbPieceDataTypeText = QStringLiteral("x");
    blocks.ReadBlock();
    auto &linkage = w.Get<console::LinkagePage>();
    EXPECT_FALSE(linkage.CommitInCell(1, 2, QStringLiteral("-5")));
    EXPECT_EQ(w.prompts.Messages(), (QStringList{QStringLiteral("Please choose a data type!"), QStringLiteral("Invalid data")}));
    // A refused cell is named by its row and its column title, both English.
    EXPECT_EQ(linkage.lvListViewIn->Cell(0, 3), QStringLiteral("Input 3"));
    linkage.lvListViewIn->SetCell(2, 3, QStringLiteral("-5"));
    linkage.cbbTableNo = QStringLiteral("1");
    linkage.Write();
    EXPECT_EQ(w.prompts.Messages().last(), QStringLiteral("Input 3 Alarm delay (s) invalid: -5"));
    // An output state picked as shown is kept as the state the write sends.
    linkage.editor->Select(2);
    linkage.editor->SetOutState(QStringLiteral("High"));
    EXPECT_EQ(linkage.lvListViewOut->Cell(1, 2), console::LinkagePage::kOutStates[1]);
    // ... and shown in English in the grid.
    const QModelIndex state = linkage.lvListViewOut->index(1, 1);  // below the fixed row: output 2
    EXPECT_EQ(state.data(Qt::DisplayRole).toString(), QStringLiteral("High"));
    EXPECT_EQ(state.data(Qt::EditRole).toString(), console::LinkagePage::kOutStates[1]);
}

TEST(PagesInEnglish, DeviceInformationLabelsTakeTheirValues) {
    UseLanguage(ui::Language::English);
    PagesConsole c;
    EXPECT_EQ(c.basic->lblAddress, QStringLiteral("Address: "));
    c.basic->DeviceInfo();
    c.Writes();
    c.tcp.Inject(ReplyFrame(0, "0001" + std::string(52, ' ') + "000007DE000004B200000008" + std::string(20, ' '), 7));
    EXPECT_EQ(c.basic->lblAddress, QStringLiteral("Address: 7"));
    EXPECT_EQ(c.basic->lblSerial, QStringLiteral("Serial number: 000007DE000004B200000008"));
    // A second reply replaces the value, not the caption.
    c.basic->DeviceInfo();
    c.Writes();
    c.tcp.Inject(ReplyFrame(0, "0001" + std::string(52, ' ') + "000007DE000004B200000009" + std::string(20, ' '), 8));
    EXPECT_EQ(c.basic->lblAddress, QStringLiteral("Address: 8"));
}

// Lists shown with English titles are saved as the Chinese run saves them:
// the operation log and the integrated host's records.
TEST(PagesInEnglish, SavedFilesAreTheChineseOnes) {
    QByteArray log[2], records[2];
    for (ui::Language lang : {ui::Language::Chinese, ui::Language::English}) {
        UseLanguage(lang);
        const bool english = lang == ui::Language::English;
        PagesConsole c;
        c.basic->AddLogRow(QByteArray::fromHex("00"), QStringLiteral("000100"));
        c.basic->AddLogRow(QByteArray::fromHex("01"), QStringLiteral("000200"));
        c.prompts.files.push_back(c.Path(QStringLiteral("log.txt")));
        c.basic->SaveLog();
        log[english] = ReadAll(c.Path(QStringLiteral("log.txt")));
        if (english)
            EXPECT_EQ(c.basic->lvCvDevice->headerData(4, Qt::Horizontal, Qt::DisplayRole), QStringLiteral("Log information"));

        WholeConsole w;
        console::ConsoleState &st = w.a->core.state;
        ui::TextGrid &special = *console::HostLayouts::SpecialGrid(st);
        std::string floats;
        for (int i = 0; i < 12; ++i) floats += "3F800000";  // 1.0: one circuit of each kind
        console::HostLayouts::DecodeAc(special, ReplyFrame(0, floats));
        console::HostLayouts::Record(special, *console::HostLayouts::SpecialRecordGrid(st));
        const QString file = QDir(w.dir.path()).filePath(QStringLiteral("records.txt"));
        w.prompts.files.push_back(file);
        w.Get<console::SpecialPage>().SaveRecordText();
        records[english] = ReadAll(file);
        if (english)
            EXPECT_EQ(console::HostLayouts::SpecialRecordGrid(st)->headerData(0, Qt::Horizontal, Qt::DisplayRole),
                      QStringLiteral("No."));
    }
    EXPECT_FALSE(log[0].isEmpty());
    EXPECT_EQ(log[1], log[0]);
    EXPECT_TRUE(ui::FromGbk(log[1]).contains(QStringLiteral("序号\t标志\t时间\t操作\t日志信息")));
    EXPECT_FALSE(records[0].isEmpty());
    EXPECT_EQ(records[1], records[0]);
    EXPECT_TRUE(ui::FromGbk(records[1]).startsWith(QStringLiteral("序号\t版本号\t年\t"))) << ui::FromGbk(records[1]).toStdString();
}

}  // namespace
