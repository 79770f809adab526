/*
 * Runs reader work through the runner given to SetReaderRunner, or in a child via RunInChild when
 * none is set. *cancelled is reset to false first.
 */
#include "kit/readerrun.h"

namespace kit {

namespace {
ReaderRunner &Installed() {
    static ReaderRunner runner;
    return runner;
}
}  // namespace

void SetReaderRunner(ReaderRunner runner) { Installed() = std::move(runner); }

ChildResult RunReader(const std::function<std::string()> &work, const ChildLimits &limits, std::string *out,
                      bool *cancelled) {
    if (cancelled) *cancelled = false;
    if (Installed()) return Installed()(work, limits, out, cancelled);
    return RunInChild(work, limits, out);
}

}  // namespace kit
