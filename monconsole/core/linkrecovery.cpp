#include "linkrecovery.h"

namespace console {

LinkRecovery::LinkRecovery(ConsoleState &state, ConsoleLink &link, StepRunner &runner,
                           std::unique_ptr<ui::ITimer> retry)
    : st_(state), link_(link), runner_(runner), retry_(std::move(retry)) {
    retry_->SetTimeout([this] { Retry(); });
    chainedError_ = std::move(link_.onLinkError);
    chainedConnected_ = std::move(link_.onConnected);
    chainedClosed_ = std::move(link_.onClosed);
    link_.onLinkError = [this](const QString &reason) {
        Failed(reason);
        if (chainedError_) chainedError_(reason);
    };
    link_.onConnected = [this] {
        if (active_) Resumed();
        if (chainedConnected_) chainedConnected_();
    };
    link_.onClosed = [this] {
        if (active_) Stop(tr("端口已关闭"));
        if (chainedClosed_) chainedClosed_();
    };
    // "终止" hides itself before it empties the script: the next tick, due
    // at once, finds nothing left to resume.
    stopWatch_ = QObject::connect(&st_, &ConsoleState::stopChanged, [this] {
        if (active_ && !st_.stopVisible) retry_->Start(1);
    });
}

LinkRecovery::~LinkRecovery() {
    QObject::disconnect(stopWatch_);
    link_.quiet = false;
    link_.onLinkError = std::move(chainedError_);
    link_.onConnected = std::move(chainedConnected_);
    link_.onClosed = std::move(chainedClosed_);
}

QString LinkRecovery::Target() const {
    if (st_.Transport == 2) return QStringLiteral("%1:%2").arg(st_.boxes.ip.trimmed(), st_.boxes.tcpPort.trimmed());
    return st_.boxes.port;
}

void LinkRecovery::Failed(const QString &reason) {
    if (active_) {
        // A try that did not open: the next one in 2 s.
        st_.SetStatus(0, tr("第 %1 次重新打开 %2 未成功（%3），%4 秒后再试")
                             .arg(attempts_)
                             .arg(Target(), reason)
                             .arg(kRetryMs / 1000));
        retry_->Start(kRetryMs);
        return;
    }
    // Only a running script is worth coming back for, and only on links
    // the console opens itself.
    if (st_.StepScript.size() < 3 || (st_.Transport != 0 && st_.Transport != 1 && st_.Transport != 2)) return;
    active_ = true;
    attempts_ = 0;
    runner_.Timer().Stop();
    // The request went down with the link; the step starts afresh once it is back.
    st_.exchange.Close();
    // The loss took an attempt the device never answered: give it back, so a
    // step on its last attempt is sent again rather than dropped.
    QString &script = st_.StepScript;
    const qsizetype end = script.indexOf(QLatin1Char(';'));
    const StepFields head = StepFields::Parse(end < 0 ? script : script.left(end + 1));
    const int f2 = head.Number(2, -1);
    if (head.Number(1, 0) == 1 && f2 >= 0 && f2 < 254) {
        const qsizetype d1 = script.indexOf(QLatin1Char('-'));
        const qsizetype d2 = d1 < 0 ? -1 : script.indexOf(QLatin1Char('-'), d1 + 1);
        if (d2 > d1 && (end < 0 || d2 < end)) script.replace(d1 + 1, d2 - d1 - 1, QString::number(f2 + 1));
    }
    link_.quiet = true;
    st_.stopVisible = true;  // the way out while nothing answers
    st_.NotifyStop();
    st_.AppendInfoLine(tr("与设备的连接中断（%1），每 %2 秒重新打开 %3，恢复后从当前步骤继续")
                           .arg(reason)
                           .arg(kRetryMs / 1000)
                           .arg(Target()));
    st_.SetStatus(0, tr("连接中断，%1 秒后重新打开 %2").arg(kRetryMs / 1000).arg(Target()));
    retry_->Start(kRetryMs);
}

void LinkRecovery::Retry() {
    retry_->Stop();
    if (!active_) return;
    if (st_.StepScript.size() < 3) {
        Stop(tr("已终止"));
        return;
    }
    ++attempts_;
    st_.SetStatus(0, tr("第 %1 次重新打开 %2 …").arg(attempts_).arg(Target()));
    // A serial port answers at once; a TCP connection through onConnected
    // or onLinkError.
    if (st_.Transport == 2) {
        link_.OpenTcp();
    } else if (link_.OpenSerial() && active_) {
        Resumed();
    }
}

void LinkRecovery::Resumed() {
    active_ = false;
    retry_->Stop();
    link_.quiet = false;
    st_.AppendInfoLine(tr("连接已恢复（第 %1 次重新打开 %2），从当前步骤继续").arg(attempts_).arg(Target()));
    st_.SetStatus(0, tr("连接已恢复：%1").arg(Target()));
    // Appending nothing restarts the runner at once with the head step.
    runner_.Append(QString());
}

void LinkRecovery::Stop(const QString &why) {
    if (!active_) return;
    active_ = false;
    retry_->Stop();
    link_.quiet = false;
    runner_.Terminate();
    st_.AppendInfoLine(tr("停止重新连接：%1").arg(why));
    st_.SetStatus(0, tr("停止重新连接：%1").arg(why));
}

}  // namespace console
