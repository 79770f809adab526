// The bench's channel-name database (data/<file>, SQLite, table cfgChannel):
// the shown names of one command's channels.
#pragma once
#include <QMap>
#include <QString>

namespace bench {

// Channel number (0..999) to name for command code of the library at
// libraryPath. A row naming the library wins over a row that names none
// (an older file, shared by every library). A file that does not open, has
// no such table or holds junk gives what could be read, never an error to
// the user: the names only label the grid.
QMap<int, QString> ReadChannelNames(const QString &file, int code, const QString &libraryPath);

}  // namespace bench
