/*
 * Turns each menu caption into one action: opening a program that the setup file records under an
 * install section, starting one of the console's own tools found under appDir, or handing a folder
 * or the help page to the desktop. Every start and open goes through the functions in d_, and a
 * missing function counts as a failure, so Run returns false without starting anything. Entries
 * whose tool takes over a port call closeLinks before anything else happens.
 */
#include "launcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "kit/inifile.h"
#include "ui/programfolders.h"

namespace console {

const QStringList &ToolLauncher::Entries() {
    static const QStringList e{QStringLiteral("ISP"),        QStringLiteral("dllbench"),
                               QStringLiteral("智能设备测试"), QStringLiteral("动态库管理"),
                               QStringLiteral("portprobe"),  QStringLiteral("串口监听Snoop"),
                               QStringLiteral("数据处理"),     QStringLiteral("帮助")};
    return e;
}

// The three places are tried in order and the first executable regular file wins, as an absolute
// path. For example, "dllbench" present only as Tools/dllbench/dllbench gives that path; when none
// of the three qualifies the result is empty, which StartIfPresent refuses.
QString ToolLauncher::FindTool(const QString &name) const {
    const QDir dir(d_.appDir);
    for (const QString &rel : {name, QStringLiteral("Tools/") + name, QStringLiteral("Tools/%1/%1").arg(name)}) {
        const QFileInfo f(dir.filePath(rel));
        if (f.isFile() && f.isExecutable()) return f.absoluteFilePath();
    }
    return {};
}

// A new IniFile is built on each lookup; nothing is cached between calls.
QString ToolLauncher::InstallPath(const char *section) const {
    kit::IniFile ini(d_.setupIni.toStdString());
    return QString::fromStdString(ini.Read(section, "InstallPath"));
}

// The one place the help is looked up.
QString ToolLauncher::HelpFile() const { return ui::ShippedFile(d_.appDir, QStringLiteral("Config/帮助/index.html")); }

// Both the sniffer's own folder and appDir are listed; Run deletes all four before it starts the
// sniffer.
QStringList ToolLauncher::SnoopCaptureFiles() const {
    const QDir dir(d_.appDir);
    return {dir.filePath(QStringLiteral("Tools/Snoop/Sniffer.HEX")), dir.filePath(QStringLiteral("Tools/Snoop/Sniffer.ASC")),
            dir.filePath(QStringLiteral("Sniffer.HEX")), dir.filePath(QStringLiteral("Sniffer.ASC"))};
}

bool ToolLauncher::StartIfPresent(const QString &program) {
    // An empty path, anything that is not a regular file or a missing start function gives false;
    // unlike FindTool, the executable bit is not checked here.
    if (program.isEmpty() || !QFileInfo(program).isFile() || !d_.start) return false;
    return d_.start(program);
}

bool ToolLauncher::OpenInstalled(const char *section) {
    const QString path = InstallPath(section);
    const QFileInfo f(path);
    // An empty or non-existent install path gives false before either injected function is called.
    if (path.isEmpty() || !f.exists()) return false;
    // An installed program runs; any other file goes to its desktop handler.
    if (f.isFile() && f.isExecutable()) return d_.start && d_.start(f.absoluteFilePath());
    return d_.open && d_.open(QUrl::fromLocalFile(f.absoluteFilePath()));
}

bool ToolLauncher::Run(const QString &entry) {
    // The wrapper lets closeLinks be left unset without every branch testing it.
    auto closeLinks = [this] {
        if (d_.closeLinks) d_.closeLinks();
    };
    const QDir dir(d_.appDir);
    // Captions are compared exactly, so any text not listed in Entries() falls through to the
    // final false.
    if (entry == QLatin1String("ISP")) {
        closeLinks();
        return OpenInstalled("ISPInstallSettings");
    }
    if (entry == QStringLiteral("智能设备测试")) {
        closeLinks();
        return OpenInstalled("EquTestInstallSettings");
    }
    // The DLL manager opens without closing the links first.
    if (entry == QStringLiteral("动态库管理")) return OpenInstalled("ManageDLLInstallSettings");
    if (entry == QLatin1String("dllbench") || entry == QLatin1String("portprobe")) {
        // The tool takes the port: let go of it first.
        closeLinks();
        return StartIfPresent(FindTool(entry));
    }
    if (entry == QStringLiteral("串口监听Snoop")) {
        // The console's folder is opened first; the sniffer's start alone decides the result.
        if (d_.open) d_.open(QUrl::fromLocalFile(QFileInfo(d_.appDir).absoluteFilePath()));
        // Old capture files are removed so the sniffer starts without them; a failed removal is
        // ignored.
        for (const QString &f : SnoopCaptureFiles()) QFile::remove(f);
        return StartIfPresent(dir.filePath(QStringLiteral("Tools/Snoop/sniffer")));
    }
    if (entry == QStringLiteral("数据处理")) return StartIfPresent(dir.filePath(QStringLiteral("Tools/DealDate")));
    if (entry == QStringLiteral("帮助")) {
        const QString help = HelpFile();
        // The help is handed to the desktop only when it exists as a regular file.
        return QFileInfo(help).isFile() && d_.open && d_.open(QUrl::fromLocalFile(help));
    }
    return false;
}

}  // namespace console
