// The basic-information page: its queue entries, the replies decoded into
// pickers, labels, boxes and the operation log, and the text decoders of
// the same words from step scripts.
#include "pagesfixture.h"
#include "replydispatcher.h"
#include "ui/text.h"

using namespace contest;
using console::BasicInfoPage;

namespace {

// The clock both pickers should hold once the reply kClockInfo is decoded, by either path.
const QDateTime kClock(QDate(2014, 12, 2), QTime(8, 5, 9));
// Four hex digits of year (0x07DE is 2014), then two each for month 0x0C = 12, day 02, week day,
// hour 08, minute 05 and second 09, which together give kClock.
const std::string kClockInfo = "07DE0C02" "03" "080509";  // week day 3

// Device information as the device sends it: characters, fields filled.
std::string Pad(const QString &text, int width) {
    // The text is turned into GBK bytes before padding, so the width counts bytes: a Chinese
    // character fills two places of the field.
    QByteArray b = ui::ToGbk(text);
    // Spaces fill the field up to width; longer text would be cut to width.
    b.resize(width, ' ');
    return b.toStdString();
}
// Field widths as the page expects them: 6 each for the software and hardware versions, 20 each
// for maker, device name and remark, and 24 hex digits of serial number.
std::string InfoText(const QString &remark) {
    // The serial's three 8-digit parts are 0x7DE = 2014, 0x4B2 = 1202 and 8; the script path below
    // reads them as those numbers.
    return "0001" + Pad("V2.50", 6) + Pad("H1.02", 6) + Pad("Halvers", 20) + Pad("QEL-8", 20) +
           "000007DE000004B200000008" + Pad(remark, 20);
}

}  // namespace

TEST(BasicInfo, ClockReplySetsBothPickersByQueueAndByScript) {
    // The same reply is decoded once through the request queue and once through the step-script
    // runner, and both must set the pickers alike.
    for (bool byScript : {false, true}) {
        SCOPED_TRACE(byScript ? "step script" : "queue");
        PagesConsole c;
        if (byScript) {
            c.runner().Replace(QStringLiteral("1-1-2-0x4D00-读时间-;"));
            // Tick lets the runner send the script's one step; Receive then hands it the reply.
            c.Tick();
            c.Receive(ReplyFrame(0, kClockInfo));
        } else {
            c.basic->ReadClock();
            // Writes flushes what the queue has sent, so LastWrite sees the clock request.
            c.Writes();
            EXPECT_EQ(c.LastWrite(), Request(0x4D, "F2E000"));
            c.tcp.Inject(ReplyFrame(0, kClockInfo));
            EXPECT_TRUE(c.core->queue->entries.empty()) << "a single entry empties the queue once answered";
        }
        // Both pickers are set to the full date and time, not only their own half.
        EXPECT_EQ(c.basic->DateTimePDate, kClock);
        EXPECT_EQ(c.basic->DateTimePTime, kClock);
    }
    PagesConsole c;
    c.basic->ReadClock();
    c.Writes();
    // Month 0x0D = 13 cannot form a valid date.
    c.tcp.Inject(ReplyFrame(0, "07DE0D02" "03" "080509"));  // month 13
    EXPECT_NE(c.basic->DateTimePDate, QDateTime(QDate(2014, 13, 2), QTime(8, 5, 9)));
    // The pickers keep the fixture's clock c.now.
    EXPECT_EQ(c.basic->DateTimePDate, c.now) << "an impossible clock leaves the pickers";
}

TEST(BasicInfo, ClockWriteTakesDateAndTimeFromTheirPickers) {
    PagesConsole c;
    // 2014-06-01 is a Sunday, which is written as week day 07, after the day and before the time.
    EXPECT_EQ(BasicInfoPage::ClockText(QDate(2014, 6, 1), QTime(8, 5, 9)), QStringLiteral("07DE060107080509"));
    // Only this picker's date counts; its 23:00 is ignored.
    c.basic->DateTimePDate = QDateTime(QDate(2014, 12, 2), QTime(23, 0, 0));
    // Only this picker's time counts; its year 2000 is ignored.
    c.basic->DateTimePTime = QDateTime(QDate(2000, 1, 1), QTime(8, 5, 9));
    c.basic->WriteClock();
    c.Writes();
    // 2014-12-02 is a Tuesday, hence week day 02.
    EXPECT_EQ(c.LastWrite(), Request(0x4E, "07DE0C0202080509"));
    c.tcp.Inject(ReplyFrame(0));
    // An empty success reply adds exactly one success line to the operation log.
    EXPECT_EQ(c.MemoCount(QStringLiteral("] - 设置成功")), 1);

    // The pickers take the fixture's clock and it is written at once; the request shows c.now is
    // 2014-06-01 08:05:09.
    c.basic->SetSystemTime();
    c.Writes();
    EXPECT_EQ(c.basic->DateTimePDate, c.now);
    EXPECT_EQ(c.LastWrite(), Request(0x4E, "07DE060107080509"));
}

