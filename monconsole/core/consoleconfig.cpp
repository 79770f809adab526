/*
 * Reads the start-up settings into a ConsoleConfig. Device names come from Config/Config.ini,
 * communication types come through TComInfoList, and three install flags come from the setup file.
 * Problems found while reading are gathered in warnings rather than stopping the read, and Caption
 * builds the title text from the result.
 */
#include "consoleconfig.h"

#include "commagent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "kit/inicount.h"
#include "kit/inifile.h"

namespace console {

namespace {
QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QString &s) { return s.toStdString(); }
}  // namespace

QString ConsoleConfig::DefaultSetupIni() {
    // An empty MON_SETUP_INI counts the same as an unset one.
    const QByteArray env = qgetenv("MON_SETUP_INI");
    return env.isEmpty() ? QStringLiteral("/etc/CorvaneSoftWareSetup.ini") : QString::fromLocal8Bit(env);
}

ConsoleConfig ConsoleConfig::Read(const QString &appDir, const QString &setupIni) {
    ConsoleConfig c;
    const QDir dir(appDir);
    const std::string configPath = S(dir.filePath(QStringLiteral("Config/Config.ini")));
    kit::IniFile config(configPath);
    if (config.Exists()) {
        c.configFound = true;
        c.updateStamp = Q(config.Read("WXTVER", "WxtToolsUpData"));
        // The count is checked against kMaxDevices; an error text goes to warnings, and devices
        // are then read for keys "1" to the count value.
        const kit::IniCount count = kit::ReadIniCount(config, configPath, "DeviceNo", "Count", kMaxDevices);
        if (!count.error.empty()) c.warnings << Q(count.error);
        for (int i = 1; i <= count.value; ++i) c.devices << Q(config.Read("DeviceNo", std::to_string(i)));
    }
    const TComInfoList types = TComInfoList::Read(appDir);
    if (!types.Warning().isEmpty()) c.warnings << types.Warning();
    for (int i = 0; i < types.Count(); ++i) {
        c.comTypes << types.Item(i).name;
        c.comDlls << types.Item(i).dll;
    }
    kit::IniFile setup(S(setupIni));
    // A tool counts as installed only when its section names a non-empty InstallPath that exists
    // on disk.
    auto installed = [&](const char *section) {
        if (!setup.Exists() || !setup.Has(section, "InstallPath")) return false;
        const QString path = Q(setup.Read(section, "InstallPath"));
        return !path.isEmpty() && QFileInfo::exists(path);
    };
    c.ispInstalled = installed("ISPInstallSettings");
    c.equTestInstalled = installed("EquTestInstallSettings");
    c.manageDllInstalled = installed("ManageDLLInstallSettings");
    return c;
}

QString ConsoleConfig::Caption() const {
    // Written out so the translator sees the program's name; kConsoleCaption stays the key.
    const QString caption = QCoreApplication::translate("console::ConsoleConfig", "Halvers邮电部协议调试软件 V2.50");
    // Without Config.ini there is no stamp to show, so only the name is returned.
    if (!configFound) return caption;
    return caption + QString(88, QLatin1Char(' ')) +
           QCoreApplication::translate("console::ConsoleConfig", "更新时间：%1").arg(updateStamp);
}

}  // namespace console
