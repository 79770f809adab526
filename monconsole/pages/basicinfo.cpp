#include "basicinfo.h"

#include <QDir>
#include <cstring>

#include "kit/inicount.h"
#include "kit/inifile.h"
#include "replydispatcher.h"
#include "tools/exports.h"
#include "ui/text.h"

namespace console {

namespace {

QString Hex2(int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }
unsigned U8(const QByteArray &b, int i) { return static_cast<unsigned char>(b[i]); }
QString Caption(const QString &label) {
    const qsizetype at = label.indexOf(QStringLiteral("："));
    return at < 0 ? label : label.left(at + 1);
}
// Hex text as a number; false when it is not one.
bool HexNumber(const QByteArray &text, quint64 &out) {
    if (text.isEmpty()) return false;
    bool ok = false;
    out = text.toULongLong(&ok, 16);
    return ok;
}
QString DateTimeText(int y, int mo, int d, int h, int mi, int s) {
    return QStringLiteral("%1-%2-%3 %4:%5:%6").arg(y).arg(mo).arg(d).arg(h).arg(mi).arg(s);
}
std::string S(const QString &s) { return s.toStdString(); }

}  // namespace

const QStringList BasicInfoPage::kBauds{"1200", "2400", "4800", "9600", "19200", "28800"};
const QStringList BasicInfoPage::kCheckModes{"N,8,1", "E,8,1", "O,8,1", "N,7,1", "E,7,1", "O,7,1"};

BasicInfoPage::BasicInfoPage(QString programDir, TFileOperate *store, std::function<QDateTime()> now)
    : programDir_(std::move(programDir)), store_(store), now_(std::move(now)) {
    if (!now_) now_ = [] { return QDateTime::currentDateTime(); };
    DateTimePDate = DateTimePTime = now_();
}

QString BasicInfoPage::ConfigIni() const { return QDir(programDir_).filePath(QStringLiteral("Config/Config.ini")); }

int BasicInfoPage::BoundedCount(const kit::IniFile &ini, const std::string &section, int max) {
    const kit::IniCount c = kit::ReadIniCount(ini, S(ConfigIni()), section, "Count", max);
    if (!c.error.empty() && core_) core_->state.AppendInfoLine(QString::fromStdString(c.error));
    return c.value;
}

bool BasicInfoPage::Attach(ConsoleCore &core) {
    core_ = &core;
    lvCvDevice = core.state.AddGrid(QStringLiteral("lvCvDevice"), 5, 1,
                                    {QStringLiteral("序号"), QStringLiteral("标志"), QStringLiteral("时间"),
                                     QStringLiteral("操作"), QStringLiteral("日志信息")});
    if (!lvCvDevice) return false;
    lvCvDevice->SetRowCount(1);
    bool ok = true;
    for (uint8_t cid2 : {0x12, 0x4D, 0x4E, 0xA1, 0xA2, 0xE2, 0xE3})
        ok = core.queueDecoders->Register(static_cast<uint32_t>(cid2) << 16,
                                          [this, cid2](const QByteArray &b) { return DecodeQueue(cid2, b); }) &&
             ok;
    ok = core.dispatcher->Register(0x1200, [this](const QByteArray &f) { return DecodeInfoText(f); }) && ok;
    ok = core.dispatcher->Register(0x4D00, [this](const QByteArray &f) { return DecodeClockText(f); }) && ok;
    ok = core.dispatcher->Register(0xA100, [this](const QByteArray &) { return FollowBaud(); }) && ok;
    ok = core.dispatcher->Register(0xA200, [this](const QByteArray &) { return FollowCheckMode(); }) && ok;
    LoadDevices();
    return ok;
}

void BasicInfoPage::Queue(uint8_t cid2, const QString &info, uint8_t attempts, int pause) {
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
    const qint64 v = EdtAddressNew.trimmed().toLongLong(&ok, 10);
    if (!ok) {
        core_->Prompts().Message(QStringLiteral("'%1' 不是有效的整数").arg(EdtAddressNew));
        return;
    }
    Queue(0xE3, Hex2(static_cast<int>(v & 0xFF)), 1, 0);
}

void BasicInfoPage::DeviceInfo() { Queue(0x12, QString(), 2, 10); }
void BasicInfoPage::ReadClock() { Queue(0x4D, QStringLiteral("F2E000"), 2, 0); }

QString BasicInfoPage::ClockText(const QDate &date, const QTime &time) {
    return QStringLiteral("%1").arg(date.year() & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper() + Hex2(date.month()) +
           Hex2(date.day()) + Hex2(date.dayOfWeek()) + Hex2(time.hour()) + Hex2(time.minute()) + Hex2(time.second());
}

void BasicInfoPage::WriteClock() { Queue(0x4E, ClockText(DateTimePDate.date(), DateTimePTime.time()), 1, 0); }

void BasicInfoPage::SetSystemTime() {
    DateTimePDate = DateTimePTime = now_();
    emit changed();
    WriteClock();
}

void BasicInfoPage::SetBaud() {
    if (cbbSetBPS < 0 || cbbSetBPS >= kBauds.size()) {
        core_->Prompts().Message(QStringLiteral("请正确选择波特率！"));
        return;
    }
    Queue(0xA1, Hex2(cbbSetBPS + 1), 1, 0);
}

void BasicInfoPage::SetCheckMode() {
    if (cbbSetCheckNum < 0 || cbbSetCheckNum >= kCheckModes.size()) {
        core_->Prompts().Message(QStringLiteral("请正确选择！"));
        return;
    }
    Queue(0xA2, Hex2(cbbSetCheckNum + 1), 1, 1000);
}

void BasicInfoPage::LoadDevices() {
    kit::IniFile ini(S(ConfigIni()));
    devices.clear();
    const int count = BoundedCount(ini, "DeviceNo", kMaxNumbered);
    for (int i = 1; i <= count; ++i)
        devices << QString::fromStdString(ini.Read("DeviceNo", std::to_string(i)));
    DeviceChanged(devices.isEmpty() ? -1 : 0);
}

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
QString QueryInfo(int device, int op, int common) {
    if (op < common) return QStringLiteral("00") + Hex2(op + 1) + QStringLiteral("00");
    return Hex2(device + 1) + Hex2(op - common + 1) + QStringLiteral("00");
}
}  // namespace

void BasicInfoPage::Query() {
    if (cbbCvDeviceOp < 0 || cbbCvDeviceOp >= operations.size()) {
        core_->Prompts().Message(QStringLiteral("请选择操作！"));
        return;
    }
    Queue(0xE2, QueryInfo(cbbCvDevice, cbbCvDeviceOp, commonCount), 2, 10);
}

void BasicInfoPage::QueryAll() {
    ClearLog();
    if (operations.isEmpty()) {
        core_->Prompts().Message(QStringLiteral("请选择操作！"));
        return;
    }
    TCommonDebug &q = *core_->queue;
    q.Clear();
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
    q.Start();
}

void BasicInfoPage::SaveLog() {
    if (!store_ || lvCvDevice->RowCount() <= 1) return;
    ExportListToText(*store_, core_->Prompts(), *lvCvDevice);
}

void BasicInfoPage::ClearLog() { lvCvDevice->SetRowCount(1); }

bool BasicInfoPage::FollowBaud() {
    if (cbbSetBPS < 0 || cbbSetBPS >= kBauds.size()) return false;
    core_->state.boxes.baud = kBauds[cbbSetBPS];
    core_->state.NotifyBoxes();
    core_->Prompts().Message(QStringLiteral("设置成功！"));
    return true;
}

bool BasicInfoPage::FollowCheckMode() {
    if (cbbSetCheckNum < 0 || cbbSetCheckNum >= kCheckModes.size()) return false;
    const QString mode = kCheckModes[cbbSetCheckNum];
    Boxes &b = core_->state.boxes;
    b.parity = mode[0] == QLatin1Char('N')   ? QStringLiteral("N（缺省）")
               : mode[0] == QLatin1Char('E') ? QStringLiteral("E（偶数）")
                                              : QStringLiteral("O（奇数）");
    b.dataBits = mode.mid(2, 1);
    b.stopBits = mode.mid(4, 1);
    core_->state.NotifyBoxes();
    core_->Prompts().Message(QStringLiteral("设置成功！"));
    return true;
}

int BasicInfoPage::DecodeQueue(uint8_t cid2, const QByteArray &b) {
    ConsoleState &st = core_->state;
    switch (cid2) {
    case 0xE3:
        st.boxes.address = EdtAddressNew;
        st.NotifyBoxes();
        core_->AddressChanged();
        st.AppendQueueLine(QStringLiteral("设置地址成功"));
        return 1;
    case 0x12: {
        if (b.size() < 2) return 0;
        const QString adr = QString::number(U8(b, 1));
        st.boxes.address = adr;
        st.NotifyBoxes();
        core_->AddressChanged();
        // Characters as the device sent them, fill characters included.
        auto chars = [&](int at, int n) { return ui::FromGbk(b.mid(at, n)); };
        lblAddress = Caption(lblAddress) + adr;
        lblSoftware = Caption(lblSoftware) + chars(10, 6);
        lblHardware = Caption(lblHardware) + chars(16, 6);
        lblFactory = QStringLiteral("厂家信息：") + chars(22, 20);
        lblDeviceName = Caption(lblDeviceName) + chars(42, 20);
        lblSerial = Caption(lblSerial) + chars(62, 24);
        lblRemark = Caption(lblRemark) + chars(86, 20);
        emit changed();
        return 1;
    }
    case 0x4D: {
        if (b.size() < 14) return 0;
        const QDate d(static_cast<int>(U8(b, 6) << 8 | U8(b, 7)), static_cast<int>(U8(b, 8)), static_cast<int>(U8(b, 9)));
        const QTime t(static_cast<int>(U8(b, 11)), static_cast<int>(U8(b, 12)), static_cast<int>(U8(b, 13)));
        if (!d.isValid() || !t.isValid()) return 0;
        DateTimePDate = DateTimePTime = QDateTime(d, t);
        emit changed();
        return 1;
    }
    case 0x4E:
        st.AppendQueueLine(QStringLiteral("设置成功"));
        return 1;
    case 0xA1: return FollowBaud() ? 1 : 0;
    case 0xA2: return FollowCheckMode() ? 1 : 0;
    case 0xE2: {
        const TCommonDebug &q = *core_->queue;
        const QString request = q.Current() < q.entries.size() ? q.entries[q.Current()].info : QString();
        AddLogRow(b.mid(6), request);
        return 1;
    }
    default: return 1;
    }
}

void BasicInfoPage::AddLogRow(const QByteArray &info, const QString &requestInfo) {
    ui::TextGrid &list = *lvCvDevice;
    const int row = list.RowCount();
    list.BeginUpdate();
    list.SetRowCount(row + 1);
    list.SetCell(0, row, QString::number(row));
    kit::IniFile ini(S(ConfigIni()));
    bool ok = false;
    const int device = requestInfo.mid(0, 2).toInt(&ok, 16);
    const int op = requestInfo.mid(2, 2).toInt(&ok, 16);
    const std::string deviceName = ini.Read("DeviceNo", std::to_string(device));
    const std::string opName = ini.Read("DeviceNo" + deviceName, std::to_string(op));
    const std::string fieldSection = "DeviceNo" + deviceName + opName;
    const int fields = BoundedCount(ini, fieldSection, kMaxFields);
    list.SetCell(3, row, QString::fromStdString(opName));

    auto finish = [&](const QString &text) {
        list.SetCell(4, row, text);
        list.EndUpdate();
    };
    if (info.isEmpty()) return finish(QStringLiteral("解析错误"));
    if (U8(info, 0) == 0) {
        list.SetCell(1, row, QStringLiteral("无日志"));
        return finish(QString());
    }
    list.SetCell(1, row, QStringLiteral("有日志"));
    auto stamp = [&](int at) {
        return DateTimeText(static_cast<int>(U8(info, at) << 8 | U8(info, at + 1)), static_cast<int>(U8(info, at + 2)),
                            static_cast<int>(U8(info, at + 3)), static_cast<int>(U8(info, at + 4)),
                            static_cast<int>(U8(info, at + 5)), static_cast<int>(U8(info, at + 6)));
    };
    if (info.size() < 8) return finish(QStringLiteral("解析错误"));
    list.SetCell(2, row, stamp(1));
    QString text;
    int at = 9;
    for (int n = 1; n <= fields; ++n) {
        const QString field = QString::fromStdString(ini.Read(fieldSection, std::to_string(n)));
        const QString name = field.section(QLatin1Char('-'), 0, 0);
        QString type;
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
        if (at + size > info.size()) return finish(QStringLiteral("解析错误"));
        QString value;
        if (size == 7) {
            value = stamp(at);
        } else if (size == 2) {
            value = QString::number(U8(info, at) << 8 | U8(info, at + 1));
        } else if (size == 1) {
            value = QString::number(U8(info, at));
        } else {
            quint32 bits = 0;
            for (int i = 3; i >= 0; --i) bits = bits << 8 | U8(info, at + i);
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
    const QByteArray info = Reply::Info(frame);
    quint64 adr = 0;
    if (!HexNumber(info.mid(0, 4), adr)) return false;
    auto chars = [&](int from, int to) { return ui::FromGbk(info.mid(from - 1, to - from + 1)); };
    lblAddress = Caption(lblAddress) + QString::number(adr);
    lblSoftware = Caption(lblSoftware) + chars(5, 10);
    lblHardware = Caption(lblHardware) + chars(11, 16);
    lblFactory = Caption(lblFactory) + chars(17, 36);
    lblDeviceName = Caption(lblDeviceName) + chars(37, 56);
    lblSerial = Caption(lblSerial);
    for (int from : {57, 65, 73}) {
        quint64 part = 0;
        if (!HexNumber(info.mid(from - 1, 8), part)) return false;
        lblSerial += QString::number(part);
        core_->Prompts().Message(lblSerial);
    }
    lblRemark = Caption(lblRemark) + chars(81, 100);
    emit changed();
    return true;
}

bool BasicInfoPage::DecodeClockText(const QByteArray &frame) {
    const QByteArray info = Reply::Info(frame);
    quint64 v[6];
    const int at[6][2] = {{0, 4}, {4, 2}, {6, 2}, {10, 2}, {12, 2}, {14, 2}};
    for (int i = 0; i < 6; ++i)
        if (!HexNumber(info.mid(at[i][0], at[i][1]), v[i]) || info.size() < at[i][0] + at[i][1]) return false;
    const QDateTime when = QDateTime::fromString(DateTimeText(int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), int(v[5])),
                                                 QStringLiteral("yyyy-M-d H:m:s"));
    if (!when.isValid()) return false;
    DateTimePDate = DateTimePTime = when;
    emit changed();
    return true;
}

}  // namespace console
