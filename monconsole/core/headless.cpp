/*
 * Runs a step script without a window. ParseRunArgs checks the command line, applying any --lang
 * first so that its own errors are translated, while ScriptFromText and ScriptProblem join and
 * check the script text. HeadlessRun ties the core's callbacks to its output sinks. After
 * construction, Start writes the options into the boxes, opens the link and hands the script to
 * the runner. The runner going idle, a link error or Stop then leads to Finish, which fixes the
 * exit code once, prints the counters and dumps the touched grids.
 */
#include "headless.h"


#include <QDir>
#include <QFile>
#include <cstdio>
#include <optional>
#include <unistd.h>

#include "stepnames.h"
#include "kit/clock.h"

#include "ui/files.h"
#include "ui/language.h"
#include "ui/stopsignals.h"

namespace console {

// A later --lang overrides an earlier one, and scanning stops at the first value that is no
// language; a --lang given last gets an empty value. The translation is installed only when it
// differs from the current language, and install problems are printed to stderr without failing
// the call.
bool UseRunLanguage(const QStringList &args, QString &error) {
    std::optional<ui::Language> lang;
    QString value;
    bool given = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--lang")) value = args.value(i + 1);
        else if (args[i].startsWith(QLatin1String("--lang="))) value = args[i].mid(7);
        else continue;
        given = true;
        lang = ui::ParseLanguage(value);
        if (!lang) break;
    }
    if (!given) return true;
    if (!lang) {
        error = QCoreApplication::translate("console::Run", "--lang 只接受 en 或 zh，而不是“%1”").arg(value);
        return false;
    }
    if (QCoreApplication *app = QCoreApplication::instance(); app && *lang != ui::CurrentLanguage())
        for (const QString &problem : ui::InstallLanguage(*app, *lang, ui::TranslationsFolder()))
            std::fprintf(stderr, "monconsole: %s\n", problem.toUtf8().constData());
    return true;
}

bool ParseRunArgs(const QStringList &args, RunOptions &o, QString &error) {
    if (!UseRunLanguage(args, error)) return false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // --lang and its value were already handled by UseRunLanguage, so they are skipped here.
        if (a.startsWith(QLatin1String("--lang="))) continue;
        if (a == QLatin1String("--lang")) {
            ++i;
            continue;
        }
        // Takes the next argument as the option's value; an option with nothing after it is a
        // usage error.
        auto value = [&](QString &into) {
            if (i + 1 >= args.size()) {
                error = QCoreApplication::translate("console::Run", "%1 需要一个值").arg(a);
                return false;
            }
            into = args[++i];
            return true;
        };
        bool ok = true;
        if (a == QLatin1String("--run")) ok = value(o.scriptSource);
        else if (a == QLatin1String("--port")) ok = value(o.port);
        else if (a == QLatin1String("--tcp")) ok = value(o.tcp);
        else if (a == QLatin1String("--baud")) ok = value(o.baud);
        else if (a == QLatin1String("--address")) ok = value(o.address);
        else if (a == QLatin1String("--interval")) ok = value(o.interval);
        else if (a == QLatin1String("--dump-grids")) ok = value(o.dumpDir);
        else {
            error = QCoreApplication::translate("console::Run", "无法识别的参数：%1").arg(a);
            return false;
        }
        if (!ok) return false;
    }
    if (o.scriptSource.isEmpty()) {
        error = QCoreApplication::translate("console::Run", "须给出 --run 文件（或 - 表示标准输入）");
        return false;
    }
    // Exactly one link is required: giving neither or both is refused.
    if (o.port.isEmpty() == o.tcp.isEmpty()) {
        error = QCoreApplication::translate("console::Run", "须给出 --port 路径 和 --tcp 主机:端口 之一（只能一个）");
        return false;
    }
    bool num = true;
    if (!o.tcp.isEmpty()) {
        // The last colon splits host from port, so "host:502" passes, while ":502" (colon at 0),
        // "host:0" and "host:70000" fail.
        const int colon = static_cast<int>(o.tcp.lastIndexOf(QLatin1Char(':')));
        const int port = colon > 0 ? o.tcp.mid(colon + 1).toInt(&num) : -1;
        if (colon <= 0 || !num || port <= 0 || port > 65535) {
            error = QCoreApplication::translate("console::Run", "--tcp 须为 主机:端口（HOST:PORT），而不是 %1").arg(o.tcp);
            return false;
        }
    }
    // These need only read as decimal ints through toInt, so a hex value such as 0x10 is refused
    // here even though ReadNumber would accept it.
    for (const QString *n : {&o.baud, &o.address, &o.interval}) {
        if (!n->isEmpty()) {
            n->toInt(&num);
            if (!num) {
                error = QCoreApplication::translate("console::Run", "不是数字：%1").arg(*n);
                return false;
            }
        }
    }
    return true;
}

