/*
 * Keeps the link boxes in QSettings through a table pairing keys with Boxes members, so a single
 * loop can load them and another save them. RememberedFolders wraps another IPrompts and passes
 * every call through, except the file dialogs. For those, it builds a key from the kind and
 * filter, asks Start for the starting path, calls the inner dialog, then Keep stores the chosen
 * file's folder.
 */
#include "consolesettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace console {

namespace {

struct BoxKey {
    const char *key;
    QString Boxes::*box;
};

const BoxKey kBoxKeys[] = {
    {"link/port", &Boxes::port},         {"link/baud", &Boxes::baud},
    {"link/parity", &Boxes::parity},     {"link/dataBits", &Boxes::dataBits},
    {"link/stopBits", &Boxes::stopBits}, {"link/address", &Boxes::address},
    {"link/ip", &Boxes::ip},             {"link/tcpPort", &Boxes::tcpPort},
    {"link/interval", &Boxes::interval},
};

}  // namespace

// Only keys that are present overwrite a box, and each value is read as a string.
void LoadBoxes(const QSettings &settings, Boxes &boxes) {
    for (const BoxKey &k : kBoxKeys) {
        const QVariant v = settings.value(QLatin1String(k.key));
        if (v.isValid()) boxes.*k.box = v.toString();
    }
}

void SaveBoxes(QSettings &settings, const Boxes &boxes) {
    for (const BoxKey &k : kBoxKeys) settings.setValue(QLatin1String(k.key), boxes.*k.box);
}

QString RememberedPort(const QSettings &settings) { return settings.value(QStringLiteral("link/port")).toString(); }

// "open" with filter "Logs (*.log)" gives "folders/open Logs (*.log)".
QString RememberedFolders::Key(const char *kind, const QString &filter) {
    // Slashes would make groups of the key.
    QString f = filter;
    f.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("folders/%1 %2").arg(QLatin1String(kind), f);
}

// With no settings or no remembered existing folder, dir comes back unchanged. A dir that is not a
// folder is taken as a file name and moved into the kept folder.
QString RememberedFolders::Start(const QString &key, const QString &dir) const {
    if (!settings_) return dir;
    const QString kept = settings_->value(key).toString();
    if (kept.isEmpty() || !QFileInfo(kept).isDir()) return dir;
    // A proposed file name goes along into the remembered folder.
    if (!dir.isEmpty() && !QFileInfo(dir).isDir()) return QDir(kept).filePath(QFileInfo(dir).fileName());
    return kept;
}

// A cancelled dialog returns an empty path and leaves the old folder remembered; otherwise the
// chosen file's absolute folder is stored.
void RememberedFolders::Keep(const QString &key, const QString &chosen) {
    if (settings_ && !chosen.isEmpty()) settings_->setValue(key, QFileInfo(chosen).absolutePath());
}

QString RememberedFolders::OpenFile(const QString &filter, const QString &dir) {
    const QString key = Key("open", filter);
    const QString path = inner_.OpenFile(filter, Start(key, dir));
    Keep(key, path);
    return path;
}

QString RememberedFolders::SaveFile(const QString &filter, const QString &dir, const QString &defaultSuffix) {
    const QString key = Key("save", filter);
    const QString path = inner_.SaveFile(filter, Start(key, dir), defaultSuffix);
    Keep(key, path);
    return path;
}

}  // namespace console
