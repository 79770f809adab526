// The headless run on fakes: exit codes, printed lines, grid files.
#include <QFile>
#include <QTemporaryDir>

#include "fixture.h"
#include "headless.h"
#include "kit/clock.h"

using namespace contest;

namespace {
// A console whose fixture leaves the link closed, so the run's Start opens it itself; out and err
// collect the printed lines, and finished stays -1 until onFinished reports an exit code.
struct HeadlessFixture {
    Console c{false};
    QStringList out, err;
    int finished = -1;
    std::unique_ptr<console::HeadlessRun> run;
    HeadlessFixture() {
        run = std::make_unique<console::HeadlessRun>(
            *c.core, [this](const QString &l) { out << l; }, [this](const QString &l) { err << l; });
        run->onFinished = [this](int code) { finished = code; };
    }
};
// Options for a TCP run with the script given as text; address "1" matches the address that
// ReplyFrame and Request use by default.
console::RunOptions TcpOptions() {
    console::RunOptions o;
    o.scriptSource = "-";
    o.tcp = "127.0.0.1:1024";
    o.address = "1";
    return o;
}
}  // namespace

TEST(Headless, ArgumentsAreCheckedBeforeAnythingOpens) {
    struct Case {
        QStringList args;
        const char *error;  // empty: accepted
    } cases[] = {
        {{"--run", "-", "--port", "/dev/ttyUSB0"}, ""},
        {{"--run", "f.txt", "--tcp", "10.0.0.5:9000", "--baud", "115200", "--dump-grids", "d"}, ""},
        {{"--run", "-"}, "之一"},
        {{"--run", "-", "--port", "a", "--tcp", "h:1"}, "之一"},
        {{"--run", "-", "--tcp", "host"}, "HOST:PORT"},
        {{"--run", "-", "--tcp", "host:99999"}, "HOST:PORT"},
        {{"--run", "-", "--port", "a", "--address", "x1"}, "不是数字"},
        {{"--run", "-", "--port"}, "需要一个值"},
        {{"--run", "-", "--port", "a", "--fast"}, "无法识别的参数"},
        {{"--port", "a"}, "--run"},
    };
    // A case whose error text is "" must parse; any other case must fail with a message containing
    // that text.
    for (const Case &k : cases) {
        console::RunOptions o;
        QString error;
        const bool ok = console::ParseRunArgs(k.args, o, error);
        EXPECT_EQ(ok, *k.error == 0) << k.args.join(' ').toStdString() << ": " << error.toStdString();
        if (!ok) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(k.error))) << error.toStdString();
        }
    }
    // Line breaks and leading spaces between steps are dropped, so the two lines
    // "1-1-2-0x4200-a-;" and "  3-1-;" join into one script.
    EXPECT_EQ(console::ScriptFromText("1-1-2-0x4200-a-;\r\n  3-1-;\n"), QStringLiteral("1-1-2-0x4200-a-;3-1-;"));
}

TEST(Headless, PrintPromptsPutMessagesOnLinesOfTheirOwn) {
    QStringList out;
    console::PrintPrompts p([&](const QString &l) { out << l; });
    p.Message(QStringLiteral("返回码：CID2无效"));
    // Printed prompts answer every question with no, and the question is printed as a message
    // line.
    EXPECT_FALSE(p.Confirm(QStringLiteral("继续？")));
    EXPECT_EQ(out, (QStringList{QStringLiteral("[消息] 返回码：CID2无效"), QStringLiteral("[消息] 继续？")}));
}

TEST(Headless, AnsweredScriptEndsWithZero) {
    HeadlessFixture r;
    ASSERT_TRUE(r.run->Start(TcpOptions(), QStringLiteral("1-1-2-0x4D00-获取时间-;\n5-完成-;\n")));
    EXPECT_EQ(r.out.value(0), QStringLiteral("[000] - SOCK连接成功"));
    // The first tick sends 0x4D, the reply arrives, and the second tick reaches the message step
    // "完成", which ends the run with 0.
    r.c.Tick();
    r.c.Receive(ReplyFrame(0, "07DE"));
    r.c.Tick();
    EXPECT_EQ(r.finished, 0);
    EXPECT_EQ(r.c.prompts.Messages(), (QStringList{QStringLiteral("SOCK连接成功"), QStringLiteral("完成")}));
    // The sent frame is printed without its last byte, hence chopped(1).
    EXPECT_EQ(r.out.value(2), QStringLiteral("[002] - 发送码：") + QString::fromLatin1(Request(0x4D).chopped(1)));
    // Only the session's figures on stderr.
    ASSERT_EQ(r.err.size(), 1);
    EXPECT_TRUE(r.err[0].startsWith(QStringLiteral("monconsole: 发送 1  应答 1  无应答 0"))) << r.err[0].toStdString();
}

