/*
 * Holds arming periods as rows of lvTimeList, plus the slot and week-day arrays of the selected
 * row, and two password groups of ten edits each. A row's mask text is six hex bytes joined by
 * dashes, with one bit per half-hour slot, and its week text is one byte with one bit per day.
 * Reading walks the device-command queue one period number at a time through DecodePeriod, and
 * writing queues one 0xF20000 entry per checked row. Passwords go out as direct 0x1400 frames
 * built by PasswordInfo and come back through DecodePasswords on 0x1300. Attach must run before
 * any read or write, since they use core_.
 */
#include "arming.h"

#include "kit/frame.h"
#include "replydispatcher.h"
#include "replyreader.h"

namespace console {

namespace {
// Returns the byte of the two ASCII hex characters at at, or -1 when the text is too short or a
// character is non-ASCII or not hex. Callers clamp -1 to 0, so a broken pair reads as no bits set.
int HexPair(const QString &text, int at) {
    uint8_t v = 0;
    if (text.size() < at + 2 || text[at].unicode() > 0x7F || text[at + 1].unicode() > 0x7F ||
        !kit::HexPairToByte(static_cast<char>(text[at].unicode()), static_cast<char>(text[at + 1].unicode()), v))
        return -1;
    return v;
}
// Minutes wrap to one day, so the end of slot 47 (1440) shows as "00：00" and 90 shows as "01：30".
QString Clock(int minutes) {
    minutes %= 24 * 60;
    return QStringLiteral("%1：%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
// Empty text counts as digits; PasswordInfo skips empty edits before calling this.
bool Digits(const QString &text) {
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}
}  // namespace

ArmingPage::ArmingPage() {
    // Starts with four design periods numbered 1 to 4.
    for (int i = 0; i < 4; ++i) AddPeriod();
}

bool ArmingPage::Attach(ConsoleCore &core) {
    core_ = &core;
    // The list is marked as sample data until a device reply marks it Device.
    core.state.SetMark(kMark, DataMark::Sample);
    bool ok = core.queueDecoders->Register(0xF30000, [this](const QByteArray &b) { return DecodePeriod(b); });
    ok = core.dispatcher->Register(0x1300, [this](const QByteArray &f) { return DecodePasswords(f); }) && ok;
    // A period reply that reaches the text path (a hand-written step).
    ok = core.dispatcher->Register(0xF300, [this](const QByteArray &f) {
             ReplyReader r(f);
             const QByteArray bytes = r.AllBytes();
             if (r.Failed()) return false;
             if (bytes.size() >= 8) ApplyPeriod(bytes);
             return true;
         }) && ok;
    return ok;
}

QString ArmingPage::SlotStart(int slot) { return Clock(slot * 30); }
QString ArmingPage::SlotEnd(int slot) { return Clock((slot + 1) * 30); }

// Slot i*8+j becomes bit j of byte i, so slots 0 and 47 alone give "01-00-00-00-00-80".
QString ArmingPage::MaskText(const std::array<bool, 48> &s) {
    QStringList bytes;
    for (int i = 0; i < 6; ++i) {
        int b = 0;
        for (int j = 0; j < 8; ++j) b |= s[static_cast<size_t>(i * 8 + j)] ? 1 << j : 0;
        bytes << Hex2(b);
    }
    return bytes.join(QLatin1Char('-'));
}

// Day d becomes bit d, so Monday (0) and Sunday (6) give 1 + 64 = 0x41.
QString ArmingPage::WeekText(const std::array<bool, 7> &days) {
    int m = 0;
    for (int d = 0; d < 7; ++d) m |= days[static_cast<size_t>(d)] ? 1 << d : 0;
    return Hex2(m);
}

// ---- periods ----------------------------------------------------------------

void ArmingPage::AddPeriod() {
    // The number is the new row's 1-based position, which is the index that ApplyPeriod and
    // WritePeriods use.
    ArmingPeriod p;
    p.number = QString::number(lvTimeList.size() + 1);
    p.name = tr("时段%1").arg(p.number);
    lvTimeList.push_back(p);
    emit changed();
}

void ArmingPage::SetPeriodChecked(int row, bool on) {
    if (row < 0 || row >= static_cast<int>(lvTimeList.size())) return;
    lvTimeList[static_cast<size_t>(row)].checked = on;
    emit changed();
}

// Clears the list and sets the mark to None before asking, so stale rows are not shown as device
// data; the selection resets with them.
void ArmingPage::ReadPeriods() {
    lvTimeList.clear();
    core_->state.SetMark(kMark, DataMark::None);
    selected = -1;
    emit changed();
    TCommonDebug &q = *core_->queue;
    q.Clear();
    TSOrder e;
    e.code = 0xF30000;
    e.attempts = 2;
    e.onResult0 = 0;
    e.onResult1 = 0;
    e.onResult2 = 2;
    e.onExhausted = 0;
    e.pause = 10;
    e.counter = 1;
    e.info = QStringLiteral("01");
    q.entries.push_back(e);
    q.Start();
}

// An INFO shorter than 8 bytes returns 1 and ends the walk. Otherwise the period is applied, the
// entry's counter is raised and its INFO rewritten to ask for the next number, and 2 is returned.
int ArmingPage::DecodePeriod(const QByteArray &bytes) {
    ReplyReader r = ReplyReader::FromBytes(bytes);
    if (r.InfoBytes() < 8) return 1;
    ApplyPeriod(r.AllBytes());
    TCommonDebug &q = *core_->queue;
    // If the queue has already moved past its entries, there is no entry to advance.
    if (q.Current() >= q.entries.size()) return 1;
    TSOrder &e = q.entries[q.Current()];
    // The number is one byte: a device that never ends the list stops here.
    if (e.counter >= 255) return 1;
    ++e.counter;
    e.info = Hex2(e.counter);
    return 2;
}

// Byte 0 is the period number, bytes 1 to 6 the mask and byte 7 the week; callers guarantee at
// least 8 bytes. Number 0 is ignored. A reply for period 6 while the list holds 4 adds rows 5 and
// 6.
void ArmingPage::ApplyPeriod(const QByteArray &info) {
    const int p = static_cast<unsigned char>(info[0]);
    if (p < 1) return;
    while (static_cast<int>(lvTimeList.size()) < p) AddPeriod();
    core_->state.SetMark(kMark, DataMark::Device);
    ArmingPeriod &row = lvTimeList[static_cast<size_t>(p - 1)];
    row.checked = true;
    QStringList mask;
    for (int i = 1; i <= 6; ++i) mask << Hex2(static_cast<unsigned char>(info[i]));
    row.mask = mask.join(QLatin1Char('-'));
    row.week = Hex2(static_cast<unsigned char>(info[7]));
    // Refreshes the slot and day arrays when the row being edited is the one that changed.
    if (selected == p - 1) SelectPeriod(selected);
    emit changed();
}

void ArmingPage::WritePeriods() {
    TCommonDebug &q = *core_->queue;
    q.Clear();
    // At most 255 rows, so the period number i + 1 fits one byte.
    for (size_t i = 0; i < lvTimeList.size() && i < 255; ++i) {
        const ArmingPeriod &p = lvTimeList[i];
        if (!p.checked) continue;
        TSOrder e;
        e.code = 0xF20000;
        e.attempts = 2;
        e.onResult0 = 1;
        e.onResult1 = 1;
        e.onResult2 = 1;
        e.onExhausted = 1;
        e.pause = 10;
        // INFO is Hex2 of the number, then the twelve mask digits without dashes, then the week
        // byte.
        e.info = Hex2(static_cast<int>(i + 1)) + QString(p.mask).remove(QLatin1Char('-')) + p.week;
        q.entries.push_back(e);
    }
    // Starting is skipped when no row is checked.
    if (!q.entries.empty()) q.Start();
}

void ArmingPage::SelectPeriod(int row) {
    if (row < 0 || row >= static_cast<int>(lvTimeList.size())) return;
    selected = row;
    const ArmingPeriod &p = lvTimeList[static_cast<size_t>(row)];
    for (int i = 0; i < 6; ++i) {
        // Mask byte i starts at character i*3: two digits plus a dash.
        const int b = std::max(0, HexPair(p.mask, i * 3));
        for (int j = 0; j < 8; ++j) timeConfig[static_cast<size_t>(i * 8 + j)] = (b >> j & 1) != 0;
    }
    const int w = std::max(0, HexPair(p.week, 0));
    for (int d = 0; d < 7; ++d) weekDays[static_cast<size_t>(d)] = (w >> d & 1) != 0;
    emit changed();
}

void ArmingPage::StoreSlots() {
    // Does nothing while slotsEnabled is false or when no row is selected; it stores the whole
    // mask at once and reports the row.
    if (!slotsEnabled || selected < 0 || selected >= static_cast<int>(lvTimeList.size())) return;
    lvTimeList[static_cast<size_t>(selected)].mask = MaskText(timeConfig);
    emit periodStored(selected);
}

void ArmingPage::StoreWeek() {
    if (selected < 0 || selected >= static_cast<int>(lvTimeList.size())) return;
    lvTimeList[static_cast<size_t>(selected)].week = WeekText(weekDays);
    emit periodStored(selected);
}

void ArmingPage::SetSlot(int slot, bool on) {
    if (slot < 0 || slot >= 48) return;
    timeConfig[static_cast<size_t>(slot)] = on;
    // Each slot change is stored into the selected row immediately.
    StoreSlots();
    emit changed();
}

void ArmingPage::ToggleSlot(int slot) {
    if (slot >= 0 && slot < 48) SetSlot(slot, !timeConfig[static_cast<size_t>(slot)]);
}

void ArmingPage::AllSlots() {
    // The boxes change with the list disabled; one update stores the mask.
    slotsEnabled = false;
    timeConfig.fill(true);
    slotsEnabled = true;
    StoreSlots();
    emit changed();
}

void ArmingPage::ClearSlots() {
    slotsEnabled = false;
    timeConfig.fill(false);
    slotsEnabled = true;
    StoreSlots();
    emit changed();
}

void ArmingPage::SetWeekDay(int day, bool on) {
    if (day < 0 || day >= 7) return;
    weekDays[static_cast<size_t>(day)] = on;
    StoreWeek();
    emit changed();
}

void ArmingPage::AllWeekDays() {
    weekDays.fill(true);
    StoreWeek();
    emit changed();
}

void ArmingPage::ClearWeekDays() {
    weekDays.fill(false);
    StoreWeek();
    emit changed();
}

// ---- passwords --------------------------------------------------------------

void ArmingPage::ReadPasswords() {
    // Both groups are emptied before sending, so a short reply leaves no earlier passwords on
    // show.
    chkFixUpPassword.fill(false);
    chkFixDownPassword.fill(false);
    for (QString &e : edtFixUpPassword) e.clear();
    for (QString &e : edtFixDownPassword) e.clear();
    emit changed();
    core_->runner->SendDirect(0x1300, 0x13, QString(), QStringLiteral("获取布防密码"));
}

// Reads the disarming group first, then the arming group; the second is parsed only if the first
// was complete. Each password is 8 bytes whose low nibbles form its digits: 00 00 00 00 01 02 03
// 04 gives "00001234", which becomes 1234. A nibble above 9 fails the decimal parse and shows
// "65535".
bool ArmingPage::DecodePasswords(const QByteArray &frame) {
    ReplyReader r(frame);
    const QByteArray b = r.AllBytes();
    if (r.Failed()) return false;
    qsizetype at = 0;
    // Each group: a count, then eight bytes per password whose low hex
    // digits are its digits. A reply cut short fills what it holds.
    auto group = [&](std::array<QString, 10> &edits, std::array<bool, 10> &checks) {
        if (at >= b.size()) return false;
        const size_t n = static_cast<unsigned char>(b[at++]);
        for (size_t k = 0; k < n; ++k, at += 8) {
            if (at + 8 > b.size()) return false;
            // Passwords past the tenth are still consumed, so the next group's count is found, but
            // they are not shown.
            if (k >= 10) continue;
            QString digits;
            for (qsizetype i = 0; i < 8; ++i) digits += QString::number(static_cast<unsigned char>(b[at + i]) & 0x0F, 16);
            bool ok = false;
            const qulonglong v = digits.toULongLong(&ok, 10);
            edits[k] = ok ? QString::number(v) : QStringLiteral("65535");
            checks[k] = true;
        }
        return true;
    };
    const bool good = group(edtFixDownPassword, chkFixDownPassword) && group(edtFixUpPassword, chkFixUpPassword);
    emit changed();
    return good;
}

// Only checked, non-empty edits are sent. Each is padded to 8 digits and every digit is prefixed
// with '0', so "1234" becomes "0000000001020304", sixteen characters per password.
QString ArmingPage::PasswordInfo(QString &why) const {
    QString text;
    auto group = [&](const std::array<QString, 10> &edits, const std::array<bool, 10> &checks, const QString &name) {
        for (size_t k = 0; k < 10; ++k) {
            if (!checks[k] || edits[k].isEmpty()) continue;
            if (edits[k].size() > 8 || !Digits(edits[k])) {
                why = tr("%1密码%2不是1到8位数字").arg(name).arg(k + 1);
                return false;
            }
            for (QChar d : edits[k].rightJustified(8, QLatin1Char('0'))) text += QLatin1Char('0') + d;
        }
        return true;
    };
    if (!group(edtFixDownPassword, chkFixDownPassword, tr("撤防密码组")) ||
        !group(edtFixUpPassword, chkFixUpPassword, tr("布防密码组")))
        return QString();
    // The leading byte is the total number of passwords across both groups, found as characters /
    // 16.
    return Hex2(static_cast<int>(text.size() / 16)) + text;
}

void ArmingPage::WritePasswords() {
    QString why;
    const QString info = PasswordInfo(why);
    // A null result means refusal; an empty group set still yields a non-null count "00…" and is
    // sent.
    if (info.isNull()) {
        core_->Prompts().Message(why);
        return;
    }
    core_->runner->SendDirect(0x1400, 0x14, info, QStringLiteral("设置布防密码"));
}

// Backspace is always accepted, digits only while the text is shorter than 8 characters, and any
// other key is refused. clearFirst is set when the text parses as 0, so "0" followed by '5'
// becomes "5". Empty text fails the parse and is not cleared.
ArmingPage::KeyVerdict ArmingPage::PasswordKey(const QString &text, QChar key) {
    KeyVerdict v;
    if (key == kBackspace) v.accept = true;
    else if (key >= QLatin1Char('0') && key <= QLatin1Char('9')) v.accept = text.size() < 8;
    if (v.accept) {
        bool ok = false;
        const qulonglong n = text.toULongLong(&ok, 10);
        v.clearFirst = ok && n == 0;
    }
    return v;
}

PageDescriptor ArmingPage::Descriptor() {
    PageDescriptor d;
    d.name = QStringLiteral("布防操作");
    // A single tab with no grids.
    d.tabs = {{80, {}, QT_TRANSLATE_NOOP("console::PageText", "布防操作"), {}}};
    d.make = [](const PageEnv &) { return std::make_unique<ArmingPage>(); };
    return d;
}

}  // namespace console
