// Runs without a window in English: the memo, the figures and the summaries
// speak English, while every file written (the grids a run dumps, the batch
// report) holds the same bytes as in Chinese.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "assembly.h"
#include "batchrun.h"
#include "devsim/device.h"
#include "devsim/qel.h"
#include "devsim/simulator.h"
#include "headless.h"
#include "kit/safefile.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"
#include "targets.h"
#include "ui/language.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"
#include "ui/testloop.h"

namespace {

// If MON_BINARY_DIR is unset, this becomes just "/bin".
const QString kProgramDir = qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin");
const QString kScript = QStringLiteral(
    "1-1-2-0x4200-获取定点数模拟量数据-;1-1-2-0x4300-获取开关量状态-;1-2-2-0x4400-获取告警状态-;");

// The static downcast is valid only because the assembly's timer factory below makes nothing but
// ManualTimer objects.
ui::ManualTimer &M(ui::ITimer &t) { return static_cast<ui::ManualTimer &>(t); }

// The device's replies, as they leave it.
struct Wire : devsim::Line {
    std::string out;
    void Send(int64_t, std::string bytes, std::string) override { out += bytes; }
    void Hangup(int64_t) override {}
    void Log(const std::string &) override {}
};

struct Outcome {
    QStringList out, err;
    int exit = -1;
    // std::map keeps the files sorted by name, so comparing two outcomes compares both the names
    // and the bytes.
    std::map<QString, QByteArray> files;  // the dumped grids by name
};

// A headless run of kScript with every page, on manual timers, against the
// collector in this process; the alarm request goes unanswered.
Outcome HeadlessRun(const QString &dumpDir) {
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    links::FakeLink tcp;
    // Every timer the assembly asks for is a ManualTimer, so time moves only when the pump loop
    // below fires one.
    console::ConsoleAssembly a({.programDir = kProgramDir,
                                .prompts = &prompts,
                                .timers = [] { return std::unique_ptr<ui::ITimer>(new ui::ManualTimer); },
                                .serial = &serial,
                                .tcp = &tcp});
    devsim::QelDevice device;
    Wire wire;
    device.Attach(&wire);
    std::string error;
    // The armed fault makes the device stay silent for command 0x44, the third step of kScript.
    // That step therefore runs out of attempts, and the test expects such a run to exit with 3.
    device.Faults().Arm(*devsim::ParseFault("noreply cmd=0x44", &error));

    Outcome o;
    console::HeadlessRun run(
        a.core, [&](const QString &l) { o.out << l; }, [&](const QString &l) { o.err << l; });
    run.onFinished = [&](int code) { o.exit = code; };
    console::RunOptions options;
    options.tcp = QStringLiteral("127.0.0.1:4001");
    options.address = QStringLiteral("1");
    options.dumpDir = dumpDir;
    EXPECT_TRUE(run.Start(options, kScript));
    qsizetype heard = 0;
    // Each round of the pump fires the runner's timer and then the write-pause timer until it has
    // nothing left to fire. It feeds the device every TCP write not yet heard, and injects any
    // reply before firing the assembler timer that builds frames from it. heard makes each write
    // reach the device once. The loop stops when onFinished sets exit, or after 40 rounds.
    for (int i = 0; i < 40 && o.exit < 0; ++i) {
        M(a.core.runner->Timer()).Fire();
        while (M(a.core.link->PauseTimer()).Fire()) {
        }
        for (; heard < tcp.writes.size(); ++heard) device.OnBytes(tcp.writes[heard].toStdString(), 0);
        if (!wire.out.empty()) {
            // std::exchange hands the bytes over and empties wire.out at once, so no reply is
            // injected twice.
            tcp.Inject(QByteArray::fromStdString(std::exchange(wire.out, {})));
            M(a.core.link->AssemblerTimer()).Fire();
        }
    }
    // The grids the run dumped are read back after it ends; a file that cannot be opened is a test
    // failure.
    for (const QString &name : QDir(dumpDir).entryList(QDir::Files)) {
        QFile f(QDir(dumpDir).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        o.files[name] = f.readAll();
    }
    return o;
}

// A batch of two collectors over TCP; the report's text and the summaries.
struct BatchOutcome {
    QStringList out;
    QString log;
    QStringList report;  // CSV lines, the timings cut off
};

BatchOutcome BatchRun(const QString &dir) {
    std::vector<std::unique_ptr<devsim::Simulator>> sims;
    QString targets;
    for (const char *name : {"rack1", "rack2"}) {
        devsim::Options d;
        d.transport = devsim::TransportKind::Tcp;
        d.log = [](const std::string &) {};
        std::string err;
        sims.push_back(devsim::Simulator::Start(d, &err));
        EXPECT_TRUE(sims.back()) << err;
        // When a simulator fails to start, an empty outcome is returned, and the comparisons in
        // the test then fail as well.
        if (!sims.back()) return {};
        targets += QStringLiteral("%1 tcp 127.0.0.1:%2 1\n").arg(QString::fromLatin1(name)).arg(sims.back()->TcpPort());
    }
    console::batch::BatchOptions o;
    o.script = QStringLiteral("1-1-2-0x4200-获取定点数模拟量数据-;1-1-2-0x4300-获取开关量状态-;");
    o.reportPath = QDir(dir).filePath(QStringLiteral("report.csv"));
    o.programDir = kProgramDir;
    BatchOutcome b;
    console::batch::BatchRun run(console::batch::ParseTargets(targets).targets, o,
                                 [&](const QString &l) { b.out << l; }, [&](const QString &l) { b.out << l; });
    EXPECT_TRUE(run.Start());
    // Waits up to 30000 ms for both targets; the exit code must then report that all of them
    // succeeded.
    EXPECT_TRUE(ui::testloop::Until([&] { return run.Finished(); }, 30000));
    EXPECT_EQ(run.ExitCode(), console::batch::BatchRun::kAllOk) << b.out.join(QLatin1Char('\n')).toStdString();
    QFile log(run.LogPath(QStringLiteral("rack1")));
    if (log.open(QIODevice::ReadOnly)) b.log = QString::fromUtf8(log.readAll());
    QFile report(o.reportPath);
    EXPECT_TRUE(report.open(QIODevice::ReadOnly));
    // mean_ms, max_ms and seconds differ between any two runs.
    for (const QString &line : QString::fromUtf8(report.readAll()).split(QLatin1Char('\n')))
        b.report << line.section(QLatin1Char(','), 0, 6);
    return b;
}

// Matches by substring, so a prefix such as a timestamp before the text does not matter.
bool HasLine(const QStringList &lines, const QString &part) {
    return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); });
}

