/*
 * Converts text for the memos and the device line: GBK through kit's codec with UTF-8 in between,
 * hex dumps and time stamps.
 */
#include "ui/text.h"

#include "kit/textcodec.h"

#include <QDateTime>

namespace ui {

QString TimeStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz ")); }


QString FromGbk(std::string_view gbk) { return QString::fromStdString(kit::GbkToUtf8(gbk)); }

QByteArray ToGbk(const QString &text) { return QByteArray::fromStdString(kit::Utf8ToGbk(text.toStdString())); }

QString HexText(const QByteArray &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    // Pre-filled with blanks; the loop writes two digits per byte and leaves the third a blank:
    // 0x7E gives "7E ", empty input an empty string.
    QString t(bytes.size() * 3, QLatin1Char(' '));
    QChar *out = t.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i * 3] = QLatin1Char(digits[b >> 4]);
        out[i * 3 + 1] = QLatin1Char(digits[b & 15]);
    }
    return t;
}

}  // namespace ui
