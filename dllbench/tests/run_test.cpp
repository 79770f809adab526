// The headless bench run against devsim, both programs as they ship: each
// fault of the line ends every send one way, and the summary adds up.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <map>

namespace {

void App() {
    static int argc = 1;
    static char name[] = "bench_run_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

QString Bin(const QString &name) { return qEnvironmentVariable("MON_BINARY_DIR") + "/bin/" + name; }

struct Result {
    int exit = -1;
    QStringList lines;  // standard output
    QString err;
    std::map<QString, int> summary;  // sent, good, ... as the last line says
    int minMs = -1;
};

Result Parse(QProcess &p) {
    Result r;
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    if (r.lines.isEmpty()) return r;
    const QStringList w = r.lines.last().split(' ');
    for (int i = 0; i + 1 < w.size(); i += 2) r.summary[w[i]] = w[i + 1].toInt();
    const QRegularExpressionMatch m = QRegularExpression("response (\\d+)/").match(r.lines.last());
    if (m.hasMatch()) r.minMs = m.captured(1).toInt();
    return r;
}

struct Case {
    const char *name;
    const char *device;          // qel or hv27
    QStringList devsim;          // faults and pacing
    bool tcp;
    int count, interval;
    int reports;                 // SIGUSR1 sent during the run
    std::map<QString, int> want; // summary figures
    int exit;
    // Least response time: the reply's line time (56 ms for the Qel reply,
    // 27 for the Hv27 one at 9600 baud), with a fifth off for a loaded
    // machine that stamps the write late; the old count from the next send
    // gave 2 ms.
    int minMs = 0;
    const char *err = nullptr;   // text standard error must hold
};

Result RunCase(const Case &c) {
    App();
    QTemporaryDir dir;
    QProcess sim;
    QStringList simArgs{"--device", c.device};
    QString target;
    if (c.tcp) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        target = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        simArgs << "--tcp" << target;
    } else {
        target = dir.path() + "/line";
        simArgs << "--pty" << "--link" << target;
    }
    simArgs << c.devsim;
    sim.start(Bin("devsim"), simArgs);
    EXPECT_TRUE(sim.waitForStarted());
    // devsim says where it listens once it does.
    for (int i = 0; i < 100 && sim.readAllStandardOutput().isEmpty() && sim.readAllStandardError().isEmpty(); ++i)
        sim.waitForReadyRead(50);
    QThread::msleep(100);

    const bool hv = QByteArray(c.device) == "hv27";
    QStringList args{"--run", "--dll", Bin(hv ? "hvproto.so" : "qelproto.so"), "--command", hv ? "1001" : "1000",
                     "--count", QString::number(c.count), "--interval", QString::number(c.interval)};
    if (c.tcp)
        args << "--tcp" << target;
    else
        args << "--port" << target << "--settings" << (c.devsim.contains("--pace") ? "9600,N,8,1" : "115200,N,8,1");
    QProcess bench;
    bench.start(Bin("dllbench"), args);
    EXPECT_TRUE(bench.waitForStarted());
    for (int i = 0; i < c.reports; ++i) {
        bench.waitForFinished(c.interval + 150);
        ::kill(static_cast<pid_t>(sim.processId()), SIGUSR1);
    }
    EXPECT_TRUE(bench.waitForFinished(120000)) << c.name;
    Result r = Parse(bench);
    sim.terminate();
    sim.waitForFinished(5000);
    return r;
}

}  // namespace

