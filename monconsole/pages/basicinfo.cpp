/*
 * Runs the "基本信息" page. Each button builds one device command and hands it to the shared command
 * queue. Replies come back through DecodeQueue, keyed by command word, which updates the labels,
 * the clock fields, the shared serial settings or the operation-log grid. The same command words
 * arriving from step scripts go instead to the text decoders registered with the dispatcher.
 * Config/Config.ini under the program directory supplies the device list, each device's operations
 * and the field layout of every log entry, and it is opened anew on each use. Attach must run
 * before any button, since each one goes through core_.
 */
#include "basicinfo.h"

#include <QDir>
#include <cstring>

#include "kit/inicount.h"
#include "kit/inifile.h"
#include "replydispatcher.h"
#include "replyreader.h"
#include "tools/exports.h"
#include "ui/text.h"

namespace console {

namespace {

// Keeps the label up to and including its colon. A full-width "：" ends the caption; otherwise an
// ASCII ": " ends it, space included, so "Address: 12" gives "Address: " (at is 7, bumped to 8,
// then left(9)). With no colon the whole label is kept.
QString Caption(const QString &label) {
    qsizetype at = label.indexOf(QStringLiteral("："));
    // English captions end in ": ".
    if (at < 0 && (at = label.indexOf(QLatin1String(": "))) >= 0) ++at;
    return at < 0 ? label : label.left(at + 1);
}
// The fields are not zero-padded, which DecodeClockText relies on when it parses the text back
// with "yyyy-M-d H:m:s".
QString DateTimeText(int y, int mo, int d, int h, int mi, int s) {
    return QStringLiteral("%1-%2-%3 %4:%5:%6").arg(y).arg(mo).arg(d).arg(h).arg(mi).arg(s);
}
std::string S(const QString &s) { return s.toStdString(); }

}  // namespace

const QStringList BasicInfoPage::kBauds{"1200", "2400", "4800", "9600", "19200", "28800"};
const QStringList BasicInfoPage::kCheckModes{"N,8,1", "E,8,1", "O,8,1", "N,7,1", "E,7,1", "O,7,1"};

BasicInfoPage::BasicInfoPage(QString programDir, TFileOperate *store, std::function<QDateTime()> now)
    : programDir_(std::move(programDir)), store_(store), now_(std::move(now)) {
    // Without a clock function the system time is used; the date and the time controls both start
    // from this one reading.
    if (!now_) now_ = [] { return QDateTime::currentDateTime(); };
    DateTimePDate = DateTimePTime = now_();
}

QString BasicInfoPage::ConfigIni() const { return QDir(programDir_).filePath(QStringLiteral("Config/Config.ini")); }

// Reads the section's Count, capped at max. A bad Count is reported to the info memo only once
// core_ is set, and the returned value is used either way.
int BasicInfoPage::BoundedCount(const kit::IniFile &ini, const std::string &section, int max) {
    const kit::IniCount c = kit::ReadIniCount(ini, S(ConfigIni()), section, "Count", max);
    if (!c.error.empty() && core_) core_->state.AppendInfoLine(QString::fromStdString(c.error));
    return c.value;
}

bool BasicInfoPage::Attach(ConsoleCore &core) {
    core_ = &core;
    // Row 0 is the grid's header, so SetRowCount(1) below leaves an empty log.
    lvCvDevice = WithPageTitles(core.state.AddGrid(QStringLiteral("lvCvDevice"), 5, 1,
                                    {QT_TRANSLATE_NOOP("console::PageText", "序号"),
                                     QT_TRANSLATE_NOOP("console::PageText", "标志"),
                                     QT_TRANSLATE_NOOP("console::PageText", "时间"),
                                     QT_TRANSLATE_NOOP("console::PageText", "操作"),
                                     QT_TRANSLATE_NOOP("console::PageText", "日志信息")}));
    if (!lvCvDevice) return false;
    lvCvDevice->SetRowCount(1);
    // Each Register call is evaluated before "&& ok", so a failed registration does not skip the
    // later ones. The result is false if any failed, and the device list is loaded regardless.
    bool ok = true;
    // Queue replies are keyed by cid2 << 16, the same code that Queue and QueryAll put on their
    // entries; for example, 0x4D becomes 0x4D0000.
    for (uint8_t cid2 : {0x12, 0x4D, 0x4E, 0xA1, 0xA2, 0xE2, 0xE3})
        ok = core.queueDecoders->Register(static_cast<uint32_t>(cid2) << 16,
                                          [this, cid2](const QByteArray &b) { return DecodeQueue(cid2, b); }) &&
             ok;
    // These words are the text replies from step scripts. Baud and check-mode replies carry
    // nothing to decode and only apply the current selection.
    ok = core.dispatcher->Register(0x1200, [this](const QByteArray &f) { return DecodeInfoText(f); }) && ok;
    ok = core.dispatcher->Register(0x4D00, [this](const QByteArray &f) { return DecodeClockText(f); }) && ok;
    ok = core.dispatcher->Register(0xA100, [this](const QByteArray &) { return FollowBaud(); }) && ok;
    ok = core.dispatcher->Register(0xA200, [this](const QByteArray &) { return FollowCheckMode(); }) && ok;
    LoadDevices();
    return ok;
}

// Stops any fast read and replaces whatever the queue held with a single entry, so one button
// press sends one command with the given attempts and pause. The result hooks stay at 0.
void BasicInfoPage::Queue(uint8_t cid2, const QString &info, uint8_t attempts, int pause) {
    core_->fast->End();
    TCommonDebug &q = *core_->queue;
    q.Clear();
    TSOrder e;
    e.code = static_cast<uint32_t>(cid2) << 16;
    e.info = info;
    e.attempts = attempts;
    e.pause = pause;
    e.onResult0 = 0;
    e.onResult1 = 0;
    e.onExhausted = 0;
    q.entries.push_back(e);
    q.Start();
}

void BasicInfoPage::SetAddress() {
    bool ok = false;
    // Decimal only. Only the low byte reaches the device: "300" is sent as 300 & 0xFF = 44, i.e.
    // "2C", and "-1" as "FF".
    const qint64 v = EdtAddressNew.trimmed().toLongLong(&ok, 10);
    if (!ok) {
        core_->Prompts().Message(tr("'%1' 不是有效的整数").arg(EdtAddressNew));
        return;
    }
    Queue(0xE3, Hex2(static_cast<int>(v & 0xFF)), 1, 0);
}

void BasicInfoPage::DeviceInfo() { Queue(0x12, QString(), 2, 10); }
void BasicInfoPage::ReadClock() { Queue(0x4D, QStringLiteral("F2E000"), 2, 0); }

// The year is masked to 16 bits and written as four uppercase hex digits, so 2000 gives "07D0".
// dayOfWeek is Qt's, running from Monday 1 to Sunday 7.
QString BasicInfoPage::ClockText(const QDate &date, const QTime &time) {
    return QStringLiteral("%1").arg(date.year() & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper() + Hex2(date.month()) +
           Hex2(date.day()) + Hex2(date.dayOfWeek()) + Hex2(time.hour()) + Hex2(time.minute()) + Hex2(time.second());
}

void BasicInfoPage::WriteClock() { Queue(0x4E, ClockText(DateTimePDate.date(), DateTimePTime.time()), 1, 0); }

void BasicInfoPage::SetSystemTime() {
    // The controls are updated and shown before the write, so the page displays the time that was
    // sent.
    DateTimePDate = DateTimePTime = now_();
    emit changed();
    WriteClock();
}

void BasicInfoPage::SetBaud() {
    if (cbbSetBPS < 0 || cbbSetBPS >= kBauds.size()) {
        core_->Prompts().Message(tr("请正确选择波特率！"));
        return;
    }
    // The device takes the 1-based list position: index 3, "9600", goes out as Hex2(4).
    Queue(0xA1, Hex2(cbbSetBPS + 1), 1, 0);
}

void BasicInfoPage::SetCheckMode() {
    if (cbbSetCheckNum < 0 || cbbSetCheckNum >= kCheckModes.size()) {
        core_->Prompts().Message(tr("请正确选择！"));
        return;
    }
    // Uses the same 1-based coding as SetBaud, but queued with a pause of 1000.
    Queue(0xA2, Hex2(cbbSetCheckNum + 1), 1, 1000);
}

// Devices are the keys "1" to Count of section DeviceNo. The first device is selected, or none
// (-1) when the list is empty, which still loads the common operations.
void BasicInfoPage::LoadDevices() {
    kit::IniFile ini(S(ConfigIni()));
    devices.clear();
    const int count = BoundedCount(ini, "DeviceNo", kMaxNumbered);
    for (int i = 1; i <= count; ++i)
        devices << QString::fromStdString(ini.Read("DeviceNo", std::to_string(i)));
    DeviceChanged(devices.isEmpty() ? -1 : 0);
}

// The operation list holds the common operations first, then the chosen device's own; commonCount
// marks the split that QueryInfo depends on. The common section is "DeviceNo" plus DeviceNo's key
// "0", so a key "0" of "X" reads section "DeviceNoX".
void BasicInfoPage::DeviceChanged(int index) {
    cbbCvDevice = index;
    operations.clear();
    kit::IniFile ini(S(ConfigIni()));
    auto list = [&](const std::string &section) {
        const int count = BoundedCount(ini, section, kMaxNumbered);
        for (int i = 1; i <= count; ++i)
            operations << QString::fromStdString(ini.Read(section, std::to_string(i)));
    };
    list("DeviceNo" + ini.Read("DeviceNo", "0"));
    commonCount = static_cast<int>(operations.size());
    if (index >= 0 && index < devices.size()) list("DeviceNo" + S(devices[index]));
    cbbCvDeviceOp = operations.isEmpty() ? -1 : 0;
    emit changed();
}

namespace {
// Request INFO is a device byte, an operation byte and a zero byte, both numbers 1-based. A common
// operation sends device 00. With 3 common operations, op 1 gives "000200", and op 4 on device
// index 1 gives "020200".
QString QueryInfo(int device, int op, int common) {
    if (op < common) return QStringLiteral("00") + Hex2(op + 1) + QStringLiteral("00");
    return Hex2(device + 1) + Hex2(op - common + 1) + QStringLiteral("00");
}
}  // namespace

void BasicInfoPage::Query() {
    if (cbbCvDeviceOp < 0 || cbbCvDeviceOp >= operations.size()) {
        core_->Prompts().Message(tr("请选择操作！"));
        return;
    }
    Queue(0xE2, QueryInfo(cbbCvDevice, cbbCvDeviceOp, commonCount), 2, 10);
}

void BasicInfoPage::QueryAll() {
    // The log is cleared before the check, so an empty operation list still leaves an empty grid.
    ClearLog();
    if (operations.isEmpty()) {
        core_->Prompts().Message(tr("请选择操作！"));
        return;
    }
    TCommonDebug &q = *core_->queue;
    q.Clear();
    // Adds one entry per operation in list order. Unlike Queue, the result hooks are set to 1, and
    // a fast read for 0xE20000 begins before the queue starts.
    for (int i = 0; i < operations.size(); ++i) {
        TSOrder e;
        e.code = 0xE20000;
        e.info = QueryInfo(cbbCvDevice, i, commonCount);
        e.attempts = 2;
        e.pause = 10;
        e.onResult0 = 1;
        e.onResult1 = 1;
        e.onExhausted = 0;
        q.entries.push_back(e);
    }
    core_->fast->Begin(FastRead::kOperationLog, {0xE20000});
    q.Start();
}

void BasicInfoPage::SaveLog() {
    // Nothing is saved while only the header row exists.
    if (!store_ || lvCvDevice->RowCount() <= 1) return;
    ExportListToText(*store_, core_->Prompts(), *lvCvDevice);
}

void BasicInfoPage::ClearLog() { lvCvDevice->SetRowCount(1); }

bool BasicInfoPage::FollowBaud() {
    if (cbbSetBPS < 0 || cbbSetBPS >= kBauds.size()) return false;
    core_->state.boxes.baud = kBauds[cbbSetBPS];
    core_->state.NotifyBoxes();
    core_->Prompts().Message(tr("设置成功！"));
    return true;
}

bool BasicInfoPage::FollowCheckMode() {
    if (cbbSetCheckNum < 0 || cbbSetCheckNum >= kCheckModes.size()) return false;
    // The mode text is "P,D,S": character 0 picks the parity label, character 2 the data bits and
    // character 4 the stop bits. "E,7,1" gives "E（偶数）", "7" and "1".
    const QString mode = kCheckModes[cbbSetCheckNum];
    Boxes &b = core_->state.boxes;
    b.parity = mode[0] == QLatin1Char('N')   ? QStringLiteral("N（缺省）")
               : mode[0] == QLatin1Char('E') ? QStringLiteral("E（偶数）")
                                              : QStringLiteral("O（奇数）");
    b.dataBits = mode.mid(2, 1);
    b.stopBits = mode.mid(4, 1);
    core_->state.NotifyBoxes();
    core_->Prompts().Message(tr("设置成功！"));
    return true;
}

// Returns 1 when the reply was taken and 0 when it could not be decoded; command words not listed
// count as taken.
int BasicInfoPage::DecodeQueue(uint8_t cid2, const QByteArray &b) {
    ConsoleState &st = core_->state;
    ReplyReader r = ReplyReader::FromBytes(b);
    switch (cid2) {
    case 0xE3:
        // The address stored is the edit text as typed, not the masked byte that SetAddress sent.
        st.boxes.address = EdtAddressNew;
        st.NotifyBoxes();
        core_->AddressChanged();
        st.AppendQueueLine(tr("设置地址成功"));
        return 1;
    case 0x12: {
        // A negative address rejects the reply before any state changes.
        if (r.Adr() < 0) return 0;
        const QString adr = QString::number(r.Adr());
        st.boxes.address = adr;
        st.NotifyBoxes();
        core_->AddressChanged();
        // Characters as the device sent them, fill characters included;
        // as far as they came.
        const QByteArray info = r.AllBytes();
        // Byte offsets in the INFO are 4 software, 10 hardware, 16 factory, 36 name, 56 serial (24
        // bytes) and 80 remark. The text is decoded as GBK.
        auto chars = [&](int at, int n) { return ui::FromGbk(info.mid(at, n)); };
        lblAddress = Caption(lblAddress) + adr;
        lblSoftware = Caption(lblSoftware) + chars(4, 6);
        lblHardware = Caption(lblHardware) + chars(10, 6);
        lblFactory = tr("厂家信息：") + chars(16, 20);
        lblDeviceName = Caption(lblDeviceName) + chars(36, 20);
        lblSerial = Caption(lblSerial) + chars(56, 24);
        lblRemark = Caption(lblRemark) + chars(80, 20);
        emit changed();
        return 1;
    }
    case 0x4D: {
        // Byte 4, the day of the week, is skipped. Date and time are stored only if the reader did
        // not fail and both are valid, so a reply with month 13 returns 0.
        const QDate d(r.Word(0), r.Byte(2), r.Byte(3));
        const QTime t(r.Byte(5), r.Byte(6), r.Byte(7));
        if (r.Failed() || !d.isValid() || !t.isValid()) return 0;
        DateTimePDate = DateTimePTime = QDateTime(d, t);
        emit changed();
        return 1;
    }
    case 0x4E:
        st.AppendQueueLine(tr("设置成功"));
        return 1;
    case 0xA1: return FollowBaud() ? 1 : 0;
    case 0xA2: return FollowCheckMode() ? 1 : 0;
    case 0xE2: {
        const TCommonDebug &q = *core_->queue;
        // The request INFO comes from the queue's current entry so the row can name its device and
        // operation; past the end of the queue it is empty.
        const QString request = q.Current() < q.entries.size() ? q.entries[q.Current()].info : QString();
        AddLogRow(r.AllBytes(), request);
        return 1;
    }
    default: return 1;
    }
}

void BasicInfoPage::AddLogRow(const QByteArray &infoBytes, const QString &requestInfo) {
    // The reply bytes are turned into hex text for the INFO reader. Byte 0 is the flag, bytes 1 to
    // 7 the entry time, and fields start at byte 9.
    ReplyReader info = ReplyReader::FromInfo(infoBytes.toHex());
    ui::TextGrid &list = *lvCvDevice;
    const int row = list.RowCount();
    list.BeginUpdate();
    list.SetRowCount(row + 1);
    // Row numbers start at 1 because row 0 is the header.
    list.SetCell(0, row, QString::number(row));
    kit::IniFile ini(S(ConfigIni()));
    bool ok = false;
    // Device and operation come from the first two bytes of the request INFO, so "020200" gives
    // device 2, op 2. Device 0 reads DeviceNo key "0", the common section name that DeviceChanged
    // also uses.
    const int device = requestInfo.mid(0, 2).toInt(&ok, 16);
    const int op = requestInfo.mid(2, 2).toInt(&ok, 16);
    const std::string deviceName = ini.Read("DeviceNo", std::to_string(device));
    const std::string opName = ini.Read("DeviceNo" + deviceName, std::to_string(op));
    const std::string fieldSection = "DeviceNo" + deviceName + opName;
    const int fields = BoundedCount(ini, fieldSection, kMaxFields);
    list.SetCell(3, row, QString::fromStdString(opName));

    // Every return after BeginUpdate goes through finish, so EndUpdate always balances it.
    auto finish = [&](const QString &text) {
        list.SetCell(4, row, text);
        list.EndUpdate();
    };
    if (info.InfoBytes() == 0) return finish(QStringLiteral("解析错误"));
    // A zero flag byte means the device has no log for this operation.
    if (info.Byte(0) == 0) {
        list.SetCell(1, row, QStringLiteral("无日志"));
        return finish(QString());
    }
    list.SetCell(1, row, QStringLiteral("有日志"));
    auto stamp = [&](int at) {
        return DateTimeText(info.Word(at), info.Byte(at + 2),
                            info.Byte(at + 3), info.Byte(at + 4),
                            info.Byte(at + 5), info.Byte(at + 6));
    };
    // The flag and the seven-byte time together need 8 bytes.
    if (info.InfoBytes() < 8) return finish(QStringLiteral("解析错误"));
    list.SetCell(2, row, stamp(1));
    QString text;
    // Byte 8 is not read; the first field starts at byte 9.
    int at = 9;
    for (int n = 1; n <= fields; ++n) {
        const QString field = QString::fromStdString(ini.Read(fieldSection, std::to_string(n)));
        const QString name = field.section(QLatin1Char('-'), 0, 0);
        QString type;
        // The type name is searched from character 1 on, in this order, and the first match wins.
        // A field with no known type is skipped without consuming bytes.
        for (const char *t : {"DateTime", "int", "char", "float"})
            if (field.indexOf(QLatin1String(t), 1) >= 1) {
                type = QLatin1String(t);
                break;
            }
        const int size = type == QLatin1String("DateTime") ? 7
                         : type == QLatin1String("int")    ? 2
                         : type == QLatin1String("char")   ? 1
                         : type == QLatin1String("float")  ? 4
                                                           : 0;
        if (size == 0) continue;
        // A field running past the INFO replaces the row's text with 解析错误, dropping the fields
        // already decoded.
        if (at + size > info.InfoBytes()) return finish(QStringLiteral("解析错误"));
        QString value;
        if (size == 7) {
            value = stamp(at);
        } else if (size == 2) {
            value = QString::number(info.Word(at));
        } else if (size == 1) {
            value = QString::number(info.Byte(at));
        } else {
            quint32 bits = 0;
            // Assembles the bytes little-endian, with byte at+3 most significant: 00 00 80 3F
            // makes 0x3F800000, shown as 1.000.
            for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<quint32>(info.Byte(at + i));
            float f;
            std::memcpy(&f, &bits, 4);
            value = QString::number(static_cast<double>(f), 'f', 3);
        }
        at += size;
        text += name + QStringLiteral("  ") + value + QLatin1Char(';');
    }
    finish(text);
}

bool BasicInfoPage::DecodeInfoText(const QByteArray &frame) {
    // Hex numbers among characters: the address, then text, the serial
    // number's three parts and text again.
    ReplyReader r(frame);
    const int adr = r.Word(0);
    if (r.Failed()) return false;
    // Converts 1-based inclusive character positions to a start and a length: chars(5, 10) reads
    // Chars(4, 6).
    auto chars = [&](int from, int to) { return r.Chars(from - 1, to - from + 1); };
    lblAddress = Caption(lblAddress) + QString::number(adr);
    lblSoftware = Caption(lblSoftware) + chars(5, 10);
    lblHardware = Caption(lblHardware) + chars(11, 16);
    lblFactory = Caption(lblFactory) + chars(17, 36);
    lblDeviceName = Caption(lblDeviceName) + chars(37, 56);
    lblSerial = Caption(lblSerial);
    // The three parts are read at index (from - 1) / 2, i.e. 28, 32 and 36, and appended without
    // separators. A failure returns false with the labels above already changed and no changed()
    // signal.
    for (int from : {57, 65, 73}) {
        const qint64 part = r.Number((from - 1) / 2, 4);
        if (r.Failed()) return false;
        lblSerial += QString::number(part);
        core_->Prompts().Message(lblSerial);
    }
    lblRemark = Caption(lblRemark) + chars(81, 100);
    emit changed();
    return true;
}

bool BasicInfoPage::DecodeClockText(const QByteArray &frame) {
    // Year, month, day, the day of the week (not read), hour, minute, second.
    ReplyReader r(frame);
    const int y = r.Word(0), mo = r.Byte(2), d = r.Byte(3), h = r.Byte(5), mi = r.Byte(6), s = r.Byte(7);
    if (r.Failed()) return false;
    // Round-tripping through text rejects impossible values: hour 25 yields an invalid QDateTime,
    // and the clock is left as it was.
    const QDateTime when = QDateTime::fromString(DateTimeText(y, mo, d, h, mi, s), QStringLiteral("yyyy-M-d H:m:s"));
    if (!when.isValid()) return false;
    DateTimePDate = DateTimePTime = when;
    emit changed();
    return true;
}

PageDescriptor BasicInfoPage::Descriptor() {
    PageDescriptor d;
    d.name = QStringLiteral("基本信息");
    d.tabs = {{10, {}, QT_TRANSLATE_NOOP("console::PageText", "基本信息"), {}}};
    // The page gets the environment's store and no clock function, so the system time is used.
    d.make = [](const PageEnv &e) { return std::make_unique<BasicInfoPage>(e.programDir, &e.store); };
    return d;
}

}  // namespace console
