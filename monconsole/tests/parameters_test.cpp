// The parameter page: row reads and writes with the table-39 scale, block
// reads with their continuation, block writes cut into blocks, the step
// actions other pages' scripts use, and the name look-up.
#include <QCoreApplication>
#include <QDir>

#include "pagesfixture.h"
#include "replydispatcher.h"
#include "ui/text.h"

using namespace contest;
using console::ParameterPage;

namespace {

// A block reply: count, then the values as 8 hex digits.
std::string BlockReplyInfo(int from, int n) {
    // The count comes as 4 hex digits, then each value 0x10000 + index as 8 uppercase hex digits;
    // from=0, n=2 gives 0002 00010000 00010001. The offset makes every value non-zero and
    // distinct, so the row order can be checked.
    std::string o = kit::WordToHex4(uint16_t(n));
    char buf[9];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%08X", 0x10000 + from + i);
        o += buf;
    }
    return o;
}

// This is the grid text expected for value i: uppercase hex without leading zeros, so i=0 gives
// 10000.
QString ValueText(int i) { return QString::number(0x10000 + i, 16).toUpper(); }

}  // namespace

TEST(Parameters, Table39IsShownDividedBy100AndWrittenTimes100) {
    PagesConsole c;
    c.params->SetTable(QStringLiteral("39"));
    c.params->ReadRows();
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-1-2-0xFC00-获取配置表-0x39-33392C-;")) << "39 is below 0x40: no look-up";
    // The info of the row-read request is HexOf("39") followed by 2C, the comma.
    c.Tick();
    EXPECT_EQ(c.LastWrite(), Request(0xFC, "33392C"));
    // A count of 4 covers the items 39, 1250, 7 and -300. Reading table 39 sets the scale to 100,
    // so 1250 shows as 12.50, 7 as 0.07 and -300 as -3.00, always with two decimals; the cell
    // after the last item stays empty.
    c.Receive(ReplyFrame(0, "0004" + HexOf(QStringLiteral(",39,1250,7,-300,"))));
    EXPECT_EQ(c.st().TableScale, 100);
    EXPECT_EQ(c.grid().Cell(2, 1), QStringLiteral("39"));
    EXPECT_EQ(c.grid().Cell(2, 2), QStringLiteral("12.50"));
    EXPECT_EQ(c.grid().Cell(2, 3), QStringLiteral("0.07"));
    EXPECT_EQ(c.grid().Cell(2, 4), QStringLiteral("-3.00"));
    EXPECT_EQ(c.grid().Cell(2, 5), QString());

    struct Case {
        QString shown, written;
    };
    // Each shown value is multiplied by 100 and rounded: 1.239 gives 123.9 and is written as 124.
    const Case cases[] = {{"12.5", "1250"}, {"0.07", "7"}, {"-3", "-300"}, {"1.239", "124"}};
    // The count covers the table item and the four values, so it is 0005, followed by a comma, the
    // table's GBK hex and another comma.
    std::string expected = kit::WordToHex4(uint16_t(1 + std::size(cases))) + "2C" + HexOf("39") + "2C";
    int row = 2;
    for (const Case &k : cases) {
        c.grid().SetCell(2, row++, k.shown);
        expected += HexOf(k.written) + "2C";
    }
    // The empty cell after the last value ends the list of rows that are written.
    c.grid().SetCell(2, row, QString());
    c.params->WriteRows();
    c.Tick();
    EXPECT_EQ(c.LastWrite(), Request(0xFB, expected));

    // Any other table goes as typed.
    c.grid().SetCell(2, 1, QStringLiteral("40"));
    c.params->WriteRows();
    c.Tick();
    EXPECT_EQ(c.LastInfo().left(4), "0005");
    EXPECT_TRUE(c.LastInfo().contains(QByteArray::fromStdString(HexOf("12.5") + "2C")));
}

TEST(Parameters, ANonNumberUnderScale100IsNotWritten) {
    PagesConsole c;
    // Table 39 is typed into the grid without any read, yet the write still applies the scale of
    // 100; abc cannot be scaled, so nothing is sent and a single prompt names the value.
    c.grid().SetCell(2, 1, QStringLiteral("39"));
    c.grid().SetCell(2, 2, QStringLiteral("1.5"));
    c.grid().SetCell(2, 3, QStringLiteral("abc"));
    c.params->WriteRows();
    c.Tick();
    EXPECT_TRUE(c.tcp.writes.isEmpty());
    ASSERT_EQ(c.prompts.Messages().size(), 1);
    EXPECT_TRUE(c.prompts.Messages()[0].contains(QStringLiteral("abc")));
}

