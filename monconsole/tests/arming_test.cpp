// The arming page: slot and week-day masks, the period walk and the period
// write through the device-command queue, and the password groups with
// their key filter.
#include "arming.h"
#include "pagesfixture.h"

using namespace contest;
using console::ArmingPage;

namespace {

struct Arming : PagesConsole {
    ArmingPage *page = nullptr;
    Arming() {
        auto p = std::make_unique<ArmingPage>();
        page = p.get();
        EXPECT_TRUE(core->AddPage(std::move(p)));
    }
    // The queue's next send, after its pause.
    void Next() {
        // Firing the queue's timer releases its next send, which Writes then collects.
        queueTimer().Fire();
        Writes();
    }
    // Each period as its name, mask, week mask and a tick when checked, so one comparison covers
    // its whole state.
    QStringList Periods() const {
        QStringList out;
        for (const auto &p : page->lvTimeList)
            out << p.name + QLatin1Char(' ') + p.mask + QLatin1Char(' ') + p.week + (p.checked ? " ✓" : "");
        return out;
    }
};

std::array<bool, 48> Slots(std::initializer_list<int> numbers) {
    std::array<bool, 48> s{};
    // Slots are numbered from 1 here and stored from 0.
    for (int n : numbers) s[static_cast<size_t>(n - 1)] = true;
    return s;
}

}  // namespace

TEST(Arming, SlotAndWeekDayMasks) {
    // Slot n sets bit (n-1) mod 8 of byte (n-1)/8, and the bytes are shown lowest first, joined by
    // dashes. Slot 48 is bit 7 of byte 5, giving 80, and slots 9 and 16 give 81 in byte 1.
    const struct {
        std::array<bool, 48> picked;
        QString mask;
    } masks[] = {
        {Slots({1, 48}), "01-00-00-00-00-80"},
        {Slots({17, 18, 19, 20, 21, 22, 23, 24}), "00-00-FF-00-00-00"},
        {Slots({9, 16, 33}), "00-81-00-00-01-00"},
        {Slots({}), "00-00-00-00-00-00"},
    };
    for (const auto &m : masks) EXPECT_EQ(ArmingPage::MaskText(m.picked), m.mask);
    // Day i is bit i, so the first and last days give 0x41 and all seven give 0x7F.
    EXPECT_EQ(ArmingPage::WeekText({true, false, false, false, false, false, true}), "41");
    EXPECT_EQ(ArmingPage::WeekText({true, true, true, true, true, true, true}), "7F");
    // Each slot is half an hour, shown with full-width colons. Slot 0 runs from 00：00 to 00：30,
    // and slot 47 ends at 00：00.
    EXPECT_EQ(ArmingPage::SlotStart(0) + ArmingPage::SlotEnd(0), "00：0000：30");
    EXPECT_EQ(ArmingPage::SlotStart(47) + ArmingPage::SlotEnd(47), "23：3000：00");
}

TEST(Arming, EditingTheSelectedPeriod) {
    Arming c;
    ASSERT_EQ(c.Periods(), (QStringList{"时段1 00-00-00-00-00-00 00", "时段2 00-00-00-00-00-00 00",
                                        "时段3 00-00-00-00-00-00 00", "时段4 00-00-00-00-00-00 00"}));
    // With no period selected, a slot change reaches no period.
    c.page->SetSlot(0, true);
    EXPECT_EQ(c.page->lvTimeList[0].mask, "00-00-00-00-00-00") << "no period selected: nothing stored";

    int stored = 0;
    QObject::connect(c.page, &ArmingPage::periodStored, [&] { ++stored; });
    // Period index 2 gets slots 17 to 24, every day and its tick. Clearing day 2 then takes bit 2
    // off, turning 7F into 7B.
    c.page->SelectPeriod(2);
    for (int s = 16; s < 24; ++s) c.page->SetSlot(s, true);
    c.page->AllWeekDays();
    c.page->SetPeriodChecked(2, true);
    EXPECT_EQ(c.page->lvTimeList[2].mask, "00-00-FF-00-00-00");
    EXPECT_EQ(c.page->lvTimeList[2].week, "7F");
    c.page->SetWeekDay(2, false);
    EXPECT_EQ(c.page->lvTimeList[2].week, "7B");
    c.page->SetWeekDay(2, true);

    stored = 0;
    // Selecting period 1 loads its empty slots in place of period 2's.
    c.page->SelectPeriod(1);
    EXPECT_EQ(stored, 0) << "showing a period stores nothing";
    EXPECT_FALSE(c.page->timeConfig[16]);
    c.page->AllSlots();
    EXPECT_EQ(stored, 1) << "one update for all 48";
    EXPECT_EQ(c.page->lvTimeList[1].mask, "FF-FF-FF-FF-FF-FF");
    c.page->ClearSlots();
    EXPECT_EQ(c.page->lvTimeList[1].mask, "00-00-00-00-00-00");
    c.page->ToggleSlot(47);
    EXPECT_EQ(c.page->lvTimeList[1].mask, "00-00-00-00-00-80");

    // Going back to period 2 shows the slots and days it stored.
    c.page->SelectPeriod(2);
    EXPECT_TRUE(c.page->timeConfig[16] && c.page->timeConfig[23] && !c.page->timeConfig[24]);
    EXPECT_TRUE(c.page->weekDays[6]);

    // Only checked periods go out, each with its position as number; a
    // failed one does not stop the next.
    c.page->AddPeriod();
    // AddPeriod appended 时段5 at index 4, which then gets slot 1 and days 0 and 6.
    c.page->SelectPeriod(4);
    c.page->SetSlot(0, true);
    c.page->SetWeekDay(0, true);
    c.page->SetWeekDay(6, true);
    c.page->SetPeriodChecked(4, true);
    c.page->WritePeriods();
    c.Writes();
    // INFO is the position plus one, the six mask bytes and the week byte. Period 3 goes first,
    // with 03, 0000FF000000 and 7F.
    EXPECT_EQ(c.LastWrite(), Request(0xF2, "030000FF0000007F"));
    // Return code 06 fails this write, yet the queue still sends period 5.
    c.tcp.Inject(ReplyFrame(0x06));
    c.Next();
    EXPECT_EQ(c.LastWrite(), Request(0xF2, "0501000000000041"));
    c.tcp.Inject(ReplyFrame(0));
    c.Next();
    EXPECT_FALSE(c.core->queue->Busy());
    // The unchecked periods 1, 2 and 4 were never sent.
    EXPECT_EQ(c.tcp.writes.size(), 2);
}

