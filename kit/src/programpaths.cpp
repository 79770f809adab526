/*
 * Works out where the program's resources, samples, libraries and per-user files live, and copies
 * the shipped samples into the user folder. A program in a folder named bin, with a sibling share
 * folder for the install name, counts as installed, and its paths are split under that prefix.
 * Otherwise every path is the program folder and sampleDir stays empty. ThisProgramPaths computes
 * this once, from /proc/self/exe and the process environment, and SeedUserFiles copies using such
 * a result.
 */
#include "kit/programpaths.h"

#include "kit/translate.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kit/safefile.h"

#ifndef MON_INSTALL_NAME
#define MON_INSTALL_NAME "montools"
#endif
#ifndef MON_INSTALL_LIBDIR
#define MON_INSTALL_LIBDIR "lib"
#endif

namespace kit {
namespace fs = std::filesystem;

namespace {

// Drops trailing slashes but keeps a lone one: "/a//" becomes "/a", and "/" stays "/".
std::string Trimmed(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// Tries an absolute XDG_DATA_HOME, then HOME plus /.local/share, then /tmp. A null lookup goes
// straight to /tmp.
std::string UserDataHome(const EnvLookup &env) {
    // XDG: a relative XDG_DATA_HOME is invalid and ignored.
    const char *xdg = env ? env("XDG_DATA_HOME") : nullptr;
    if (xdg && xdg[0] == '/') return Trimmed(xdg);
    const char *home = env ? env("HOME") : nullptr;
    if (home && home[0] == '/') return Trimmed(home) + "/.local/share";
    // No home at all (a service account): the temporary folder, never the prefix.
    return "/tmp";
}

// The shipped samples are small text files, workbooks and databases.
constexpr uint64_t kMaxSampleBytes = 256u << 20;

}  // namespace

ProgramPaths LocateProgramPaths(const std::string &exeDir, const EnvLookup &env) {
    ProgramPaths p;
    p.programDir = Trimmed(exeDir.empty() ? std::string(".") : exeDir);
    const fs::path exe(p.programDir);
    const fs::path prefix = exe.parent_path();
    const fs::path share = prefix / "share" / MON_INSTALL_NAME;
    std::error_code ec;
    // Example: an exeDir of "/usr/bin" gives the prefix "/usr". If "/usr/share/montools" is a
    // folder, resources come from there and samples from its samples subfolder.
    if (exe.filename() == "bin" && fs::is_directory(share, ec)) {
        p.installed = true;
        p.resourceDir = share.string();
        p.sampleDir = (share / "samples").string();
        p.libraryDir = (prefix / MON_INSTALL_LIBDIR / MON_INSTALL_NAME).string();
        p.userDir = UserDataHome(env) + "/" MON_INSTALL_NAME;
        return p;
    }
    p.resourceDir = p.libraryDir = p.userDir = p.programDir;
    return p;
}

const ProgramPaths &ThisProgramPaths() {
    static const ProgramPaths paths = [] {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return LocateProgramPaths(ec ? std::string(".") : exe.parent_path().string(),
                                  [](const char *name) { return std::getenv(name); });
    }();
    return paths;
}

std::vector<std::string> SeedUserFiles(const ProgramPaths &paths) {
    std::vector<std::string> errors;
    // When not installed, or when the samples already live in the user folder, there is nothing to
    // copy and no errors.
    if (paths.sampleDir.empty() || paths.sampleDir == paths.userDir) return errors;
    std::error_code ec;
    const fs::path from(paths.sampleDir), to(paths.userDir);
    fs::create_directories(to, ec);
    if (ec) {
        errors.push_back(Format(translate("kit::ProgramPaths", "无法创建用户文件夹 %1：%2"), {to.string(), ec.message()}));
        return errors;
    }
    fs::recursive_directory_iterator it(from, fs::directory_options::skip_permission_denied, ec), end;
    // An iteration error ends the loop and is reported once after it. Errors for single entries
    // are collected and the walk goes on.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path target = to / fs::relative(it->path(), from);
        std::error_code e;
        if (it->is_directory(e)) {
            fs::create_directories(target, e);
            if (e) errors.push_back(Format(translate("kit::ProgramPaths", "无法创建文件夹 %1：%2"), {target.string(), e.message()}));
            continue;
        }
        // The user's copy wins, whatever it holds; a dangling link counts as one too.
        if (fs::exists(fs::symlink_status(target, e))) continue;
        std::string why;
        if (!CopyFileSafely(it->path().string(), target.string(), kMaxSampleBytes, &why))
            errors.push_back(Format(translate("kit::ProgramPaths", "无法复制样本文件 %1：%2"), {it->path().string(), why}));
    }
    if (ec) errors.push_back(Format(translate("kit::ProgramPaths", "无法读取样本文件夹 %1：%2"), {from.string(), ec.message()}));
    return errors;
}

}  // namespace kit
