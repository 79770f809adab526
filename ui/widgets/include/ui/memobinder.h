// Shows an InfoMemo in a plain text edit, appending in batches: a fast
// line adds thousands of lines a second, and one append per line would
// keep the window busy redrawing. The binder belongs to the view.
#pragma once
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "ui/infomemo.h"

class QPlainTextEdit;

namespace ui {

class MemoBinder : public QObject {
    Q_OBJECT
public:
    MemoBinder(InfoMemo *memo, QPlainTextEdit *view, int flushMs = 50);
    // Shows what is pending now (tests and screenshots).
    void Flush();

private:
    InfoMemo *memo_;
    QPlainTextEdit *view_;
    QStringList pending_;
    QTimer timer_;
};

}  // namespace ui
