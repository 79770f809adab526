// The console's ini files as its readers take them, not only as the ini
// layer parses them: start-up configuration, communication types, the
// deployment lists with their edits, imports and exports, the basic
// information page's catalogue and the channel-list dialog. The input is
// split at NUL bytes into Config.ini, Debug.ini, DeployConfig.ini and a file
// to import.
#include <QFile>
#include <cstdint>
#include <cstring>

#include "commagent.h"
#include "consoleconfig.h"
#include "basicinfo.h"
#include "deploy.h"
#include "deploylist.h"
#include "rig.h"
#include "tools/dialogs.h"

namespace {
void Put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static fuzzrig::Rig rig;
    rig.Idle();
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)).split('\0');
    const QString config = rig.Path(QStringLiteral("Config/Config.ini"));
    const QString deploy = rig.Path(QStringLiteral("Config/DeployConfig.ini"));
    const QString other = rig.Path(QStringLiteral("other.ini"));
    Put(config, parts.value(0));
    Put(rig.Path(QStringLiteral("Config/Debug.ini")), parts.value(1));
    Put(deploy, parts.value(2));
    Put(other, parts.value(3));
    QFile::remove(rig.Path(QStringLiteral("export.ini")));

    const console::ConsoleConfig c = console::ConsoleConfig::Read(rig.dir.path(), rig.Path(QStringLiteral("Config/Debug.ini")));
    if (c.devices.size() > console::ConsoleConfig::kMaxDevices) __builtin_trap();
    if (console::TComInfoList::Read(rig.dir.path()).Count() > console::TComInfoList::kMaxTypes) __builtin_trap();

    console::DeployList l(deploy);
    const QStringList types = l.Equipments();
    if (types.size() > console::DeployList::kMaxEntries) __builtin_trap();
    const QString e = types.value(0);
    const QString v = l.Versions(e).value(0);
    const QString s = console::DeployList::Section(e, v);
    (void)l.Lines(s);
    (void)l.Orders();
    l.Export(s, other, rig.Path(QStringLiteral("export.ini")));
    l.AddLine(s, QStringLiteral("1--0x5000--x--"));
    l.SetLine(s, 1, QStringLiteral("2--0xE300--y--3--"));
    l.RemoveLine(s, 1);
    l.RenameVersion(e, 0, QStringLiteral("v2"));
    l.RenameEquipment(0, QStringLiteral("e2"));
    l.Import(other);
    l.RemoveVersion(QStringLiteral("e2"), 0);
    (void)l.TakeNotes();

    rig.pages.basic->LoadDevices();
    rig.pages.basic->DeviceChanged(0);
    rig.pages.deploy->Load();

    console::TFormExcelList picker(config);
    picker.mode = 2001;
    picker.Prepare(0, 0);
    if (picker.grid.RowCount() - 1 > console::TFormExcelList::kMaxChannels) __builtin_trap();
    return 0;
}
