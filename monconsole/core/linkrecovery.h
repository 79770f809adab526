// The window over a device restart. When the link fails while a script
// runs (a poll of 255 attempts included), the runner is held, the step in
// flight gets back the attempt the loss took, and the same port or host is
// opened again every 2 s, each try shown in the status bar; once it opens
// the script goes on from that step. "终止" and "关" end the retries.
// Hooked through the link's failure and connection callbacks and the
// runner's public face; the headless run does without it (a lost link ends
// a run there).
#pragma once
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>

#include "consolelink.h"
#include "consolestate.h"
#include "steprunner.h"
#include "ui/timer.h"

namespace console {

class LinkRecovery {
    Q_DECLARE_TR_FUNCTIONS(LinkRecovery)

public:
    LinkRecovery(ConsoleState &state, ConsoleLink &link, StepRunner &runner, std::unique_ptr<ui::ITimer> retry);
    ~LinkRecovery();
    LinkRecovery(const LinkRecovery &) = delete;
    LinkRecovery &operator=(const LinkRecovery &) = delete;

    bool Active() const { return active_; }
    // Tries made since the link failed.
    int Attempts() const { return attempts_; }
    // Gives up: the retries stop and the held script is dropped.
    void Stop(const QString &why);
    ui::ITimer &Timer() { return *retry_; }

    static constexpr int kRetryMs = 2000;

private:
    void Failed(const QString &reason);
    void Retry();
    void Resumed();
    QString Target() const;

    ConsoleState &st_;
    ConsoleLink &link_;
    StepRunner &runner_;
    std::unique_ptr<ui::ITimer> retry_;
    std::function<void(const QString &)> chainedError_;
    std::function<void()> chainedConnected_, chainedClosed_;
    QMetaObject::Connection stopWatch_;
    bool active_ = false;
    int attempts_ = 0;
};

}  // namespace console
