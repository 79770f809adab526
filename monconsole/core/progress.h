// Progress of the console's long work (history and power records, block
// reads and writes of tables, one-key deployment): what is done, what is
// expected when the device or the script tells, the time taken and an
// estimate of the rest. No widgets: the views and the headless run show it.
//
// A job belongs to one page (its `owner`), is driven by the step runner or
// the device-command queue, and ends when its driver goes idle, when the
// page says so, or by "终止" (Stop), which keeps everything read so far.
#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace console {

class ProgressModel : public QObject {
    Q_OBJECT
public:
    enum class Driver { Runner, Queue };
    // Items counted by the page (records, values), or the steps of the
    // script, counted as the runner takes them.
    enum class Count { Items, Steps };

    explicit ProgressModel(std::function<int64_t()> clock = {});

    struct Job {
        QString owner;  // the page's name: a view shows only its own jobs
        QString title;  // "读取历史记录"
        QString unit;   // "条", "步", "个"
        Driver driver = Driver::Runner;
        Count count = Count::Items;
        int total = -1;  // -1: not known (yet)
        std::function<void()> stop;
    };
    void Begin(Job job);
    bool Active() const { return active_; }
    // A job was begun since the model was made (it may have ended).
    bool HasJob() const { return begun_; }
    const Job &Current() const { return job_; }
    bool Owns(const QString &owner) const { return begun_ && job_.owner == owner; }

    // Items mode: one more item done, or the total now expected.
    void Add(int n = 1);
    void Expect(int total);
    // Steps mode: the script as it stands after the runner took a step.
    void ScriptNow(const QString &script);

    // The driver went idle (stopped: by "终止" or a link given up); a job
    // of another driver goes on.
    void DriverIdle(Driver d, bool stopped = false);
    // The page knows the job is done.
    void Finish();
    // "终止": the job's own stop, then the end; what was read stays.
    void Stop();

    int Done() const { return done_; }
    int Total() const { return job_.total; }
    bool Stopped() const { return stopped_; }
    int64_t ElapsedMs() const;
    // -1 while nothing can be told (no total, nothing done yet).
    int64_t RemainingMs() const;
    // 0..1000; -1 when the total is not known.
    int Permille() const;
    // "读取历史记录：120 / 5000 条  已用 01:23  预计还需 09:10"
    QString Text() const;

    // Steps a script holds (each ends with ";").
    static int StepsIn(const QString &script);
    // "mm:ss", or "h:mm:ss" from an hour on.
    static QString Duration(int64_t ms);

signals:
    void changed();

private:
    int64_t Now() const;
    void End(bool stopped);

    std::function<int64_t()> clock_;
    Job job_;
    bool active_ = false, begun_ = false, stopped_ = false;
    int done_ = 0;
    int stepsLeft_ = -1;
    int64_t startMs_ = 0, endMs_ = 0;
};

}  // namespace console