TEST(BasicInfo, CheckModeAndBaudFollowOnTheSerialPage) {
    struct Case {
        int choice;
        QString parity, data;
    };
    // Choices 0 to 2 give 8 data bits and 3 to 5 give 7, with the parity cycling N, E, O in each
    // half.
    const Case cases[] = {{0, "N（缺省）", "8"}, {1, "E（偶数）", "8"}, {2, "O（奇数）", "8"},
                          {3, "N（缺省）", "7"}, {4, "E（偶数）", "7"}, {5, "O（奇数）", "7"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.choice);
        PagesConsole c;
        // Stop bits start at 2 so that the reset to 1 after the reply can be seen.
        c.st().boxes.stopBits = QStringLiteral("2");
        c.basic->cbbSetCheckNum = k.choice;
        c.basic->SetCheckMode();
        c.Writes();
        // The request byte is the choice plus one, for example choice 4 sends 05.
        EXPECT_EQ(c.LastWrite(), Request(0xA2, kit::ByteToHex2(uint8_t(k.choice + 1))));
        ASSERT_EQ(c.core->queue->entries.size(), 1u);
        // The check-mode entry waits 1000 ms before the queue goes on.
        EXPECT_EQ(c.core->queue->entries[0].pause, 1000);
        c.tcp.Inject(ReplyFrame(0));
        EXPECT_EQ(c.st().boxes.parity, k.parity);
        EXPECT_EQ(c.st().boxes.dataBits, k.data);
        EXPECT_EQ(c.st().boxes.stopBits, QStringLiteral("1"));
        EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("设置成功！")});
    }
    PagesConsole c;
    // Picker index 5 sends 06 and shows 28800 baud once answered.
    c.basic->cbbSetBPS = 5;
    c.basic->SetBaud();
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0xA1, "06"));
    c.tcp.Inject(ReplyFrame(0));
    EXPECT_EQ(c.st().boxes.baud, QStringLiteral("28800"));
    // The same words from a script follow the choices too.
    c.basic->cbbSetCheckNum = 5;
    c.runner().Replace(QStringLiteral("1-1-2-0xA200-设置校验-06-;"));
    c.Tick();
    c.Receive(ReplyFrame(0));
    EXPECT_EQ(c.st().boxes.parity, QStringLiteral("O（奇数）"));
    EXPECT_EQ(c.st().boxes.dataBits, QStringLiteral("7"));

    // -1 means no baud picked and 6 is one past the last check mode; both are refused before
    // anything is queued.
    c.basic->cbbSetBPS = -1;
    c.basic->cbbSetCheckNum = 6;
    // The write count is taken here so that the check below shows neither call wrote.
    const int writes = static_cast<int>(c.tcp.writes.size());
    c.basic->SetBaud();
    c.basic->SetCheckMode();
    c.Writes();
    EXPECT_EQ(c.tcp.writes.size(), writes);
    EXPECT_TRUE(c.prompts.Messages().contains(QStringLiteral("请正确选择波特率！")));
    EXPECT_TRUE(c.prompts.Messages().contains(QStringLiteral("请正确选择！")));
}

