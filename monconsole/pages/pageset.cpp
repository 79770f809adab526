#include "pageset.h"

#include "consolecore.h"
#include "pagelist.h"

namespace console {

const std::vector<PageDescriptor> &ConsolePageTable() {
    static const std::vector<PageDescriptor> table = [] {
        std::vector<PageDescriptor> t;
        ForEachPage(ConsolePageTypes{}, [&t]<class Page>() { t.push_back(Page::Descriptor()); });
        return t;
    }();
    return table;
}

bool AddPageGrids(ConsoleState &state) {
    bool ok = true;
    for (const PageDescriptor &d : ConsolePageTable())
        for (const GridDescriptor &g : d.grids) ok = WithPageTitles(state.AddGrid(g)) && ok;
    return ok;
}

PageSet::PageSet() {
    for (const PageDescriptor &d : ConsolePageTable()) entries_.push_back({&d, nullptr});
}

void PageSet::MakeAll(ConsoleCore &core, const QString &programDir, TFileOperate &store) {
    const PageEnv env{core, programDir, store};
    for (Entry &e : entries_) {
        if (e.page) continue;
        std::unique_ptr<IPage> page = e.descriptor->make(env);
        e.page = page.get();
        // A page whose word or grid another page took is a wiring fault: it
        // must show in the tests, not as a button that silently decodes nothing.
        if (!core.AddPage(std::move(page))) clashes << e.descriptor->name;
    }
    for (Entry &e : entries_)
        if (e.descriptor->join) e.descriptor->join(*e.page, *this);
}

}  // namespace console
