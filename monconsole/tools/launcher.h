// The main menu's tools: starts the other programs beside the console and
// opens the help, never waiting for them and passing them nothing. Program
// starts and desktop opens go through injected functions so tests start
// nothing.
#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace console {

struct LauncherDeps {
    QString appDir;    // the running console's folder
    QString setupIni;  // where the maker's installation records its tools
    // A plain detached start; false when it could not start.
    std::function<bool(const QString &program)> start;
    // The desktop's handler for a file or folder (browser, file manager).
    std::function<bool(const QUrl &url)> open;
    // "关" on the serial page, then "关闭" on the TCP page.
    std::function<void()> closeLinks;
};

class ToolLauncher {
public:
    explicit ToolLauncher(LauncherDeps deps) : d_(std::move(deps)) {}

    // The menu entries in order; "portprobe" and "串口监听Snoop" sit under "串口调试".
    static const QStringList &Entries();
    // Runs a menu entry by its caption; false when nothing was started or
    // opened (nothing is reported, as for any tool that cannot start).
    bool Run(const QString &entry);

    // Our own programs: beside the console, in Tools/, or in Tools/<name>/.
    QString FindTool(const QString &name) const;
    // InstallPath of a setup-file section ("0" when missing, as read).
    QString InstallPath(const char *section) const;
    QString HelpFile() const;  // Config/帮助/index.html
    QStringList SnoopCaptureFiles() const;

private:
    bool StartIfPresent(const QString &program);
    bool OpenInstalled(const char *section);

    LauncherDeps d_;
};

}  // namespace console