QString ScriptFromText(const QString &text) {
    QString out;
    // Each line is trimmed and the lines are joined with nothing in between, so "1-..;\n  2-..;"
    // becomes one script, and a step split over two lines is rejoined without the break.
    for (const QString &line : text.split(QLatin1Char('\n'))) out += line.trimmed();
    return out;
}

QString ScriptProblem(const QString &script) {
    int commands = 0, index = 0;
    // index counts non-blank steps from 1 for the message; commands counts the steps for which
    // step.Number(1, 0) is 1.
    for (const QString &text : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (text.trimmed().isEmpty()) continue;
        ++index;
        // The split removed the closing ';', so it is put back before parsing.
        const StepFields step = StepFields::Parse(text + QLatin1Char(';'));
        if (step.Number(1, 0) != 1) continue;
        ++commands;
        qint64 word = 0;
        // A command word must parse through ReadNumber, decimal or hex, and must not be negative;
        // the first bad one ends the check, naming its step number.
        if (!ReadNumber(step.Field(4), word) || word < 0)
            return QCoreApplication::translate("console::Run", "第%1步的命令字无效：“%2”（%3;）").arg(index).arg(step.Field(4), text.trimmed());
    }
    // A script with no command step is refused, so a run cannot report success having sent
    // nothing.
    if (commands == 0)
        return QCoreApplication::translate("console::Run", "脚本中没有可识别的命令步骤，未发送任何命令（步骤以“;”结束，字段以“-”结束，"
                              "如 1-3-2-0x4200-获取定点数模拟量数据-;）");
    return {};
}

QString UsageText() {
    return QStringLiteral(
        "usage: monconsole [--port PATH [--baud N]] [--address N] [--steps SCRIPT]\n"
        "                  [--page N[.M]] [--conn-page N] [--tool-page N] [--stream-file FILE]\n"
        "                  [--comm-connect] [--press ACTIONS] [--screenshot FILE [--after MS]]\n"
        "       monconsole \"LAUNCHER\\rTAG\\r\\rTYPE\\rLIBRARY\\rADDRESS\\r\\rPRESET\\r...\"\n"
        "                  [--plot-channels LIST] [--capture FILE] [--check]\n"
        "       monconsole --run FILE|- (--port PATH | --tcp HOST:PORT) [--baud N]\n"
        "                  [--address N] [--interval MS] [--dump-grids DIR] [--capture FILE]\n"
        "       monconsole --run FILE|- --targets FILE [--jobs N] [--report FILE]\n"
        "                  [--interval MS] [--capture DIR]\n"
        "       (every form) [--lang en|zh]\n"
        "       monconsole --help | --version\n"
        "\n"
        "  --port PATH        serial port to open at start (device path or number)\n"
        "  --baud N           baud rate of that port\n"
        "  --address N        device address (the console's default is 255)\n"
        "  --steps SCRIPT     step script to run once the window is up\n"
        "  --page N[.M]       task page to show first (N.M: its sub-page M)\n"
        "  --conn-page N      connection page to show first\n"
        "  --tool-page N      sub-page of Tools (辅助工具) to show first\n"
        "  --stream-file FILE stream file to open in Stream file (查看流文件)\n"
        "  --comm-connect     press Connect (连接) on Library link (动态库连接) at start;\n"
        "                     --steps run once connected\n"
        "  --press ACTIONS    buttons of the shown page to click one after another, 1500 ms\n"
        "                     apart, separated by \";\"; NAME=TEXT sets the combo box NAME first\n"
        "  --screenshot FILE  save a picture of the window and quit (--after MS: wait first)\n"
        "  --plot-channels L  channels to tick in the live plots (from 0, \",\" between)\n"
        "  --capture FILE     record the links' traffic into a pcapng file (menu Capture, 抓包);\n"
        "                     with --targets a folder: DIR/<NAME>.pcapng per target\n"
        "  --check            open the window, list the folders and the shipped files found\n"
        "                     and quit: 0 when nothing is missing, 1 otherwise\n"
        "  --run FILE|-       run a step script without a window: memo lines and message texts\n"
        "                     go to standard output; exit 0 when every command step was\n"
        "                     answered, 3 when one ran out of attempts, 2 on a usage or link\n"
        "                     error or a script with no command step\n"
        "  --tcp HOST:PORT    (--run) connect over TCP instead of a serial port\n"
        "  --interval MS      (--run) reply wait of each attempt (the interval box)\n"
        "  --dump-grids DIR   (--run) write every grid the run filled as DIR/<grid>.tsv\n"
        "  --targets FILE     (--run) run the script on every device of FILE, one a line:\n"
        "                     NAME tcp HOST:PORT ADDRESS | NAME serial PATH BAUD ADDRESS\n"
        "  --jobs N           (--targets) devices at a time (default: up to 16)\n"
        "  --report FILE      (--targets) report, CSV or JSON by extension (report.csv)\n"
        "  --lang en|zh       language of the texts: English or Chinese; the window keeps\n"
        "                     the choice of its menu when none is given, a run without a\n"
        "                     window speaks Chinese. Files written keep their Chinese names,\n"
        "                     keys and headers in either language\n"
        "\n"
        "Files: installed, the console reads its templates and help from\n"
        "<prefix>/share/montools and its libraries from <prefix>/lib/<multiarch>/montools,\n"
        "and keeps Config/, Log/ and every file the user changes in\n"
        "$XDG_DATA_HOME/montools (~/.local/share/montools), filled from the shipped\n"
        "samples on first run and never overwritten. Run from the build tree, all of\n"
        "them sit beside the program.\n");
}

