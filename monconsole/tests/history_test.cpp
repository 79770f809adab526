// The history page on the fake link: the INFO each mode sends, the record
// decoder, the unread-records loop with a lost reply, and the power
// records through the device-command queue.
#include "history.h"
#include "kit/clock.h"
#include "pagesfixture.h"
#include "tools/fileoperate.h"

using namespace contest;
using console::HistoryPage;

namespace {

// Wednesday 2014-03-05 10:20:30: the time field 07DE0305030A141E.
kit::LocalTime Fixed() { return {2014, 3, 5, 10, 20, 30, 0, 3}; }
// Every INFO built from the clock carries this field, and the fixed wall clock keeps it the same
// in every run, so whole step scripts can be compared as strings.
const std::string kNow = "07DE0305030A141E";
const QString kNowQ = QString::fromStdString(kNow);
// These are the layout-preparation steps. The cases below show them ahead of the all-unread,
// time-span and client-unread reads, and show them missing once KnownLayout has widened the record
// grid's header.
const QString kPrep = QStringLiteral(
    "1-2-2-0xFC00-获取配置表-0x40-34302C-;2-1-1-;1-2-2-0xFD10-块获取配置表-0x40-28FF-;3-1-;4-1-;");

// Installs Fixed as the wall clock for as long as the object lives, and restores the default on
// destruction, so one case's clock never reaches the next.
struct Clock {
    Clock() { kit::SetWallClock(&Fixed); }
    ~Clock() { kit::SetWallClock(nullptr); }
};

// A history reply's INFO: two bytes the console skips, the flag, N floats
// (hex as sent), M state bytes.
std::string Record(const std::vector<std::string> &floats, const std::vector<std::string> &states) {
    // Bytes 0-1 are 0002 and the flag is 01. Each count is cast to one byte, so it covers 0 to
    // 255. For example, Record({"0000803F"}, {"01"}) gives 000201 01 0000803F 01 01.
    std::string s = "000201" + kit::ByteToHex2(uint8_t(floats.size()));
    for (const auto &f : floats) s += f;
    s += kit::ByteToHex2(uint8_t(states.size()));
    for (const auto &b : states) s += b;
    return s;
}
// Bytes 0-1 are zero and the flag is 0, so this is a reply without a record. Below it ends a fetch
// step, the unread loop and a power read.
const std::string kNone = "000000";

struct HistoryConsole : PagesConsole {
    // This member is built after the PagesConsole base, so the fixed clock is set once the base
    // exists and stays set while the page is added and used.
    Clock clock;
    HistoryPage *h = nullptr;
    HistoryConsole() {
        // The page's date provider always answers 2014-03-05, the same day as the fixed clock.
        auto page = std::make_unique<HistoryPage>(dir.path(), store.get(), [] { return QDate(2014, 3, 5); });
        h = page.get();
        EXPECT_TRUE(core->AddPage(std::move(page)));
        // Step 3-2 of a script reaches this hook with 2 and ticks 保存数据 on the page, as the unread
        // loop's first tick shows.
        params->otherLookupAction = [this](int f2) {
            if (f2 == 2) h->SetSaveHistory(true);
        };
    }
    // Gives the record grid a header as wide as a known channel list, so
    // fetches go without the layout preparation.
    void KnownLayout() { h->records->SetColCount(6), h->records->SetCell(5, 0, QStringLiteral("x")); }
    // A reply to what the runner sent last.
    void Answer(const std::string &info) { Receive(ReplyFrame(0, info)); }
    QStringList RecordRow(int r) const { return h->records->Row(r); }
};

}  // namespace