TEST(Headless, AStepOutOfAttemptsEndsWithThree) {
    HeadlessFixture r;
    ASSERT_TRUE(r.run->Start(TcpOptions(), QStringLiteral("1-2-2-0x4200-a-;1-1-2-0x4300-b-;")));
    for (int i = 0; i < 3; ++i) r.c.Tick();  // two sends of 0x42, then dropped
    r.c.Tick();                               // 0x43
    r.c.Receive(ReplyFrame(0));
    r.c.Tick();
    // One dropped step decides the exit code, even though the step after it was answered.
    EXPECT_EQ(r.finished, 3);
    ASSERT_EQ(r.err.size(), 2);
    // The dropped step is quoted with its attempt count used up: 1-2-… is shown as 1-0-….
    EXPECT_EQ(r.err[0], QStringLiteral("monconsole: 已放弃（发送次数用完，无应答）：a  1-0-2-0x4200-a-;"));
    EXPECT_TRUE(r.err[1].contains(QStringLiteral("发送 3  应答 1  无应答 2"))) << r.err[1].toStdString();
}

TEST(Headless, ALinkThatFailsEndsWithTwo) {
    HeadlessFixture r;
    r.c.tcp.failOpen = true;
    // A link that cannot open makes Start return false and finish at once with 2.
    EXPECT_FALSE(r.run->Start(TcpOptions(), QStringLiteral("1-1-2-0x4200-a-;")));
    EXPECT_EQ(r.finished, 2);
    EXPECT_EQ(r.err.size(), 2) << "the link's reason, then the figures";

    HeadlessFixture w;
    ASSERT_TRUE(w.run->Start(TcpOptions(), QStringLiteral("1-1-2-0x4200-a-;")));
    // A write failure on the first tick also ends the run with 2.
    w.c.tcp.failWrite = true;
    w.c.Tick();
    EXPECT_EQ(w.finished, 2);
}

