// One console put together: file store, core (serial control, TCP link,
// timers, prompts) and pages. The program, the benchmarks, the fuzz
// targets and the tests all build it here, with real parts or fakes.
#pragma once
#include <QString>
#include <memory>
#include <utility>

#include "consolecore.h"
#include "pageset.h"
#include "tools/fileoperate.h"

namespace console {

struct AssemblyParts {
    QString programDir;  // holds Config/ and Templet/; the file store's root
    ui::IPrompts *prompts = nullptr;
    ui::TimerFactory timers;
    links::ISerialControl *serial = nullptr;
    links::ILink *tcp = nullptr;
    // Without pages: the core, the store and every page's grids; the caller
    // attaches the pages it drives (Add).
    bool pages = true;
};

class ConsoleAssembly {
public:
    explicit ConsoleAssembly(AssemblyParts parts);
    ConsoleAssembly(const ConsoleAssembly &) = delete;
    ConsoleAssembly &operator=(const ConsoleAssembly &) = delete;

    // Destroyed after the core: pages keep pointers to it.
    TFileOperate store;
    ConsoleCore core;
    PageSet pages;

    // One page attached by hand; null when it clashed with one attached before.
    template <class Page, class... Args>
    Page *Add(Args &&...args) {
        auto page = std::make_unique<Page>(std::forward<Args>(args)...);
        Page *raw = page.get();
        return core.AddPage(std::move(page)) ? raw : nullptr;
    }
};

}  // namespace console