// Each case sets one mode and its options, reads device 3 and compares the whole queued script.
// The INFO is the device byte 03, a four-digit position, a flag byte and the clock. Positions:
// next is 0000, newest FFFF, oldest FFF1, and fixed 300 is 012C. chkTime adds 01 to the flag and
// chknewly adds 02, so both together give 03.
TEST(HistoryInfo, EveryModeQueuesItsSteps) {
    struct Case {
        const char *name;
        std::function<void(HistoryConsole &)> set;
        QString steps;
    };
    const QString fetch = QStringLiteral("-获历史数据-");
    const Case cases[] = {
        {"next, clock set", [](HistoryConsole &c) { c.h->chkTime = true; },
         "1-1-2-0x4000" + fetch + "030000" "01" + kNowQ + "-;"},
        {"newest", [](HistoryConsole &c) { c.h->SetMode(HistoryPage::NewNote); },
         "1-1-2-0x4000" + fetch + "03FFFF" "00" + kNowQ + "-;"},
        {"oldest, re-fetch", [](HistoryConsole &c) { c.h->SetMode(HistoryPage::OldNote), c.h->chknewly = true; },
         "1-1-2-0x4000" + fetch + "03FFF1" "02" + kNowQ + "-;"},
        {"fixed 300", [](HistoryConsole &c) { c.h->SetMode(HistoryPage::FixupNote), c.h->edtNotePosition = "300"; },
         "1-1-2-0x4000" + fetch + "03012C" "00" + kNowQ + "-;"},
        {"all unread", [](HistoryConsole &c) { c.h->SetMode(HistoryPage::AllNote), c.h->chkTime = c.h->chknewly = true; },
         kPrep + "3-2-;1-255-2-0x40F0" + fetch + "03000003-;5-获取历史完成-;"},
        {"time span",
         [](HistoryConsole &c) {
             // The span request sends the two dates where the others send the clock, and the loop
             // then continues from position FFF3.
             c.h->SetMode(HistoryPage::FixupTimeNote);
             c.h->dtpfixupTimeNoteStart = QDate(2014, 3, 1);
             c.h->dtpfixupTimeNoteEnd = QDate(2014, 3, 31);
         },
         kPrep + "1-3-2-0x4000" + fetch + "03FFF2" "00" "000E0301000E031F-;3-2-;1-255-2-0x40F0" + fetch +
             "03FFF300-;5-获取历史完成-;"},
        {"all unread, known layout",
         [](HistoryConsole &c) { c.KnownLayout(), c.h->SetMode(HistoryPage::AllNote); },
         "3-2-;1-255-2-0x40F0" + fetch + "03000000-;5-获取历史完成-;"},
        {"client: unread",
         [](HistoryConsole &c) { c.h->SetClientMode(HistoryPage::ClientNoReadNote), c.h->chkTime = true; },
         kPrep + "3-2-;1-255-2-0x40F0" + fetch + "03000000-;5-获取历史完成-;"},
        {"client: all",
         [](HistoryConsole &c) { c.KnownLayout(), c.h->SetClientMode(HistoryPage::ClientAllNote); },
         "3-2-;1-2-2-0x4000" + fetch + "03FFF100-;1-255-2-0x40F0" + fetch + "03000000-;5-获取历史完成-;"},
        {"client: time span, flags cleared",
         [](HistoryConsole &c) {
             // With no SetClientMode call, the client read takes the span dates. The flags set
             // here still leave 00 in both INFOs, and the script matches the page's own time span.
             c.KnownLayout();
             c.h->chkTime = c.h->chknewly = true;
             c.h->dtpclientNoteStart = QDate(2014, 3, 1);
             c.h->dtpclientNoteEnd = QDate(2014, 3, 31);
         },
         "1-3-2-0x4000" + fetch + "03FFF2" "00" "000E0301000E031F-;3-2-;1-255-2-0x40F0" + fetch +
             "03FFF300-;5-获取历史完成-;"},
    };
    // Each case gets a fresh console, so no mode, flag or script carries over from the one before.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        HistoryConsole c;
        c.h->cbbEquipmentList = QStringLiteral("3");
        k.set(c);
        // Cases whose names begin with client go through ClientRead; the rest go through
        // ReadRecords.
        if (QString(k.name).startsWith(QLatin1String("client"))) c.h->ClientRead();
        else c.h->ReadRecords();
        EXPECT_EQ(c.st().StepScript, k.steps);
        // Every read, whatever its script, leaves the step timer at 2.
        EXPECT_EQ(c.tmrTime().Interval(), 2);
    }
}

TEST(HistoryInfo, UnreadableChoicesAndThePreparedLayout) {
    HistoryConsole c;
    c.h->cbbEquipmentList = QStringLiteral("设备");
    // A device choice that is not a number sends device 00, which is the -000000 the check looks
    // for.
    c.h->ReadRecords();
    EXPECT_TRUE(c.st().StepScript.contains(QStringLiteral("-000000")))
        << "an unreadable device number counts as 0";
    // Letters, 70000 (more than four hex digits hold) and a negative number each stop the read
    // with a message and queue nothing. Three messages in all means the read above gave none.
    for (const char *bad : {"abc", "70000", "-1"}) {
        c.st().StepScript.clear();
        c.h->SetMode(HistoryPage::FixupNote);
        c.h->edtNotePosition = QLatin1String(bad);
        c.h->ReadRecords();
        EXPECT_TRUE(c.st().StepScript.isEmpty()) << bad;
    }
    EXPECT_EQ(c.prompts.Messages().size(), 3);

    // The preparation starts from a blank layout of 1000 numbered rows.
    c.h->layout->SetCell(1, 3, QStringLiteral("old"));
    c.h->SetMode(HistoryPage::AllNote);
    c.h->ReadRecords();
    // The preparation resets the layout to 1000 rows, each numbered in column 0 with the rest
    // blank, so the old cell in row 3 is gone.
    EXPECT_EQ(c.h->layout->RowCount(), 1000);
    EXPECT_EQ(c.h->layout->Row(3).mid(0, 3), (QStringList{"3", "", ""}));
}

