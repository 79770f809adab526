// The pages of one console, made from the page table and attached to one
// core. The window and the headless run build the same set.
#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "pagedescriptor.h"

namespace console {

class ConsoleCore;
class ConsoleState;
class TFileOperate;

// Every page's descriptor, in the order the pages attach.
const std::vector<PageDescriptor> &ConsolePageTable();

// Every page's grids, made before any page attaches; false when a name was
// taken (a name given twice in the table).
bool AddPageGrids(ConsoleState &state);

class PageSet {
public:
    // Entry i is ConsolePageTable()[i]; its page is null until made.
    struct Entry {
        const PageDescriptor *descriptor = nullptr;
        IPage *page = nullptr;
    };
    PageSet();

    const std::vector<Entry> &Entries() const { return entries_; }
    IPage *At(size_t i) const { return i < entries_.size() ? entries_[i].page : nullptr; }
    template <class Page>
    Page *Find() const {
        for (const Entry &e : entries_)
            if (auto *p = dynamic_cast<Page *>(e.page)) return p;
        return nullptr;
    }

    // Makes every page, attaches it to the core (which owns it) and joins
    // them; the grids must be there (AddPageGrids).
    void MakeAll(ConsoleCore &core, const QString &programDir, TFileOperate &store);

    // Pages that could not register all their words or grids; empty when wired right.
    QStringList clashes;

private:
    std::vector<Entry> entries_;
};

}  // namespace console
