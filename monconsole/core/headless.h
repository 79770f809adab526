// monconsole --run: a step script against a device with the window's core
// objects and no window. Memo lines and message-box texts go to a text
// sink; the run ends when the script is empty.
#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <functional>

#include "consolecore.h"
#include "ui/prompts.h"

namespace console {

struct RunOptions {
    QString scriptSource;  // a file, or "-" for stdin
    QString port;          // serial device path or number
    QString tcp;           // HOST:PORT
    QString baud;
    QString address;
    QString interval;
    QString dumpDir;
};

// Parses the arguments after the program name; false and a message for
// bad usage.
// "--lang en|zh" among them is installed in the running application at once,
// so every message from here on, this function's own included, speaks it.
bool ParseRunArgs(const QStringList &args, RunOptions &out, QString &error);
// Just that part: installs the language "--lang" names (none: nothing is
// done, Chinese stays); false and a message for a value that is no language.
bool UseRunLanguage(const QStringList &args, QString &error);
// A script text as a run reads it: line breaks between steps are dropped.
QString ScriptFromText(const QString &text);
// Why a script cannot run: it holds no command step, or a command step's
// word is no number (named). Empty when it can run.
QString ScriptProblem(const QString &script);
// What `monconsole --help` prints: every option of the window and of --run.
QString UsageText();

// Message boxes as lines "[消息] text"; questions are answered no, dialogs
// cancelled.
class PrintPrompts : public ui::IPrompts {
public:
    explicit PrintPrompts(std::function<void(const QString &)> out) : out_(std::move(out)) {}
    void Message(const QString &text, const QString & = QString(), ui::Icon = ui::Icon::None) override {
        out_(QCoreApplication::translate("console::PrintPrompts", "[消息] %1").arg(text));
    }
    bool Confirm(const QString &text, const QString & = QString()) override {
        out_(QCoreApplication::translate("console::PrintPrompts", "[消息] %1").arg(text));
        return false;
    }
    QString OpenFile(const QString &, const QString & = QString()) override { return {}; }
    QString SaveFile(const QString &, const QString & = QString(), const QString & = QString()) override { return {}; }
    bool Input(const QString &, const QString &, QString &) override { return false; }

private:
    std::function<void(const QString &)> out_;
};

class HeadlessRun {
    Q_DECLARE_TR_FUNCTIONS(HeadlessRun)

public:
    enum Exit { kAnswered = 0, kUsageOrLink = 2, kExhausted = 3 };

    HeadlessRun(ConsoleCore &core, std::function<void(const QString &)> out, std::function<void(const QString &)> err);
    ~HeadlessRun();
    // Opens the link and starts the script; false when the link cannot open.
    bool Start(const RunOptions &options, const QString &script);
    bool Finished() const { return finished_; }
    int ExitCode() const { return exit_; }
    std::function<void(int exitCode)> onFinished;
    // A stop signal: the step in flight is abandoned, the link closed, the
    // grids read so far dumped; the exit code is 128 + the number.
    void Stop(int signal);

    // Every grid the run wrote, as DIR/<name>.tsv; false when one could not be written.
    bool DumpGrids(const QString &dir);

    // Progress lines of long work on stderr, at most one a second (and the
    // last); on by default when stderr is a terminal.
    bool progressLines;

private:
    void Finish(int code);

    ConsoleCore &core_;
    std::function<void(const QString &)> out_, err_;
    QMetaObject::Connection printing_, progress_;
    int64_t lastProgressMs_ = -1;
    bool progressShown_ = false;
    void ProgressChanged();
    QString script_;
    QString dumpDir_;
    bool finished_ = false;
    bool exhausted_ = false;
    int exit_ = 0;
};

}  // namespace console