TEST(Arming, ReadWalksThePeriodsUntilAShortReply) {
    struct Step {
        std::string reply;        // INFO, or "E5" for that return code
        std::string nextRequest;  // INFO of the next send; empty: the walk ended
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        QStringList periods;
        QString memo;
    };
    // A full reply holds the number, six mask bytes and the week byte, and a shorter one ends the
    // walk. The request number goes up by one whatever number the reply gives, and a reply
    // numbered further on pads the list with empty periods up to it.
    const Case cases[] = {
        {"two periods",
         {{"0101000000008041", "02"}, {"020000FF0000007F", "03"}, {"03", ""}},
         {"时段1 01-00-00-00-00-80 41 ✓", "时段2 00-00-FF-00-00-00 7F ✓"},
         ""},
        {"a period the device numbers further on",
         {{"0300000000000001", "02"}, {"", ""}},
         {"时段1 00-00-00-00-00-00 00", "时段2 00-00-00-00-00-00 00", "时段3 00-00-00-00-00-00 01 ✓"},
         ""},
        {"an error return code", {{"0101000000000001", "02"}, {"E5", ""}}, {"时段1 01-00-00-00-00-00 01 ✓"}, "无该信息项目"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Arming c;
        // Before any read, the page shows the four design periods, marked as sample data.
        EXPECT_EQ(c.st().Mark(console::ArmingPage::kMark), console::DataMark::Sample) << "the four design periods";
        c.page->ReadPeriods();
        // The read empties the list and the mark at once, before any reply.
        EXPECT_TRUE(c.page->lvTimeList.empty());
        EXPECT_EQ(c.st().Mark(console::ArmingPage::kMark), console::DataMark::None);
        c.Writes();
        EXPECT_EQ(c.LastWrite(), Request(0xF3, "01"));
        for (const Step &s : k.steps) {
            const int sent = static_cast<int>(c.tcp.writes.size());
            c.tcp.Inject(s.reply == "E5" ? ReplyFrame(0xE5) : ReplyFrame(0, s.reply));
            c.Next();
            if (s.nextRequest.empty()) {
                EXPECT_FALSE(c.core->queue->Busy());
                EXPECT_EQ(c.tcp.writes.size(), sent);
            } else {
                EXPECT_EQ(c.LastWrite(), Request(0xF3, s.nextRequest));
            }
        }
        EXPECT_EQ(c.Periods(), k.periods);
        // After the walk the data counts as read from the device, whatever ended it.
        EXPECT_EQ(c.st().Mark(console::ArmingPage::kMark), console::DataMark::Device);
        if (!k.memo.isEmpty()) {
            // The error code's text is logged exactly once.
            EXPECT_EQ(c.MemoCount(QStringLiteral("] - ") + k.memo), 1);
        }
    }
    // A device that never answers short: the walk ends at the last number a byte holds.
    Arming c;
    c.page->ReadPeriods();
    c.Writes();
    // The loop is bounded at 300 replies so that a walk that never ended would fail rather than
    // hang; numbers 01 to FF take 255.
    for (int i = 0; i < 300 && c.core->queue->Busy(); ++i) {
        c.tcp.Inject(ReplyFrame(0, "0100000000000000"));
        c.Next();
    }
    EXPECT_FALSE(c.core->queue->Busy());
    EXPECT_EQ(c.LastWrite(), Request(0xF3, "FF"));
}

TEST(Arming, PasswordReplies) {
    struct Case {
        const char *what;
        std::string info;
        bool accepted;
        QStringList down, up;  // the edits of the checked boxes, in order
    };
    // A password is eight bytes of one digit each, with leading zeros dropped: 0000000001020304
    // reads as 1234, and all zeros read as 0.
    const std::string p1234 = "0000000001020304", p7 = "0000000000000007", zero = "0000000000000000";
    // INFO is the disarming count and its passwords, then the arming count and its passwords. As
    // the cases show, a byte above 9 gives 65535 and the high half of each byte is dropped. A
    // cut-short reply is not accepted, yet the password read before the cut stays.
    const Case cases[] = {
        {"arming only", "00" "02" + p1234 + p7, true, {}, {"1234", "7"}},
        {"both groups", "01" + zero + "01" + "0102030405060708", true, {"0"}, {"12345678"}},
        {"a digit that is no digit", "01" "000000000000000A" "00", true, {"65535"}, {}},
        {"high digits are ignored", "01" "F0F1F2F3F4F5F6F7" "00", true, {"1234567"}, {}},
        {"cut short", "02" + p1234, false, {"1234"}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Arming c;
        // Box 9 is set beforehand to show that the read empties the groups.
        c.page->chkFixUpPassword[9] = true;
        c.page->edtFixUpPassword[9] = "999";
        c.page->ReadPasswords();
        c.Writes();
        EXPECT_EQ(c.LastWrite(), Request(0x13));
        EXPECT_FALSE(c.page->chkFixUpPassword[9]) << "emptied before the read";
        EXPECT_TRUE(c.page->edtFixUpPassword[9].isEmpty());
        bool accepted = false;
        c.core->dispatcher->onReply = [&](int, bool a) { accepted = a; };
        c.Receive(ReplyFrame(0, k.info));
        EXPECT_EQ(accepted, k.accepted);
        QStringList down, up;
        // Only checked boxes count; their edits are collected in order for both groups.
        for (int i = 0; i < 10; ++i) {
            if (c.page->chkFixDownPassword[static_cast<size_t>(i)]) down << c.page->edtFixDownPassword[static_cast<size_t>(i)];
            if (c.page->chkFixUpPassword[static_cast<size_t>(i)]) up << c.page->edtFixUpPassword[static_cast<size_t>(i)];
        }
        EXPECT_EQ(down, k.down);
        EXPECT_EQ(up, k.up);
    }
}

TEST(Arming, PasswordWriteSendsTheCheckedOnesDisarmingFirst) {
    Arming c;
    c.page->chkFixUpPassword[0] = true;
    c.page->edtFixUpPassword[0] = "1234";
    c.page->chkFixDownPassword[2] = true;
    c.page->edtFixDownPassword[2] = "87654321";
    c.page->chkFixDownPassword[3] = true;  // checked but empty: skipped
    c.page->edtFixUpPassword[1] = "5";     // not checked
    c.page->WritePasswords();
    c.Writes();
    // 02 leads, followed by the disarming password 87654321 and then the arming password 1234,
    // each as eight digit bytes right-aligned.
    EXPECT_EQ(c.LastWrite(), Request(0x14, "02" "0807060504030201" "0000000001020304"));
    c.Receive(ReplyFrame(0));
    // The passwords appear in the memo only inside the frames.
    for (const QString &line : c.st().memo.Lines())
        if (!line.contains(QStringLiteral("发送码：")) && !line.contains(QStringLiteral("返回码："))) {
            EXPECT_FALSE(line.contains("1234") || line.contains("8765")) << line.toStdString();
        }

    c.tcp.writes.clear();
    // One bad password stops the whole write. The message names the group and the box, numbered
    // from 1.
    c.page->edtFixUpPassword[0] = "12a4";
    c.page->WritePasswords();
    c.Writes();
    EXPECT_TRUE(c.tcp.writes.isEmpty());
    EXPECT_EQ(c.prompts.Messages(), QStringList{"布防密码组密码1不是1到8位数字"});
}

TEST(Arming, PasswordKeyFilter) {
    // A digit typed on 0 or 00 replaces the text, so no leading zero is kept, and backspace on 0
    // also clears it. A ninth digit, letters, a space and other characters are refused.
    const QChar bs = ArmingPage::kBackspace;
    const struct {
        QString text;
        QChar key;
        bool accept, clearFirst;
    } keys[] = {
        {"", '0', true, false},     {"0", '5', true, true},        {"00", '5', true, true},
        {"12", '0', true, false},   {"1234567", '8', true, false}, {"12345678", '9', false, false},
        {"12345678", bs, true, false}, {"0", bs, true, true},     {"12", 'a', false, false},
        {"12", ' ', false, false},  {"", QChar(0x4E00), false, false},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.text.toStdString() + " + " + QString(k.key).toStdString());
        const ArmingPage::KeyVerdict v = ArmingPage::PasswordKey(k.text, k.key);
        EXPECT_EQ(v.accept, k.accept);
        EXPECT_EQ(v.clearFirst, k.clearFirst);
    }
}
