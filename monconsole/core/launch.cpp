/*
 * Turns the launcher's one-argument command line into LaunchArgs and speaks the launcher's fixed
 * 20-byte record protocol over a local socket. ParseLaunchLine splits and checks the fields.
 * EncodeLauncherMessage writes records and TakeLauncherMessages reads them back. LauncherLink owns
 * the socket and the alive timer: it sends the created record from Started, the alive record on
 * each tick, and the closed record once from Closing. A failed send drops that record and logs one
 * line.
 */
#include "core/launch.h"

#include <QLocalSocket>
#include <QtEndian>

namespace console {

namespace {

// Only ASCII digits are accepted, with an optional leading sign, so a non-ASCII digit or an inner
// space fails. A lone "+" passes the character check, but toInt rejects it, as it does a value
// beyond int's range.
bool ParseDecimal(const QString &text, int *value) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == '+' || c == '-'))) return false;
    }
    bool ok = false;
    *value = t.toInt(&ok, 10);
    return ok;
}

}  // namespace

LaunchParse ParseLaunchLine(const QString &line) {
    LaunchParse r;
    if (line.isEmpty()) return r;
    r.args.launched = true;
    QString text = line;
    if (!text.endsWith(QLatin1Char('\r'))) text += QLatin1Char('\r');
    // "a\r5" becomes "a\r5\r" and splits into "a", "5" and ""; dropping the last element leaves
    // exactly the fields, and an empty field inside stays.
    QStringList fields = text.split(QLatin1Char('\r'));
    fields.removeLast();  // after the final carriage return
    // Fields are numbered from 1; value() gives an empty string past the end, which the decimal
    // check then rejects.
    auto field = [&](int n) { return fields.value(n - 1); };

    r.args.launcher = field(1).trimmed();
    struct Number {
        int field;
        const char *name;
        int *target;
    };
    const Number numbers[] = {{2, "LauncherTag", &r.args.tag}, {6, QT_TRANSLATE_NOOP("console::Launch", "设备地址"), &r.args.address}};
    // The tag is checked before the address, so only the first bad field is reported.
    for (const Number &n : numbers) {
        if (!ParseDecimal(field(n.field), n.target)) {
            r.ok = false;
            // A field that exists but is not decimal gets a different message from a line too
            // short to hold it.
            r.error = n.field <= fields.size()
                          ? QCoreApplication::translate("console::Launch", "命令行第%1项（%2）不是十进制数：“%3”")
                                .arg(n.field)
                                .arg(QCoreApplication::translate("console::Launch", n.name), field(n.field))
                          : QCoreApplication::translate("console::Launch", "命令行只有%1项，缺少第%2项（%3）")
                                .arg(fields.size())
                                .arg(n.field)
                                .arg(QCoreApplication::translate("console::Launch", n.name));
            return r;
        }
    }
    r.args.comTypeName = field(4);
    r.args.dllFile = field(5);
    r.args.presets = fields.mid(7);
    return r;
}

LaunchParse ParseLaunchArguments(const QStringList &arguments) {
    return ParseLaunchLine(arguments.value(1));
}

QByteArray EncodeLauncherMessage(const LauncherMessage &m) {
    // The buffer is zero-filled, and 4 + 8 + 8 bytes fill the 20 exactly.
    QByteArray out(kLauncherRecordSize, '\0');
    uchar *p = reinterpret_cast<uchar *>(out.data());
    qToLittleEndian<quint32>(m.message, p);
    qToLittleEndian<qint64>(m.wParam, p + 4);
    qToLittleEndian<qint64>(m.lParam, p + 12);
    return out;
}

std::vector<LauncherMessage> TakeLauncherMessages(QByteArray &buffer) {
    std::vector<LauncherMessage> out;
    qsizetype at = 0;
    // With 45 bytes buffered, two records are read and at ends at 40, so the last 5 bytes wait for
    // the next call.
    for (; buffer.size() - at >= kLauncherRecordSize; at += kLauncherRecordSize) {
        const uchar *p = reinterpret_cast<const uchar *>(buffer.constData() + at);
        out.push_back({qFromLittleEndian<quint32>(p), qFromLittleEndian<qint64>(p + 4),
                       qFromLittleEndian<qint64>(p + 12)});
    }
    buffer.remove(0, at);
    return out;
}

LauncherLink::LauncherLink(LaunchArgs args, const ui::TimerFactory &timers, Log log)
    : args_(std::move(args)), log_(std::move(log)) {
    // Without a launcher no timer is made, which is why Started and Closing check Enabled before
    // touching alive_.
    if (!Enabled()) return;
    alive_ = timers();
    alive_->SetInterval(kLauncherAliveMs);
    alive_->SetTimeout([this] { Send(kLauncherAlive, 0); });
}

LauncherLink::~LauncherLink() {
    if (alive_) alive_->Stop();
    if (socket_) socket_->abort();
}

void LauncherLink::Started(qint64 consoleId) {
    if (!Enabled() || closed_) return;
    Send(kLauncherCreated, consoleId);
    // closed_ keeps a Started that comes after Closing from restarting the timer.
    alive_->Start(kLauncherAliveMs);
}

void LauncherLink::Closing() {
    if (!Enabled() || closed_) return;
    closed_ = true;
    // The timer stops before the closed record goes out, so no alive record follows it.
    alive_->Stop();
    Send(kLauncherClosed, 0);
    // Unlike abort, disconnectFromServer lets the written record go out first.
    if (socket_) socket_->disconnectFromServer();
}

bool LauncherLink::Connect() {
    if (socket_ && socket_->state() == QLocalSocket::ConnectedState) return true;
    socket_ = std::make_unique<QLocalSocket>();
    // Whatever the launcher might send back is of no use here.
    QObject::connect(socket_.get(), &QLocalSocket::readyRead, socket_.get(), [s = socket_.get()] { s->readAll(); });
    // A local connect completes or fails at once; only a server whose
    // backlog is full leaves it pending, and that counts as not there.
    socket_->connectToServer(args_.launcher);
    if (socket_->state() == QLocalSocket::ConnectedState) return true;
    const QString why = socket_->errorString();
    socket_->abort();
    Drop(why);
    return false;
}

void LauncherLink::Drop(const QString &why) {
    // dropping_ keeps a run of failures to one log line; Send clears it once a record goes
    // through.
    if (dropping_) return;
    dropping_ = true;
    if (log_)
        log_(tr("启动程序“%1”不可达（%2），发给它的消息被丢弃").arg(args_.launcher, why));
}

bool LauncherLink::Send(quint32 message, qint64 lParam) {
    if (!Connect()) return false;
    const QByteArray record = EncodeLauncherMessage({message, args_.tag, lParam});
    // flush() hands the record to the kernel now, as a sent message would be.
    if (socket_->write(record) != record.size() || !socket_->flush() ||
        socket_->state() != QLocalSocket::ConnectedState) {
        const QString why = socket_->errorString();
        socket_->abort();
        Drop(why);
        return false;
    }
    dropping_ = false;
    return true;
}

}  // namespace console
