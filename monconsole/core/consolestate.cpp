/*
 * Holds the console's shared state. ReceiveRing buffers incoming bytes in a fixed circular array
 * until TakeAll hands them over in order, and ReadNumber and NumberOr turn typed box text into
 * numbers. ConsoleState owns both exchanges, the one counters object they report into, the memo,
 * the status texts and the named grids. Each grid made through MakeGrid marks its name touched on
 * any later model change, so TouchedGrids lists what was written since ResetTouched, and changes
 * of status, counters or marks are announced by signals.
 */
#include "consolestate.h"

#include "kit/clock.h"

#include <algorithm>
#include <cstring>

#include "ui/text.h"

namespace console {

// Copies in chunks that stop at the free space and at the array's end, so a wrap takes two passes.
// Example: with write_ at 10200 and count_ at 100, pushing 100 bytes copies 40, wraps write_ to 0,
// then copies 60.
void ReceiveRing::Push(const QByteArray &bytes) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (count_ == kSize) {
            if (drain) drain();
            if (count_ == kSize) read_ = (read_ + 1) % kSize, --count_;  // no drain: the oldest byte goes
        }
        const int n = static_cast<int>(std::min<qsizetype>(bytes.size() - at, std::min(kSize - count_, kSize - write_)));
        std::memcpy(buf_ + write_, bytes.constData() + at, static_cast<size_t>(n));
        write_ = (write_ + n) % kSize;
        count_ += n;
        at += n;
    }
}

// Reads in at most two pieces, up to the array's end and then from its start: read_ at 10200 with
// 100 unread gives 40 then 60 bytes. Setting read_ to write_ empties the ring without clearing
// memory.
QByteArray ReceiveRing::TakeAll() {
    QByteArray out;
    out.reserve(count_);
    const int first = std::min(count_, kSize - read_);
    out.append(buf_ + read_, first);
    out.append(buf_, count_ - first);
    read_ = write_;
    count_ = 0;
    return out;
}

// Only a leading 0x, 0X or $ switches to base 16, and a sign after that prefix is refused, though
// the decimal path accepts one. Examples: "$1F" gives 31, "0x-1" fails, " -12 " gives -12 after
// trimming.
bool ReadNumber(const QString &text, qint64 &out) {
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || t.startsWith(QLatin1Char('$'))) {
        const QString digits = t.mid(t.startsWith(QLatin1Char('$')) ? 1 : 2);
        if (digits.isEmpty() || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) return false;
        out = digits.toLongLong(&ok, 16);
    } else {
        out = t.toLongLong(&ok, 10);
    }
    return ok;
}

int NumberOr(const QString &text, int fallback) {
    qint64 v = 0;
    // Values that parse but do not fit an int also fall back, e.g. "3000000000".
    if (!ReadNumber(text, v) || v < INT_MIN || v > INT_MAX) return fallback;
    return static_cast<int>(v);
}

ConsoleState::ConsoleState(QObject *parent) : QObject(parent) {
    memo.SetMaxLines(0);  // the 3000-line rule bounds it
    // Both exchanges are handed the same counters, so the status line reports the step runner's
    // and the queue's figures together.
    exchange.ShareCounters(&counters);
    queueExchange.ShareCounters(&counters);
}

void ConsoleState::AwaitReply(int word) {
    const int64_t now = kit::NowMs();
    // The label is the word in upper-case hex, e.g. 16896 gives "0x4200"; the interval box, or
    // 1000 when it is no int, is passed to Written.
    exchange.Open(word, "0x" + QString::number(word, 16).toUpper().toStdString(), 1, now);
    exchange.Written(now, 0, NumberOr(boxes.interval, 1000), 0);
}

void ConsoleState::SetShowTime(bool on) {
    showTime_ = on;
    memo.SetStamp(on ? ui::TimeStamp : std::function<QString()>());
}

QString ConsoleState::CountersText() const {
    const xchg::Counters &c = counters;
    QString text = tr("发送 %1  应答 %2  无应答 %3  坏帧 %4  迟到 %5")
                       .arg(c.sent)
                       .arg(c.answered)
                       .arg(c.noAnswer)
                       .arg(c.badFrames)
                       .arg(c.late);
    // The timing part is left out until a response time has been counted, so no mean of zero
    // samples is shown.
    if (c.rtCount > 0) text += tr("  响应 平均/最大 %1/%2 ms").arg(c.MeanMs()).arg(c.rtMaxMs);
    return text;
}