TEST(BasicInfo, DeviceInformationKeepsTheFillCharacters) {
    const QString remark = QStringLiteral("机房A");
    PagesConsole c;
    // Address 255 puts 0xFF in the request's address field.
    c.st().boxes.address = QStringLiteral("255");
    c.core->AddressChanged();
    c.basic->DeviceInfo();
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0x12, {}, 0xFF));
    // The reply comes from address 7, which the page and the queue both adopt.
    c.tcp.Inject(ReplyFrame(0, InfoText(remark), 7));
    // 机房A is 2 two-byte characters and one byte, 5 bytes in all, so a 20-byte field leaves 15
    // spaces.
    EXPECT_EQ(c.basic->lblRemark, QStringLiteral("备注：") + remark + QString(15, QLatin1Char(' ')));
    EXPECT_EQ(c.basic->lblAddress, QStringLiteral("本机地址：7"));
    // V2.50 fills 5 of its 6 places, leaving one trailing space.
    EXPECT_EQ(c.basic->lblSoftware, QStringLiteral("软件版本号：V2.50 "));
    EXPECT_EQ(c.basic->lblFactory, QStringLiteral("厂家信息：Halvers") + QString(13, QLatin1Char(' ')));
    EXPECT_EQ(c.basic->lblDeviceName, QStringLiteral("设备名称：QEL-8") + QString(15, QLatin1Char(' ')));
    // The queue path shows the serial's 24 hex digits as they came.
    EXPECT_EQ(c.basic->lblSerial, QStringLiteral("序列号：000007DE000004B200000008"));
    EXPECT_EQ(c.st().boxes.address, QStringLiteral("7"));
    EXPECT_EQ(c.core->queue->Address(), 7u);

    // From a script the serial number's three parts read as numbers, each
    // part shown as it is added.
    PagesConsole s;
    s.runner().Replace(QStringLiteral("1-1-2-0x1200-设备信息-;"));
    s.Tick();
    s.Receive(ReplyFrame(0, InfoText(remark)));
    // 2014, 1202 and 8 written one after another.
    EXPECT_EQ(s.basic->lblSerial, QStringLiteral("序列号：201412028"));
    EXPECT_EQ(s.prompts.Messages(), (QStringList{QStringLiteral("序列号：2014"), QStringLiteral("序列号：20141202"),
                                                 QStringLiteral("序列号：201412028")}));
    EXPECT_EQ(s.basic->lblRemark, QStringLiteral("备注：") + remark + QString(15, QLatin1Char(' ')));
    // The script path labels the maker 厂家名称, while the queue path uses 厂家信息.
    EXPECT_EQ(s.basic->lblFactory, QStringLiteral("厂家名称：Halvers") + QString(13, QLatin1Char(' ')));
    // An emptied StepScript shows the runner accepted the reply and went on.
    EXPECT_TRUE(s.st().StepScript.isEmpty()) << "accepted: the script went on";
}

TEST(BasicInfo, AddressIsSetOnlyFromANumber) {
    PagesConsole c;
    // A text that is not a number writes nothing and gives one prompt that names the text.
    c.basic->EdtAddressNew = QStringLiteral("abc");
    c.basic->SetAddress();
    c.Writes();
    EXPECT_TRUE(c.tcp.writes.isEmpty());
    ASSERT_EQ(c.prompts.Messages().size(), 1);
    EXPECT_TRUE(c.prompts.Messages()[0].contains(QStringLiteral("abc")));

    // 300 - 256 = 44 = 0x2C is sent, while the address box keeps the 300 as typed.
    c.basic->EdtAddressNew = QStringLiteral("300");  // low 8 bits
    c.basic->SetAddress();
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0xE3, "2C"));
    // The reply comes from the new address 44.
    c.tcp.Inject(ReplyFrame(0, {}, 44));
    EXPECT_EQ(c.st().boxes.address, QStringLiteral("300"));
    EXPECT_EQ(c.MemoCount(QStringLiteral("] - 设置地址成功")), 1);
}

TEST(BasicInfo, QueryAllRecordsQueuesEveryOperationAfterEmptyingTheList) {
    PagesConsole c;
    ASSERT_EQ(c.basic->devices, (QStringList{QStringLiteral("门禁控制器"), QStringLiteral("空设备")}));
    c.basic->DeviceChanged(0);
    // Device 0 offers 5 operations, and the first 2 of them are the common ones every device has.
    EXPECT_EQ(c.basic->operations.size(), 5);
    EXPECT_EQ(c.basic->commonCount, 2);
    c.basic->AddLogRow(QByteArray(1, '\0'), QStringLiteral("000100"));
    // Row 0 is the header, so one log row makes two rows.
    ASSERT_EQ(c.basic->lvCvDevice->RowCount(), 2);

    c.basic->QueryAll();
    EXPECT_EQ(c.basic->lvCvDevice->RowCount(), 1) << "the list is emptied first";
    QStringList infos;
    for (const console::TSOrder &e : c.core->queue->entries) infos << e.info;
    // The common operations come first (0001xx), then the device's own (0101xx to 0103xx), each
    // queued as one entry.
    EXPECT_EQ(infos, (QStringList{"000100", "000200", "010100", "010200", "010300"}));
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0xE2, "000100"));
    // Reply 00 means no log, which still adds a row.
    c.tcp.Inject(ReplyFrame(0, "00"));
    // Each queued log query carries a 10 ms pause.
    EXPECT_EQ(c.queueTimer().Interval(), 11) << "the next entry's pause and 1 ms";
    c.queueTimer().Fire();
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0xE2, "000200"));
    // The failed reply adds no row, puts one invalid-data line in the log, and the next entry is
    // still sent.
    c.tcp.Inject(ReplyFrame(0x06));  // a failed reply goes on too
    c.queueTimer().Fire();
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0xE2, "010100"));
    EXPECT_EQ(c.basic->lvCvDevice->RowCount(), 2);
    EXPECT_EQ(c.MemoCount(QStringLiteral("] - 无效数据")), 1);

    // A device without operations of its own offers only the common ones.
    c.basic->DeviceChanged(1);
    // Device 1 has none of its own, so only the 2 common operations remain.
    EXPECT_EQ(c.basic->operations.size(), 2);
}