TEST(Parameters, RowReadOfOnlyTheTableItemLeavesTheValuesEmpty) {
    PagesConsole c;
    c.grid().SetCell(2, 2, QStringLiteral("old"));
    // The runner's steps are replaced by a row read of table 40, a step 2-1-1 and a block read of
    // table 40.
    c.runner().Replace(QStringLiteral("1-2-2-0xFC00-获取配置表-0x40-34302C-;2-1-1-;1-2-2-0xFD10-块获取配置表-0x40-28FF-;"));
    c.Tick();
    // A reply that holds only the table item (count 1) clears the value cell that held "old".
    c.Receive(ReplyFrame(0, "0001" + HexOf(QStringLiteral(",40,"))));
    EXPECT_EQ(c.grid().Cell(2, 1), QStringLiteral("40"));
    EXPECT_EQ(c.grid().Cell(2, 2), QString());
    c.Tick();
    EXPECT_EQ(c.LastWrite(), Request(0xFD, "28FF")) << "the block read is not skipped";
}

TEST(Parameters, BlockReadOf2500ValuesFollowsFullBlocks) {
    struct Plan {
        const char *what;
        std::vector<int> blocks;
        bool overWire;  // frames that fit the LENGTH field travel through the link
    };
    // The blocks add up to 4×511+456 = 2500, 2×1021+458 = 2500 and 5×511+0 = 2555. A 511-value
    // block has 4 + 511×8 = 4092 info characters, within the 4095 that LENGTH's three hex digits
    // hold; 1021 values need 8172, so those replies skip the link and go straight to the
    // dispatcher.
    const Plan plans[] = {
        {"blocks as full as a frame holds", {511, 511, 511, 511, 456}, true},
        {"blocks of 1020 or more", {1021, 1021, 458}, false},
        {"a last full block, then an empty one", {511, 511, 511, 511, 511, 0}, true},
    };
    for (const Plan &p : plans) {
        SCOPED_TRACE(p.what);
        PagesConsole c;
        c.params->SetTable(QStringLiteral("40"));
        c.params->ReadBlocks();
        // ReadBlocks writes the table into row 1 before any reply arrives, and its script ends
        // with the look-up step 3-1.
        EXPECT_EQ(c.st().StepScript, QStringLiteral("1-1-2-0xFD10-块获取配置表-0x40-28FF-;3-1-;"));
        c.Tick();
        EXPECT_EQ(c.LastWrite(), Request(0xFD, "28FF"));
        EXPECT_EQ(c.grid().Cell(2, 1), QStringLiteral("40"));
        EXPECT_EQ(c.grid().RowCount(), 2);
        int from = 0;
        for (size_t b = 0; b < p.blocks.size(); ++b) {
            const QByteArray reply = ReplyFrame(0, BlockReplyInfo(from, p.blocks[b]));
            if (p.overWire) c.Receive(reply);
            else c.core->dispatcher->HandleReplyFrame(reply);
            from += p.blocks[b];
            c.Tick();
            // Every block but the last leads to a continuation request with info 2800; the last
            // block ends the read, so there are as many writes as blocks.
            if (b + 1 < p.blocks.size()) {
                EXPECT_EQ(c.LastWrite(), Request(0xFD, "2800")) << "after block " << b;
            }
        }
        EXPECT_EQ(c.tcp.writes.size(), static_cast<qsizetype>(p.blocks.size()));
        EXPECT_EQ(c.st().StepScript, QString()) << "the continuation ended and the look-up ran";
        EXPECT_EQ(c.grid().RowCount(), 2 + from);
        // Every value counted; the job ends with the script.
        EXPECT_TRUE(c.st().progress.Owns(ParameterPage::kOwner));
        EXPECT_EQ(c.st().progress.Done(), from);
        c.Tick();
        EXPECT_FALSE(c.st().progress.Active());
        bool inOrder = true;
        // The values must sit one per row from row 2, in order across the block boundaries.
        for (int i = 0; i < from; ++i) inOrder = inOrder && c.grid().Cell(2, 2 + i) == ValueText(i);
        EXPECT_TRUE(inOrder);
    }
    // A table that is no number asks for nothing.
    PagesConsole c;
    // A table text that is no number yields no script and exactly one prompt.
    c.params->SetTable(QStringLiteral("4x"));
    c.params->ReadBlocks();
    EXPECT_EQ(c.st().StepScript, QString());
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("请正确填写数据类型！")});
}