TEST(Headless, OnlyTheGridsTheRunWroteAreDumped) {
    QTemporaryDir dir;
    HeadlessFixture r;
    console::RunOptions o = TcpOptions();
    o.dumpDir = dir.filePath("grids");
    // The handler for 0xFC00 fills one cell of one grid, so that grid is the only one the run
    // changes and the only file dumped.
    r.c.core->dispatcher->Register(0xFC00, [&](const QByteArray &) {
        r.c.st().Grid("rzstrngrdParameterConfigure")->SetCell(2, 2, QStringLiteral("通道\t名"));
        return true;
    });
    ASSERT_TRUE(r.run->Start(o, QStringLiteral("1-1-2-0xFC00-获取配置表-0x40-34302C-;")));
    r.c.Tick();
    // A reply with INFO "01" to the script's 0xFC00 step makes the dispatcher call the handler
    // above.
    r.c.Receive(ReplyFrame(0, "01"));
    r.c.Tick();
    ASSERT_EQ(r.finished, 0);
    EXPECT_EQ(QDir(o.dumpDir).entryList(QDir::Files), QStringList{"rzstrngrdParameterConfigure.tsv"});
    QFile f(QDir(o.dumpDir).filePath("rzstrngrdParameterConfigure.tsv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split('\n');
    EXPECT_EQ(rows[0], QStringLiteral("序号\t原始名称\t字符串\t单位\t实际名称"));
    // The tab in the cell at column 2, row 2 is written as a space, so the row keeps its five
    // columns.
    EXPECT_EQ(rows[2], QStringLiteral("序号 2\t\t通道 名\t\t")) << "a tab inside a cell would shift the columns";
}

// A script the console cannot read as steps sends nothing and ends with 2,
// saying why; a command word that is no number is named.
TEST(Headless, AScriptWithNoCommandStepOrABadWordEndsWithTwo) {
    // Each case must fail in Start before the link opens; only the last case has a valid first
    // step, and its message names the second step by number.
    struct Case {
        const char *script;
        const char *says;
    } cases[] = {
        {"hello world", "没有可识别的命令步骤"},
        {"9-1-;", "没有可识别的命令步骤"},
        {"5-完成-;\n", "没有可识别的命令步骤"},
        {"", "没有可识别的命令步骤"},
        {"1-3-2-0x4200-a-;1-3-2-0xZZ00-x-;", "第2步的命令字无效：“0xZZ00”"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.script);
        HeadlessFixture r;
        EXPECT_FALSE(r.run->Start(TcpOptions(), QString::fromUtf8(k.script)));
        EXPECT_TRUE(r.run->Finished());
        EXPECT_EQ(r.run->ExitCode(), 2);
        ASSERT_EQ(r.err.size(), 1);
        EXPECT_TRUE(r.err[0].contains(QString::fromUtf8(k.says))) << r.err[0].toStdString();
        // No frame was written and nothing was printed on stdout, since the link never opened.
        EXPECT_TRUE(r.c.tcp.writes.isEmpty());
        EXPECT_TRUE(r.out.isEmpty()) << "the link was not even opened";
    }
    // A script whose command word lacks 0x still counts as valid, so ScriptProblem returns no
    // text.
    EXPECT_TRUE(console::ScriptProblem(QStringLiteral("3-1-;1-1-2-4200-a-;")).isEmpty()) << "a decimal word is a word";
}

namespace {
// A clock the test moves by hand; it is installed through SetMonotonicClock and removed at the end
// so later tests use the real clock.
int64_t g_now = 0;
int64_t Now() { return g_now; }
}  // namespace

// Long work prints a progress line on stderr at most once a second, and
// its last line when it ends; without a terminal (the default here) none.
TEST(Headless, ProgressLinesAtMostOnceASecond) {
    kit::SetMonotonicClock(&Now);
    g_now = 0;
    for (bool terminal : {true, false}) {
        SCOPED_TRACE(terminal);
        HeadlessFixture r;
        r.run->progressLines = terminal;
        console::ProgressModel &p = r.c.st().progress;
        console::ProgressModel::Job j;
        j.title = QStringLiteral("读取历史记录");
        j.unit = QStringLiteral("条");
        p.Begin(j);
        // Twenty-five items 100 ms apart: the line at 1000 ms shows 10 items, the one at 2000 ms
        // shows 20, and the last line shows all 25 of the 50 given to Expect.
        for (int i = 0; i < 25; ++i) {
            g_now += 100;
            p.Add();
        }
        p.Expect(50);
        p.Finish();
        const QStringList lines = r.err;
        if (!terminal) {
            EXPECT_TRUE(lines.isEmpty());
            continue;
        }
        // At 0 ms (begin), 1000, 2000 ms, then the end.
        ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("monconsole: 读取历史记录：0 条  已用 00:00"));
        EXPECT_EQ(lines[1], QStringLiteral("monconsole: 读取历史记录：10 条  已用 00:01"));
        EXPECT_EQ(lines[3], QStringLiteral("monconsole: 读取历史记录：25 / 50 条  已用 00:02  已完成"));
    }
    kit::SetMonotonicClock(nullptr);
}

// Steps of a job are counted as the runner takes them; steps a step put in
// raise the total; the end makes the count whole.
TEST(Progress, StepsAndDurations) {
    int64_t now = 0;
    // The model reads the time from the lambda, so the test sets the elapsed time through now.
    console::ProgressModel p([&] { return now; });
    console::ProgressModel::Job j;
    j.title = QStringLiteral("一键操作");
    j.unit = QStringLiteral("步");
    j.count = console::ProgressModel::Count::Steps;
    // Every step counts toward the total, the message step included: 2 here.
    j.total = console::ProgressModel::StepsIn(QStringLiteral("1-1-2-0xFE00-a-;5-ok-;"));
    EXPECT_EQ(j.total, 2);
    bool stopped = false;
    j.stop = [&] { stopped = true; };
    p.Begin(j);
    p.ScriptNow(QStringLiteral("1-1-2-0xFE00-a-;5-ok-;"));
    EXPECT_EQ(p.Done(), 0);
    // The block write's step made way for its blocks.
    p.ScriptNow(QStringLiteral("1-200-2-0xFE01-b-01-;1-200-2-0xFE01-b-02-;5-ok-;"));
    EXPECT_EQ(p.Done(), 0);
    EXPECT_EQ(p.Total(), 3);
    now = 4000;
    p.ScriptNow(QStringLiteral("1-200-2-0xFE01-b-02-;5-ok-;"));
    EXPECT_EQ(p.Done(), 1);
    // One step done in 4000 ms with two left gives 2 × 4000 = 8000 ms remaining.
    EXPECT_EQ(p.RemainingMs(), 8000);
    p.Add();  // items are not steps: only the script counts here
    p.ScriptNow(QStringLiteral("5-ok-;"));
    EXPECT_EQ(p.Done(), 2);
    // The job ends only when the driver it counts by, the runner, goes idle; that end raises the
    // done count to the total, 3 of 3, which gives 1000 per mille.
    p.DriverIdle(console::ProgressModel::Driver::Queue);
    EXPECT_TRUE(p.Active()) << "another driver's idle ends nothing";
    p.DriverIdle(console::ProgressModel::Driver::Runner);
    EXPECT_FALSE(p.Active());
    EXPECT_EQ(p.Done(), p.Total());
    EXPECT_EQ(p.Permille(), 1000);
    EXPECT_FALSE(stopped) << "an end is no stop";

    p.Begin(j);
    // Stop runs the job's stop callback and leaves the done count below the total.
    p.Stop();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(p.Stopped());
    EXPECT_LT(p.Done(), p.Total()) << "a stop keeps the count where it was";

    // Durations below one second round down to 00:00 and negative ones also show 00:00; from one
    // hour on, hours appear unpadded, so 3723000 ms is 1:02:03.
    for (auto [ms, text] : std::vector<std::pair<int64_t, const char *>>{
             {0, "00:00"}, {999, "00:00"}, {61000, "01:01"}, {3599000, "59:59"}, {3723000, "1:02:03"}, {-5, "00:00"}})
        EXPECT_EQ(console::ProgressModel::Duration(ms), QString::fromLatin1(text)) << ms;
}
