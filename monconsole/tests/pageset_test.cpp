// Every page of the console on one core: each registers its words and grids
// without taking another's.
#include <QTemporaryDir>

#include "fixture.h"
#include "pageset.h"
#include "replydispatcher.h"
#include "tools/fileoperate.h"

using namespace contest;

TEST(PageSet, EveryPageAttachesWithoutAClash) {
    Console c;
    QTemporaryDir dir;
    console::TFileOperate store(dir.path(), c.prompts);
    const console::ConsolePages pages = console::AddConsolePages(*c.core, dir.path(), store);
    EXPECT_TRUE(pages.clashes.isEmpty()) << pages.clashes.join(QStringLiteral(", ")).toStdString();
    // The words the acquisition and history pages share with nobody.
    for (int word : {0x4000, 0x40F0, 0x4100, 0x4200, 0x4800, 0x5100, 0x6200, 0xF100}) EXPECT_TRUE(c.core->dispatcher->Has(word)) << std::hex << word;
}