// Each reply answers a single fetch step on a layout of seven named channels. The checks cover
// whether the dispatcher accepted it, what landed in layout column 2, and the record grid.
TEST(HistoryRecord, RepliesIntoLayoutAndRecordGrid) {
    struct Case {
        const char *name;
        std::string info;
        bool accepted;
        QStringList layout;    // column 2 from row 1
        int recordRows;        // rows of the record grid afterwards (header included)
    };
    const Case cases[] = {
        {"N = 2, M = 3", Record({"0000803F", "0000C0BF"}, {"00", "01", "A5"}), true,
         {"1.000", "-1.500", "00", "01", "A5"}, 2},
        {"a value that is not hex", Record({"0000803G"}, {}), false, {}, 2},
        {"a state that is not hex", Record({"0000803F"}, {"0G"}), false, {}, 2},
        {"record flag 0", kNone, true, {}, 2},
        {"cut short in the floats", "00020102" "0000803F" "0000", false, {"1.000"}, 2},
        {"cut short in the states", "00020101" "0000803F" "02" "01", false, {"1.000", "01"}, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        HistoryConsole c;
        c.h->SetSaveHistory(true);
        c.h->layout->SetRowCount(8);
        // Column 1 of rows 1-7 holds the names ch1 to ch7, which the record header copies.
        for (int r = 1; r < 8; ++r) c.h->layout->SetCell(1, r, QStringLiteral("ch%1").arg(r));
        c.runner().Replace(QStringLiteral("1-1-2-0x4000-获历史数据-000000" "00-;"));
        // The tick sends the one-step script, so the reply has a request to answer; onReply is
        // hooked only afterwards.
        c.Tick();
        bool accepted = false;
        c.core->dispatcher->onReply = [&](int, bool a) { accepted = a; };
        c.Answer(k.info);
        EXPECT_EQ(accepted, k.accepted);
        // Values show with three decimals and states as the two hex digits sent. A reply cut short
        // still leaves what came before the cut.
        for (int i = 0; i < k.layout.size(); ++i) EXPECT_EQ(c.h->layout->Cell(2, i + 1), k.layout[i]) << i;
        EXPECT_EQ(c.h->records->RowCount(), k.recordRows);
        // A rejected reply appends nothing and leaves the layout at its 8 rows, even when some
        // values were already written.
        if (!k.accepted) {
            EXPECT_TRUE(c.h->records->Cell(0, 1).isEmpty()) << "nothing appended";
            EXPECT_EQ(c.h->layout->RowCount(), 8) << "the layout keeps its rows";
        } else if (!k.layout.isEmpty()) {
            // An accepted record trims the layout to one row per value plus row 0. Two floats and
            // three states give 6 rows.
            EXPECT_EQ(c.h->layout->RowCount(), k.layout.size() + 1);
            QStringList row{"1"};
            QStringList head{QStringLiteral("序号")};
            // The header is 序号 followed by the layout's names; row 1 is the record number followed
            // by the values in the same order.
            for (int i = 0; i < k.layout.size(); ++i) row << k.layout[i], head << QStringLiteral("ch%1").arg(i + 1);
            EXPECT_EQ(c.RecordRow(1), row);
            EXPECT_EQ(c.RecordRow(0), head);
        } else {
            // A flag-0 reply ends the step at once: the script is empty and only the one request
            // was written.
            EXPECT_TRUE(c.st().StepScript.isEmpty()) << "no record ends the step at once";
            EXPECT_EQ(c.tcp.writes.size(), 1);
        }
    }
}

TEST(HistoryRecord, SavingClearingAndTheFirstRowAfterClear) {
    HistoryConsole c;
    auto fetch = [&](const std::string &info) {
        c.runner().Replace(QStringLiteral("1-1-2-0x4000-获历史数据-000000" "00-;"));
        c.Tick();
        c.Answer(info);
    };
    // With 保存数据 unchecked, a record reaches only the layout; row 2 of column 2 holds the second
    // value.
    fetch(Record({"0000803F", "0000C0BF"}, {"00"}));
    EXPECT_EQ(c.h->layout->Cell(2, 2), QStringLiteral("-1.500"));
    EXPECT_TRUE(c.h->records->Cell(0, 1).isEmpty()) << "\"保存数据\" unchecked: the layout only";

    // With saving on, each record appends a numbered row, so the second fetch becomes row 2 with
    // number 2.
    c.h->SetSaveHistory(true);
    fetch(Record({"0000803F", "0000C0BF"}, {"00"}));
    fetch(Record({"00000040", "0000C0BF"}, {"01"}));
    EXPECT_EQ(c.h->records->RowCount(), 3);
    EXPECT_EQ(c.RecordRow(2), (QStringList{"2", "2.000", "-1.500", "01"}));

    // Clear leaves a header and one blank row, two columns wide.
    c.h->Clear();
    EXPECT_EQ(c.h->records->RowCount(), 2);
    EXPECT_EQ(c.h->records->ColCount(), 2);
    EXPECT_TRUE(c.RecordRow(1).join(QString()).isEmpty());
    // The next record fills that blank row 1 instead of appending after it, and the grid widens to
    // hold one float and two states.
    fetch(Record({"00004040"}, {"07", "08"}));
    EXPECT_EQ(c.h->records->RowCount(), 2) << "the first record after clearing lands in row 1";
    EXPECT_EQ(c.RecordRow(1), (QStringList{"1", "3.000", "07", "08"}));

    // A record of one value has no column 2: the second still gets a row.
    c.h->Clear();
    fetch(Record({"0000803F"}, {}));
    fetch(Record({"00000040"}, {}));
    EXPECT_EQ(c.h->records->RowCount(), 3);
    EXPECT_EQ(c.RecordRow(1), (QStringList{"1", "1.000"}));

    // Workbook export: written without a message.
    const int messages = c.prompts.Messages().size();
    // prompts.files gives the save dialog its answer, so each export writes into the console's
    // folder.
    c.prompts.files.push_back(c.Path(QStringLiteral("h.xlsx")));
    c.h->SaveExcel();
    EXPECT_TRUE(QFileInfo::exists(c.Path(QStringLiteral("h.xlsx"))));
    EXPECT_EQ(c.prompts.Messages().size(), messages);

    // Text export: tab after every cell, CR LF after every row.
    c.prompts.files.push_back(c.Path(QStringLiteral("h.txt")));
    c.h->SaveText();
    // Unlike the workbook export, the text export reports 保存成功.
    EXPECT_EQ(c.prompts.Messages().last(), QStringLiteral("保存成功"));
    QFile f(c.Path(QStringLiteral("h.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file ends with the two one-value records kept since the last Clear.
    EXPECT_TRUE(f.readAll().endsWith("1\t1.000\t\r\n2\t2.000\t\r\n"));
}

// Runs once in the all-unread mode and once with a time span. In both, the loop keeps asking for
// the same position, 0000 or FFF3, and only the flag byte changes.
TEST(HistoryLoop, LostReplyIsAskedAgainWithTheSamePosition) {
    for (bool span : {false, true}) {
        SCOPED_TRACE(span ? "time span" : "all unread");
        HistoryConsole c;
        c.KnownLayout();
        c.h->SetMode(span ? HistoryPage::FixupTimeNote : HistoryPage::AllNote);
        c.h->chkTime = true;
        c.h->ReadRecords();
        const std::string pos = span ? "FFF3" : "0000";
        if (span) {
            c.Tick();
            // The span request sends 2014-03-05 as both start and end, with flag 01 from chkTime.
            EXPECT_EQ(c.LastInfo().toStdString(), "00FFF201" "000E0305000E0305");
            c.Answer(kNone);  // whatever the span reply carries, it is done
        }
        c.Tick();  // "3-2-;" ticks "保存数据"
        EXPECT_TRUE(c.h->schckbxSaveHistory);
        c.Tick();
        // The device is 00 because none is chosen; flag 01 comes from chkTime, and the clock field
        // follows.
        EXPECT_EQ(c.LastInfo().toStdString(), "00" + pos + "01" + kNow);
        c.Answer(Record({"0000803F"}, {}));
        c.Tick();
        EXPECT_EQ(c.LastInfo().toStdString(), "00" + pos + "01" + kNow) << "the next record with the user's flags";
        // No reply: the timeout sends the companion, the same position with flags 02.
        EXPECT_NEAR(c.tmrTime().Interval(), 5000, 5);  // on the real clock
        // Firing the timeout sends flag 02 at the same position under word 0x40F1. The reply to it
        // sends the loop back to flag 01.
        c.Tick();
        EXPECT_EQ(c.LastInfo().toStdString(), "00" + pos + "02" + kNow);
        EXPECT_EQ(c.st().LastWord(), 0x40F1);
        c.Answer(Record({"00000040"}, {}));
        c.Tick();
        EXPECT_EQ(c.LastInfo().toStdString(), "00" + pos + "01" + kNow);
        // A reply without a record ends the loop with one message and an empty script. Both
        // records stay, the second one from the companion reply.
        c.Answer(kNone);
        EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("获取历史完成")});
        EXPECT_TRUE(c.st().StepScript.isEmpty());
        EXPECT_EQ(c.h->records->RowCount(), 3);
        EXPECT_EQ(c.RecordRow(2).mid(0, 2), (QStringList{"2", "2.000"}));
        const int sent = c.tcp.writes.size();
        c.Tick();
        EXPECT_EQ(c.tcp.writes.size(), sent) << "the loop has ended";
    }
}

// Fake monotonic milliseconds that the progress model reads elapsed time from; the tests set it
// before each reply.
int64_t g_ms = 0;
int64_t TestMs() { return g_ms; }
// Installs TestMs as the monotonic clock while alive and restores the default afterwards.
struct Monotonic {
    Monotonic() { kit::SetMonotonicClock(&TestMs); }
    ~Monotonic() { kit::SetMonotonicClock(nullptr); }
};

// The unread-records loop counts its records against what the device says
// is left (INFO bytes 0-1), estimates the rest from the time taken, and
// "终止" ends it with every record read kept.
TEST(HistoryProgress, CountsAgainstWhatIsLeftAndStopKeepsTheRecords) {
    Monotonic m;
    g_ms = 1000;
    HistoryConsole c;
    console::ProgressModel &p = c.st().progress;
    c.KnownLayout();
    c.h->SetMode(HistoryPage::AllNote);
    c.h->ReadRecords();
    // ReadRecords starts the progress before any reply; the total stays -1 until the device says
    // how many records are left.
    ASSERT_TRUE(p.Active());
    EXPECT_TRUE(p.Owns(HistoryPage::kRecordsOwner));
    EXPECT_EQ(p.Total(), -1);
    EXPECT_EQ(p.Text(), QStringLiteral("读取历史记录：0 条  已用 00:00"));
    c.Tick();  // "3-2-;"
    c.Tick();
    g_ms = 11000;
    // Bytes 0-1 are 0003, so with this record done the total is 1 + 3 = 4, which is 250 permille.
    // Ten seconds for one record projects 30 s for the three left.
    c.Answer("0003" "01" "01" "0000803F" "00");  // three more after this one
    EXPECT_EQ(p.Done(), 1);
    EXPECT_EQ(p.Total(), 4);
    EXPECT_EQ(p.Permille(), 250);
    EXPECT_EQ(p.RemainingMs(), 30000);
    EXPECT_EQ(p.Text(), QStringLiteral("读取历史记录：1 / 4 条  已用 00:10  预计还需 00:30"));
    c.Tick();
    g_ms = 21000;
    // After 20 s for two records (10 s each), the two left project 20000 ms; the total stays 4.
    c.Answer("0002" "01" "01" "00000040" "00");
    EXPECT_EQ(p.Done(), 2);
    EXPECT_EQ(p.RemainingMs(), 20000);

    // Stopping clears the script and keeps both records; the text keeps the last count and the
    // elapsed time.
    p.Stop();
    EXPECT_FALSE(p.Active());
    EXPECT_TRUE(c.st().StepScript.isEmpty()) << "the loop is over";
    EXPECT_EQ(c.h->records->RowCount(), 3) << "both records stay";
    EXPECT_EQ(p.Text(), QStringLiteral("读取历史记录：2 / 4 条  已用 00:20  已终止，已读取的数据保留"));

    // A loop a script runs without the page's button counts too, and ends
    // when the script does.
    c.runner().Replace(QStringLiteral("1-255-2-0x40F0-获历史数据-00000000-;5-获取历史完成-;"));
    c.Tick();
    c.Answer("0000" "01" "01" "0000803F" "00");
    ASSERT_TRUE(p.Active());
    EXPECT_EQ(p.Done(), 1);
    EXPECT_EQ(p.Total(), 1);
    c.Tick();
    c.Answer(kNone);
    // The script ends after the flag-0 reply and step 5; that end counts as completion, not as a
    // stop.
    c.Tick();
    EXPECT_FALSE(p.Active());
    EXPECT_FALSE(p.Stopped());
    EXPECT_TRUE(p.Text().endsWith(QStringLiteral("已完成")));
}

TEST(HistoryLoop, PreparationReadsTheChannelListAndNamesIt) {
    HistoryConsole c;
    c.h->SetClientMode(HistoryPage::ClientNoReadNote);
    // The client unread read without KnownLayout starts with the preparation, whose first request
    // is 0xFC with 34302C, as in kPrep.
    c.h->ClientRead();
    c.Tick();
    EXPECT_EQ(c.LastWrite(), Request(0xFC, "34302C"));
    // Table 40 with two IDs; the block read is skipped.
    c.Answer("0003" "2C" + HexOf("40") + "2C" + HexOf("101") + "2C" + HexOf("1F001") + "2C");
    c.Tick();  // names
    c.Tick();  // into the layout
    c.Tick();  // "保存数据"
    // The ticks run the name lookup, the layout fill and 保存数据 before the fetch goes out with
    // device 00, position 0000 and flags 00.
    c.Tick();
    EXPECT_EQ(c.LastInfo().toStdString(), "00000000" + kNow);
    c.Answer(Record({"0000803F"}, {"01"}));
    // The header takes the names looked up for IDs 101 and 1F001 in the order the reply listed
    // them, and the float and the state fill those columns.
    EXPECT_EQ(c.RecordRow(0), (QStringList{QStringLiteral("序号"), QStringLiteral("A相电压"), QStringLiteral("门磁")}));
    EXPECT_EQ(c.RecordRow(1), (QStringList{"1", "1.000", "01"}));
}

TEST(HistoryLoop, HandWrittenWordsOfTheDispatcher) {
    HistoryConsole c;
    // Scripts may use dispatcher words directly: after a 0x4001 reply the step's word is 0x4002,
    // and the record is saved.
    c.h->SetSaveHistory(true);
    c.KnownLayout();
    c.runner().Replace(QStringLiteral("1-1-2-0x4001-x-;"));
    c.Tick();
    c.Answer(Record({"0000803F"}, {}));
    EXPECT_EQ(c.st().LastWord(), 0x4002);
    EXPECT_EQ(c.h->records->Cell(1, 1), QStringLiteral("1.000"));

    // 0x4021: the unread records, the new script whole.
    c.h->chkTime = true;
    // On its reply the page switches to AllNote and drops chkTime. The new script therefore
    // carries flags 00, and has no preparation because the layout is known.
    c.runner().Replace(QStringLiteral("1-1-2-0x4021-x-;"));
    c.Tick();
    c.Answer(kNone);
    EXPECT_EQ(c.h->mode, HistoryPage::AllNote);
    EXPECT_FALSE(c.h->chkTime);
    EXPECT_EQ(c.st().StepScript, QStringLiteral("3-2-;1-255-2-0x40F0-获历史数据-00000000-;5-获取历史完成-;"));
}

TEST(HistoryPanel, AdvancedPanelPositionBoxAndPickers) {
    HistoryConsole c;
    // Both panels start hidden. ToggleAdvanced flips the advanced panel and its caption, and
    // ShowSimple shows the simple one alone.
    EXPECT_FALSE(c.h->advancedVisible || c.h->simpleVisible);
    c.h->ToggleAdvanced();
    EXPECT_EQ(c.h->btnHistoryHCCaption, QStringLiteral("关闭高级项"));
    EXPECT_TRUE(c.h->advancedVisible);
    c.h->ToggleAdvanced();
    EXPECT_EQ(c.h->btnHistoryHCCaption, QStringLiteral("高级项"));
    EXPECT_FALSE(c.h->advancedVisible || c.h->simpleVisible);
    c.h->ShowSimple();
    EXPECT_TRUE(c.h->simpleVisible && !c.h->advancedVisible);

    // The position box is enabled only for the fixed-position and time-span modes.
    const std::pair<HistoryPage::Mode, bool> modes[] = {
        {HistoryPage::NextNote, false}, {HistoryPage::NewNote, false},     {HistoryPage::OldNote, false},
        {HistoryPage::FixupNote, true}, {HistoryPage::FixupTimeNote, true}, {HistoryPage::AllNote, false}};
    for (auto [m, enabled] : modes) {
        c.h->SetMode(m);
        EXPECT_EQ(c.h->PositionEnabled(), enabled) << m;
    }
    // The client date pickers stay enabled until the client all-records mode is chosen.
    EXPECT_TRUE(c.h->ClientPickersEnabled());
    c.h->SetClientMode(HistoryPage::ClientAllNote);
    EXPECT_FALSE(c.h->ClientPickersEnabled());

    // For both picker pairs, an end equal to the start passes silently. An end before the start
    // gives the message and is set back to the start, so two messages in all.
    for (bool client : {false, true}) {
        QDate &start = client ? c.h->dtpclientNoteStart : c.h->dtpfixupTimeNoteStart;
        QDate &end = client ? c.h->dtpclientNoteEnd : c.h->dtpfixupTimeNoteEnd;
        start = QDate(2014, 3, 9);
        end = QDate(2014, 3, 9);
        c.h->EndPickerClosed(client);
        end = QDate(2014, 3, 8);
        c.h->EndPickerClosed(client);
        EXPECT_EQ(end, start);
    }
    EXPECT_EQ(c.prompts.Messages(), (QStringList{QStringLiteral("请正确填写时间！"), QStringLiteral("请正确填写时间！")}));
}

TEST(HistoryPower, TableNamesThenRecordsUntilOneCarriesNone) {
    HistoryConsole c;
    // The month span moves the date to the first of the month, 2014-03-01.
    c.h->SetPowerSpan(HistoryPage::PowerMonth);
    EXPECT_EQ(c.h->dtpHistoryYDL, QDate(2014, 3, 1));
    // A mark in the history layout, checked at the end, shows that the power read leaves that
    // layout alone.
    c.h->layout->SetCell(1, 1, QStringLiteral("history channel"));
    c.h->ReadPower();
    c.Writes();
    // With no header, the read first asks for the name table: 35302C, where the history
    // preparation asks for 34302C.
    EXPECT_EQ(c.LastWrite(), Request(0xFC, "35302C"));
    // Five IDs, one without a name.
    c.tcp.Inject(ReplyFrame(0, "0006" "2C" + HexOf("50") + "2C" + HexOf("101") + "2C" + HexOf("1F001") + "2C" +
                                    HexOf("777") + "2C" + HexOf("101") + "2C" + HexOf("101") + "2C"));
    // Firing the queue timer moves on from the table to the record request.
    c.queueTimer().Fire();
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0xF7, "07DE0003000102"));
    for (const char *v : {"0000803F", "00000040"}) {
        c.tcp.Inject(ReplyFrame(0, Record({v}, {"01"})));
        // Each record reply re-arms the queue timer at 1 for the same entry, so the same request
        // goes out again, and the progress counts the record under the power owner.
        EXPECT_EQ(c.queueTimer().Interval(), 1) << "the same entry again";
        c.queueTimer().Fire();
        c.Writes();
        EXPECT_EQ(c.LastWrite(), Request(0xF7, "07DE0003000102"));
    }
    EXPECT_TRUE(c.st().progress.Owns(HistoryPage::kPowerOwner));
    EXPECT_EQ(c.st().progress.Done(), 2);
    // A flag-0 reply ends both the queue and the progress.
    c.tcp.Inject(ReplyFrame(0, kNone));
    EXPECT_FALSE(c.core->queue->Busy()) << "a reply without a record ends the read";
    EXPECT_FALSE(c.st().progress.Active()) << "and its progress";
    ui::TextGrid &p = *c.h->power;
    // Names with their unit where Config.ini gives one; the ID where it gives no name.
    EXPECT_EQ(p.Row(0).mid(0, 4),
              (QStringList{QStringLiteral("序号"), QStringLiteral("A相电压 (V)"), QStringLiteral("门磁"), "777"}));
    EXPECT_EQ(p.RowCount(), 3);
    EXPECT_EQ(p.Row(2).mid(0, 3), (QStringList{"2", "2.000", "01"}));
    EXPECT_EQ(c.h->layout->Cell(1, 1), QStringLiteral("history channel")) << "the history layout is not touched";

    // A header wide enough: no table read the next time; "清除" brings it back.
    c.h->ReadPower();
    // A header this wide skips the table read, so the queue holds only the record entry 0xF70000.
    ASSERT_EQ(c.core->queue->entries.size(), 1u);
    EXPECT_EQ(c.core->queue->entries[0].code, 0xF70000u);
    // ClearPower resets the header, so the next read, by day here, queues the table again and the
    // queue holds two entries.
    c.h->ClearPower();
    c.h->SetPowerSpan(HistoryPage::PowerDay);
    c.h->ReadPower();
    EXPECT_EQ(c.core->queue->entries.size(), 2u);
}