TEST(Parameters, BlockWriteOf300ValuesGoesAsThreeBlocks) {
    PagesConsole c;
    c.grid().SetCell(2, 1, QStringLiteral("40"));
    // The expected info starts with 012C (300), 012B and 0001, then every value as 8 uppercase hex
    // digits: 12 + 300×8 = 2412 characters.
    QString data = QStringLiteral("012C012B0001");
    for (int i = 0; i < 300; ++i) {
        // Value 7 is 0xF001, so that a wider value is shown to be zero-padded to 8 digits just
        // like the small ones.
        const quint32 v = i == 7 ? 0xF001 : static_cast<quint32>(i + 1);
        c.grid().SetCell(2, 2 + i, QString::number(v, 16));
        data += QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
    }
    ASSERT_EQ(data.size(), 2412);
    c.params->WriteBlocks();
    c.Tick();  // 0xFE00: the blocks go in right behind it
    EXPECT_TRUE(c.tcp.writes.isEmpty());
    struct Block {
        const char *head;
        int from, size;
    };
    // The 2412 characters are cut into 1020 + 1024 + 368 = 2412. Each block's info puts a
    // 10-character head in front of its slice, so the info length is 10 + size.
    const Block blocks[] = {{"28FF00" "03FC", 0, 1020}, {"280000" "0400", 1020, 1024}, {"280001" "0170", 2044, 368}};
    int done = 0;
    for (const Block &b : blocks) {
        c.Tick();
        EXPECT_EQ(c.LastInfo(), QByteArray(b.head) + data.mid(b.from, b.size).toLatin1());
        EXPECT_EQ(console::Reply::Info(c.LastWrite()).size(), 10 + b.size);
        c.Receive(ReplyFrame(0));
        // Steps done of the three blocks and the closing message (shown
        // with the last block's answer).
        ++done;
        // The total of 4 is the three blocks plus the closing message; the third reply counts
        // both, so Done goes from 2 straight to 4.
        EXPECT_EQ(c.st().progress.Done(), done == 3 ? 4 : done);
        EXPECT_EQ(c.st().progress.Total(), 4);
    }
    EXPECT_EQ(c.tcp.writes.size(), 3);
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("块下载配置表成功")});
    c.Tick();
    EXPECT_FALSE(c.st().progress.Active());
    EXPECT_EQ(c.st().progress.Done(), 4);
    // An empty list of values still yields one block info, with the table given as 40.
    EXPECT_EQ(ParameterPage::BlockInfos(40, {}), QStringList{QStringLiteral("28FF01000C000000000000")});
}

// Row 1 of a block read names the table the step asked for: a script (the
// history's preparation) may read table 40 while the combo shows another.
TEST(Parameters, AScriptedBlockReadNamesTheTableOfItsStep) {
    PagesConsole c;
    // The combo shows table 3 while the scripted step asks for 0x40; row 1 follows the step and
    // the combo is left alone.
    c.params->SetTable(QStringLiteral("3"));
    c.runner().Replace(QStringLiteral("1-2-2-0xFD10-块获取配置表-0x40-28FF-;"));
    c.Tick();
    EXPECT_EQ(c.LastWrite(), Request(0xFD, "28FF"));
    EXPECT_EQ(c.grid().Cell(2, 1), QStringLiteral("40"));
    EXPECT_EQ(c.params->Table(), QStringLiteral("3")) << "the combo stays as the user left it";
}

// The grid holds no device data until a read fills it; values read before
// the link dropped are marked stale; a file's values are the user's own.
TEST(Parameters, GridMarkedSampleUntilReadAndStaleAfterTheLinkDrops) {
    PagesConsole c;
    const QString g = ParameterPage::kGrid;
    // A fresh grid is marked Sample, and the Sample caption is the text the parameter view shows.
    EXPECT_EQ(c.st().Mark(g), console::DataMark::Sample);
    EXPECT_EQ(console::ConsoleState::MarkCaption(console::DataMark::Sample), QStringLiteral("示例数据：尚未从设备读取"));
    c.params->SetTable(QStringLiteral("40"));
    c.params->ReadRows();
    c.Tick();
    EXPECT_EQ(c.st().Mark(g), console::DataMark::Sample) << "a request alone changes nothing";
    c.Receive(ReplyFrame(0, "0002" "2C" + HexOf("40") + "2C" + HexOf("101") + "2C"));
    EXPECT_EQ(c.st().Mark(g), console::DataMark::Device);
    // With writes failing, the new read cannot go out, and the values read earlier turn Stale; the
    // Device mark has no caption at all.
    c.tcp.failWrite = true;
    c.params->ReadRows();
    c.Tick();
    EXPECT_EQ(c.st().Mark(g), console::DataMark::Stale);
    EXPECT_TRUE(console::ConsoleState::MarkCaption(console::DataMark::Stale).contains(QStringLiteral("已过时")));
    EXPECT_TRUE(console::ConsoleState::MarkCaption(console::DataMark::Device).isEmpty());
}

