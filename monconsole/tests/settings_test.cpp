// Remembered settings without a window: the boxes, and the folder each
// kind of file dialog opens in.
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "consolesettings.h"
#include "ui/scriptedprompts.h"

namespace {

// Records the folder each dialog was opened in.
class FolderPrompts : public ui::ScriptedPrompts {
public:
    QString OpenFile(const QString &filter, const QString &dir) override {
        dirs << dir;
        return ScriptedPrompts::OpenFile(filter, dir);
    }
    QString SaveFile(const QString &filter, const QString &dir, const QString &suffix) override {
        dirs << dir;
        return ScriptedPrompts::SaveFile(filter, dir, suffix);
    }
    QStringList dirs;
};

}  // namespace

TEST(RememberedSettings, BoxesRoundTripAndMissingKeysKeepTheBox) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("monconsole.conf");
    console::Boxes left;
    left.port = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    left.baud = "115200", left.parity = QStringLiteral("E（偶数）"), left.dataBits = "7", left.stopBits = "2";
    left.address = "1", left.ip = "10.0.0.7", left.tcpPort = "4001", left.interval = "700";
    left.packetSize = "64";  // not remembered
    {
        QSettings s(file, QSettings::IniFormat);
        console::SaveBoxes(s, left);
    }
    QSettings s(file, QSettings::IniFormat);
    console::Boxes back;
    console::LoadBoxes(s, back);
    EXPECT_EQ(back.port, left.port);
    EXPECT_EQ(back.baud, left.baud);
    EXPECT_EQ(back.parity, left.parity);
    EXPECT_EQ(back.dataBits, left.dataBits);
    EXPECT_EQ(back.stopBits, left.stopBits);
    EXPECT_EQ(back.address, left.address);
    EXPECT_EQ(back.ip, left.ip);
    EXPECT_EQ(back.tcpPort, left.tcpPort);
    EXPECT_EQ(back.interval, left.interval);
    EXPECT_EQ(back.packetSize, console::Boxes{}.packetSize);
    EXPECT_EQ(console::RememberedPort(s), left.port);

    QSettings empty(tmp.filePath("none.conf"), QSettings::IniFormat);
    console::Boxes fresh;
    console::LoadBoxes(empty, fresh);
    EXPECT_EQ(fresh.address, console::Boxes{}.address);
    EXPECT_TRUE(console::RememberedPort(empty).isEmpty());
}

// Each kind of dialog opens where it was last left; a cancel keeps the
// folder; a folder gone since falls back to the caller's.
TEST(RememberedSettings, DialogsOpenWhereTheyWereLastLeft) {
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("work/old");
    const QString work = tmp.filePath("work"), old = tmp.filePath("work/old");
    QSettings s(tmp.filePath("monconsole.conf"), QSettings::IniFormat);
    FolderPrompts inner;
    console::RememberedFolders prompts(inner, &s);
    const QString txt = QStringLiteral("txt|*.txt|*|*.*"), xlsx = QStringLiteral("xlsx|*.xlsx");

    inner.files = {work + "/memo.txt", {}, old + "/b.xlsx", work + "/c.txt"};
    EXPECT_EQ(prompts.SaveFile(txt, QString(), "txt"), work + "/memo.txt");
    EXPECT_TRUE(prompts.SaveFile(txt, tmp.path(), "txt").isEmpty());  // cancelled
    EXPECT_EQ(prompts.OpenFile(xlsx, "/config"), old + "/b.xlsx");
    EXPECT_EQ(prompts.OpenFile(txt, "/config"), work + "/c.txt");  // opening is a kind of its own
    EXPECT_EQ(inner.dirs, (QStringList{"", work, "/config", "/config"}));
    // A proposed name goes into the remembered folder.
    inner.files = {work + "/AC_2.ini"};
    prompts.SaveFile(QStringLiteral("ini|*.ini"), QString(), "ini");
    prompts.SaveFile(QStringLiteral("ini|*.ini"), "/opt/console/AC_3", "ini");
    EXPECT_EQ(inner.dirs.mid(4), (QStringList{"", work + "/AC_3"}));

    // The next run, from the settings file; a folder removed since is not offered.
    QDir(old).removeRecursively();
    QSettings again(tmp.filePath("monconsole.conf"), QSettings::IniFormat);
    FolderPrompts inner2;
    console::RememberedFolders prompts2(inner2, &again);
    prompts2.SaveFile(txt, QString(), "txt");
    prompts2.OpenFile(xlsx, "/config");
    prompts2.OpenFile(txt, QString());
    EXPECT_EQ(inner2.dirs, (QStringList{work, "/config", work}));
}