// Bytes 0-1 tell a lost power record only from a device seen counting down:
// one that puts the same number in every reply (a total, say) reads whole.
TEST(HistoryPower, ALostRecordIsToldOnlyByACountThatGoesDown) {
    // Only counts seen going down are checked. 3 then 1 misses one record, and a last count of 1
    // before the end misses one. A constant 5 or all zeros says nothing.
    const struct {
        const char *name;
        std::vector<std::string> counts;  // bytes 0-1 of each record, then a reply with none
        int missing;                      // -1: nothing said
    } cases[] = {
        {"counting down", {"0002", "0001", "0000"}, -1},
        {"one skipped", {"0003", "0001", "0000"}, 1},
        {"the last lost", {"0003", "0002", "0001"}, 1},
        {"a constant", {"0005", "0005", "0005"}, -1},
        {"zeros", {"0000", "0000"}, -1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        HistoryConsole c;
        // A header six wide skips the table read, so the first write is the record request.
        c.h->power->SetColCount(6);
        c.h->power->SetCell(5, 0, QStringLiteral("named"));  // no table read first
        c.h->ReadPower();
        c.Writes();
        for (const std::string &count : k.counts) {
            // substr(4) drops Record's own bytes 0-1 so the case's count takes their place.
            c.tcp.Inject(ReplyFrame(0, count + Record({"0000803F"}, {}).substr(4)));
            c.queueTimer().Fire();
            c.Writes();
        }
        c.tcp.Inject(ReplyFrame(0, kNone));
        EXPECT_FALSE(c.core->queue->Busy());
        // Only messages about the power records are counted; anything else the read says is
        // ignored.
        const QStringList told = c.prompts.Messages().filter(QStringLiteral("用电量记录"));
        if (k.missing < 0) {
            EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
        } else {
            ASSERT_EQ(told.size(), 1) << c.st().memo.Text().toStdString();
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("用电量记录不完整：缺少%1条").arg(k.missing))) << told[0].toStdString();
        }
    }
}

