/*
 * Appends time-stamped lines to one log file per day through an append-mode descriptor. Write is
 * the entry point. It opens or rolls the file through OpenFor when none is open, the day has
 * changed or the size cap is reached. It adds the session head and a context line where needed,
 * then hands the block to WriteRaw. OpenFor also prunes the folder. Failures go through Fail,
 * which tells onError only the first of a run; a successful write re-arms it.
 */
#include "sessionlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "consolestate.h"
#include "kit/clock.h"
#include "kit/safefile.h"
#include "ui/infomemo.h"

namespace console {

namespace {

// Gives zero-padded hh:mm:ss.zzz: 9:05:03 and 7 ms give "09:05:03.007".
QString Stamp(const kit::LocalTime &t) {
    return QStringLiteral("%1:%2:%3.%4")
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'))
        .arg(t.millisecond, 3, 10, QLatin1Char('0'));
}

// A line of the file stays one line whatever the memo line holds.
QString OneLine(QString text) {
    // A CR or LF becomes a backslash and a letter, so text holding a line break is written as one
    // line showing \n.
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

}  // namespace

QString SessionContext(const ConsoleState &state) {
    // Kept in Chinese whatever the interface speaks: it heads the log's sessions, read back as such.
    const Boxes &b = state.boxes;
    QString link;
    // Transport 2 names the host and TCP port, and 3 gives a fixed text. Any other value names the
    // serial port with its baud rate, the first letter of its parity, and its data and stop bits.
    // The address always follows.
    if (state.Transport == 2) link = QStringLiteral("网络口 %1:%2").arg(b.ip.trimmed(), b.tcpPort.trimmed());
    else if (state.Transport == 3) link = QStringLiteral("动态库连接");
    else
        link = QStringLiteral("串口 %1 %2,%3,%4,%5")
                   .arg(b.port.trimmed(), b.baud.trimmed(), b.parity.left(1), b.dataBits, b.stopBits);
    return link + QStringLiteral("  地址 ") + b.address.trimmed();
}

SessionLog::SessionLog(QString folder, Limits limits) : folder_(std::move(folder)), limits_(limits) {
    // A log past the file-size limit fails its writes; it must not end the console.
    kit::IgnoreFileSizeSignal();
}

SessionLog::~SessionLog() {
    if (fd_ >= 0) ::close(fd_);
}

QString SessionLog::DefaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("montools/monconsole/logs"));
}

QString SessionLog::FileName(const QDate &day, int part) {
    const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
    // Part 1 has no suffix, while day and part 3 give yyyy-MM-dd-3.log.
    return part <= 1 ? date + QStringLiteral(".log") : QStringLiteral("%1-%2.log").arg(date).arg(part);
}

bool SessionLog::ParseName(const QString &name, QDate *day, int *part) {
    static const QRegularExpression re(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:-(\\d{1,4}))?\\.log$"));
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch()) return false;
    const QDate d = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return false;
    const int p = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
    // An explicit suffix below 2, such as -1 or -0, is refused, so part 1 has one name only; -0002
    // still reads as part 2.
    if (p < 2 && !m.captured(2).isEmpty()) return false;
    *day = d;
    *part = p;
    return true;
}

void SessionLog::Fail(const QString &why) {
    error_ = why;
    // error_ always holds the latest reason. onError hears only the first failure, until a
    // successful write clears failing_.
    if (failing_) return;
    failing_ = true;
    if (onError) onError(why);
}

bool SessionLog::OpenFor(const QDate &day) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!QDir().mkpath(folder_)) {
        Fail(tr("无法建立文件夹 %1").arg(folder_));
        return false;
    }
    // Another session of the day goes on in the day's last part.
    int part = 1;
    const QDir dir(folder_);
    for (const QString &name : dir.entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QDate d;
        int p = 0;
        // Starts from the day's highest existing part, so a new session goes on there rather than
        // in part 1.
        if (ParseName(name, &d, &p) && d == day) part = std::max(part, p);
    }
    for (;; ++part) {
        const QString path = dir.filePath(FileName(day, part));
        const qint64 have = QFileInfo(path).size();
        // A part already at the size cap is skipped, and a file that does not exist reads as size
        // 0. From part 9999 on, the file is opened whatever its size, which ends the search.
        if (have >= limits_.maxFileBytes && part < 9999) continue;
        // O_APPEND: lines of two consoles running at once never overwrite each other.
        fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            Fail(tr("无法写入 %1（%2）").arg(path, QString::fromStdString(kit::ErrnoText(errno))));
            return false;
        }
        struct stat st {};
        // size_ starts from the file's real size, which includes what other writers appended.
        size_ = ::fstat(fd_, &st) == 0 ? st.st_size : 0;
        path_ = path;
        day_ = day;
        part_ = part;
        break;
    }
    // Runs after path_ is set, so Prune skips the file just opened.
    Prune(day);
    // A new file gets the context line again before its next line.
    lastContext_.clear();
    return true;
}

