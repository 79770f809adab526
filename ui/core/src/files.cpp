/*
 * Wraps kit's safe file calls for Qt: each turns the QString path into native bytes with Qt's
 * file-name encoding and calls kit, then converts kit's reason into *error only on failure,
 * leaving it untouched on success.
 */
#include "ui/files.h"

#include <QFile>

#include "kit/safefile.h"

namespace ui {
namespace {

std::string Native(const QString &path) { return QFile::encodeName(path).toStdString(); }

// error may be null, in which case the reason is dropped and only the flag returns.
bool Done(bool ok, const std::string &why, QString *error) {
    if (!ok && error) *error = QString::fromLocal8Bit(why.data(), static_cast<qsizetype>(why.size()));
    return ok;
}

}  // namespace

bool SaveFileSafely(const QString &path, const QByteArray &bytes, QString *error) {
    std::string why;
    const bool ok = kit::WriteFileSafely(Native(path), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &why);
    return Done(ok, why, error);
}

bool CopyFileSafely(const QString &from, const QString &to, QString *error) {
    std::string why;
    // UINT64_MAX sets no size limit on the copy.
    return Done(kit::CopyFileSafely(Native(from), Native(to), UINT64_MAX, &why), why, error);
}

bool ReadRegularFile(const QString &path, qint64 maxBytes, QByteArray &out, QString *error) {
    std::string why, bytes;
    // A negative maxBytes is treated as 0.
    const bool ok = kit::ReadWholeFile(Native(path), static_cast<uint64_t>(std::max<qint64>(0, maxBytes)), bytes, &why);
    // On failure out is emptied rather than left with older or partial contents.
    out = ok ? QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())) : QByteArray();
    return Done(ok, why, error);
}

bool CheckRegularFile(const QString &path, QString *error, qint64 maxBytes) {
    std::string why;
    return Done(kit::CheckRegularFile(Native(path), static_cast<uint64_t>(std::max<qint64>(0, maxBytes)), &why), why,
                error);
}

}  // namespace ui
