// Text at the edges of the Qt programs: the device line and the protocol
// libraries carry GBK bytes; the memos show traffic as hex or as text.
#pragma once
#include <QByteArray>
#include <QString>
#include <string_view>

namespace ui {

QString FromGbk(std::string_view gbk);
inline QString FromGbk(const QByteArray &gbk) {
    return FromGbk(std::string_view(gbk.constData(), static_cast<size_t>(gbk.size())));
}
QByteArray ToGbk(const QString &text);

// "7E 32 30 ": two upper-case digits and a blank per byte.
QString HexText(const QByteArray &bytes);
// A block of traffic as the memos show it: hex, or the bytes read as GBK.
inline QString TrafficText(const QByteArray &bytes, bool hex) { return hex ? HexText(bytes) : FromGbk(bytes); }

// "hh:mm:ss.zzz " of the local time now: the stamp of memo lines.
QString TimeStamp();

}  // namespace ui