TEST(Parameters, ANonHexValueStopsTheBlockWrite) {
    PagesConsole c;
    c.grid().SetCell(2, 1, QStringLiteral("40"));
    // Row 5 holds 12G4, which is not hex; the prompt names that row number, and the write stops
    // before any block is sent.
    for (int r = 2; r <= 6; ++r) c.grid().SetCell(2, r, r == 5 ? QStringLiteral("12G4") : QStringLiteral("101"));
    c.params->WriteBlocks();
    // Four ticks give any remaining step the chance to send; none does, no reply is awaited
    // (LastWord 0) and the script is empty.
    for (int i = 0; i < 4; ++i) c.Tick();
    EXPECT_TRUE(c.tcp.writes.isEmpty());
    EXPECT_EQ(c.st().LastWord(), 0);
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("5行参数不正确！")});
    EXPECT_EQ(c.st().StepScript, QString());
}

TEST(Parameters, NameLookUpOnlyForTablesOfIds) {
    PagesConsole c;
    // Only tables 39, 40, 41 and 81 show the look-up button.
    for (const QString &t : ParameterPage::kTables) {
        c.params->SetTable(t);
        EXPECT_EQ(c.params->LookupVisible(), t == "39" || t == "40" || t == "41" || t == "81") << t.toStdString();
    }
    c.grid().SetCell(2, 1, QStringLiteral("40"));
    c.grid().SetCell(2, 2, QStringLiteral("0101"));
    c.grid().SetCell(2, 3, QStringLiteral("0301F001"));  // the lower 24 bits name it
    c.grid().SetCell(2, 4, QStringLiteral("0999"));
    c.grid().SetCell(1, 4, QStringLiteral("old"));
    // This runs the look-up step alone. Each id is matched against the config's ChannelName: 0101
    // as 101 (A相电压, unit V), 0301F001 as 1F001 (门磁, empty unit), while 0999 matches nothing and
    // its row's old name is cleared.
    c.runner().Replace(QStringLiteral("3-1-;"));
    c.Tick();
    EXPECT_EQ(c.grid().Row(2).mid(1, 3), (QStringList{"A相电压", "0101", "V"}));
    EXPECT_EQ(c.grid().Row(3).mid(1, 3), (QStringList{"门磁", "0301F001", ""}));
    EXPECT_EQ(c.grid().Row(4).mid(1, 3), (QStringList{"", "0999", ""}));

    // A null config means no Config.ini is written, so the look-up only prompts about the missing
    // file.
    PagesConsole none(nullptr);
    none.params->LookupNames();
    EXPECT_EQ(none.prompts.Messages(), QStringList{QStringLiteral("缺少Config.ini文件")});
}

TEST(Parameters, ScriptsSaveAndLoadTheGridAsAParameterFile) {
    PagesConsole c;
    // The file name carries the process id, so that runs in parallel do not share a file.
    const QString file = QDir(QDir::tempPath()).filePath(QStringLiteral("p14params%1.mdb").arg(QCoreApplication::applicationPid()));
    c.grid().SetCell(1, 1, QStringLiteral("表号"));
    c.grid().SetCell(2, 1, QStringLiteral("40"));
    c.grid().SetCell(1, 2, QStringLiteral("A相电压"));
    c.grid().SetCell(2, 2, QStringLiteral("0101"));
    c.grid().SetCell(3, 2, QStringLiteral("V"));
    // Step 7-1 saves the grid to the file. Step 6-1 loads it back after rows 1 to 4 were
    // overwritten with x, which restores rows 1 and 2 and empties row 3.
    c.runner().Replace(QStringLiteral("7-1-") + file + QStringLiteral("-;"));
    c.Tick();
    for (int r = 1; r < 5; ++r)
        for (int col = 1; col <= 3; ++col) c.grid().SetCell(col, r, QStringLiteral("x"));
    c.runner().Replace(QStringLiteral("6-1-") + file + QStringLiteral("-;"));
    c.Tick();
    EXPECT_EQ(c.grid().Row(1).mid(1, 2), (QStringList{"表号", "40"}));
    EXPECT_EQ(c.grid().Row(2).mid(1, 3), (QStringList{"A相电压", "0101", "V"}));
    EXPECT_EQ(c.grid().Row(3).mid(1, 2), (QStringList{"", ""}));
    QFile::remove(file);
    // Loading a file that no longer exists gives the prompt and keeps the grid as it was.
    c.runner().Replace(QStringLiteral("6-1-") + file + QStringLiteral("-;"));
    c.Tick();
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("找不到文件")});
    EXPECT_EQ(c.grid().Cell(1, 2), QStringLiteral("A相电压")) << "a failed load leaves the grid";
}