TEST(BenchRun, EverySendEndsOneWayAgainstEachFault) {
    const Case cases[] = {
        {"qel clean", "qel", {}, false, 5, 200, 0, {{"good", 5}}, 0},
        {"hv clean over tcp", "hv27", {}, true, 3, 200, 0, {{"good", 3}}, 0},
        {"qel late", "qel", {"--fault", "late pause=1500"}, false, 3, 1000, 0, {{"late", 3}}, 3},
        {"hv late", "hv27", {"--fault", "late pause=1500"}, false, 2, 1000, 0, {{"late", 2}}, 3},
        {"qel split within the interval", "qel", {"--fault", "split pieces=3 pause=300"}, false, 3, 1000, 0,
         {{"good", 3}}, 0, 550},  // two pauses of 300 ms, less a loaded machine's timer grain
        {"qel the LENGTH-4000 burst", "qel", {"--fault", "noise noise=7E323030314430303037464130"}, false, 5, 200, 0,
         {{"good", 5}}, 0},
        {"hv the header burst", "hv27", {"--fault", "noise noise=2A014107F0"}, false, 5, 500, 0, {{"good", 5}}, 0},
        {"qel reports, no replies", "qel", {"--fault", "noreply cmd=0x42"}, false, 4, 500, 3,
         {{"good", 0}, {"noreply", 4}}, 3, 0, "主动上报"},
        {"qel paced 9600 at 30 ms", "qel", {"--pace", "--baud", "9600"}, false, 5, 30, 0, {{"good", 5}}, 0, 56 * 4 / 5, "短于"},
        {"hv paced 9600 at 30 ms", "hv27", {"--pace", "--baud", "9600"}, false, 5, 30, 0, {{"good", 5}}, 0, 27 * 4 / 5},
        {"qel tcp disconnect", "qel", {"--fault", "disconnect times=1"}, true, 8, 300, 0, {}, 3, 0, "重新连接"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = RunCase(c);
        const QString all = r.lines.join('\n') + "\n" + r.err;
        EXPECT_EQ(r.exit, c.exit) << all.toStdString();
        ASSERT_FALSE(r.lines.isEmpty()) << all.toStdString();
        auto s = r.summary;
        EXPECT_EQ(s["sent"], c.count) << all.toStdString();
        EXPECT_EQ(s["good"] + s["checksum"] + s["rtn"] + s["noreply"] + s["invalid"] + s["late"] + s["mismatched"] +
                      s["unsent"],
                  s["sent"]);
        for (const auto &[key, n] : c.want) EXPECT_EQ(s[key], n) << key.toStdString() << "\n" << all.toStdString();
        if (c.minMs > 0) EXPECT_GE(r.minMs, c.minMs) << all.toStdString();
        if (c.err) EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << all.toStdString();
        if (QByteArray(c.name) == "qel tcp disconnect") {
            // The link came back by itself: the last sends are good again.
            EXPECT_TRUE(r.lines[r.lines.size() - 2].startsWith("8 good")) << all.toStdString();
        }
    }
}

TEST(BenchRun, UsageAndLinkErrorsEndWithTwo) {
    App();
    const QStringList bad[] = {
        {"--run", "--dll", Bin("qelproto.so"), "--command", "1000"},                               // no link
        {"--run", "--dll", Bin("qelproto.so"), "--port", "/nonexistent/tty", "--command", "1000"},  // dead port
        {"--run", "--dll", Bin("qelproto.so"), "--tcp", "127.0.0.1:1", "--command", "1000"},        // refused
        {"--run", "--dll", Bin("qelproto.so"), "--port", "/dev/null", "--command", "9999"},         // no such command
        {"--run", "--dll", Bin("qelproto.so"), "--port", "/dev/null", "--command", "1000", "--count", "x"},
    };
    for (const QStringList &args : bad) {
        QProcess p;
        p.start(Bin("dllbench"), args);
        ASSERT_TRUE(p.waitForFinished(30000)) << args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString() << p.readAllStandardError().toStdString();
    }
}


// The run speaks the interface language on standard error; its standard
// output stays the words scripts read. Chinese is the default.
TEST(BenchRun, LanguageOfTheRun) {
    App();
    QTemporaryDir home;  // no remembered choice
    auto run = [&](const QStringList &extra, const QStringList &base) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.path());
        p.setProcessEnvironment(env);
        p.start(Bin("dllbench"), base + extra);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()));
    };
    const QStringList unknown{"--run", "--dll", Bin("qelproto.so"), "--port", "/dev/null", "--command", "9999"};
    const auto zh = run({}, unknown);
    EXPECT_EQ(zh, run({"--lang", "zh"}, unknown));
    EXPECT_TRUE(zh.second.contains(QStringLiteral("dllbench --run: 协议库没有命令 9999\n"))) << zh.second.toStdString();
    const auto en = run({"--lang", "en"}, unknown);
    EXPECT_TRUE(en.second.contains("dllbench --run: The protocol library has no command 9999\n")) << en.second.toStdString();

    // A device that does not answer: the memo's account in English.
    QTemporaryDir dir;
    const QString line = dir.path() + "/line";
    QProcess sim;
    sim.start(Bin("devsim"), {"--device", "qel", "--pty", "--link", line, "--fault", "noreply cmd=0x42"});
    ASSERT_TRUE(sim.waitForStarted());
    for (int i = 0; i < 100 && sim.readAllStandardOutput().isEmpty() && sim.readAllStandardError().isEmpty(); ++i)
        sim.waitForReadyRead(50);
    const QStringList send{"--run", "--dll", Bin("qelproto.so"), "--command", "1000", "--count", "2", "--interval",
                           "200", "--port", line, "--settings", "115200,N,8,1"};
    const auto silent = run({"--lang", "en"}, send);
    EXPECT_TRUE(silent.first.endsWith("\n") && silent.first.contains("sent 2 good 0")) << silent.first.toStdString();
    EXPECT_TRUE(silent.second.contains("No reply (waited ")) << silent.second.toStdString();
    const auto chinese = run({}, send);
    sim.terminate();
    sim.waitForFinished(5000);
    EXPECT_TRUE(chinese.second.contains(QStringLiteral("无应答（等待 "))) << chinese.second.toStdString();
    // Nothing Chinese but the library's own account of itself.
    QStringList lines = (silent.first + silent.second).split('\n');
    const qsizetype library = lines.indexOf("DLL connected!") + 1;
    ASSERT_TRUE(library > 0 && library < lines.size()) << silent.second.toStdString();
    lines.removeAt(library);
    for (const QString &l : lines)
        for (const QChar c : l) EXPECT_FALSE(c.unicode() >= 0x3000 && c.unicode() < 0xA000) << l.toStdString();
}