TEST(BasicInfo, OperationLogRowsReadThroughTheCatalogue) {
    struct Case {
        const char *what;
        QString request;
        QByteArray info;
        QString flag, time, op, text;
    };
    // Year in two bytes, then month, day, hour, minute and second; shown without leading zeros as
    // 2014-12-2 8:5:9.
    const QByteArray stamp = QByteArray::fromHex("07DE0C02080509");
    // A leading byte of 00 means no log and 01 means a log follows; the bytes after the time are
    // read by the request's operation in the catalogue.
    const Case cases[] = {
        {"no log", "000100", QByteArray::fromHex("00"), "无日志", "", "登录记录", ""},
        {"every type", "000100",
         QByteArray::fromHex("01") + stamp + QByteArray::fromHex("00") + QByteArray::fromHex("07DE0601070809") +
             QByteArray::fromHex("0102" "03"),
         "有日志", "2014-12-2 8:5:9", "登录记录", "登录时间  2014-6-1 7:8:9;用户编号  258;登录方式  3;"},
        {"float lowest byte first", "000200",
         QByteArray::fromHex("01") + stamp + QByteArray::fromHex("00" "0007" "0000C841"), "有日志",
         "2014-12-2 8:5:9", "参数修改记录", "参数编号  7;新值  25.000;"},
        {"cut short", "000200", QByteArray::fromHex("01") + stamp + QByteArray::fromHex("00" "0007" "0000"), "有日志",
         "2014-12-2 8:5:9", "参数修改记录", "解析错误"},
        {"no time", "000200", QByteArray::fromHex("0107DE"), "有日志", "", "参数修改记录", "解析错误"},
        {"not in the catalogue", "010900", QByteArray::fromHex("01") + stamp + QByteArray::fromHex("00FF"), "有日志",
         "2014-12-2 8:5:9", "0", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        PagesConsole c;
        c.basic->AddLogRow(k.info, k.request);
        const ui::TextGrid &l = *c.basic->lvCvDevice;
        ASSERT_EQ(l.RowCount(), 2);
        EXPECT_EQ(l.Row(1), (QStringList{"1", k.flag, k.time, k.op, k.text}));
    }
}

TEST(BasicInfo, OperationLogReplyThroughTheQueue) {
    PagesConsole c;
    c.basic->DeviceChanged(0);
    // Index 1 is the second common operation, 000200.
    c.basic->cbbCvDeviceOp = 1;
    c.basic->Query();
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0xE2, "000200"));
    c.tcp.Inject(ReplyFrame(0, "01" "07DE0C02080509" "00" "0007" "0000C841"));
    EXPECT_EQ(c.basic->lvCvDevice->Row(1), (QStringList{"1", "有日志", "2014-12-2 8:5:9", "参数修改记录",
                                                         "参数编号  7;新值  25.000;"}));
    // Indices 0 and 1 are the common operations, so 4 is the device's third, 010300.
    c.basic->cbbCvDeviceOp = 4;  // the device's third
    c.basic->Query();
    c.Writes();
    EXPECT_EQ(c.LastWrite(), Request(0xE2, "010300"));
}

TEST(BasicInfo, SavedLogIsTabSeparatedTextAfterTheTemplate) {
    PagesConsole c;
    c.basic->SaveLog();
    // With only the header row there is nothing to save, and no prompt is shown.
    EXPECT_TRUE(c.prompts.shown.empty()) << "an empty list saves nothing";
    c.basic->AddLogRow(QByteArray::fromHex("00"), QStringLiteral("000100"));
    // The fixture's file dialog returns this path.
    c.prompts.files.push_back(c.Path(QStringLiteral("log.txt")));
    c.basic->SaveLog();
    QFile templ(c.Path(QStringLiteral("Templet/Templet1.txt"))), out(c.Path(QStringLiteral("log.txt")));
    ASSERT_TRUE(templ.open(QIODevice::ReadOnly) && out.open(QIODevice::ReadOnly));
    // The output is the template, then a header and the rows, each cell followed by a tab and each
    // line ended by CR LF, in GBK.
    EXPECT_EQ(ui::FromGbk(out.readAll()),
              ui::FromGbk(templ.readAll()) + QStringLiteral("序号\t标志\t时间\t操作\t日志信息\t\r\n"
                                                                   "1\t无日志\t\t登录记录\t\t\r\n"));
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("保存成功")});
}
