// The running program's folders (kit/programpaths.h) for the Qt programs.
#pragma once
#include <QString>
#include <QStringList>

namespace ui {

struct ProgramFolders {
    QString program;    // the other programs
    QString resources;  // read-only shipped files
    QString libraries;  // protocol and communication libraries
    QString user;       // what the user changes: Config/, data/, Log/
    bool installed = false;
};

// Found once per process.
const ProgramFolders &Folders();

// Creates the user's folder and copies the shipped samples missing there;
// one line per failure.
QStringList PrepareUserFolder();

// A shipped read-only file (template, help page) as the program opens it:
// the copy below dir (the user's folder) when there is one, so a user may
// put their own template there; otherwise, when installed, the shipped one.
QString ShippedFile(const QString &dir, const QString &relative);

}  // namespace ui
