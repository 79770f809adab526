/*
 * Tests TDllAgents against helper libraries whose paths come from compile definitions. These are a
 * fake protocol library, one exporting none of the names, a nonexistent path and, when configured,
 * two real protocol libraries. Environment variables steer the fake library: FAKEPROTO_API_VERSION
 * sets the version it reports, and FAKEPROTO_LOG names a file that receives its request, destroy
 * and unload calls. Each test ends with SetLoaded(false), so the library is released before the
 * next agent binds it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "dllagents.h"
#include "kit/textcodec.h"

namespace {

struct Events {
    int calls = 0, code = 0, state = -1;
    std::vector<double> values;
    // Each call overwrites code, state and values, so only the last event stays visible, while
    // calls counts them all; the first value array is ignored.
    static void On(void *data, int code, const double *, const double *values, int count, int state) {
        Events *e = static_cast<Events *>(data);
        ++e->calls;
        e->code = code;
        e->state = state;
        e->values.assign(values, values + count);
    }
};

// Frames are plain bytes, so as a string they compare directly with the expected text.
std::string Text(const std::vector<unsigned char> &b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(DllAgents, BindsTheFakeLibraryAndDrivesAnExchange) {
    TDllAgents a(FAKEPROTO_PATH);
    EXPECT_FALSE(a.IsLoaded());
    // Requesting a work area binds the library on demand.
    SDllWorkArea *area = a.RequestWorkArea();  // loads first
    ASSERT_TRUE(a.IsLoaded());
    ASSERT_NE(area, nullptr);
    // The fake library is expected to resolve 13 names; the library without exports gives 0.
    EXPECT_EQ(a.ResolvedCount(), 13);
    EXPECT_EQ(a.GetCodeCount(1), 2);
    EXPECT_EQ(a.GetCodeCount(2), 0);
    EXPECT_EQ(kit::GbkToUtf8(a.GetCodeName(1000)), "1000--读取");
    EXPECT_EQ(a.GetCodeName(4000), "");
    EXPECT_EQ(kit::GbkToUtf8(a.GetParamNameList(1000)), "1-版本号=20\r\n2-value=1.5\r\n");
    EXPECT_EQ(a.GetDllInfo(), "fake protocol 1.0");

    // The frame joins the code, the address and the values; code 1000, address 5 and values 20 and
    // 1.5 give "F1000:5,20,1.5\r", and the names before "=" do not appear.
    EXPECT_EQ(Text(a.ComposeCode(1000, 5, "1-版本号=20\r\n2-value=1.5\r\n")), "F1000:5,20,1.5\r");
    Events ev;
    ASSERT_TRUE(a.SetWorkAreaCommand(area, 1000, TAnalyseEvent{&Events::On, &ev}));
    const std::string reply = "OK 1.5 -2\r";
    // Fed in two pieces; the library assembles.
    ASSERT_TRUE(a.FeedWorkArea(area, reinterpret_cast<const unsigned char *>(reply.data()), 4));
    EXPECT_EQ(ev.calls, 0);
    ASSERT_TRUE(a.FeedWorkArea(area, reinterpret_cast<const unsigned char *>(reply.data()) + 4, 6));
    EXPECT_EQ(ev.calls, 1);
    EXPECT_EQ(ev.code, 1000);
    EXPECT_EQ(ev.values, (std::vector<double>{1.5, -2}));

    // A library that throws out of Feed or SetCommand is contained.
    EXPECT_FALSE(a.FeedWorkArea(area, reinterpret_cast<const unsigned char *>("THROW\r"), 6));
    EXPECT_FALSE(a.SetWorkAreaCommand(area, 3000, TAnalyseEvent{&Events::On, &ev}));
    a.DestroyWorkArea(area);
    a.SetLoaded(false);
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_EQ(a.ResolvedCount(), 0);
    // Once unloaded, the old work-area pointer is refused.
    EXPECT_FALSE(a.FeedWorkArea(area, reinterpret_cast<const unsigned char *>("x"), 1));
}

TEST(DllAgents, ParameterTextIsReadByPositionWithBlanksKeepingTheSlot) {
    TDllAgents a(FAKEPROTO_PATH);
    a.SetLoaded(true);
    // The cases run in order on one agent, because blanks and missing lines keep the previous
    // composition's values. The third case therefore repeats the second frame, and the fourth
    // changes only the first value.
    struct Case {
        const char *text;
        const char *frame;
    } cases[] = {
        // First composition: a blank slot still holds its 0.
        {"1-a=7\r\n2-b=\r\n3-c=9", "F3000:1,7,0,9\r"},
        // The last line needs no line end; spaces around values are trimmed.
        {"x= 2 \r\ny=  12.5 \r\nz=3", "F3000:1,2,12.5,3\r"},
        // Blank values keep what the previous composition left.
        {"x=\r\ny=\r\nz=", "F3000:1,2,12.5,3\r"},
        // Names are ignored; fewer lines than parameters keep the rest.
        {"only=4", "F3000:1,4,12.5,3\r"},
        {"a=+5\r\nb=1e2\r\nc=-0.25", "F3000:1,5,100,-0.25\r"},
    };
    for (const Case &c : cases) EXPECT_EQ(Text(a.ComposeCode(3000, 1, c.text)), c.frame) << c.text;
    // A value that isn't a plain number, including nan and a comma decimal, fails the whole
    // composition with no frame.
    for (const char *bad : {"a=abc", "a=1.2.3", "a=12x", "a=nan", "a=1,5"})
        EXPECT_TRUE(a.ComposeCode(3000, 1, bad).empty()) << bad;
    // A command without parameters composes with the address alone.
    EXPECT_EQ(Text(a.ComposeCode(1001, 9, "")), "F1001:9\r");
    a.SetLoaded(false);
}

TEST(DllAgents, ALibraryWithoutTheNamesLoadsAndAnswersNeutrally) {
    TDllAgents a(NOEXPORTS_PATH);
    a.SetLoaded(true);
    ASSERT_TRUE(a.IsLoaded());
    EXPECT_EQ(a.ResolvedCount(), 0);
    // Without a version export, the version reads as 0.
    EXPECT_EQ(a.ApiVersion(), 0) << "no version export: taken as an older library";
    EXPECT_EQ(a.RequestWorkArea(), nullptr);
    EXPECT_EQ(a.GetCodeCount(1), 0);
    EXPECT_EQ(a.GetCodeName(1000), "");
    EXPECT_EQ(a.GetParamNameList(1000), "");
    EXPECT_EQ(a.GetCodeParamCount(1000), 0);
    EXPECT_TRUE(a.ComposeCode(1000, 1, "a=1").empty());
    EXPECT_EQ(kit::GbkToUtf8(a.GetDllInfo()), "版本信息:无");
    unsigned char buf[64];
    // Without the names, a control code gives -1, a control state gives 0, and feeding fails even
    // for a zeroed work area.
    EXPECT_EQ(a.GetControlCode(nullptr, 1, buf, sizeof buf), -1);
    EXPECT_EQ(a.SetControlState(nullptr, 1, 2, 3, 4), 0);
    SDllWorkArea none{};
    EXPECT_FALSE(a.FeedWorkArea(&none, buf, 1));
    a.SetLoaded(false);

    // A path that fails to open leaves the agent unloaded, with a reason in LoadError.
    TDllAgents missing("/nonexistent/lib.so");
    missing.SetLoaded(true);
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_FALSE(missing.LoadError().empty());
    EXPECT_EQ(missing.RequestWorkArea(), nullptr);
}

TEST(DllAgents, ALibraryOfAnotherMajorContractVersionIsRefused) {
    // Versions put the major number in the high 16 bits and the minor in the low ones; major 1
    // plus 1 gives 2 << 16 = 131072, reported as "contract 2.0". A -1 is refused with only the
    // needed range named.
    const int major = MONPROTO_VERSION_MAJOR;
    struct Case {
        int version;
        bool accepted;
        const char *reason;  // in LoadError when refused
    } cases[] = {
        {MONPROTO_VERSION, true, ""},
        {(major << 16) | (MONPROTO_VERSION_MINOR + 3), true, ""},  // a newer minor only adds
        {(major + 1) << 16, false, "contract 2.0, this bench needs 1.x"},
        {((major - 1) << 16) | 9, false, "contract 0.9, this bench needs 1.x"},
        {-1, false, "needs 1.x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // Set before the agent binds the library, which then reports this value as its version.
        setenv("FAKEPROTO_API_VERSION", std::to_string(c.version).c_str(), 1);
        TDllAgents a(FAKEPROTO_PATH);
        a.SetLoaded(true);
        EXPECT_EQ(a.IsLoaded(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(a.LoadError().empty());
            EXPECT_EQ(a.ApiVersion(), c.version);
            EXPECT_EQ(a.ResolvedCount(), 13);
        } else {
            EXPECT_NE(a.LoadError().find(FAKEPROTO_PATH), std::string::npos) << a.LoadError();
            EXPECT_NE(a.LoadError().find(c.reason), std::string::npos) << a.LoadError();
            EXPECT_EQ(a.ResolvedCount(), 0);
            // A refused library stays refused when a work area is requested again.
            EXPECT_EQ(a.RequestWorkArea(), nullptr);  // the retry is refused too
            EXPECT_FALSE(a.IsLoaded());
        }
        a.SetLoaded(false);
    }
    // Unset so the later tests get the fake library's default version.
    unsetenv("FAKEPROTO_API_VERSION");
}

TEST(DllAgents, TheWorkAreaGoesBackBeforeTheLibraryIsFreed) {
    const std::string log = testing::TempDir() + "fakeproto_order.log";
    // Removed first, so the file holds only these two rounds.
    std::remove(log.c_str());
    setenv("FAKEPROTO_LOG", log.c_str(), 1);
    for (int round = 0; round < 2; ++round) {  // the same file chosen twice
        TDllAgents a(FAKEPROTO_PATH);
        SDllWorkArea *area = a.RequestWorkArea();
        a.DestroyWorkArea(area);
        a.SetLoaded(false);
    }
    unsetenv("FAKEPROTO_LOG");
    std::ifstream in(log);
    std::stringstream all;
    all << in.rdbuf();
    // Each round must give back its work area before the library is unloaded, and binding the same
    // file again must start over with a new request.
    EXPECT_EQ(all.str(), "request\ndestroy\nunload\nrequest\ndestroy\nunload\n");
}

#ifdef QELPROTO_PATH
// Compiled only when the build defines this library's path.
TEST(DllAgents, DrivesTheQelLibrary) {
    TDllAgents a(QELPROTO_PATH);
    SDllWorkArea *area = a.RequestWorkArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(a.ApiVersion(), MONPROTO_VERSION);
    EXPECT_GT(a.GetCodeCount(1), 0);
    EXPECT_EQ(kit::GbkToUtf8(a.GetCodeName(1000)), "1000--获取采集器模拟量量化数据");
    const int n = a.GetCodeParamCount(1000);
    const std::string tpl = a.GetParamNameList(1000);
    std::vector<unsigned char> f = a.ComposeCode(1000, 1, tpl);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.front(), '~');
    EXPECT_EQ(f.back(), '\r');
    EXPECT_GE(n, 0);
    EXPECT_TRUE(a.SetWorkAreaCommand(area, 1000, TAnalyseEvent{nullptr, nullptr}));
    // Garbage framed with "~" and CR is fed without failing.
    EXPECT_TRUE(a.FeedWorkArea(area, reinterpret_cast<const unsigned char *>("~garbage\r"), 9));
    a.DestroyWorkArea(area);
    a.SetLoaded(false);
}
#endif

#ifdef HVPROTO_PATH
TEST(DllAgents, DrivesTheHv27Library) {
    TDllAgents a(HVPROTO_PATH);
    SDllWorkArea *area = a.RequestWorkArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(a.ApiVersion(), MONPROTO_VERSION);
    EXPECT_GT(a.GetCodeCount(1) + a.GetCodeCount(2) + a.GetCodeCount(3), 0);
    EXPECT_NE(kit::GbkToUtf8(a.GetDllInfo()).find("000:"), std::string::npos);
    // Uses code 1000 when group 1 has commands and 2000 otherwise, composing with the library's
    // own parameter template.
    const int code = a.GetCodeCount(1) > 0 ? 1000 : 2000;
    std::vector<unsigned char> f = a.ComposeCode(code, 1, a.GetParamNameList(code));
    EXPECT_FALSE(f.empty());
    a.DestroyWorkArea(area);
    a.SetLoaded(false);
}
#endif
