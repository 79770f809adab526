// Start by another program: the command line it passes and the three
// messages the console sends it back.
//
// Command line: one argument of fields separated by carriage returns:
//   1 the launcher's local socket name (on Windows a window handle); empty
//     or "0": no launcher to tell
//   2 LauncherTag, decimal; it travels back as every message's wParam
//   3 skipped
//   4 display name of a communication type
//   5 communication library file
//   6 device address, decimal
//   7 skipped
//   8 on: preset values of the library's fixed parameters, each ended by a
//     carriage return
// A missing final carriage return is supplied before parsing.
//
// Messages: the console connects a QLocalSocket to the server named by
// field 1 (a path as it is, a bare name in the temporary folder, as
// QLocalServer::listen places it) and writes one fixed 20-byte record per message, little-endian,
// no padding:
//   offset  0  uint32  message number
//   offset  4  int64   wParam: LauncherTag
//   offset 12  int64   lParam
// 1138 once the communication object is created, lParam = the console's
// process id (what stands for its window handle); 1140 every 3000 ms while
// running, lParam 0; 1139 when the console closes, lParam 0.
// A launcher that is not listening costs one log line; its messages are
// dropped and the console goes on. Nothing here blocks.
#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

#include "ui/timer.h"

class QLocalSocket;

namespace console {

struct LaunchArgs {
    bool launched = false;  // a command line was given
    QString launcher;       // field 1
    int tag = 0;            // field 2, LauncherTag
    QString comTypeName;    // field 4
    QString dllFile;        // field 5
    int address = 0;        // field 6
    QStringList presets;    // fields 8 on

    bool HasLauncher() const { return !launcher.isEmpty() && launcher != QLatin1String("0"); }
};

struct LaunchParse {
    bool ok = true;
    LaunchArgs args;
    QString error;  // why ok is false, for a message box and the log
};

// The program ends with this code when its command line cannot be parsed.
constexpr int kBadCommandLineExit = 2;

// An empty line gives ok with launched false.
LaunchParse ParseLaunchLine(const QString &line);
// From QCoreApplication::arguments(): [0] the program, [1] the line.
LaunchParse ParseLaunchArguments(const QStringList &arguments);

enum LauncherMessageNumber : quint32 {
    kLauncherCreated = 1138,  // WM_USER+114
    kLauncherClosed = 1139,   // WM_USER+115
    kLauncherAlive = 1140,    // WM_USER+116
};
constexpr int kLauncherAliveMs = 3000;
constexpr int kLauncherRecordSize = 20;

struct LauncherMessage {
    quint32 message = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
    bool operator==(const LauncherMessage &) const = default;
};

QByteArray EncodeLauncherMessage(const LauncherMessage &m);
// Takes the whole records off the front of buffer, keeping a partial one.
std::vector<LauncherMessage> TakeLauncherMessages(QByteArray &buffer);

// The console's side: sends the messages to the launcher named by the
// command line. Does nothing when there is no launcher.
class LauncherLink {
    Q_DECLARE_TR_FUNCTIONS(LauncherLink)

public:
    using Log = std::function<void(const QString &)>;
    LauncherLink(LaunchArgs args, const ui::TimerFactory &timers, Log log);
    ~LauncherLink();
    LauncherLink(const LauncherLink &) = delete;
    LauncherLink &operator=(const LauncherLink &) = delete;

    bool Enabled() const { return args_.HasLauncher(); }
    // 1138 with consoleId, then 1140 on the alive timer.
    void Started(qint64 consoleId);
    // Stops the alive timer and sends 1139; later calls do nothing.
    void Closing();
    // The alive timer, for tests that fire it.
    ui::ITimer *AliveTimer() const { return alive_.get(); }

private:
    bool Send(quint32 message, qint64 lParam);
    bool Connect();
    void Drop(const QString &why);

    LaunchArgs args_;
    Log log_;
    std::unique_ptr<ui::ITimer> alive_;
    std::unique_ptr<QLocalSocket> socket_;
    bool dropping_ = false;  // logged once until the launcher answers again
    bool closed_ = false;
};

}  // namespace console
