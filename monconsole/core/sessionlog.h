// The session log: every memo line, with its millisecond time stamp, is
// appended to one file a day as it is written, so "保存" after a long read
// still has the beginning and a crash loses at most the line in hand.
// The folder is bounded: files older than the days kept go, then the
// oldest files while the folder is over its size cap; a day that passes
// the file cap goes on in a second part.
#pragma once
#include <QDate>
#include <QObject>
#include <QString>
#include <functional>

namespace ui {
class InfoMemo;
}

namespace console {

class ConsoleState;

// The link and address the console's lines refer to, as one line.
QString SessionContext(const ConsoleState &state);

class SessionLog : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int keepDays = 30;
        qint64 maxTotalBytes = qint64(256) << 20;
        qint64 maxFileBytes = qint64(32) << 20;
    };

    explicit SessionLog(QString folder, Limits limits);
    explicit SessionLog(QString folder) : SessionLog(std::move(folder), Limits{}) {}
    ~SessionLog() override;
    SessionLog(const SessionLog &) = delete;
    SessionLog &operator=(const SessionLog &) = delete;

    // <user data>/montools/monconsole/logs.
    static QString DefaultFolder();

    // Starts a session: its head line goes at the top of the session and
    // of every file the session opens later (a new day, a new part).
    void Begin(const QString &head);
    // What the lines refer to (port, address): written as a line of its
    // own before the next line whenever it differs from the last written.
    void SetContext(std::function<QString()> context) { context_ = std::move(context); }
    // One line: "hh:mm:ss.zzz " + line. False when it could not be written.
    bool Write(const QString &line);
    // Writes every line the memo is given from now on.
    void Follow(ui::InfoMemo &memo);

    QString Folder() const { return folder_; }
    QString CurrentFile() const { return path_; }
    QString LastError() const { return error_; }
    // Told once when writing starts failing (and again after it worked).
    std::function<void(const QString &why)> onError;

    // Removes the files beyond the limits; never the file being written.
    void Prune(const QDate &today);
    // "2026-12-13.log" (part 1), "2026-12-13-2.log" ...
    static QString FileName(const QDate &day, int part);
    // The date and part of a log file's name; false for other files.
    static bool ParseName(const QString &name, QDate *day, int *part);

private:
    bool OpenFor(const QDate &day);
    bool WriteRaw(const QByteArray &bytes);
    void Fail(const QString &why);

    QString folder_;
    Limits limits_;
    QString head_;
    std::function<QString()> context_;
    QString lastContext_;
    QString path_;
    QDate day_;
    int part_ = 1;
    int fd_ = -1;
    qint64 size_ = 0;
    QString error_;
    bool failing_ = false;
    bool inWrite_ = false;
};

}  // namespace console
