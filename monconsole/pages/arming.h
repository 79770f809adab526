// The page "布防操作": arming periods (half-hour slots of the day and week
// days) read and written through the device-command queue (0xF3 / 0xF2),
// and the arming and disarming password groups (0x13 / 0x14) sent
// directly. Passwords are user data: the page keeps them only in its
// edits and writes them nowhere but the frame.
#pragma once
#include <QObject>
#include <QString>
#include <array>
#include <vector>

#include "consolecore.h"
#include "pagedescriptor.h"

namespace console {

struct ArmingPeriod {
    QString number;  // "1", "2", ...
    QString name;    // "时段" + number
    QString mask = QStringLiteral("00-00-00-00-00-00");
    QString week = QStringLiteral("00");
    bool checked = false;
};

class ArmingPage : public QObject, public IPage {
    Q_OBJECT
public:
    ArmingPage();
    bool Attach(ConsoleCore &core) override;
    // The tabs, grids and making of the page; its views come from Views(),
    // defined beside them, one per tab.
    // The mark of its lists (design data until a read, stale after a drop).
    static inline const QString kMark = QStringLiteral("lvTimeList");
    static PageDescriptor Descriptor();
    static std::vector<ViewFactory> Views();

    // "时段操作".
    std::vector<ArmingPeriod> lvTimeList;
    int selected = -1;                // row of lvTimeList; -1: none
    std::array<bool, 48> timeConfig{};     // lvTimeConfig
    bool slotsEnabled = true;
    std::array<bool, 7> weekDays{};   // 星期一 ... 星期日

    void ReadPeriods();   // "读时段"
    void WritePeriods();  // "设置时段"
    void AddPeriod();     // popup "增加"
    void SetPeriodChecked(int row, bool on);
    void SelectPeriod(int row);     // lvTimeList click
    void SetSlot(int slot, bool on);  // slot 0-47
    void ToggleSlot(int slot);        // double click
    void AllSlots();                  // "全选"
    void ClearSlots();                // "清除"
    void SetWeekDay(int day, bool on);  // day 0 Monday ... 6 Sunday
    void AllWeekDays();
    void ClearWeekDays();

    // Slot s (0-47) from s x 30 minutes to (s + 1) x 30, as "hh：nn".
    static QString SlotStart(int slot);
    static QString SlotEnd(int slot);
    static QString MaskText(const std::array<bool, 48> &timeConfig);  // "01-00-00-00-00-80"
    static QString WeekText(const std::array<bool, 7> &days);    // "41"

    // "密码操作": Up = arming ("布防密码组"), Down = disarming ("撤防密码组").
    std::array<QString, 10> edtFixUpPassword, edtFixDownPassword;
    std::array<bool, 10> chkFixUpPassword{}, chkFixDownPassword{};
    void ReadPasswords();   // "读密码组"
    void WritePasswords();  // "设置密码组"
    // The INFO of a write; null (why says which) when an edit is no password.
    QString PasswordInfo(QString &why) const;

    // The key filter of every password edit, before the key takes effect.
    struct KeyVerdict {
        bool accept = false;
        bool clearFirst = false;  // the text reads as 0: empty it first
    };
    static constexpr QChar kBackspace = QChar(8);
    static KeyVerdict PasswordKey(const QString &text, QChar key);

signals:
    void changed();
    // A period's mask or week days were stored.
    void periodStored(int row);

private:
    int DecodePeriod(const QByteArray &bytes);
    void ApplyPeriod(const QByteArray &info);
    void StoreSlots();
    void StoreWeek();
    bool DecodePasswords(const QByteArray &frame);

    ConsoleCore *core_ = nullptr;
};

}  // namespace console