void ConsoleState::ResetCounters() {
    counters.Reset();
    emit countersChanged();
}

void ConsoleState::SetStatus(int panel, const QString &text) {
    // panel & 1 folds any index onto the two slots: 2 writes panel 0, while 3 and -1 write panel
    // 1.
    status_[panel & 1] = text;
    emit statusChanged();
}

QString ConsoleState::Traffic(const QByteArray &bytes) const {
    // The closing CR is no character to show; it would break the memo line.
    if (!hexDisplay && bytes.endsWith('\r')) return ui::TrafficText(bytes.chopped(1), false);
    return ui::TrafficText(bytes, hexDisplay);
}

void ConsoleState::ShowReplyBytes(const QByteArray &bytes, const QString &note) {
    AppendQueueLine(tr("返回码：%1").arg(Traffic(bytes)) + (note.isEmpty() ? QString() : QStringLiteral("  ") + note));
}

QStringList ConsoleState::TouchedGrids() const {
    QStringList out(touched_.begin(), touched_.end());
    out.sort();
    return out;
}

ui::TextGrid *ConsoleState::MakeGrid(const QString &name, const QStringList &headers, const QVector<int> &widths,
                                     int rows) {
    // At least two rows: the caption row plus one for data. Headers are written before the signals
    // are connected, so they do not mark the grid touched.
    auto *g = new ui::TextGrid(static_cast<int>(headers.size()), std::max(rows, 2), 1, this);
    for (int c = 0; c < headers.size(); ++c) g->SetCell(c, 0, headers[c]);
    grids_.insert(name, g);
    widths_.insert(name, widths);
    const auto mark = [this, name] { touched_.insert(name); };
    connect(g, &QAbstractItemModel::dataChanged, this, mark);
    connect(g, &QAbstractItemModel::modelReset, this, mark);
    connect(g, &QAbstractItemModel::rowsInserted, this, mark);
    connect(g, &QAbstractItemModel::rowsRemoved, this, mark);
    return g;
}

void ConsoleState::SetMark(const QString &name, DataMark mark) {
    // No signal when the mark is unchanged; a name never marked counts as None.
    if (Mark(name) == mark) return;
    marks_[name] = mark;
    emit marksChanged();
}

QString ConsoleState::MarkCaption(DataMark mark) {
    switch (mark) {
    case DataMark::Sample: return tr("示例数据：尚未从设备读取");
    case DataMark::Stale: return tr("连接曾中断：数据可能已过时，请重新读取");
    default: return QString();
    }
}

// Only Device marks turn Stale; Sample and None stay, and one signal covers the whole pass.
void ConsoleState::MarkDeviceDataStale() {
    bool any = false;
    for (auto it = marks_.begin(); it != marks_.end(); ++it)
        if (it.value() == DataMark::Device) {
            it.value() = DataMark::Stale;
            any = true;
        }
    if (any) emit marksChanged();
}

ui::TextGrid *ConsoleState::AddGrid(const QString &name, int cols, int rows, const QStringList &headers) {
    if (grids_.contains(name)) return nullptr;
    // Headers are padded with empty captions up to cols; extra headers are kept, giving more
    // columns than cols.
    QStringList h = headers;
    while (h.size() < cols) h << QString();
    return MakeGrid(name, h, {}, rows);
}

ui::TextGrid *ConsoleState::AddGrid(const GridDescriptor &d) {
    if (grids_.contains(d.name)) return nullptr;
    ui::TextGrid *g = MakeGrid(d.name, d.headers, d.widths, d.rows);
    if (d.numberFrom >= 0) {
        g->BeginUpdate();
        // Example: numberFrom 1 on a grid of four rows labels rows 1 to 3 as 序号 1, 序号 2 and 序号 3;
        // the caption row is left alone.
        for (int r = 1; r < g->RowCount(); ++r) g->SetCell(0, r, QStringLiteral("序号 %1").arg(r - 1 + d.numberFrom));
        g->EndUpdate();
    }
    touched_.remove(d.name);  // made, not written
    return g;
}

}  // namespace console
