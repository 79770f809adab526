// Every page of the console on one core: each registers its words and grids
// without taking another's, and the table describes each tab once.
#include <QSet>
#include <QTemporaryDir>

#include "fixture.h"
#include "pagelist.h"
#include "replydispatcher.h"

using namespace contest;

TEST(PageSet, EveryPageAttachesWithoutAClash) {
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    TestSerial serial;
    links::FakeLink tcp;
    console::ConsoleAssembly a({.programDir = dir.path(),
                                .prompts = &prompts,
                                .timers = [] { return std::unique_ptr<ui::ITimer>(new ui::ManualTimer); },
                                .serial = &serial,
                                .tcp = &tcp});
    EXPECT_TRUE(a.pages.clashes.isEmpty()) << a.pages.clashes.join(QStringLiteral(", ")).toStdString();
    for (const auto &e : a.pages.Entries()) EXPECT_TRUE(e.page) << e.descriptor->name.toStdString();
    // The words the acquisition and history pages share with nobody.
    for (int word : {0x4000, 0x40F0, 0x4100, 0x4200, 0x4800, 0x5100, 0x6200, 0xF100}) EXPECT_TRUE(a.core.dispatcher->Has(word)) << std::hex << word;
    // Pages found by their type, and tied to each other once all are attached.
    ASSERT_TRUE(a.pages.Find<console::ParameterPage>());
    EXPECT_TRUE(a.pages.Find<console::ParameterPage>()->otherLookupAction) << "the history page ticks 保存数据";
}

TEST(PageSet, TabsAndGridsAreNamedOnce) {
    QSet<QString> captions{console::kCollectionGroup, console::kToolsGroup};
    QSet<QString> grids;
    for (const console::PageDescriptor &d : console::ConsolePageTable()) {
        EXPECT_FALSE(d.tabs.empty()) << d.name.toStdString();
        EXPECT_TRUE(d.make) << d.name.toStdString();
        for (const console::PageTab &t : d.tabs) {
            EXPECT_FALSE(captions.contains(t.caption)) << t.caption.toStdString();
            captions.insert(t.caption);
        }
        for (const console::GridDescriptor &g : d.grids) {
            EXPECT_FALSE(grids.contains(g.name)) << g.name.toStdString();
            grids.insert(g.name);
        }
    }
    // A tab's fallback grid is one a page makes.
    for (const console::PageDescriptor &d : console::ConsolePageTable())
        for (const console::PageTab &t : d.tabs)
            for (const QString &g : t.grids) EXPECT_TRUE(grids.contains(g)) << g.toStdString();
}
