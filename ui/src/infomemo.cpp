/*
 * Keeps a list of text lines and tells views how to redraw. The appended signal carries one new
 * line, and reset means the whole text must be shown again. AppendInfoLine numbers each line by
 * the count held before it is added, and clears the list once it holds more than a threshold.
 * Append trims the oldest quarter when a positive maxLines_ is reached. BindMemo fills a read-only
 * QPlainTextEdit from the memo and batches later changes behind a 40 ms single-shot timer; the
 * batch buffer is deleted when the view is destroyed.
 */
#include "ui/infomemo.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

namespace ui {

QString InfoMemo::NumberedLine(int number, const QString &text) {
    // Width 3 pads with zeros but never truncates: 7 gives "[007] - a" and 1000 gives "[1000] -
    // a".
    return QStringLiteral("[%1] - %2").arg(number, 3, 10, QLatin1Char('0')).arg(text);
}

QString InfoMemo::AppendInfoLine(const QString &text, int clearAbove) {
    // The test is strictly greater: with clearAbove 3000, a memo holding 3001 lines is cleared and
    // the next number restarts at 000.
    if (Count() > clearAbove) Clear();
    const QString line = NumberedLine(Count(), text);
    Append(line);
    return line;
}

void InfoMemo::Append(const QString &text) {
    if (maxLines_ > 0 && Count() >= maxLines_) {
        // Example with maxLines_ 8: at 8 lines, 8/4 = 2 are dropped and one is added, leaving 7.
        // For limits below 4, max(1, …) still drops one. Lines a view already shows are gone, so
        // reset is sent instead of appended.
        lines_.erase(lines_.begin(), lines_.begin() + std::max(1, maxLines_ / 4));
        lines_ << text;
        emit reset();
        return;
    }
    lines_ << text;
    emit appended(text);
}

void InfoMemo::SetLine(int i, const QString &text) {
    if (i < 0) return;
    if (i >= Count()) {
        // An index equal to the count adds the line; any larger index is ignored.
        if (i == Count()) Append(text);
        return;
    }
    lines_[i] = text;
    emit reset();
}

void InfoMemo::Clear() {
    lines_.clear();
    emit reset();
}

namespace {
// A frame's closing CR would show as an empty line of its own.
QString Shown(QString text) {
    text.remove(QLatin1Char('\r'));
    return text;
}
}  // namespace

void BindMemo(InfoMemo *memo, QPlainTextEdit *view) {
    view->setReadOnly(true);
    view->setPlainText(Shown(memo->Text()));
    // A fast line appends many times a second: the view catches up from a
    // short single-shot timer instead of repainting per line.
    struct Pending {
        QStringList lines;
        bool reset = false;
        QTimer timer;
    };
    auto *p = new Pending;
    p->timer.setSingleShot(true);
    p->timer.setInterval(40);
    // Pending lives exactly as long as the view; the lambdas below use the view as context, so
    // they are disconnected with it.
    QObject::connect(view, &QObject::destroyed, [p] { delete p; });
    QPointer<InfoMemo> alive(memo);
    // The memo may be destroyed before the timer fires; the QPointer then reads null and the flush
    // is skipped.
    QObject::connect(&p->timer, &QTimer::timeout, view, [alive, view, p] {
        if (!alive) return;
        InfoMemo *memo = alive.data();
        if (p->reset) {
            view->setPlainText(Shown(memo->Text()));
        } else if (!p->lines.isEmpty()) {
            view->appendPlainText(Shown(p->lines.join('\n')));
        }
        p->lines.clear();
        p->reset = false;
    });
    QObject::connect(memo, &InfoMemo::appended, view, [p](const QString &line) {
        // While a full redraw is pending, single lines are not buffered, because the redraw shows
        // the memo's whole text anyway.
        if (!p->reset) p->lines << line;
        if (!p->timer.isActive()) p->timer.start();
    });
    QObject::connect(memo, &InfoMemo::reset, view, [p] {
        p->reset = true;
        // Buffered lines are already in the memo and will come back through setPlainText, so
        // keeping them would show them twice.
        p->lines.clear();
        if (!p->timer.isActive()) p->timer.start();
    });
}

}  // namespace ui
