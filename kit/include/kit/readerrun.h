// How the readers of files that may be damaged (.mdb, .xls) run their work
// in a child process. Without a window that is RunInChild, waiting where it
// is called; a program with a window installs a runner that keeps the
// window alive behind a progress dialog and lets the user cancel.
#pragma once
#include <functional>
#include <string>

#include "kit/childrun.h"

namespace kit {

// cancelled is set when the user stopped the work (the result is then
// Failed); it may be null.
using ReaderRunner = std::function<ChildResult(const std::function<std::string()> &work, const ChildLimits &limits,
                                               std::string *out, bool *cancelled)>;

// An empty runner restores RunInChild.
void SetReaderRunner(ReaderRunner runner);
ChildResult RunReader(const std::function<std::string()> &work, const ChildLimits &limits, std::string *out,
                      bool *cancelled = nullptr);

}  // namespace kit
