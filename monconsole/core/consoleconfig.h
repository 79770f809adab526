// What the console reads at start: Config/Config.ini (update stamp, device
// names), Config/Debug.ini (communication types) and the setup file that
// says where the other tools are installed. Missing files are skipped and
// missing keys read as "0"; nothing is created.
#pragma once
#include <QString>
#include <QStringList>

namespace console {

struct ConsoleConfig {
    bool configFound = false;
    QString updateStamp;  // WXTVER/WxtToolsUpData
    QStringList devices;  // DeviceNo 1..Count, at most kMaxDevices
    static constexpr int kMaxDevices = 255;  // a device number travels in one byte
    QStringList comTypes;  // Debug.ini ComInfo keys, in file order
    QStringList comDlls;   // their library files
    bool ispInstalled = false;
    bool equTestInstalled = false;
    bool manageDllInstalled = false;
    // What could not be taken from the files as it stands (a count out of
    // range ...), one line each, for the memo.
    QStringList warnings;

    // appDir: the program folder; setupIni: the setup file's path.
    static ConsoleConfig Read(const QString &appDir, const QString &setupIni);
    // The setup file: $MON_SETUP_INI, else /etc/CorvaneSoftWareSetup.ini.
    static QString DefaultSetupIni();
    QString Caption() const;
};

inline const QString kConsoleTitle = QStringLiteral("Halvers邮电部协议调试软件");
inline const QString kConsoleCaption = QStringLiteral("Halvers邮电部协议调试软件 V2.50");

}  // namespace console