TEST(EnglishRun, SpeaksEnglishAndWritesTheSameFiles) {
    // One application serves both halves of the test. Installing English at the line below affects
    // only the runs that come after it.
    QCoreApplication &app = ui::testloop::App();
    QTemporaryDir dir;
    const Outcome zh = HeadlessRun(dir.filePath(QStringLiteral("zh")));
    const BatchOutcome zhBatch = BatchRun(dir.filePath(QStringLiteral("zhbatch")));
    // The writer fails while Chinese is still the language, so its stored error text is the
    // Chinese one checked at the end.
    kit::SafeWriter zhWriter(dir.filePath(QStringLiteral("no/such/folder/x")).toStdString());
    EXPECT_FALSE(zhWriter.Open());

    const QStringList problems = ui::InstallLanguage(app, ui::Language::English, ui::TranslationsFolder());
    ASSERT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    const Outcome en = HeadlessRun(dir.filePath(QStringLiteral("en")));
    const BatchOutcome enBatch = BatchRun(dir.filePath(QStringLiteral("enbatch")));

    // The same run: the same exit, as many lines, the same files.
    EXPECT_EQ(zh.exit, 3);
    // Only the language differs between the two runs, so the exit code, the number of output lines
    // and the dumped files must all match.
    EXPECT_EQ(en.exit, zh.exit);
    EXPECT_EQ(en.out.size(), zh.out.size());
    ASSERT_FALSE(zh.files.empty()) << "the run wrote grids";
    EXPECT_EQ(en.files, zh.files) << "the dumped grids are data, whatever the language";
    EXPECT_EQ(enBatch.report, zhBatch.report);
    // The header row has exactly seven fields, which is why each report line was cut to fields 0
    // through 6.
    ASSERT_EQ(zhBatch.report.value(0), QStringLiteral("name,result,failed_step,steps_answered,attempts,no_answer,bad_frames"));

    // Each row names a list from the Chinese runs, a text expected in it, and the English text
    // expected in the matching English list instead.
    struct Said {
        const QStringList &lines;
        const char *zh, *en;
    } said[] = {
        {zh.out, "发送码：", "Sent: "},
        {zh.out, "返回码：", "Received: "},
        // The console's own step names are shown translated; the script keeps them.
        {zh.out, "] - 获取告警状态", "] - Get alarm states"},
        {zh.out, "第1次发送无应答：获取告警状态", "No reply to attempt 1: Get alarm states"},
        {zh.err, "monconsole: 已放弃（发送次数用完，无应答）：获取告警状态", "monconsole: given up (attempts used up, no reply): Get alarm states"},
        {zh.err, "monconsole: 发送 4  应答 2  无应答 2", "monconsole: Sent 4  answered 2  no reply 2"},
        {zhBatch.out, "rack1: ok  应答 2  发送 2  无应答 0", "rack1: ok  answered 2  sent 2  no reply 0"},
        {zhBatch.out, "报告：", "Report: "},
    };
    for (const Said &s : said) {
        const QString chinese = QString::fromUtf8(s.zh), english = QString::fromUtf8(s.en);
        EXPECT_TRUE(HasLine(s.lines, chinese)) << s.zh;
        // The lists are told apart by address, since s.lines refers to zh.out, zh.err or
        // zhBatch.out. Any list other than the first two is matched to enBatch.out.
        const QStringList &enLines = &s.lines == &zh.out ? en.out : &s.lines == &zh.err ? en.err : enBatch.out;
        EXPECT_TRUE(HasLine(enLines, english)) << s.en << "\n" << enLines.join(QLatin1Char('\n')).toStdString();
        // It is not enough that the English text appears: the Chinese one must be gone from the
        // English run.
        EXPECT_FALSE(HasLine(enLines, chinese)) << s.zh;
    }
    // The target's log records the memo as shown.
    EXPECT_TRUE(zhBatch.log.contains(QStringLiteral("发送码："))) << zhBatch.log.toStdString();
    // The per-target log records the memo in whatever language was installed when the batch ran.
    EXPECT_TRUE(enBatch.log.contains(QStringLiteral("Sent: "))) << enBatch.log.toStdString();

    // kit's messages cross into the language installed.
    kit::SafeWriter enWriter(dir.filePath(QStringLiteral("no/such/folder/x")).toStdString());
    // The same failure under English must now produce kit's English message, while the earlier
    // writer keeps its Chinese one.
    EXPECT_FALSE(enWriter.Open());
    EXPECT_TRUE(QString::fromStdString(zhWriter.Error()).contains(QStringLiteral("无法创建临时文件")))
        << zhWriter.Error();
    EXPECT_TRUE(QString::fromStdString(enWriter.Error()).contains(QStringLiteral("cannot create the temporary file")))
        << enWriter.Error();
}

