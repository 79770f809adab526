/*
 * Puts a checkable capture entry on the window's menu bar and attaches every non-null link to a
 * pcapng capture. Checking the entry asks for a file name and calls Start, which logs the outcome
 * and sets the check to whether recording began. Unchecking stops the capture and logs its path.
 * The capture's onStopped callback also logs its message and unchecks the entry.
 */
#include "captureaction.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

#include "consolestate.h"
#include "ui/prompts.h"

namespace console {

CaptureAction::CaptureAction(QMainWindow &window, ConsoleState &state, ui::IPrompts &prompts,
                             std::vector<links::ILink *> links)
    : state_(state), prompts_(prompts) {
    capture_.application = QStringLiteral("monconsole");
    for (links::ILink *l : links)
        if (l) capture_.Attach(*l);
    capture_.onStopped = [this](const QString &message) {
        state_.AppendInfoLine(message);
        action_->setChecked(false);
    };
    action_ = window.menuBar()->addAction(tr("抓包"));
    action_->setCheckable(true);
    action_->setToolTip(tr("收发的每一块数据存入 pcapng 文件，可用 Wireshark 打开"));
    QObject::connect(action_, &QAction::triggered, action_, [this](bool on) {
        if (!on) {
            capture_.Stop();
            state_.AppendInfoLine(tr("抓包已结束：%1").arg(capture_.Path()));
            return;
        }
        const QString name = prompts_.SaveFile(tr("抓包文件(*.pcapng)|*.pcapng"));
        // A cancelled dialog gives an empty name, so Start is skipped and the entry stays
        // unchecked.
        action_->setChecked(!name.isEmpty() && Start(name));
    });
}

bool CaptureAction::Start(const QString &path) {
    QString why;
    const bool ok = capture_.Start(path, &why);
    state_.AppendInfoLine(ok ? tr("抓包开始：%1").arg(path) : why);
    action_->setChecked(ok);
    return ok;
}

}  // namespace console
