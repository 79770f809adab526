/*
 * Tests LocateProgramPaths, which takes the program's folder and an injected environment lookup
 * and chooses one of two layouts. A build tree has every folder equal to the program folder and no
 * samples. An installed layout has share/montools beside bin, a library folder under lib, and user
 * files under the XDG data home. SeedUserFiles copies shipped samples into the user folder
 * wherever a file is missing. It never overwrites, and it returns one error per failure while
 * continuing. Env turns a map into a kit::EnvLookup, so no case reads the real environment.
 */
#include "kit/programpaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using kit::LocateProgramPaths;
using kit::ProgramPaths;

namespace {

struct TempTree {
    fs::path root;
    TempTree() {
        char templ[] = "/tmp/programpaths-XXXXXX";
        root = mkdtemp(templ);
    }
    ~TempTree() {
        std::error_code ec;
        // Owner permissions are added back first so remove_all can enter any folder a test made
        // unreadable. The error_code overloads keep the destructor from throwing.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    void Put(const fs::path &rel, const std::string &text) const {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    }
    std::string Read(const fs::path &rel) const {
        std::ifstream in(root / rel);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

kit::EnvLookup Env(std::map<std::string, std::string> vars) {
    // The lambda owns the moved map, which is never changed afterwards, so the returned c_str
    // pointers stay valid for as long as the callable lives. An unset name gives nullptr, as
    // getenv does.
    return [vars = std::move(vars)](const char *name) -> const char * {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

}  // namespace

TEST(ProgramPaths, BuildTreeKeepsEverythingBesideTheProgram) {
    TempTree t;
    // A bin/ folder without share/montools beside it is a build tree too.
    for (const std::string &exe : {(t.root / "build/bin").string(), (t.root / "out").string() + "/"}) {
        fs::create_directories(exe);
        const ProgramPaths p = LocateProgramPaths(exe, Env({{"HOME", "/home/u"}}));
        EXPECT_FALSE(p.installed) << exe;
        EXPECT_EQ(p.programDir.back() == '/', false) << exe;
        // In a build tree the resource, library and user folders all fall back to the program
        // folder.
        for (const std::string &d : {p.resourceDir, p.libraryDir, p.userDir}) EXPECT_EQ(d, p.programDir) << exe;
        EXPECT_TRUE(p.sampleDir.empty());
    }
}

TEST(ProgramPaths, InstalledReadsThePrefixAndWritesTheUsersFolder) {
    TempTree t;
    fs::create_directories(t.root / "usr/bin");
    fs::create_directories(t.root / "usr/share/montools");
    const std::string exe = (t.root / "usr/bin").string();
    // XDG_DATA_HOME is used only when absolute, and its trailing slash is dropped: "/x/data/"
    // gives "/x/data/montools". A relative value falls back to HOME/.local/share, and an empty
    // HOME gives /tmp/montools.
    const struct {
        std::map<std::string, std::string> env;
        std::string user;
    } cases[] = {
        {{{"XDG_DATA_HOME", "/x/data/"}, {"HOME", "/home/u"}}, "/x/data/montools"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/montools"},
        {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.local/share/montools"},
        {{{"HOME", ""}}, "/tmp/montools"},
    };
    for (const auto &c : cases) {
        const ProgramPaths p = LocateProgramPaths(exe, Env(c.env));
        EXPECT_TRUE(p.installed);
        EXPECT_EQ(p.programDir, exe);
        EXPECT_EQ(p.resourceDir, (t.root / "usr/share/montools").string());
        EXPECT_EQ(p.sampleDir, (t.root / "usr/share/montools/samples").string());
        EXPECT_EQ(fs::path(p.libraryDir).filename(), "montools");
        // Only the prefix under usr/lib and the final montools folder are fixed; anything between
        // them is accepted.
        EXPECT_EQ(p.libraryDir.rfind((t.root / "usr/lib").string(), 0), 0u) << p.libraryDir;
        EXPECT_EQ(p.userDir, c.user);
    }
}

TEST(ProgramPaths, SeedCopiesMissingSamplesAndNeverOverwrites) {
    TempTree t;
    t.Put("samples/Config/Config.ini", "shipped config");
    t.Put("samples/Config/Table/QEL8_40.mdb", "table");
    t.Put("samples/CVISPConfig.ini", "shipped bench");
    t.Put("user/Config/Config.ini", "the user's own");
    ProgramPaths p;
    p.sampleDir = (t.root / "samples").string();
    p.userDir = (t.root / "user").string();
    // An empty result means no file failed. The nested Table folder has to be created for its
    // file.
    EXPECT_TRUE(kit::SeedUserFiles(p).empty());
    EXPECT_EQ(t.Read("user/Config/Config.ini"), "the user's own");
    EXPECT_EQ(t.Read("user/Config/Table/QEL8_40.mdb"), "table");
    EXPECT_EQ(t.Read("user/CVISPConfig.ini"), "shipped bench");
    // A sample the user deleted comes back; one the user edited stays.
    fs::remove(t.root / "user/CVISPConfig.ini");
    t.Put("user/Config/Table/QEL8_40.mdb", "edited");
    EXPECT_TRUE(kit::SeedUserFiles(p).empty());
    EXPECT_EQ(t.Read("user/CVISPConfig.ini"), "shipped bench");
    EXPECT_EQ(t.Read("user/Config/Table/QEL8_40.mdb"), "edited");
}

TEST(ProgramPaths, SeedThatCannotWriteSaysWhichAndGoesOn) {
    TempTree t;
    t.Put("samples/Config/Config.ini", "shipped");
    t.Put("samples/CVISPConfig.ini", "shipped");
    // A regular file stands where the user's Config folder must go, so every sample under Config
    // fails to copy.
    t.Put("user/Config", "a file where the folder should be");
    ProgramPaths p;
    p.sampleDir = (t.root / "samples").string();
    p.userDir = (t.root / "user").string();
    const std::vector<std::string> errors = kit::SeedUserFiles(p);
    ASSERT_FALSE(errors.empty());
    for (const std::string &e : errors) EXPECT_NE(e.find("Config"), std::string::npos) << e;
    // The failure under Config does not stop files outside it from being seeded, and the blocking
    // file is left untouched.
    EXPECT_EQ(t.Read("user/CVISPConfig.ini"), "shipped");
    EXPECT_EQ(t.Read("user/Config"), "a file where the folder should be");
}
