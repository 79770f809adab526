/*
 * Tests kit::DynLib, which owns one loaded shared library. The first test checks that a failed
 * load or a failed Bind leaves a reason naming the path or the symbol, and that a FIFO or a device
 * is refused. The second checks that the library is unloaded once, by whichever owner holds it
 * last after moves, assignment, a new Load or Unload. Residency is asked of the loader itself, so
 * these checks hold only while no other code keeps the probe library mapped.
 */
#include "kit/dynlib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace {

using ProbeFn = int (*)();

// Whether the loader still holds the probe library (asking does not load it).
bool Resident() {
    // RTLD_NOLOAD returns a handle only if the library is already mapped, but it still raises the
    // reference count. The dlclose must balance it, or the probe would stay resident and every
    // later check would read true.
    void *h = dlopen(DYNLIB_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
}

// Stands in the slot before a Bind, to show the slot is overwritten.
int Sentinel() { return -1; }

}  // namespace

TEST(DynLib, ReasonsForAMissingFileAndAMissingName) {
    kit::DynLib none("/nonexistent/folder/proto.so");
    EXPECT_FALSE(none.IsLoaded());
    EXPECT_NE(none.Error().find("/nonexistent/folder/proto.so"), std::string::npos) << none.Error();
    // The slot starts non-null so the check below proves that a failed Bind writes nullptr rather
    // than leaving the slot alone.
    ProbeFn fn = &Sentinel;
    EXPECT_FALSE(none.Bind("DynLibProbe", fn));
    EXPECT_EQ(fn, nullptr);
    EXPECT_NE(none.Error().find("DynLibProbe"), std::string::npos) << none.Error();

    // What is no file is refused before the loader would block on it.
    const std::string fifo = testing::TempDir() + "dynlib-fifo-" + std::to_string(::getpid()) + ".so";
    // Opening a FIFO for reading blocks until a writer appears, so any open before the type check
    // would hang here. /dev/zero covers a character device.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {fifo, std::string("/dev/zero")}) {
        kit::DynLib odd(path);
        EXPECT_FALSE(odd.IsLoaded());
        EXPECT_NE(odd.Error().find("不是普通文件"), std::string::npos) << odd.Error();
    }
    ::unlink(fifo.c_str());

    kit::DynLib lib(DYNLIB_PROBE_PATH);
    ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
    EXPECT_EQ(lib.Error(), "");
    EXPECT_EQ(lib.Path(), DYNLIB_PROBE_PATH);
    fn = &Sentinel;
    EXPECT_FALSE(lib.Bind("NoSuchExport", fn));
    EXPECT_EQ(fn, nullptr) << "a miss clears the slot";
    EXPECT_NE(lib.Error().find("NoSuchExport"), std::string::npos) << lib.Error();
    ASSERT_TRUE(lib.Bind("DynLibProbe", fn));
    EXPECT_EQ(fn(), 42);
    // The miss on NoSuchExport set a reason. This checks that the later successful Bind resets it
    // to empty.
    EXPECT_EQ(lib.Error(), "") << "a later success clears the reason";
}

TEST(DynLib, UnloadsOnceWhenTheLastOwnerGoes) {
    // Precondition: nothing has the probe mapped before the test starts.
    ASSERT_FALSE(Resident());
    {
        kit::DynLib a(DYNLIB_PROBE_PATH);
        ASSERT_TRUE(Resident());
        kit::DynLib b(std::move(a));
        // The moved-from owner is left empty, so its destructor has nothing to close. Only the
        // last owner, c, unloads.
        EXPECT_FALSE(a.IsLoaded());
        EXPECT_TRUE(b.IsLoaded());
        {
            kit::DynLib c(std::move(b));
            EXPECT_TRUE(Resident());
        }
        // This runs while a and b are still alive but moved-from, so the unload can only have come
        // from c's destructor.
        EXPECT_FALSE(Resident()) << "the owner unloads in its destructor";
    }

    kit::DynLib d(DYNLIB_PROBE_PATH);
    kit::DynLib e;
    e = std::move(d);
    EXPECT_TRUE(Resident());
    e = kit::DynLib();
    EXPECT_FALSE(Resident()) << "assigning over a loaded library unloads it";

    kit::DynLib f(DYNLIB_PROBE_PATH);
    // Load on a loaded object lets go of the first library before trying the new path, so even a
    // failed Load leaves nothing loaded.
    EXPECT_FALSE(f.Load("/nonexistent/other.so"));
    EXPECT_FALSE(Resident()) << "loading another path lets the first go";
    EXPECT_FALSE(f.IsLoaded());
    ASSERT_TRUE(f.Load(DYNLIB_PROBE_PATH));
    f.Unload();
    EXPECT_FALSE(Resident());
}