TEST(Parameters, ChannelRowsCopiedForOtherPages) {
    PagesConsole c;
    c.grid().SetCell(2, 1, QStringLiteral("41"));
    const QStringList ids{"0101", "1201", "2001"};
    for (int i = 0; i < ids.size(); ++i) {
        c.grid().SetCell(1, 2 + i, QStringLiteral("n%1").arg(i));
        c.grid().SetCell(2, 2 + i, ids[i]);
    }
    // Two steps run, one per tick: 4-2 and 4-1 copy table 41's rows into the collection grid and
    // the history layout grid.
    c.runner().Replace(QStringLiteral("4-2-;4-1-;"));
    c.Tick();
    c.Tick();
    const ui::TextGrid &a = *c.st().Grid(QStringLiteral("rzstrngrdcollection"));
    QStringList types;
    // Over rows 1 to 4 the collection grid's type column alternates char and float; the second id,
    // 1201, lands on row 3.
    for (int r = 1; r <= 4; ++r) types << a.Cell(5, r);
    EXPECT_EQ(types, (QStringList{"char", "float", "char", "float"}));
    EXPECT_EQ(a.Cell(2, 3), QStringLiteral("1201"));
    const ui::TextGrid &h = *c.st().Grid(QStringLiteral("rzstrngrdHistoryR"));
    // The history layout grid takes each name with its id, one row per channel from row 1.
    EXPECT_EQ(h.Row(1).mid(1, 2), (QStringList{"n0", "0101"}));
    EXPECT_EQ(h.Row(3).mid(1, 2), (QStringList{"n2", "2001"}));
}

TEST(Parameters, MalformedRepliesAreRefusedWithoutHarm) {
    struct Case {
        int word;
        std::string info;
        bool accepted;
    };
    const Case cases[] = {
        {0xFC00, "", true},                                     // shorter than 20 characters: nothing to do
        {0xFC00, "00", false},                                  // no count
        {0xFC00, "ZZZZ2C34302C3132", false},                    // count not hex
        {0xFC00, "FFFF" + HexOf(QStringLiteral(",40,1,")), true},  // count beyond the items
        {0xFC00, "0003" + HexOf(QStringLiteral(",39,abc,")), false},  // scale 100, not a number
        {0xFC00, "0002" + HexOf(QStringLiteral(",40,")) + "3G2C", false},  // an item pair not hex
        {0xFD10, "0003" "0000000G", false},                     // value not hex
        {0xFD10, "FFFF" "00000001", true},                      // count beyond the frame
        {0xFD10, "", false},
        {0x1200, "00G1", false},                                // address not hex
        {0x1200, "0001V2", false},                              // serial number missing
        {0x4D00, "07DE0D02030805", false},                      // month 13, cut short
    };
    // Each case uses a fresh console and arms one word with AwaitReply, so that DispatchReply
    // routes the reply to that word's handler; a refused reply cannot affect the next case.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.info);
        PagesConsole c;
        c.st().AwaitReply(k.word);
        EXPECT_EQ(c.core->dispatcher->DispatchReply(ReplyFrame(0, k.info)), k.accepted);
    }
    // Queue replies cut short: an impossible clock is an error, device
    // information shows what came, a log row says it could not be read.
    PagesConsole c;
    // The info is a single character; a decoder returns 0 for an error and 1 when it takes the
    // reply.
    const QByteArray shortReply = ReplyFrame(0, "0");
    EXPECT_EQ(c.core->queueDecoders->Decode(0x4D0000, shortReply), 0);
    EXPECT_EQ(c.core->queueDecoders->Decode(0x120000, shortReply), 1);
    EXPECT_EQ(c.basic->lblRemark, QStringLiteral("备注："));
    EXPECT_EQ(c.core->queueDecoders->Decode(0xE20000, shortReply), 1);
    EXPECT_EQ(c.basic->lvCvDevice->Cell(4, 1), QStringLiteral("解析错误"));
    // A bare ~20 frame is refused by all three decoders.
    for (uint32_t code : {0x120000u, 0x4D0000u, 0xE20000u}) EXPECT_EQ(c.core->queueDecoders->Decode(code, Frame("~20")), 0);
}