// Both the "--lang x" and the "--lang=x" forms are accepted. An unknown value and a missing value
// are both refused.
TEST(EnglishRun, LanguageArgument) {
    struct Case {
        QStringList args;
        bool ok;
    } cases[] = {
        {{"--run", "-", "--port", "/dev/null", "--lang", "zh"}, true},
        {{"--lang=zh", "--run", "-", "--tcp", "h:1"}, true},
        {{"--run", "-", "--port", "/dev/null", "--lang", "fr"}, false},
        {{"--run", "-", "--port", "/dev/null", "--lang"}, false},
    };
    for (const Case &c : cases) {
        console::RunOptions o;
        QString error;
        EXPECT_EQ(console::ParseRunArgs(c.args, o, error), c.ok) << c.args.join(' ').toStdString();
        // The error text mentions --lang exactly when parsing fails, and is silent about it when
        // parsing succeeds.
        EXPECT_EQ(error.contains(QStringLiteral("--lang")), !c.ok) << error.toStdString();
    }
    EXPECT_TRUE(console::UsageText().contains(QStringLiteral("--lang en|zh")));
}

#ifdef MONCONSOLE_PATH
// The program itself: a run and a batch refuse bad input in the language asked.
TEST(EnglishRun, TheProgramTakesLang) {
    QTemporaryDir dir;
    const QString targets = dir.filePath(QStringLiteral("targets.txt"));
    QFile t(targets);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("rack1 udp 10.0.0.5:4001 1\n");
    t.close();
    struct Case {
        QStringList args;
        const char *says;
    } cases[] = {
        {{"--run", "-", "--port", "/nonexistent/tty", "--lang", "en"}, "The script holds no command step"},
        {{"--run", "-", "--port", "/nonexistent/tty"}, "脚本中没有可识别的命令步骤"},
        {{"--run", "-", "--port", "/nonexistent/tty", "--lang", "xx"}, "--lang 只接受 en 或 zh"},
        {{"--run", "-", "--targets", targets, "--lang=en"}, "Line 1: connection \"udp\" must be tcp or serial"},
    };
    // Each case starts the real program with "hello\n" on standard input as the script ("-"). It
    // expects exit code 2 and the given message on standard error. The case without --lang expects
    // Chinese, so Chinese is the default.
    for (const Case &c : cases) {
        QProcess p;
        p.start(QStringLiteral(MONCONSOLE_PATH), c.args);
        p.write("hello\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 2) << c.says;
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
    }
}
#endif

}  // namespace
