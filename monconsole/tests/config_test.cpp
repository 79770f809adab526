// Start-up configuration: what is read, what is skipped, the caption.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "consoleconfig.h"

namespace {
// Parent directories are created first, so nested paths such as Config/Config.ini can be written.
// The file is flushed and closed when f goes out of scope.
void Write(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
}  // namespace

TEST(ConsoleConfig, MissingFilesLeaveTheDefaults) {
    QTemporaryDir dir;
    // Neither Config/Config.ini nor the given setup file exists, so every field keeps its default.
    const auto c = console::ConsoleConfig::Read(dir.path(), dir.filePath("none.ini"));
    EXPECT_FALSE(c.configFound);
    EXPECT_EQ(c.Caption(), QStringLiteral("Halvers邮电部协议调试软件 V2.50"));
    EXPECT_TRUE(c.devices.isEmpty());
    EXPECT_FALSE(c.ispInstalled || c.equTestInstalled || c.manageDllInstalled);
}

TEST(ConsoleConfig, StampDevicesTypesAndInstalledTools) {
    QTemporaryDir dir;
    Write(dir.filePath("Config/Config.ini"), "[WXTVER]\r\nWxtToolsUpData=2026-12-01\r\n[DeviceNo]\r\nCount=2\r\n1=采集器\r\n2=空调\r\n");
    Write(dir.filePath("Config/Debug.ini"), "[ComInfo]\r\nTCP客户端=kxSockClient.so\r\n串口=kxCom.so\r\n");
    // ISP's install path points at this existing file, and EquTest's at a missing one. The
    // installed flags follow whether the path exists.
    Write(dir.filePath("isp"), "x");
    Write(dir.filePath("setup.ini"), QStringLiteral("[ISPInstallSettings]\nInstallPath=%1\n[EquTestInstallSettings]\nInstallPath=%2\n")
                                         .arg(dir.filePath("isp"), dir.filePath("missing"))
                                         .toUtf8());
    const auto c = console::ConsoleConfig::Read(dir.path(), dir.filePath("setup.ini"));
    // The caption is the base text, then 88 spaces, then the stamp read from WxtToolsUpData.
    EXPECT_EQ(c.Caption(), QStringLiteral("Halvers邮电部协议调试软件 V2.50") + QString(88, ' ') + QStringLiteral("更新时间：2026-12-01"));
    EXPECT_EQ(c.devices, (QStringList{QStringLiteral("采集器"), QStringLiteral("空调")}));
    EXPECT_EQ(c.comTypes, (QStringList{QStringLiteral("TCP客户端"), QStringLiteral("串口")}));
    // comDlls is indexed like comTypes, so entry 1 is the second [ComInfo] line's library.
    EXPECT_EQ(c.comDlls.value(1), QStringLiteral("kxCom.so"));
    EXPECT_TRUE(c.ispInstalled);
    EXPECT_FALSE(c.equTestInstalled);
    EXPECT_FALSE(c.manageDllInstalled);
}

TEST(ConsoleConfig, AMissingStampReadsZeroAndABadCountAddsNoDevice) {
    QTemporaryDir dir;
    // A Count that is not a number adds no device, even though a "1=" key is present. There is no
    // [WXTVER] section, so the stamp reads 0.
    Write(dir.filePath("Config/Config.ini"), "[DeviceNo]\r\nCount=abc\r\n1=x\r\n");
    const auto c = console::ConsoleConfig::Read(dir.path(), QString());
    EXPECT_TRUE(c.Caption().endsWith(QStringLiteral("更新时间：0")));
    EXPECT_TRUE(c.devices.isEmpty());
}
