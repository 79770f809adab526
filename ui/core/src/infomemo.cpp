/*
 * Holds the lines of an information memo and reports changes through signals: appended for one
 * added line, reset when lines were removed or replaced, and written with each new line's text
 * before any stamp.
 */
#include "ui/infomemo.h"


namespace ui {

QString InfoMemo::NumberedLine(int number, const QString &text) {
    // Number 7 gives "[007] - text"; numbers past 999 keep all their digits.
    return QStringLiteral("[%1] - %2").arg(number, 3, 10, QLatin1Char('0')).arg(text);
}

QString InfoMemo::AppendInfoLine(const QString &text, int clearAbove) {
    // With clearAbove 99, the 101st line first clears the memo, so numbering restarts at [000].
    if (Count() > clearAbove) Clear();
    const QString bare = NumberedLine(Count(), text);
    const QString line = stamp_ ? stamp_() + bare : bare;
    Push(line, bare);
    return line;
}

void InfoMemo::Append(const QString &text) { Push(text, text); }

void InfoMemo::Push(const QString &line, const QString &bare) {
    emit written(bare);
    // At the limit a quarter of the oldest lines is dropped, at least one: with maxLines_ 100, 25
    // go and 76 remain after the new line.
    if (maxLines_ > 0 && Count() >= maxLines_) {
        lines_.erase(lines_.begin(), lines_.begin() + std::max(1, maxLines_ / 4));
        lines_ << line;
        emit reset();
        return;
    }
    lines_ << line;
    emit appended(line);
}

void InfoMemo::SetLine(int i, const QString &text) {
    if (i < 0) return;
    if (i >= Count()) {
        // Index Count() appends; any index further out is ignored.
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

}  // namespace ui