HeadlessRun::HeadlessRun(ConsoleCore &core, std::function<void(const QString &)> out,
                         std::function<void(const QString &)> err)
    : progressLines(::isatty(STDERR_FILENO) == 1), core_(core), out_(std::move(out)), err_(std::move(err)) {
    // Every memo line is passed to the out sink as it is appended.
    printing_ = QObject::connect(&core_.state.memo, &ui::InfoMemo::appended, [this](const QString &line) { out_(line); });
    progress_ = QObject::connect(&core_.state.progress, &ProgressModel::changed, [this] { ProgressChanged(); });

    core_.runner->onExhausted = [this](const QString &step) {
        exhausted_ = true;
        err_(tr("monconsole: 已放弃（发送次数用完，无应答）：%1  %2").arg(ShownStepName(StepFields::Parse(step).Field(5)), step));
    };
    // Idle means the script is used up: the exit is 3 if any step ran out of attempts, else 0.
    core_.runner->onIdle = [this] { Finish(exhausted_ ? kExhausted : kAnswered); };
    // A link error ends the run with code 2; Finish ignores later calls, so only the first ending
    // counts.
    core_.link->onLinkError = [this](const QString &reason) {
        err_(tr("monconsole: 链路错误：%1").arg(reason));
        Finish(kUsageOrLink);
    };
}

void HeadlessRun::ProgressChanged() {
    const ProgressModel &p = core_.state.progress;
    if (!progressLines || !p.HasJob()) return;
    const int64_t now = kit::NowMs();
    // While a job is active, at most one line per 1000 ms is printed, the first at once because
    // lastProgressMs_ starts at -1. For example, changes at 0, 400 and 1200 ms print at 0 and
    // 1200. An end line comes only if some line was shown, and it resets progressShown_, so it is
    // printed once.
    if (p.Active()) {
        if (lastProgressMs_ >= 0 && now - lastProgressMs_ < 1000) return;
    } else if (!progressShown_) {
        // The end of a job is told only when its progress was.
        return;
    }
    lastProgressMs_ = now;
    progressShown_ = p.Active();
    err_(QStringLiteral("monconsole: ") + p.Text());
}

HeadlessRun::~HeadlessRun() {
    // The core may outlive the run.
    QObject::disconnect(printing_);
    QObject::disconnect(progress_);
    // These callbacks capture this, so they are cleared before the object goes.
    core_.runner->onExhausted = nullptr;
    core_.runner->onIdle = nullptr;
    core_.link->onLinkError = nullptr;
    core_.link->onConnected = nullptr;
}

