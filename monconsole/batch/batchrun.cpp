/*
 * Runs one step script against many targets and writes the report. Launch walks the targets in
 * file order and starts jobs up to the limit, skipping any serial target whose port a live job
 * holds. StartJob builds a console, log and capture for each target and wires its callbacks so
 * JobDone records one Row when the run ends. JobDone moves the job to done_ and queues Reap and
 * Launch on the next loop turn, which frees the job and fills the slot. Finish runs once nothing
 * is running, picks the exit code and writes the report as CSV or JSON.
 */
#include "batchrun.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "assembly.h"
#include "headless.h"
#include "kit/safefile.h"
#include "link/capture.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "ui/files.h"
#include "ui/stopsignals.h"

namespace console::batch {

namespace {

// A field is quoted only when it holds a comma, quote, CR or LF, and inner quotes are doubled:
// a"b,c becomes "a""b,c".
QByteArray CsvField(const QString &text) {
    QByteArray b = text.toUtf8();
    if (b.contains(',') || b.contains('"') || b.contains('\n') || b.contains('\r'))
        b = '"' + b.replace("\"", "\"\"") + '"';
    return b;
}

// Three decimals, so 1.23456 becomes "1.235". The JSON report parses this text back, so both
// formats carry the same rounded value.
QString Seconds(double s) { return QString::number(s, 'f', 3); }

// Two texts naming one serial device are one port.
QString PortKey(const QString &path) {
    // canonicalFilePath resolves symlinks, so a link and its device compare equal. It is empty for
    // a path that does not exist, which then compares as written.
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? path : real;
}

}  // namespace

QByteArray ReportCsv(const std::vector<Row> &rows) {
    QByteArray out = kCsvHeader + '\n';
    for (const Row &r : rows) {
        QList<QByteArray> f{CsvField(r.name), CsvField(r.result), CsvField(r.failedStep)};
        for (qint64 n : {r.stepsAnswered, r.attempts, r.noAnswer, r.badFrames, r.meanMs, r.maxMs}) f << QByteArray::number(n);
        f << Seconds(r.seconds).toUtf8();
        out += f.join(',') + '\n';
    }
    return out;
}

QByteArray ReportJson(const std::vector<Row> &rows) {
    QJsonArray a;
    for (const Row &r : rows) {
        a.append(QJsonObject{{QStringLiteral("name"), r.name},
                             {QStringLiteral("result"), r.result},
                             {QStringLiteral("failed_step"), r.failedStep},
                             {QStringLiteral("steps_answered"), r.stepsAnswered},
                             {QStringLiteral("attempts"), r.attempts},
                             {QStringLiteral("no_answer"), r.noAnswer},
                             {QStringLiteral("bad_frames"), r.badFrames},
                             {QStringLiteral("mean_ms"), r.meanMs},
                             {QStringLiteral("max_ms"), r.maxMs},
                             {QStringLiteral("seconds"), Seconds(r.seconds).toDouble()}});
    }
    return QJsonDocument(a).toJson(QJsonDocument::Indented);
}

// Destroyed bottom-up: the capture, the run, the console, then its links,
// its prompts and last the log the others write to.
struct BatchRun::Job {
    Target target;
    QString portKey;  // serial only
    std::unique_ptr<kit::StreamWriter> log;
    // Set on the first failed open or write. Later lines are dropped, so the error is reported
    // once.
    bool logFailed = false;
    std::unique_ptr<PrintPrompts> prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    std::unique_ptr<ConsoleAssembly> assembly;
    std::unique_ptr<HeadlessRun> run;
    std::unique_ptr<links::Capture> capture;
    QElapsedTimer clock;
    QString failedStep;
    QString linkReason;
    QString stoppedStep;
    // Set by JobDone: a second report for the job is ignored, and CanStart stops counting its
    // port.
    bool done = false;
};

BatchRun::BatchRun(std::vector<Target> targets, BatchOptions options, std::function<void(const QString &)> out,
                   std::function<void(const QString &)> err)
    : targets_(std::move(targets)), o_(std::move(options)), out_(std::move(out)), err_(std::move(err)) {
    // Each slot stays null until its target starts or its row is written; Launch tells started and
    // finished targets apart by them.
    jobs_.resize(targets_.size());
    rows_.resize(targets_.size());
    const int n = static_cast<int>(targets_.size());
    // With no --jobs, every target runs at once up to 16: 5 targets give 5, 40 give 16.
    limit_ = o_.jobs > 0 ? o_.jobs : std::min(BatchOptions::kDefaultJobs, n);
    QString report = o_.reportPath.isEmpty() ? QStringLiteral("report.csv") : o_.reportPath;
    // Without --report the report is report.csv in the working directory, and each NAME.log goes
    // in the same folder.
    o_.reportPath = QFileInfo(report).absoluteFilePath();
    dir_ = QFileInfo(o_.reportPath).absolutePath();
}

BatchRun::~BatchRun() {
    // Every callback into this object goes with the jobs.
    done_.clear();
    jobs_.clear();
}

QString BatchRun::LogPath(const QString &name) const { return QDir(dir_).filePath(name + QStringLiteral(".log")); }

bool BatchRun::Start() {
    if (!QDir().mkpath(dir_)) {
        err_(tr("monconsole: 无法创建报告文件夹 %1").arg(dir_));
        return false;
    }
    if (!o_.captureDir.isEmpty() && !QDir().mkpath(o_.captureDir)) {
        err_(tr("monconsole: 无法创建抓包文件夹 %1").arg(o_.captureDir));
        return false;
    }
    // Launch can finish the whole run before it returns when every target fails to start, so
    // callers check Finished afterwards.
    Launch();
    return true;
}

bool BatchRun::CanStart(size_t index) const {
    const Target &t = targets_[index];
    // TCP targets never block each other. A serial target waits while any live serial job has the
    // same PortKey.
    if (t.tcp) return true;
    const QString key = PortKey(t.where);
    for (const auto &j : jobs_)
        if (j && !j->done && !j->target.tcp && j->portKey == key) return false;
    return true;
}

void BatchRun::Launch() {
    if (finished_) return;
    if (!stopping_) {
        // The loop stops once running_ reaches limit_.
        for (size_t i = next_; i < targets_.size() && running_ < limit_; ++i) {
            if (jobs_[i] || rows_[i] || !CanStart(i)) continue;
            StartJob(i);
            if (finished_) return;
        }
        while (next_ < targets_.size() && (jobs_[next_] || rows_[next_])) ++next_;
    }
    // The run ends once nothing runs and either a stop came or every target has been passed.
    if (running_ == 0 && (stopping_ || next_ >= targets_.size())) Finish();
}

void BatchRun::StartJob(size_t index) {
    auto job = std::make_unique<Job>();
    Job *j = job.get();
    j->target = targets_[index];
    if (!j->target.tcp) j->portKey = PortKey(j->target.where);
    // The job is stored and counted first, so CanStart sees its port and running_ is right even if
    // it ends inside this call.
    jobs_[index] = std::move(job);
    ++running_;
    mostAtOnce_ = std::max(mostAtOnce_, running_);
    // The clock starts before the console is built, so a row's seconds include setup.
    j->clock.start();

    j->log = std::make_unique<kit::StreamWriter>(LogPath(j->target.name).toStdString());
    // A log that cannot be opened is reported once, and the target still runs.
    if (!j->log->Open()) {
        err_(tr("monconsole: %1: 无法写入日志 %2").arg(j->target.name, QString::fromStdString(j->log->Error())));
        j->logFailed = true;
    }
    auto toLog = [this, j](const QString &line) {
        if (j->logFailed) return;
        const QString stamped = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + line + '\n';
        if (!j->log->Write(stamped.toStdString())) {
            j->logFailed = true;
            err_(tr("monconsole: %1: 日志已停止：%2").arg(j->target.name, QString::fromStdString(j->log->Error())));
        }
    };
    j->prompts = std::make_unique<PrintPrompts>(toLog);
    const ui::TimerFactory timers = o_.timersFor ? o_.timersFor(j->target) : ui::QtTimerFactory();
    j->assembly = std::make_unique<ConsoleAssembly>(AssemblyParts{.programDir = o_.programDir,
                                                                  .prompts = j->prompts.get(),
                                                                  .timers = timers,
                                                                  .serial = &j->serial,
                                                                  .tcp = &j->tcp});
    ConsoleCore &core = j->assembly->core;
    if (!o_.captureDir.isEmpty()) {
        j->capture = std::make_unique<links::Capture>();
        j->capture->application = QStringLiteral("monconsole");
        QString why;
        const QString file = QDir(o_.captureDir).filePath(j->target.name + QStringLiteral(".pcapng"));
        // On success the file gets traffic from both this console's serial and TCP link. On
        // failure the target runs without capture, and the reason goes to its log and stderr.
        if (j->capture->Start(file, &why)) {
            j->capture->Attach(core.link->Serial());
            j->capture->Attach(j->tcp);
            j->capture->onStopped = [this, j, toLog](const QString &m) {
                toLog(m);
                err_(QStringLiteral("monconsole: %1: %2").arg(j->target.name, m));
            };
        } else {
            toLog(why);
            err_(QStringLiteral("monconsole: %1: %2").arg(j->target.name, why));
        }
    }
    j->run = std::make_unique<HeadlessRun>(core, toLog, toLog);
    // Told apart for the report; the run's own handling goes on as before.
    auto exhausted = core.runner->onExhausted;
    // Only the first exhausted step is kept, named by field 5 of the step as StepFields parses it,
    // or by the whole step text when that field is empty. The earlier handler still runs.
    core.runner->onExhausted = [j, exhausted](const QString &step) {
        if (j->failedStep.isEmpty()) {
            const QString name = StepFields::Parse(step).Field(5);
            j->failedStep = name.isEmpty() ? step : name;
        }
        if (exhausted) exhausted(step);
    };
    auto linkError = core.link->onLinkError;
    // Only the first link error reason is kept, and the earlier handler still runs.
    core.link->onLinkError = [j, linkError](const QString &reason) {
        if (j->linkReason.isEmpty()) j->linkReason = reason;
        if (linkError) linkError(reason);
    };
    // The index is captured, not j: JobDone looks the job up and ignores it once done.
    j->run->onFinished = [this, index](int code) { JobDone(index, code); };
    if (o_.onCore) o_.onCore(j->target, core);

    RunOptions ro;
    (j->target.tcp ? ro.tcp : ro.port) = j->target.where;
    ro.baud = j->target.baud;
    ro.address = j->target.address;
    ro.interval = o_.interval;
    toLog(tr("开始：%1 %2").arg(j->target.tcp ? QStringLiteral("tcp") : QStringLiteral("serial"), j->target.where));
    // Start can fail after the run already reported through onFinished; done then shows JobDone
    // has run.
    if (!j->run->Start(ro, o_.script) && !j->done) {
        // The reason is the first link error, else Status(0) of the console, else a cannot-open
        // message naming where.
        if (j->linkReason.isEmpty()) j->linkReason = core.state.Status(0);
        if (j->linkReason.isEmpty()) j->linkReason = tr("无法打开 %1").arg(j->target.where);
        toLog(tr("monconsole: 链路错误：%1").arg(j->linkReason));
        JobDone(index, HeadlessRun::kUsageOrLink);
    }
}

void BatchRun::JobDone(size_t index, int code) {
    Job *j = jobs_[index].get();
    // A job ends once. A null slot or the done flag means JobDone already ran, as when Stop
    // reports a job whose run had just finished.
    if (!j || j->done) return;
    j->done = true;
    --running_;
    const xchg::Counters &c = j->assembly->core.state.counters;
    auto row = std::make_unique<Row>();
    row->name = j->target.name;
    if (code == HeadlessRun::kAnswered) {
        row->result = QStringLiteral("ok");
    } else if (code == HeadlessRun::kExhausted) {
        row->result = QStringLiteral("exhausted");
        row->failedStep = j->failedStep;
    } else if (code == HeadlessRun::kUsageOrLink) {
        row->result = QStringLiteral("link");
        row->failedStep = j->linkReason;
    } else {
        row->result = QStringLiteral("stopped");
        row->failedStep = j->stoppedStep;
    }
    row->stepsAnswered = c.answered;
    row->attempts = c.sent;
    row->noAnswer = c.noAnswer;
    row->badFrames = c.badFrames;
    row->meanMs = c.MeanMs();
    row->maxMs = c.rtMaxMs;
    row->seconds = static_cast<double>(j->clock.nsecsElapsed()) / 1e9;
    QString summary = QStringLiteral("%1: %2").arg(row->name, row->result);
    if (!row->failedStep.isEmpty()) summary += tr("（%1）").arg(row->failedStep);
    summary += tr("  应答 %1  发送 %2  无应答 %3  坏帧 %4  平均 %5 ms  最长 %6 ms  %7 s")
                   .arg(row->stepsAnswered)
                   .arg(row->attempts)
                   .arg(row->noAnswer)
                   .arg(row->badFrames)
                   .arg(row->meanMs)
                   .arg(row->maxMs)
                   .arg(Seconds(row->seconds));
    out_(summary);
    rows_[index] = std::move(row);
    if (j->capture) j->capture->Stop();
    // Its callbacks are still on the stack: dropped on the next turn of the loop.
    done_.push_back(std::move(jobs_[index]));
    // The call is queued on context_, so it is dropped if BatchRun is destroyed first. Several
    // jobs ending in one turn queue several calls, and a repeated Reap or Launch does no harm.
    QTimer::singleShot(0, &context_, [this] {
        Reap();
        Launch();
    });
}

void BatchRun::Reap() { done_.clear(); }

void BatchRun::Stop(int signal) {
    // A second signal, or one after the run ended, does nothing.
    if (finished_ || stopping_) return;
    stopping_ = true;
    stopSignal_ = signal;
    for (size_t i = 0; i < jobs_.size(); ++i) {
        Job *j = jobs_[i].get();
        if (!j || j->done) continue;
        const auto &req = j->assembly->core.state.exchange.Current();
        // A step is named in the row only when it was actually in flight.
        if (req.inFlight) j->stoppedStep = QString::fromStdString(req.name);
        j->run->Stop(signal);
        JobDone(i, ui::StopSignals::ExitCode(signal));  // when the run had not started its link
    }
    // Even with nothing running, the queued Launch sees stopping_ and calls Finish.
    QTimer::singleShot(0, &context_, [this] {
        Reap();
        Launch();
    });
}

std::vector<Row> BatchRun::Rows() const {
    std::vector<Row> rows;
    // Targets never started, as after a stop, leave no row.
    for (const auto &r : rows_)
        if (r) rows.push_back(*r);
    return rows;
}

bool BatchRun::WriteReport() {
    const std::vector<Row> rows = Rows();
    // Only a ".json" ending, in any case, gives JSON.
    const bool json = o_.reportPath.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    QString why;
    if (!ui::SaveFileSafely(o_.reportPath, json ? ReportJson(rows) : ReportCsv(rows), &why)) {
        err_(tr("monconsole: 无法写入报告：%1").arg(why));
        return false;
    }
    return true;
}

void BatchRun::Finish() {
    if (finished_) return;
    finished_ = true;
    Reap();
    bool link = false, exhausted = false;
    for (const auto &r : rows_) {
        if (!r) continue;
        link = link || r->result == QLatin1String("link");
        exhausted = exhausted || r->result == QLatin1String("exhausted");
    }
    // A stop signal's code comes first, then 2 if any target had a link failure, then 3 if any ran
    // out, else 0. One link failure and one exhaustion give 2.
    exit_ = stopping_ ? ui::StopSignals::ExitCode(stopSignal_) : link ? kLinkFailed : exhausted ? kExhausted : kAllOk;
    // A report that cannot be written turns an all-ok run into 2; other codes stay.
    if (!WriteReport() && exit_ == kAllOk) exit_ = kLinkFailed;
    out_(tr("报告：%1").arg(o_.reportPath));
    if (onFinished) onFinished(exit_);
}

}  // namespace console::batch
