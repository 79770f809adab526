/*
 * Runs one library command a given number of times against a serial port or a TCP host, without
 * any window, and returns an exit code for scripts. RunHeadless checks the options first, then
 * builds a TFormTest over real serial, TCP and timer objects with StreamPrompts in place of dialog
 * boxes. It loads the library, selects the command by its code, fills the parameters and opens the
 * link. It then drives the timed send until the count is reached and no send is still in flight.
 * Each send prints one line on out; memo lines go to err, with routine ones only under verbose.
 */
#include "headlessrun.h"

#include "ui/programfolders.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "formtest.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "ui/timer.h"

namespace bench {

namespace {

// Messages a window would show in a box go to standard error.
class StreamPrompts : public ui::IPrompts {
public:
    // Holds the stream by reference, so the stream must outlive the prompts.
    explicit StreamPrompts(QTextStream &err) : err_(err) {}
    void Message(const QString &text, const QString &, ui::Icon) override {
        // Newlines are turned into spaces so that each message takes one line of standard error.
        err_ << QString(text).replace('\n', ' ') << Qt::endl;
    }
    // Every question is answered no or cancelled, and no file name is ever given, so nothing waits
    // for a user.
    bool Confirm(const QString &, const QString &) override { return false; }
    QString OpenFile(const QString &, const QString &) override { return {}; }
    QString SaveFile(const QString &, const QString &, const QString &) override { return {}; }
    bool Input(const QString &, const QString &, QString &) override { return false; }

private:
    QTextStream &err_;
};

bool PositiveInt(const QString &text, int &out) {
    bool ok = false;
    // Trims, then parses; out is written even when parsing fails. " 5 " gives 5 and true; "0",
    // "-3" and "x" give false.
    out = text.trimmed().toInt(&ok);
    return ok && out > 0;
}

// Runs the event loop until done() holds or timeoutMs passed.
bool WaitFor(const std::function<bool()> &done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll, limit;
    // Polls the condition every 5 ms from inside the loop.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    limit.setSingleShot(true);
    // A timeout of 0 or less starts no limit, so the wait lasts until done() holds.
    if (timeoutMs > 0) limit.start(timeoutMs);
    // A condition that already holds returns without entering the loop.
    if (!done()) loop.exec();
    // Re-evaluated after the loop, so a wait that ended by timeout returns false unless the
    // condition became true meanwhile.
    return done();
}

}  // namespace

int RunHeadless(const RunOptions &o, QTextStream &out, QTextStream &err) {
    auto usage = [&](const QString &why) {
        err << "dllbench --run: " << why << Qt::endl;
        return kRunUsage;
    };
    int count = 0, interval = 0, code = 0;
    if (o.dll.isEmpty()) return usage(QCoreApplication::translate("bench::HeadlessRun", "--dll 未给出"));
    // Rejects both a run with neither --port nor --tcp and a run with both.
    if (o.port.isEmpty() == o.tcp.isEmpty()) return usage(QCoreApplication::translate("bench::HeadlessRun", "--port 和 --tcp 须给出其一"));
    if (!PositiveInt(o.command, code)) return usage(QCoreApplication::translate("bench::HeadlessRun", "命令编码\"%1\"不合法").arg(o.command));
    if (!PositiveInt(o.count, count)) return usage(QCoreApplication::translate("bench::HeadlessRun", "--count \"%1\" 须为正整数").arg(o.count));
    if (!PositiveInt(o.interval, interval)) return usage(QCoreApplication::translate("bench::HeadlessRun", "--interval \"%1\" 须为正整数").arg(o.interval));

    StreamPrompts prompts(err);
    links::SerialControl serial;
    links::TcpLink tcp;
    tcp.SetReconnect(links::TcpLink::kReconnectAttempts, links::TcpLink::kReconnectPauseMs);
    ui::QtTimer timer, replyTimer;
    BenchDeps deps;
    deps.prompts = &prompts;
    deps.serial = &serial;
    deps.tcp = &tcp;
    deps.timer = &timer;
    deps.replyTimer = &replyTimer;
    deps.appDir = ui::Folders().user;
    deps.libraryDir = ui::Folders().libraries;
    deps.writeLog = false;
    // The bench takes the deps by move, but the serial, TCP and timer objects are locals that must
    // outlive it.
    TFormTest bench(std::move(deps));
    // The memo's account of the run: what went wrong, or with --verbose all.
    // The lines' openings as the memo shows them, in the interface language.
    QStringList routinePrefixes;
    for (const char *r : {"发送码：%1", "返回码：", "响应时间：%1 ms", "命令编码为%1", "通信正常！！！", "通道数为%1"}) {
        const QString shown = QCoreApplication::translate("bench::TFormTest", r);
        // Each prefix is the translated text cut at "%1". "响应时间：%1 ms" gives "响应时间：". A text
        // without "%1" makes indexOf return -1, and left(-1) keeps the whole string.
        routinePrefixes << shown.left(shown.indexOf(QStringLiteral("%1")));
    }
    QObject::connect(&bench.memo, &ui::InfoMemo::appended, [&](const QString &line) {
        bool routine = false;
        for (const QString &r : routinePrefixes) routine = routine || line.startsWith(r);
        // Memo lines that start with a routine prefix appear only with --verbose; every other line
        // always goes to standard error.
        if (o.verbose || !routine) err << line.trimmed() << Qt::endl;
    });

    bench.ConnectDll(o.dll);
    // No agent means the library could not be used; the memo holds the reason and is printed
    // before the usage error.
    if (!bench.Agent()) {
        err << bench.memo.Text() << Qt::endl;
        return usage(QCoreApplication::translate("bench::HeadlessRun", "协议库 %1 不能使用").arg(o.dll));
    }
    int line = -1;
    // Looks up the row whose code matches. The loop does not stop early, so if two rows share a
    // code the last one wins.
    for (int i = 0; i < bench.commands.RowCount(); ++i)
        if (bench.CodeTable()[static_cast<size_t>(i)] == code) line = i;
    if (line < 0) return usage(QCoreApplication::translate("bench::HeadlessRun", "协议库没有命令 %1").arg(code));
    bench.SelectCommand(line);
    if (!o.params.isEmpty()) {
        const QStringList values = o.params.split(',');
        // The first parameter row is not a value slot, so values go to rows 1 onward in column 1.
        // "5,,7" sets rows 1 and 3 and keeps row 2's default. More values than RowCount-1 is a
        // usage error.
        if (values.size() > bench.params.RowCount() - 1)
            return usage(QCoreApplication::translate("bench::HeadlessRun", "命令 %1 只有 %2 个参数").arg(code).arg(bench.params.RowCount() - 1));
        for (int i = 0; i < values.size(); ++i)
            if (!values[i].trimmed().isEmpty()) bench.params.SetCell(1, i + 1, values[i].trimmed());
    }
    bench.in.address = o.address;
    // The parsed number is written back, so " 0100" reaches the bench as "100".
    bench.in.interval = QString::number(interval);

    if (!o.port.isEmpty()) {
        bench.in.transport = kSerial;
        bench.in.port = o.port;
        bench.in.settings = o.settings;
        if (!links::SerialSettings::Parse(o.settings)) return usage(QCoreApplication::translate("bench::HeadlessRun", "串口参数\"%1\"不合法").arg(o.settings));
        bench.OpenPort();
        if (!bench.PortOpenFlag()) return kRunUsage;
    } else {
        // The last colon splits host from port, so a host containing colons stays whole.
        // "dev:4001" gives host "dev" and port "4001". A missing colon, or one at position 0
        // (empty host), is rejected.
        const qsizetype colon = o.tcp.lastIndexOf(':');
        if (colon <= 0) return usage(QCoreApplication::translate("bench::HeadlessRun", "--tcp \"%1\" 须为 HOST:PORT").arg(o.tcp));
        bench.in.transport = kTcp;
        bench.in.ip = o.tcp.left(colon);
        bench.in.tcpPort = o.tcp.mid(colon + 1);
        bench.OpenPort();
        if (!bench.PortOpenFlag()) return kRunUsage;
        // Waits up to 10 s for the link either to open or to report Failed; up is false when the
        // time ran out.
        const bool up = WaitFor([&] { return tcp.IsOpen() || tcp.State() == links::LinkState::Failed; }, 10000);
        if (!up || !tcp.IsOpen()) {
            err << QCoreApplication::translate("bench::HeadlessRun", "连接 %1 失败：%2").arg(o.tcp, tcp.LastError()) << Qt::endl;
            return kRunUsage;
        }
    }

    // One line per send: the cycle number, the outcome key, and the response time in ms only when
    // it is not negative.
    bench.onCycleEnd = [&](int cycle, Outcome oc, qint64 rt) {
        out << cycle << ' ' << OutcomeKey(oc);
        if (rt >= 0) out << ' ' << rt << " ms";
        out << Qt::endl;
    };
    bench.StartTimed();
    bench.TimerTick();  // the first send at once, the rest at the interval
    // No time limit. Once the count is reached the timer is stopped, but the wait continues until
    // the bench is idle and no send is pending, so the last reply is still counted.
    WaitFor([&] {
        if (bench.SendCount() >= count && bench.TimedRunning()) bench.StopTimed();
        return bench.SendCount() >= count && !bench.Busy() && !bench.SendPending();
    }, 0);
    bench.StopTimed();

    int sum = 0;
    // The total sums every outcome below kCount, not only the kinds printed.
    for (int i = 0; i < static_cast<int>(Outcome::kCount); ++i) sum += bench.OutcomeCount(static_cast<Outcome>(i));
    auto n = [&](Outcome oc) { return bench.OutcomeCount(oc); };
    out << "sent " << sum << " good " << n(Outcome::Good) << " checksum " << n(Outcome::BadChecksum) << " rtn "
        << n(Outcome::ErrorRtn) << " noreply " << n(Outcome::NoReply) << " invalid " << n(Outcome::Invalid) << " late "
        << n(Outcome::Late) << " mismatched " << n(Outcome::Mismatched) << " unsent " << n(Outcome::Unsent)
        << " response ";
    // A negative average means no response time was recorded, which prints "-/-/-".
    if (bench.AvgResponseMs() >= 0)
        out << bench.MinResponseMs() << '/' << bench.AvgResponseMs() << '/' << bench.MaxResponseMs();
    else
        out << "-/-/-";
    out << " ms" << Qt::endl;
    // The run succeeds only if exactly count sends were made and all were good. Count 5 with 5
    // good returns kRunAllGood; 4 good and 1 no-reply returns kRunFailures.
    const bool allGood = sum == count && n(Outcome::Good) == count;
    // Cleared before Shutdown, so shutting down cannot print more cycle lines through the captured
    // stream.
    bench.onCycleEnd = nullptr;
    bench.Shutdown();
    return allGood ? kRunAllGood : kRunFailures;
}

}  // namespace bench
