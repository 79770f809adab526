/*
 * Mirrors an InfoMemo into a read-only QPlainTextEdit. Appended lines wait in a batch until a
 * single-shot timer fires and are then written as one append. A reset drops the batch and reloads
 * the model's whole text.
 */
#include "app/memobinder.h"

#include <QPlainTextEdit>

MemoBinder::MemoBinder(ui::InfoMemo *memo, QPlainTextEdit *view, int flushMs)
    : QObject(view), memo_(memo), view_(view) {
    view_->setReadOnly(true);
    view_->setPlainText(memo_->Text());
    timer_.setSingleShot(true);
    timer_.setInterval(flushMs);
    connect(&timer_, &QTimer::timeout, this, &MemoBinder::Flush);
    connect(memo_, &ui::InfoMemo::appended, this, [this](const QString &line) {
        pending_ << line;
        // Only the first line of a burst starts the timer; later lines join the same flush, so a
        // steady stream cannot keep postponing it.
        if (!timer_.isActive()) timer_.start();
    });
    connect(memo_, &ui::InfoMemo::reset, this, [this] {
        // The model's text already holds every line appended so far.
        pending_.clear();
        view_->setPlainText(memo_->Text());
    });
}

void MemoBinder::Flush() {
    timer_.stop();
    if (pending_.isEmpty()) return;
    view_->appendPlainText(pending_.join('\n'));
    pending_.clear();
}
