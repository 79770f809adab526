// The memos of the programs as models: the numbered information memo and
// plain line memos, both with a bound on how many lines they keep.
#pragma once
#include <QObject>
#include <QStringList>
#include <functional>

namespace ui {

class InfoMemo : public QObject {
    Q_OBJECT
public:
    explicit InfoMemo(QObject *parent = nullptr) : QObject(parent) {}

    // "[" + the number of lines before the append (at least three digits)
    // + "] - " + text. When the memo already holds more than clearAbove
    // lines it is cleared first, so numbering starts again at 000.
    QString AppendInfoLine(const QString &text, int clearAbove = 3000);
    // A line as it is. Past MaxLines the oldest quarter is dropped, so a
    // memo fed for days stays bounded.
    void Append(const QString &text);
    // Replaces line i; on an empty memo line 0 is added.
    void SetLine(int i, const QString &text);
    void Clear();

    int Count() const { return static_cast<int>(lines_.size()); }
    QString Line(int i) const { return i >= 0 && i < Count() ? lines_[i] : QString(); }
    const QStringList &Lines() const { return lines_; }
    QString Text() const { return lines_.join('\n'); }

    // A stamp put at the head of every numbered line ("显示时间"); none when empty.
    void SetStamp(std::function<QString()> stamp) { stamp_ = std::move(stamp); }

    void SetMaxLines(int n) { maxLines_ = n; }
    int MaxLines() const { return maxLines_; }

    static QString NumberedLine(int number, const QString &text);

signals:
    void appended(const QString &line);
    // Every line added, without the display stamp, also when the memo is
    // about to be cleared or trimmed: for a record that outlives the memo.
    void written(const QString &line);
    // Anything but a plain append: views redraw from Lines().
    void reset();

private:
    void Push(const QString &line, const QString &bare);

    QStringList lines_;
    int maxLines_ = 5000;
    std::function<QString()> stamp_;
};

}  // namespace ui
