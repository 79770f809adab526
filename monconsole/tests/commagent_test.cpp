// The communication-library agent: which file a type loads, a library
// without entry points, presets, the 50 ms retries on a hand-fired timer,
// events from a library thread, and a real exchange with devsim through our
// TCP-client library.
#include <dlfcn.h>

#include <QTemporaryDir>
#include <QThread>

#include "commagent.h"
#include "devsim/simulator.h"
#include "fixture.h"
#include "launch.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "ui/testloop.h"

using namespace contest;
using console::TCommAgents;
using ui::testloop::App;
using ui::testloop::Until;

namespace {

ui::TimerFactory Manual() {
    return [] { return std::unique_ptr<ui::ITimer>(new ui::ManualTimer); };
}

// The test library's own controls, bound from the copy the agent loaded.
struct FakeControls {
    void (*setScript)(const int *, int) = nullptr;
    int (*calls)() = nullptr;
    int (*sent)(char *, int) = nullptr;
    int (*params)(char *, int) = nullptr;
    void (*raise)(int, const unsigned char *, int) = nullptr;
    void *h = nullptr;
    FakeControls() {
        // RTLD_NOLOAD never loads anything: dlopen returns a handle only if the library is already
        // resident, which here means the agent's LoadCommDll ran first. Constructed earlier, h
        // stays null and every pointer below stays null, which is why a test asserts on setScript
        // before using it.
        h = dlopen(FAKECOMM_PATH, RTLD_NOW | RTLD_NOLOAD);
        if (!h) return;
        setScript = reinterpret_cast<decltype(setScript)>(dlsym(h, "fake_SetConnectScript"));
        calls = reinterpret_cast<decltype(calls)>(dlsym(h, "fake_ConnectCalls"));
        sent = reinterpret_cast<decltype(sent)>(dlsym(h, "fake_Sent"));
        params = reinterpret_cast<decltype(params)>(dlsym(h, "fake_Params"));
        raise = reinterpret_cast<decltype(raise)>(dlsym(h, "fake_RaiseFromThread"));
    }
    // A successful NOLOAD open still takes a reference on the library, so dlclose here balances
    // exactly that reference and no other.
    ~FakeControls() {
        if (h) dlclose(h);
    }
    // The list's elements are contiguous, so begin() and size() are the pointer and count the C
    // entry point takes. The call copies them before the list goes away.
    void Script(std::initializer_list<int> codes) { setScript(codes.begin(), static_cast<int>(codes.size())); }
    // The entry point fills at most sizeof b bytes and returns how many it wrote. That count
    // becomes the array's length, so only written bytes are kept.
    QByteArray Sent() {
        char b[4096];
        return QByteArray(b, sent(b, sizeof b));
    }
    QByteArray Params() {
        char b[4096];
        return QByteArray(b, params(b, sizeof b));
    }
    // With the default empty array, the event is raised carrying zero bytes.
    void Raise(int code, const QByteArray &bytes = {}) {
        raise(code, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<int>(bytes.size()));
    }
};

// A console on manual timers with the agent wired as the window wires it.
struct AgentConsole : Console {
    // Every line the agent reports through its callback, in order. Tests read last() or count one
    // text.
    QStringList lines;
    TCommAgents agent;
    // lines is declared before agent, so it is constructed first and the logging lambda never
    // appends to an unbuilt list.
    explicit AgentConsole(const QString &appDir = QString())
        : Console(false), agent(Manual(), [this](const QString &l) { lines << l; }, appDir) {
        // App() is called before anything is queued, so that Events() has an application to
        // process events with.
        App();
        agent.AttachTo(*core->link);
    }
    // The agent's retry timer came from Manual(), so it is a ManualTimer. It never fires by
    // itself; a test calls Fire() to advance one 50 ms step.
    ui::ManualTimer &retry() { return M(agent.RetryTimer()); }
    // Events raised on a library thread take effect only here, when the queue is processed on the
    // console thread.
    void Events() { App().processEvents(); }
};

}  // namespace

