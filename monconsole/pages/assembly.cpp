/*
 * Builds the file store from programDir and *prompts, which must be non-null, and the core from
 * the timers, prompts and links. It adds every page's grids, then makes all pages when asked.
 */
#include "assembly.h"

namespace console {

namespace {
CoreDeps DepsOf(const AssemblyParts &p) {
    CoreDeps d;
    d.timers = p.timers;
    d.prompts = p.prompts;
    d.serial = p.serial;
    d.tcp = p.tcp;
    return d;
}
}  // namespace

ConsoleAssembly::ConsoleAssembly(AssemblyParts parts)
    : store(parts.programDir, *parts.prompts), core(DepsOf(parts)) {
    AddPageGrids(core.state);
    if (parts.pages) pages.MakeAll(core, parts.programDir, store);
}

}  // namespace console
