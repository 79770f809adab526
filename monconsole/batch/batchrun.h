// One step script on many devices from one event loop: each target gets its
// own console (assembly, link, core), log file and capture, made when it
// starts and dropped when it ends, so memory and threads stay bounded
// however long the list. Up to `jobs` targets run at once; two targets on
// one serial port never do.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "targets.h"
#include "ui/timer.h"

namespace console {
class ConsoleCore;
}

namespace console::batch {

// One row of the report.
struct Row {
    QString name;
    QString result;      // ok, exhausted, link; stopped when a stop signal cut it short
    QString failedStep;  // the step that ran out, the link's reason, or the step a stop abandoned
    qint64 stepsAnswered = 0, attempts = 0, noAnswer = 0, badFrames = 0, meanMs = 0, maxMs = 0;
    double seconds = 0;
};

inline const QByteArray kCsvHeader =
    QByteArrayLiteral("name,result,failed_step,steps_answered,attempts,no_answer,bad_frames,mean_ms,max_ms,seconds");
QByteArray ReportCsv(const std::vector<Row> &rows);
QByteArray ReportJson(const std::vector<Row> &rows);

struct BatchOptions {
    QString script;      // the step script's text
    QString reportPath;  // .json gives JSON, anything else CSV; logs go beside it
    QString captureDir;  // DIR/<NAME>.pcapng per target; empty: no capture
    int jobs = 0;        // targets at once; 0: every target up to kDefaultJobs
    QString interval;    // the interval box of every target; empty: the console's
    QString programDir;  // holds Config/ and Templet/
    // Timers of a target's console; Qt timers when empty (tests fire waits by hand).
    std::function<ui::TimerFactory(const Target &)> timersFor;
    // A target's console was made, before its link opens.
    std::function<void(const Target &, ConsoleCore &)> onCore;

    static constexpr int kDefaultJobs = 16;
};

class BatchRun {
    Q_DECLARE_TR_FUNCTIONS(BatchRun)

public:
    enum Exit { kAllOk = 0, kLinkFailed = 2, kExhausted = 3 };

    BatchRun(std::vector<Target> targets, BatchOptions options, std::function<void(const QString &)> out,
             std::function<void(const QString &)> err);
    ~BatchRun();
    BatchRun(const BatchRun &) = delete;
    BatchRun &operator=(const BatchRun &) = delete;

    // Creates the report folder and starts the first targets; false (and a
    // message on err) when the folder cannot be made.
    bool Start();
    // A stop signal: every running target abandons its step and closes its
    // link, nothing more starts, the report holds what ran.
    void Stop(int signal);
    bool Finished() const { return finished_; }
    int ExitCode() const { return exit_; }
    std::function<void(int exitCode)> onFinished;

    // Rows of the targets that ran, in the order of the targets file.
    std::vector<Row> Rows() const;
    int Running() const { return running_; }
    int MostAtOnce() const { return mostAtOnce_; }
    QString LogPath(const QString &name) const;

private:
    struct Job;
    void Launch();
    bool CanStart(size_t index) const;
    void StartJob(size_t index);
    void JobDone(size_t index, int code);
    void Reap();
    void Finish();
    bool WriteReport();

    std::vector<Target> targets_;
    BatchOptions o_;
    std::function<void(const QString &)> out_, err_;
    QString dir_;
    std::vector<std::unique_ptr<Job>> jobs_;  // one per target, made when it starts
    std::vector<std::unique_ptr<Row>> rows_;
    std::vector<std::unique_ptr<Job>> done_;  // dropped once their callbacks have returned
    QObject context_;
    size_t next_ = 0;
    int running_ = 0;
    int mostAtOnce_ = 0;
    int limit_ = 0;
    bool stopping_ = false;
    int stopSignal_ = 0;
    bool finished_ = false;
    int exit_ = 0;
};

}  // namespace console::batch