// The record grids as people read them: 年 … 秒 (at least 年 月 日 in a
// row) shown as one "时间" column; exports keep every column and add it last.
TEST(HistoryReadable, TimeColumnFromTheNamedColumns) {
    using namespace console::history;
    // source maps each shown column to a grid column, with -1 for the combined time. timeFirst and
    // timeCount give the grid columns the time is built from, or -1 and 0 when there is none.
    struct Case {
        QStringList header;
        QVector<int> source;
        int first, count;
    } cases[] = {
        {{"序号", "年", "月", "日", "时", "分", "秒", "A相电压"}, {0, -1, 7}, 1, 6},
        {{"序号", "年", "月", "日", "时", "正向有功总电能 (kWh)"}, {0, -1, 5}, 1, 4},
        {{"序号", "A", "年", "月", "日"}, {0, 1, -1}, 2, 3},
        {{"序号", "年", "月", "A"}, {0, 1, 2, 3}, -1, 0},  // no day: no time
        {{"序号", "A"}, {0, 1}, -1, 0},
        {{}, {}, -1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.header.join(',').toStdString());
        const ReadableColumns c = FindReadableColumns(k.header);
        EXPECT_EQ(c.source, k.source);
        EXPECT_EQ(c.timeFirst, k.first);
        EXPECT_EQ(c.timeCount, k.count);
    }

    ui::TextGrid g(8, 4, 1);
    const QStringList header{"序号", "年", "月", "日", "时", "分", "秒", "A相电压"};
    for (int col = 0; col < 8; ++col) g.SetCell(col, 0, header[col]);
    // Rows 1 and 2 hold valid times; row 3 has year -1 and month x.
    const QStringList rows[] = {{"1", "2026.000", "12.000", "3.000", "9.000", "5.000", "7.000", "220.500"},
                                {"2", "2026.000", "1.000", "31.000", "23.000", "59.000", "59.000", "221.000"},
                                {"3", "-1.000", "x", "3.000", "0.000", "0.000", "0.000", "0.000"}};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 8; ++col) g.SetCell(col, r + 1, rows[r][col]);
    const ReadableColumns c = FindReadableColumns(g.Row(0));
    // Each part is read as a number and zero-padded, so 2026.000, 12.000 and 3.000 give
    // 2026-12-03.
    EXPECT_EQ(RecordTime(g, 1, c), QStringLiteral("2026-12-03 09:05:07"));
    EXPECT_EQ(RecordTime(g, 2, c), QStringLiteral("2026-01-31 23:59:59"));
    EXPECT_EQ(RecordTime(g, 3, c), QStringLiteral("-1.000 x 3.000 0.000 0.000 0.000")) << "not a time: the cells as they are";

    ui::TextGrid out;
    // The copy keeps all eight columns and appends 时间, nine in all, with each row's time last.
    CopyWithTimeColumn(g, out);
    ASSERT_EQ(out.ColCount(), 9);
    EXPECT_EQ(out.Row(0), header + QStringList{"时间"});
    EXPECT_EQ(out.Row(1), rows[0] + QStringList{"2026-12-03 09:05:07"});
}

TEST(HistoryReadable, TextExportKeepsEveryColumnAndAddsTheTime) {
    HistoryConsole c;
    ui::TextGrid &g = *c.h->records;
    g.SetColCount(5);
    g.SetRowCount(2);
    const QStringList header{"序号", "年", "月", "日", "A相电压"};
    const QStringList row{"1", "2014.000", "3.000", "5.000", "1.000"};
    for (int col = 0; col < 5; ++col) g.SetCell(col, 0, header[col]), g.SetCell(col, 1, row[col]);
    c.prompts.files.push_back(c.Path(QStringLiteral("h.txt")));
    // The text file is written in GBK, so it is read back through FromGbk. A header with only 年 月
    // 日 gives a time ending 00:00:00.
    c.h->SaveText();
    QFile f(c.Path(QStringLiteral("h.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = ui::FromGbk(f.readAll());
    EXPECT_TRUE(text.endsWith(QStringLiteral("序号\t年\t月\t日\tA相电压\t时间\t\r\n"
                                             "1\t2014.000\t3.000\t5.000\t1.000\t2014-03-05 00:00:00\t\r\n")))
        << text.toStdString();
}
