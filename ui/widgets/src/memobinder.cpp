#include "ui/memobinder.h"

#include <QPlainTextEdit>

namespace ui {

namespace {
// A frame's CR would show as an empty line of its own.
QString Shown(QString line) {
    line.remove(QLatin1Char('\r'));
    return line;
}
QString ShownText(const QStringList &lines) {
    QStringList out;
    out.reserve(lines.size());
    for (const QString &l : lines) out << Shown(l);
    return out.join('\n');
}
}  // namespace

MemoBinder::MemoBinder(InfoMemo *memo, QPlainTextEdit *view, int flushMs)
    : QObject(view), memo_(memo), view_(view) {
    view_->setReadOnly(true);
    view_->setPlainText(ShownText(memo_->Lines()));
    timer_.setSingleShot(true);
    timer_.setInterval(flushMs);
    connect(&timer_, &QTimer::timeout, this, &MemoBinder::Flush);
    connect(memo_, &InfoMemo::appended, this, [this](const QString &line) {
        pending_ << line;
        if (!timer_.isActive()) timer_.start();
    });
    connect(memo_, &InfoMemo::reset, this, [this] {
        // The model's text already holds every line appended so far.
        pending_.clear();
        view_->setPlainText(ShownText(memo_->Lines()));
    });
}

void MemoBinder::Flush() {
    timer_.stop();
    if (pending_.isEmpty()) return;
    view_->appendPlainText(ShownText(pending_));
    pending_.clear();
}

}  // namespace ui