TEST(CommAgent, KnownNamesLoadThemselvesAnythingElseTheFallback) {
    // Known names resolve beside the program with a .so ending, whatever their case or their .dll
    // ending. An absolute path is kept as it is, and a relative path is joined to the program
    // directory. Anything else loads OtherAgent.so from the program directory: an unknown name, a
    // known stem with no extension, or an empty text.
    struct Case {
        const char *text;
        const char *loads;
    } cases[] = {
        {"kxSockClient.so", "/app/kxSockClient.so"},
        {"kxCom.dll", "/app/kxCom.so"},  // Debug.ini shared with the Windows tools
        {"KXUDPCLIENT.DLL", "/app/KXUDPCLIENT.so"},
        {"kxSockClientEx.so", "/app/kxSockClientEx.so"},
        {"/opt/comm/kxCdmaServer.so", "/opt/comm/kxCdmaServer.so"},
        {"lib/kxSockServer.so", "/app/lib/kxSockServer.so"},
        {"mySock.so", "/app/OtherAgent.so"},
        {"kxSockClient", "/app/OtherAgent.so"},
        {"", "/app/OtherAgent.so"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(console::ResolveCommLibrary(QString::fromUtf8(c.text), QStringLiteral("/app")).toStdString(), c.loads)
            << c.text;
}

TEST(CommAgent, TypesFromDebugIniWithTheStateOfTheirFiles) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Config"));
    QFile ini(dir.filePath(QStringLiteral("Config/Debug.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ComInfo]\r\n\xCD\xF8\xC2\xE7\xBF\xCD\xBB\xA7\xB6\xCB=kxSockClient.so\r\nCOM=kxCom.so\r\nEmpty=\r\n");
    ini.close();
    // Only the file's existence is tested, so an empty file is enough to give that entry state 0.
    QFile so(dir.filePath(QStringLiteral("kxSockClient.so")));
    ASSERT_TRUE(so.open(QIODevice::WriteOnly));
    so.close();
    const auto list = console::TComInfoList::Read(dir.path());
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(0).name, QStringLiteral("网络客户端"));  // GBK in the file
    EXPECT_EQ(list.Item(0).state, 0);
    // Both kxCom.so, which has no file in the directory, and the empty value get state 5.
    EXPECT_EQ(list.Item(1).state, 5);
    EXPECT_EQ(list.Item(2).state, 5);
    // A directory without Config/Debug.ini yields an empty list, not a failure.
    EXPECT_EQ(console::TComInfoList::Read(dir.filePath(QStringLiteral("nowhere"))).Count(), 0);
}

TEST(CommAgent, ALibraryWithoutEntryPointsOrNoLibraryAtAllFailsInWords) {
    // An unknown name loads the fallback beside the program: here one with no entry points.
    struct Case {
        const char *appDir;
        bool loads;
    } cases[] = {{EMPTYCOMM_DIR, true}, {"/nonexistent", false}};
    // Two cases. EMPTYCOMM_DIR holds an OtherAgent.so that loads but binds nothing. /nonexistent
    // has no library at all, and the load fails with a logged line.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.appDir);
        AgentConsole c(QString::fromUtf8(k.appDir));
        EXPECT_EQ(c.agent.LoadCommDll(QStringLiteral("mySock.so")), k.loads);
        EXPECT_EQ(c.agent.Loaded(), k.loads);
        // LoadedPath reports the attempted path even when loading fails, so the fallback's full
        // name appears in both cases.
        EXPECT_EQ(c.agent.LoadedPath().toStdString(), std::string(k.appDir) + "/OtherAgent.so");
        if (!k.loads) {
            EXPECT_EQ(c.lines.last(), QStringLiteral("通信动态库载入失败：/nonexistent/OtherAgent.so"));
        }
        EXPECT_EQ(c.agent.BoundCount(), 0);
        EXPECT_TRUE(c.agent.params.isEmpty());
        // With nothing bound, creating an object fails and the button keeps its "设置" caption.
        // Connecting then reports that no object exists, and a write returns -1.
        c.agent.CreateObjClick();
        EXPECT_EQ(c.lines.last(), QStringLiteral("创建对象失败"));
        EXPECT_EQ(c.agent.createCaption, QStringLiteral("设置"));
        c.agent.ConnectClick();
        EXPECT_EQ(c.lines.last(), QStringLiteral("对象未创建"));
        EXPECT_EQ(c.agent.connectCaption, QStringLiteral("连接"));
        EXPECT_EQ(c.agent.Link().Write("~x\r"), -1);
    }
}

TEST(CommAgent, PresetsFillTheFirstValuesAndTheRestKeepTheirDefaults) {
    // The fields are separated by CR. Through ParseLaunchLine, the library path becomes
    // args.dllFile and the two trailing values become args.presets.
    const auto parse = console::ParseLaunchLine(QStringLiteral("0\r3\r\r测试\r" FAKECOMM_PATH "\r1\r\r10.0.0.9\r 2000 "));
    ASSERT_TRUE(parse.ok) << parse.error.toStdString();
    AgentConsole c;
    ASSERT_TRUE(c.agent.LoadCommDll(parse.args.dllFile,
                                    parse.args.presets));
    // The presets fill P1 and P2 exactly as given, spaces around 2000 included. P3 had no preset
    // and keeps its default d3.
    EXPECT_EQ(c.agent.params, (QStringList{"P1=10.0.0.9", "P2= 2000 ", "P3=d3"}));
    FakeControls f;
    ASSERT_TRUE(f.setScript);
    // The first click creates the object, passing the parameter values to the library, and locks
    // the type combo. A second click destroys it and restores the caption and the combo, leaving
    // Handle 0.
    c.agent.CreateObjClick();
    EXPECT_EQ(f.Params(), QByteArray("10.0.0.9\r2000\rd3\r")) << "values trimmed, each ended by CR";
    EXPECT_EQ(c.lines.last(), QStringLiteral("创建对象成功"));
    EXPECT_EQ(c.agent.createCaption, QStringLiteral("取消设置"));
    EXPECT_FALSE(c.agent.typeComboEnabled);
    c.agent.CreateObjClick();
    EXPECT_EQ(c.agent.createCaption, QStringLiteral("设置"));
    EXPECT_TRUE(c.agent.typeComboEnabled);
    EXPECT_EQ(c.agent.Handle(), 0);
}

TEST(CommAgent, ConnectRetriesEvery50msUntilConnectedOrTheLimit) {
    AgentConsole c;
    ASSERT_TRUE(c.agent.LoadCommDll(QStringLiteral(FAKECOMM_PATH)));
    FakeControls f;
    c.agent.CreateCommObject();

    // Successive connect calls return these codes in turn. Traced below: the call made at
    // ConnectAgent and one retry do not connect, and the second retry, the third call, ends it
    // with ok = true.
    f.Script({101, 101, 102});
    int result = -1;
    c.agent.ConnectAgent(true, 5000, [&](bool ok) { result = ok; });
    EXPECT_EQ(f.calls(), 1);
    ASSERT_TRUE(c.retry().IsActive());
    EXPECT_EQ(c.retry().Interval(), 50);
    c.retry().Fire();
    EXPECT_EQ(result, -1);
    c.retry().Fire();
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(c.retry().IsActive());
    EXPECT_EQ(f.calls(), 3);
    // The waiting line is logged once per ConnectAgent, not once per retry.
    EXPECT_EQ(c.lines.count(QStringLiteral("正在连接...")), 1);

    // Never connecting: gives up when 5000 ms have passed since the first call.
    c.lines.clear();
    f.Script({101, 103});
    result = -1;
    c.agent.ConnectAgent(true, 5000, [&](bool ok) { result = ok; });
    // The first call is at 0 ms and retries follow every 50 ms. The 99th retry is at 4950 ms,
    // still under the 5000 ms limit, so no result is reported yet.
    for (int i = 0; i < 99; ++i) c.retry().Fire();
    EXPECT_EQ(result, -1);
    // The 100th retry lands on 5000 ms. It makes one last call, 101 with the first, then gives up
    // and passes false.
    c.retry().Fire();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(f.calls(), 101);
    EXPECT_EQ(c.lines, (QStringList{"正在连接...", "连接失败"})) << "one line each, not a hundred";

    // "连接" asks once and does not retry.
    f.Script({101});
    // A click makes a single attempt. With no connection on that attempt the retry timer stays
    // idle and the agent stays disconnected.
    c.agent.ConnectClick();
    EXPECT_EQ(f.calls(), 1);
    EXPECT_FALSE(c.retry().IsActive());
    EXPECT_FALSE(c.agent.Connected());
}

TEST(CommAgent, EventsFromALibraryThreadReachTheRingOnTheConsoleThread) {
    AgentConsole c;
    ASSERT_TRUE(c.agent.LoadCommDll(QStringLiteral(FAKECOMM_PATH)));
    FakeControls f;
    c.agent.CreateCommObject();
    QThread *seen = nullptr;
    // The callback records the thread that handles a dispatched reply, to prove it is the console
    // thread and not the library's.
    c.core->dispatcher->onReply = [&](int, bool) { seen = QThread::currentThread(); };

    f.Raise(COMM_EVENT_CONNECTED);
    EXPECT_EQ(c.st().Transport, 0) << "nothing happens on the library's thread";
    c.Events();
    // Transport moves from 0 to 3 only when Events() delivers the queued connect event.
    EXPECT_EQ(c.st().Transport, 3);
    EXPECT_EQ(c.agent.connectCaption, QStringLiteral("断开"));
    EXPECT_EQ(c.lines.last(), QStringLiteral("连接成功"));

    const QByteArray reply = ReplyFrame(0);
    // One reply is split across two data events. Both are queued, copied, and appended in order,
    // so the ring ends up holding the whole frame.
    f.Raise(COMM_EVENT_DATA, reply.left(5));
    f.Raise(COMM_EVENT_DATA, reply.mid(5));
    EXPECT_EQ(c.st().RxRing.Unread(), 0);
    c.Events();
    EXPECT_EQ(c.st().RxRing.Unread(), reply.size()) << "copied before the library reused its buffer";
    // The arrival of data starts tmr1. Firing it runs the dispatcher, whose callback then records
    // the current thread.
    ASSERT_TRUE(c.tmr1().IsActive());
    c.tmr1().Fire();
    EXPECT_EQ(seen, QThread::currentThread());

    f.Raise(COMM_EVENT_CLOSED);
    c.Events();
    EXPECT_EQ(c.agent.connectCaption, QStringLiteral("连接"));
    EXPECT_FALSE(c.agent.Connected());
    EXPECT_EQ(c.lines.last(), QStringLiteral("连接被关闭"));

    // An event still queued when its object goes is dropped.
    f.Raise(COMM_EVENT_DATA, reply);
    // The object was created at the start of this test, so this click destroys it while the data
    // event is still queued. That event is then discarded at Events().
    c.agent.CreateObjClick();
    c.Events();
    EXPECT_EQ(c.st().RxRing.Unread(), 0);
}

TEST(CommAgent, AWriteWhileDisconnectedConnectsFirstThenSends) {
    AgentConsole c;
    ASSERT_TRUE(c.agent.LoadCommDll(QStringLiteral(FAKECOMM_PATH)));
    FakeControls f;
    c.agent.CreateCommObject();
    c.core->link->SetLibraryLink(&c.agent.Link());
    f.Script({101, 101, 102});
    // The address box supplies the address written into the command frame.
    c.st().boxes.address = QStringLiteral("1");
    ASSERT_TRUE(c.core->link->SendCommand(0x42, QString()));
    c.Writes();
    // Nothing is sent before connecting: the write first starts a connect, which needs two retries
    // under this script.
    EXPECT_TRUE(f.Sent().isEmpty());
    c.retry().Fire();
    c.retry().Fire();
    EXPECT_EQ(f.Sent(), Request(0x42));
    EXPECT_EQ(c.MemoCount(QStringLiteral("发送码：")), 1);

    // Never connecting: the frame is dropped with a line, not kept forever.
    c.agent.CreateObjClick();
    c.agent.CreateObjClick();
    f.Script({103});
    c.core->link->SendCommand(0x43, QString());
    c.Writes();
    while (c.retry().IsActive()) c.retry().Fire();
    EXPECT_EQ(c.lines.last(), QStringLiteral("发送失败：通信动态库未连接"));
    EXPECT_TRUE(f.Sent().isEmpty());
}

// Our TCP-client library against devsim: the console's third transport for real.
TEST(CommAgentDevsim, AnalogValuesThroughOurTcpClientLibrary) {
    App();
    devsim::Options o;
    o.device = "qel";
    o.transport = devsim::TransportKind::Tcp;
    o.log = [](const std::string &) {};
    std::string err;
    auto sim = devsim::Simulator::Start(o, &err);
    ASSERT_TRUE(sim) << err;

    ui::ScriptedPrompts prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    // Real Qt timers here, unlike the manual ones above, because the exchange with devsim runs in
    // real time.
    console::ConsoleAssembly assembly({.programDir = QString(),
                                       .prompts = &prompts,
                                       .timers = ui::QtTimerFactory(),
                                       .serial = &serial,
                                       .tcp = &tcp,
                                       .pages = false});
    console::ConsoleCore &core = assembly.core;
    TCommAgents agent(ui::QtTimerFactory(), [&](const QString &l) { core.state.memo.Append(l); }, QString());
    agent.AttachTo(*core.link);
    int idle = 0;
    // idle counts the runner's idle callbacks. The waits below take the first one as the end of
    // the step run.
    core.runner->onIdle = [&] { ++idle; };
    QByteArray analog;
    // The handler keeps the info part of each 0x4200 reply, so an empty array means no reply was
    // handled.
    core.dispatcher->Register(0x4200, [&](const QByteArray &f) {
        analog = console::Reply::Info(f);
        return true;
    });

    // The two presets are the simulator's address and its port. The library declares three
    // parameters, the first labelled as the server IP.
    ASSERT_TRUE(agent.LoadCommDll(QStringLiteral(KXSOCK_PATH), {QStringLiteral("127.0.0.1"), QString::number(sim->TcpPort())}));
    ASSERT_EQ(agent.params.size(), 3);
    EXPECT_TRUE(agent.params[0].startsWith(QStringLiteral("服务器IP=")));
    ASSERT_TRUE(agent.CreateCommObject());
    agent.ConnectClick();
    // On failure the memo is printed, because it holds the agent's logged lines.
    ASSERT_TRUE(Until([&] { return core.state.Transport == 3; })) << core.state.memo.Text().toStdString();
    EXPECT_EQ(agent.connectCaption, QStringLiteral("断开"));

    core.state.boxes.address = QStringLiteral("1");
    core.runner->Replace(QStringLiteral("1-3-2-0x4200-获取定点数模拟量数据-;"));
    ASSERT_TRUE(Until([&] { return idle > 0; }, 10000)) << core.state.memo.Text().toStdString();
    EXPECT_FALSE(analog.isEmpty());

    // "断开", then a write reconnects on its own and is answered.
    agent.ConnectClick();
    EXPECT_FALSE(agent.Connected());
    analog.clear();
    idle = 0;
    core.runner->Replace(QStringLiteral("1-3-2-0x4200-获取定点数模拟量数据-;"));
    ASSERT_TRUE(Until([&] { return idle > 0; }, 10000)) << core.state.memo.Text().toStdString();
    EXPECT_FALSE(analog.isEmpty());
    EXPECT_TRUE(agent.Connected());
}

#ifdef MONCONSOLE_PATH
#include <QProcess>

#include "testlauncher.h"

// The program started by a launcher: the line's library, presets and address
// are used, the launcher hears 1138, and a step reaches devsim through the library.
TEST(CommAgentDevsim, TheProgramStartedByALauncherTalksThroughTheLibrary) {
    devsim::Options o;
    o.device = "qel";
    o.transport = devsim::TransportKind::Tcp;
    o.log = [](const std::string &) {};
    std::string err;
    auto sim = devsim::Simulator::Start(o, &err);
    ASSERT_TRUE(sim) << err;
    console::testing::TestLauncher launcher;
    ASSERT_TRUE(launcher.Listening());

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    // The line starts with the launcher's name. The 7 in it comes back in the launcher's message.
    // The library name and the two presets, address and port, follow.
    const QString line = launcher.Name() + QStringLiteral("\r7\r\rTCP客户端\rkxSockClient.so\r1\r\r127.0.0.1\r") +
                         QString::number(sim->TcpPort()) + QLatin1Char('\r');
    p.start(QStringLiteral(MONCONSOLE_PATH),
            {line, QStringLiteral("--comm-connect"), QStringLiteral("--steps"),
             QStringLiteral("1-3-2-0x4200-获取定点数模拟量数据-;")});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(launcher.WaitFor(1));
    // The message carries 1138, the 7 taken from the line, and the child's process id.
    EXPECT_EQ(launcher.Received()[0], (console::LauncherMessage{1138, 7, p.processId()}));
    ASSERT_TRUE(Until([&] { return sim->FramesHeard() >= 1; }, 10000)) << p.readAllStandardError().toStdString();
    const auto heard = sim->ReceivedFrames();
    EXPECT_EQ(heard[0].raw.substr(0, 9), "~2001D042") << "address 1 from the line";
    p.terminate();
    p.waitForFinished();
}
#endif