bool SessionLog::WriteRaw(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        // An interrupted write is retried. A write of zero bytes is reported as ENOSPC.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(tr("写入 %1 失败（%2）").arg(path_, QString::fromStdString(kit::ErrnoText(n < 0 ? errno : ENOSPC))));
            return false;
        }
        done += n;
    }
    // size_ grows only once every byte has gone out.
    size_ += bytes.size();
    return true;
}

void SessionLog::Begin(const QString &head) {
    head_ = OneLine(head);
    lastContext_.clear();
    const kit::LocalTime now = kit::NowLocal();
    const QDate today(now.year, now.month, now.day);
    if (fd_ >= 0 && today == day_) {
        // With today's file already open, the head goes straight into it and marks a new session
        // in the current part.
        if (WriteRaw(QStringLiteral("%1 ==== %2\n").arg(Stamp(now), head_).toUtf8())) failing_ = false;
        return;
    }
    // Opening writes the head.
    Write(QString());
}

bool SessionLog::Write(const QString &line) {
    // Fail calls onError, and its handler may put a line in the memo, which Follow routes back
    // here. This guard drops that nested call instead of recursing.
    if (inWrite_) return false;  // a line about a failing log, written by the memo
    inWrite_ = true;
    const kit::LocalTime now = kit::NowLocal();
    const QDate today(now.year, now.month, now.day);
    const QString stamp = Stamp(now);
    bool ok = true;
    QByteArray out;
    if (fd_ < 0 || today != day_ || size_ >= limits_.maxFileBytes) {
        ok = OpenFor(today);
        // OpenFor cleared lastContext_, so the context line follows the head in the new file.
        if (ok && !head_.isEmpty()) out += QStringLiteral("%1 ==== %2\n").arg(stamp, head_).toUtf8();
    }
    if (ok) {
        const QString context = context_ ? OneLine(context_()) : QString();
        // A null line, as Begin passes, writes only the head; the context waits for a real line.
        if (!line.isNull() && !context.isEmpty() && context != lastContext_) {
            out += QStringLiteral("%1 ---- %2\n").arg(stamp, context).toUtf8();
            lastContext_ = context;
        }
        if (!line.isNull()) out += (stamp + QLatin1Char(' ') + OneLine(line) + QLatin1Char('\n')).toUtf8();
        // On failure lastContext_ is cleared, so the context line repeats once writing works
        // again.
        ok = WriteRaw(out);
        if (ok) failing_ = false;
        else lastContext_.clear();
    }
    inWrite_ = false;
    return ok;
}

void SessionLog::Follow(ui::InfoMemo &memo) {
    connect(&memo, &ui::InfoMemo::written, this, [this](const QString &line) { Write(line); });
}

void SessionLog::Prune(const QDate &today) {
    struct File {
        QString path;
        QDate day;
        int part;
        qint64 size;
    };
    std::vector<File> files;
    const QDir dir(folder_);
    for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
        File f{fi.absoluteFilePath(), {}, 0, fi.size()};
        if (ParseName(fi.fileName(), &f.day, &f.part)) files.push_back(f);
    }
    std::sort(files.begin(), files.end(),
              [](const File &a, const File &b) { return a.day != b.day ? a.day < b.day : a.part < b.part; });
    const QString current = path_.isEmpty() ? QString() : QFileInfo(path_).absoluteFilePath();
    // keepDays counts today: with 30, files from today back to 29 days ago are kept as far as age
    // goes.
    const QDate oldest = today.addDays(-(limits_.keepDays - 1));
    qint64 total = 0;
    for (const File &f : files) total += f.size;
    // Files run oldest first. Deletion stops at the first file that is recent enough while the
    // total is within maxTotalBytes. A file whose removal fails leaves the total unchanged, so the
    // next file goes too.
    for (const File &f : files) {
        if (f.path == current) continue;
        if (f.day >= oldest && total <= limits_.maxTotalBytes) break;
        if (QFile::remove(f.path)) total -= f.size;
    }
}

}  // namespace console
