#include "consoleconfig.h"

#include "commagent.h"

#include <QDir>
#include <QFileInfo>

#include "kit/inifile.h"

namespace console {

namespace {
QString Q(const std::string &s) { return QString::fromStdString(s); }
std::string S(const QString &s) { return s.toStdString(); }
}  // namespace

QString ConsoleConfig::DefaultSetupIni() {
    const QByteArray env = qgetenv("MON_SETUP_INI");
    return env.isEmpty() ? QStringLiteral("/etc/CorvaneSoftWareSetup.ini") : QString::fromLocal8Bit(env);
}

ConsoleConfig ConsoleConfig::Read(const QString &appDir, const QString &setupIni) {
    ConsoleConfig c;
    const QDir dir(appDir);
    kit::IniFile config(S(dir.filePath(QStringLiteral("Config/Config.ini"))));
    if (config.Exists()) {
        c.configFound = true;
        c.updateStamp = Q(config.Read("WXTVER", "WxtToolsUpData"));
        bool ok = false;
        const int count = Q(config.Read("DeviceNo", "Count")).trimmed().toInt(&ok);
        for (int i = 1; ok && i <= count; ++i) c.devices << Q(config.Read("DeviceNo", std::to_string(i)));
    }
    const TComInfoList types = TComInfoList::Read(appDir);
    for (int i = 0; i < types.Count(); ++i) {
        c.comTypes << types.Item(i).name;
        c.comDlls << types.Item(i).dll;
    }
    kit::IniFile setup(S(setupIni));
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
    if (!configFound) return kConsoleCaption;
    return kConsoleCaption + QString(88, QLatin1Char(' ')) + QStringLiteral("更新时间：") + updateStamp;
}

}  // namespace console
