// Where a program finds its files. Run from the build tree, everything sits
// beside the program, as it always did. Installed (the program in <prefix>/bin
// with <prefix>/share/montools beside it), the shipped files are read where
// the package put them and every file a user changes lives in the user's
// data folder, filled from the shipped samples on first run; nothing is
// written under the prefix.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kit {

struct ProgramPaths {
    std::string programDir;   // the running program's folder: the other programs
    std::string resourceDir;  // read-only shipped files: templates, help, translations
    std::string libraryDir;   // protocol and communication libraries
    std::string userDir;      // Config/, data/, Log/, parameter files: what the user changes
    std::string sampleDir;    // the shipped copies of the user's files (empty: nothing to copy)
    bool installed = false;
};

using EnvLookup = std::function<const char *(const char *name)>;

// The folders of a program in exeDir; env answers XDG_DATA_HOME and HOME.
// Folders end without "/".
ProgramPaths LocateProgramPaths(const std::string &exeDir, const EnvLookup &env);

// The running program's folders (from /proc/self/exe and the environment),
// found once. Every lookup of a program's files starts here.
const ProgramPaths &ThisProgramPaths();

// Copies every shipped sample missing in the user's folder; a file already
// there is never touched. Returns one Chinese message per file that could
// not be copied (the program goes on without it).
std::vector<std::string> SeedUserFiles(const ProgramPaths &paths);

}  // namespace kit
