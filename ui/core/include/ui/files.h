// The kit's file rules for the Qt programs: reads of regular files only, of
// bounded size; writes through a temporary file renamed over the target, so
// a failure leaves the old file as it was. Messages are ready to show.
#pragma once
#include <QByteArray>
#include <QString>
#include <limits>

namespace ui {

constexpr qint64 kMaxTextFile = 16 << 20;

bool SaveFileSafely(const QString &path, const QByteArray &bytes, QString *error = nullptr);
bool CopyFileSafely(const QString &from, const QString &to, QString *error = nullptr);
bool ReadRegularFile(const QString &path, qint64 maxBytes, QByteArray &out, QString *error = nullptr);
bool CheckRegularFile(const QString &path, QString *error = nullptr,
                      qint64 maxBytes = std::numeric_limits<qint64>::max());

}  // namespace ui
