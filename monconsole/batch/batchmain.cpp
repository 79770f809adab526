/*
 * Command-line front end of a batch run: it checks the options, reads the step script and the
 * targets file, parses the targets and hands them to a BatchRun whose output lines go to stdout
 * and error lines to stderr. A bad option, an unreadable or oversized input, or any bad targets
 * line ends with exit code 2 before anything is sent. Otherwise the event loop runs until the
 * batch reports its own exit code.
 */
#include "batchmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "batchrun.h"
#include "consoleconfig.h"
#include "headless.h"
#include "kit/textcodec.h"
#include "ui/files.h"
#include "ui/stopsignals.h"

namespace console::batch {

namespace {

// 16 << 20 = 16,777,216 bytes, the cap for both the script and the targets file.
constexpr qint64 kMaxScriptBytes = 16 << 20;
constexpr int kUsageExit = 2;

// Each line is flushed at once, so it shows up as it happens even when stdout or stderr is a pipe.
void Print(FILE *to, const QString &line) {
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), to);
    std::fputc('\n', to);
    std::fflush(to);
}

const char kUsage[] =
    "usage: monconsole --run FILE|- --targets FILE [--jobs N] [--report FILE.csv|FILE.json]\n"
    "                  [--capture DIR] [--interval MS] [--lang en|zh]";

// Success is judged only by why staying empty, so callers pass an empty why. The bytes are turned
// into text by kit::AnyToUtf8, whatever their encoding.
bool ReadText(const QString &source, qint64 maxBytes, QString &text, QString &why) {
    QByteArray raw;
    if (source == QLatin1String("-")) {
        QFile in;
        // One byte beyond the limit is asked for so an oversized input can be told apart:
        // 16,777,216 bytes pass, 16,777,217 fail.
        if (in.open(stdin, QIODevice::ReadOnly)) raw = in.read(maxBytes + 1);
        if (!in.isOpen()) why = QCoreApplication::translate("console::batch::Main", "无法读取标准输入");
        else if (raw.size() > maxBytes) why = QCoreApplication::translate("console::batch::Main", "标准输入：脚本过大（最多 %1 字节）").arg(maxBytes);
    } else {
        ui::ReadRegularFile(source, maxBytes, raw, &why);
    }
    if (!why.isEmpty()) return false;
    text = QString::fromStdString(kit::AnyToUtf8(std::string_view(raw.constData(), static_cast<size_t>(raw.size()))));
    return true;
}

}  // namespace

// Only the exact argument "--targets" counts; "--targets=FILE" does not select a batch run.
bool WantsBatch(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--targets") == 0) return true;
    return false;
}

// An absent option is still success, and args and file stay untouched.
bool TakeCaptureArgument(QStringList &args, QString &file, QString &error) {
    const qsizetype at = args.indexOf(QStringLiteral("--capture"));
    if (at < 0) return true;
    if (at + 1 >= args.size()) {
        error = QStringLiteral("--capture needs a file");
        return false;
    }
    file = args[at + 1];
    args.remove(at, 2);
    return true;
}

int Main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kConsoleTitle);
    auto usage = [](const QString &why) {
        Print(stderr, QStringLiteral("monconsole: ") + why);
        Print(stderr, QString::fromLatin1(kUsage));
        return kUsageExit;
    };
    QString scriptSource, targetsFile, jobs;
    BatchOptions o;
    const QStringList args = app.arguments().mid(1);
    // UseRunLanguage handles --lang, so the loop only skips it in both its "--lang=xx" and "--lang
    // xx" forms.
    if (QString why; !UseRunLanguage(args, why)) return usage(why);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a.startsWith(QLatin1String("--lang="))) continue;
        if (a == QLatin1String("--lang")) {
            ++i;
            continue;
        }
        QString *into = a == QLatin1String("--run")        ? &scriptSource
                        : a == QLatin1String("--targets")  ? &targetsFile
                        : a == QLatin1String("--jobs")     ? &jobs
                        : a == QLatin1String("--report")   ? &o.reportPath
                        : a == QLatin1String("--capture")  ? &o.captureDir
                        : a == QLatin1String("--interval") ? &o.interval
                                                           : nullptr;
        if (!into) return usage(QCoreApplication::translate("console::batch::Main", "与 --targets 一起无法识别的参数：%1").arg(a));
        if (i + 1 >= args.size()) return usage(QCoreApplication::translate("console::batch::Main", "%1 需要一个值").arg(a));
        *into = args[++i];
    }
    if (scriptSource.isEmpty()) return usage(QCoreApplication::translate("console::batch::Main", "须给出 --run 文件（或 - 表示标准输入）"));
    bool num = true;
    // The comma operator stores the number before testing it: "0" parses but is not positive, and
    // "abc" does not parse.
    if (!jobs.isEmpty() && ((o.jobs = jobs.toInt(&num)), !num || o.jobs < 1))
        return usage(QCoreApplication::translate("console::batch::Main", "--jobs 须为正整数，而不是 %1").arg(jobs));
    // The interval is only checked to be an integer; BatchRun gets the text.
    if (!o.interval.isEmpty() && (o.interval.toInt(&num), !num)) return usage(QCoreApplication::translate("console::batch::Main", "不是数字：%1").arg(o.interval));

    QString why, targetsText;
    if (!ReadText(scriptSource, kMaxScriptBytes, o.script, why)) {
        Print(stderr, QCoreApplication::translate("console::batch::Main", "monconsole: 无法读取：%1").arg(why));
        return kUsageExit;
    }
    if (!ReadText(targetsFile, kMaxScriptBytes, targetsText, why)) {
        Print(stderr, QCoreApplication::translate("console::batch::Main", "monconsole: 无法读取：%1").arg(why));
        return kUsageExit;
    }
    TargetList list = ParseTargets(targetsText);
    if (!list.Ok()) {
        // Nothing is sent while any line is wrong.
        for (const QString &e : list.errors) Print(stderr, QCoreApplication::translate("console::batch::Main", "monconsole: %1：%2").arg(targetsFile, e));
        return kUsageExit;
    }
    o.programDir = QCoreApplication::applicationDirPath();
    BatchRun run(std::move(list.targets), o, [](const QString &l) { Print(stdout, l); },
                 [](const QString &l) { Print(stderr, l); });
    // Exit is queued so the run's callback returns first. A run that finishes inside Start never
    // reaches exec and is handled below.
    run.onFinished = [](int code) { QTimer::singleShot(0, [code] { QCoreApplication::exit(code); }); };
    ui::StopSignals stops;
    stops.onSignal = [&run](int signal) { run.Stop(signal); };
    if (!run.Start()) return kUsageExit;
    // Every target can fail to open during Start, which ends the run before the loop starts, so
    // the code is returned directly.
    if (run.Finished()) return run.ExitCode();
    return app.exec();
}

}  // namespace console::batch
