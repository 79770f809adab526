// The window's "抓包" menu entry: checked, it asks for a file and records
// every chunk of the console's links into it as pcapng; a file that cannot
// be written unchecks it with a memo line.
#pragma once
#include <QCoreApplication>
#include <QString>
#include <vector>

#include "link/capture.h"

class QAction;
class QMainWindow;

namespace ui {
class IPrompts;
}

namespace console {

class ConsoleState;

class CaptureAction {
    Q_DECLARE_TR_FUNCTIONS(console::CaptureAction)

public:
    CaptureAction(QMainWindow &window, ConsoleState &state, ui::IPrompts &prompts, std::vector<links::ILink *> links);
    // --capture FILE: starts at once; false (and the memo line) when it cannot.
    bool Start(const QString &path);
    QAction *Action() const { return action_; }

private:
    ConsoleState &state_;
    ui::IPrompts &prompts_;
    links::Capture capture_;
    QAction *action_ = nullptr;
};

}  // namespace console