bool HeadlessRun::Start(const RunOptions &o, const QString &script) {
    script_ = ScriptFromText(script);
    // A bad script fails before the boxes or link are touched. finished_ and code 2 are set
    // directly, so neither the counters line nor onFinished follows.
    if (const QString problem = ScriptProblem(script_); !problem.isEmpty()) {
        err_(QStringLiteral("monconsole: ") + problem);
        finished_ = true;
        exit_ = kUsageOrLink;
        return false;
    }
    dumpDir_ = o.dumpDir;
    Boxes &b = core_.state.boxes;
    // Only the options given replace box values; empty ones keep what the boxes hold.
    if (!o.address.isEmpty()) b.address = o.address;
    if (!o.interval.isEmpty()) b.interval = o.interval;
    if (!o.baud.isEmpty()) b.baud = o.baud;
    core_.AddressChanged();
    // Touched marks are cleared after the address is applied, so grids written before this point
    // are not dumped.
    core_.state.ResetTouched();
    if (!o.tcp.isEmpty()) {
        const int colon = static_cast<int>(o.tcp.lastIndexOf(QLatin1Char(':')));
        b.ip = o.tcp.left(colon);
        b.tcpPort = o.tcp.mid(colon + 1);
        // Over TCP the script waits for the connection and is not started if the run has finished
        // meanwhile; the result is also false when opening has already finished the run.
        core_.link->onConnected = [this] {
            if (!finished_) core_.runner->Replace(script_);
        };
        return core_.link->OpenTcp() && !finished_;
    }
    b.port = o.port;
    // A serial port opens at once, so the script starts right after a successful open.
    if (!core_.link->OpenSerial() || finished_) return false;
    core_.runner->Replace(script_);
    return true;
}

void HeadlessRun::Stop(int signal) {
    if (finished_) return;
    // No reply may land after the line that says the run stopped.
    core_.runner->StopTimedSend();
    core_.runner->Terminate();
    core_.queue->Clear();
    // A write still waiting for its pause would open the port again.
    core_.link->PauseTimer().Stop();
    core_.link->PacketTimer().Stop();
    core_.link->RawTimer().Stop();
    core_.link->ResetAssembler();
    core_.state.AppendInfoLine(
        tr("运行已停止：收到 %1，正在进行的步骤已放弃").arg(ui::StopSignals::Name(signal)));
    // The callback is dropped before closing, so a link error from the close cannot end the run
    // with code 2 ahead of the signal's code.
    core_.link->onLinkError = nullptr;
    // Transport 2 is TCP; every other value is closed as serial.
    if (core_.state.Transport == 2) core_.link->CloseTcp();
    else core_.link->CloseSerial();
    Finish(ui::StopSignals::ExitCode(signal));
}

void HeadlessRun::Finish(int code) {
    if (finished_) return;
    finished_ = true;
    exit_ = code;
    core_.runner->StopTimedSend();
    core_.runner->Terminate();
    err_(QStringLiteral("monconsole: ") + core_.state.CountersText());
    // A failed dump turns a success into code 2 but leaves code 3 and signal codes as they are.
    if (!dumpDir_.isEmpty() && !DumpGrids(dumpDir_) && exit_ == kAnswered) exit_ = kUsageOrLink;
    if (onFinished) onFinished(exit_);
}

bool HeadlessRun::DumpGrids(const QString &dir) {
    // If the folder cannot be made, the dump fails before any grid is written.
    if (!QDir().mkpath(dir)) {
        err_(tr("monconsole: 无法创建文件夹：%1").arg(dir));
        return false;
    }
    bool ok = true;
    // Only grids touched since Start are written, one file per grid named after it; a file that
    // fails is reported and the rest are still written.
    for (const QString &name : core_.state.TouchedGrids()) {
        const ui::TextGrid *g = core_.state.Grid(name);
        QByteArray bytes;
        for (int r = 0; r < g->RowCount(); ++r) {
            QStringList cells = g->Row(r);
            // A tab or line break inside a cell would shift the columns.
            for (QString &cell : cells) cell.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            // Each row becomes one UTF-8 line of tab-separated cells, starting with the caption
            // row.
            bytes += cells.join(QLatin1Char('\t')).toUtf8();
            bytes += '\n';
        }
        QString why;
        if (!ui::SaveFileSafely(QDir(dir).filePath(name + QStringLiteral(".tsv")), bytes, &why)) {
            err_(tr("monconsole: 无法写入：%1").arg(why));
            ok = false;
        }
    }
    return ok;
}

}  // namespace console
