#include "channelnames.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace bench {

QMap<int, QString> ReadChannelNames(const QString &file, int code, const QString &libraryPath) {
    QMap<int, QString> names;
    if (!QFileInfo(file).isFile()) return names;  // never create an empty database
    const QString connection = QUuid::createUuid().toString();
    // Two libraries may number their commands alike: a row names the
    // library it belongs to; a row without one (an older file) serves any.
    const QString library = QFileInfo(libraryPath).baseName().toLower();
    const QString bare = library.startsWith(QLatin1String("lib")) ? library.mid(3) : library;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select ChannelNo, ShowName from cfgChannel where CodeNo=? and "
                                     "(Library is null or Library='' or lower(Library)=? or lower(Library)=?) "
                                     "order by Library is null or Library=''"));
            q.addBindValue(code);
            q.addBindValue(library);
            q.addBindValue(bare);
            bool ok = q.exec();
            // An older file has no Library column.
            if (!ok) {
                q.prepare(QStringLiteral("select ChannelNo, ShowName from cfgChannel where CodeNo=?"));
                q.addBindValue(code);
                ok = q.exec();
            }
            while (ok && q.next()) {
                bool isInt = false;
                const int ch = q.value(0).toInt(&isInt);
                // The library's own name wins over a shared one.
                if (isInt && ch >= 0 && ch < 1000 && !names.contains(ch)) names.insert(ch, q.value(1).toString());
            }
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return names;
}

}  // namespace bench
