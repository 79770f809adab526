/*
 * Converts kit's paths of the running program into QStrings once, and uses them to seed the user's
 * folder and to choose between a user's copy and the shipped copy of a file.
 */
#include "ui/programfolders.h"

#include <QDir>
#include <QFileInfo>

#include "kit/programpaths.h"

namespace ui {

const ProgramFolders &Folders() {
    // A function-local static, initialised once on the first call, even when several threads call
    // at once.
    static const ProgramFolders folders = [] {
        const kit::ProgramPaths &p = kit::ThisProgramPaths();
        return ProgramFolders{QString::fromStdString(p.programDir), QString::fromStdString(p.resourceDir),
                              QString::fromStdString(p.libraryDir), QString::fromStdString(p.userDir), p.installed};
    }();
    return folders;
}

QStringList PrepareUserFolder() {
    QStringList lines;
    // Each string kit returns is one failure; an empty list means success.
    for (const std::string &e : kit::SeedUserFiles(kit::ThisProgramPaths())) lines << QString::fromStdString(e);
    return lines;
}

QString ShippedFile(const QString &dir, const QString &relative) {
    const QString own = QDir(dir).filePath(relative);
    // Not installed: the path under dir is returned even when missing. Installed: dir/a.tpl when
    // it exists, otherwise resources/a.tpl.
    if (!Folders().installed || QFileInfo::exists(own)) return own;
    return QDir(Folders().resources).filePath(relative);
}

}  // namespace ui
