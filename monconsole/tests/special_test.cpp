// The special-command page, the data-block page and the remote-control page
// on fakes: what goes out for what was typed, what replies fill in, and
// what is refused.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "blocks.h"
#include "fixture.h"
#include "replydispatcher.h"
#include "special.h"
#include "tools/fileoperate.h"

using namespace contest;
using console::SpecialPage;

namespace {

// Builds a console with the three pages on fakes. The parameter database and templates are copied
// from the build's bin folder into a temporary folder. A Config.ini with two control channels is
// written for the remote-control channel picker.
struct Pages : Console {
    QTemporaryDir dir;
    std::unique_ptr<console::TFileOperate> store;
    SpecialPage *special = nullptr;
    console::DataBlockPage *blocks = nullptr;
    console::RemoteControlPage *control = nullptr;

    Pages() {
        const QString bin = qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin/");
        for (const char *t : {"mdb/ParameterConfig.mdb", "Templet/Templet1.txt", "Templet/Templet4.xlsx"}) {
            // The subfolder is made first because QFile::copy does not create missing folders.
            QDir(dir.path()).mkpath(QFileInfo(Path(QLatin1String(t))).path());
            QFile::copy(bin + QLatin1String(t), Path(QLatin1String(t)));
        }
        QDir(dir.path()).mkpath(QStringLiteral("Config"));
        QFile ini(Path(QStringLiteral("Config/Config.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[rzstrngrdControl]\nCount=2\n1=K1--空调开关\n2=K2--门锁\n");
        ini.close();
        store = std::make_unique<console::TFileOperate>(dir.path(), prompts);
        auto s = std::make_unique<SpecialPage>(dir.path(), store.get());
        auto b = std::make_unique<console::DataBlockPage>();
        auto r = std::make_unique<console::RemoteControlPage>(Path(QStringLiteral("Config/Config.ini")));
        // Raw pointers are taken before the pages are moved into the core, which owns them from
        // then on.
        special = s.get();
        blocks = b.get();
        control = r.get();
        EXPECT_TRUE(core->AddPage(std::move(s)));
        EXPECT_TRUE(core->AddPage(std::move(b)));
        EXPECT_TRUE(core->AddPage(std::move(r)));
    }
    QString Path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    ui::TextGrid &grid() { return special->Grid(); }
    // The runner's next send: the frame written, empty when none.
    QByteArray Sent() {
        // Earlier writes are cleared, so only a frame sent on this tick is returned.
        tcp.writes.clear();
        Tick();
        return tcp.writes.isEmpty() ? QByteArray() : tcp.writes.last();
    }
    // Sends what a page queued to go out directly, with no runner tick; data-block requests take
    // this path.
    QByteArray Direct() {
        tcp.writes.clear();
        Writes();
        return tcp.writes.isEmpty() ? QByteArray() : tcp.writes.last();
    }
    // Feeds in a reply frame carrying info and return code rtn. The default 0 is the code that
    // completes a step.
    void Answer(const std::string &info = {}, uint8_t rtn = 0) { Receive(ReplyFrame(rtn, info)); }
    void SetColumn2(int fromRow, const QStringList &values) {
        for (int i = 0; i < values.size(); ++i) grid().SetCell(2, fromRow + i, values[i]);
    }
};

}  // namespace

TEST(SpecialPage, ChoosingLaysOutTheGridAndTheControls) {
    Pages c;
    struct Case {
        int item;
        QStringList captions;
        QString row5;
        QVector<int> widths;
        bool grid, channel, read, write, configure;
    } cases[] = {
        {SpecialPage::kInt, {"名称", "INT型参数"}, "设置数据 5", {100, 120}, true, true, true, false, false},
        {SpecialPage::kUlong, {"名称", "Ulong型参数"}, "设置数据 5", {100, 120}, true, true, true, false, false},
        {SpecialPage::kUnified, {"序号", "名称", "参数"}, "数据 5", {60, 120, 80}, true, false, true, true, false},
        {SpecialPage::kSerialState, {}, {}, {}, false, false, false, true, true},
        {SpecialPage::kHostAc, {"序号", "名称", "数据"}, "序号 5", {60, 120, 80}, true, false, true, false, false},
        {SpecialPage::kCdma, {}, {}, {}, false, false, false, true, true},
    };
    // For each item this checks which controls show. Where there is a grid, it also checks the
    // caption row, the row-5 header, the 1000 rows and the column widths.
    for (const Case &k : cases) {
        c.special->Choose(k.item);
        const QString at = SpecialPage::kItems[k.item];
        EXPECT_EQ(c.special->GridVisible(), k.grid) << at.toStdString();
        EXPECT_EQ(c.special->ChannelGroupVisible(), k.channel) << at.toStdString();
        EXPECT_EQ(c.special->ReadVisible(), k.read) << at.toStdString();
        EXPECT_EQ(c.special->WriteVisible(), k.write) << at.toStdString();
        EXPECT_EQ(c.special->ConfigureVisible(), k.configure) << at.toStdString();
        // Serial state and CDMA have no grid, only the configure choice and Write.
        if (!k.grid) continue;
        EXPECT_EQ(c.grid().Row(0), k.captions) << at.toStdString();
        EXPECT_EQ(c.grid().Cell(0, 5), k.row5);
        EXPECT_EQ(c.grid().RowCount(), 1000);
        EXPECT_EQ(c.special->Widths(), k.widths);
    }
    EXPECT_EQ(SpecialPage::ConfigureItems(SpecialPage::kSerialState),
              (QStringList{"对PC参数设置", "对下挂智能设备采集", "测试CMDA命令"}));
    EXPECT_EQ(SpecialPage::ConfigureItems(SpecialPage::kCdma).value(2), QStringLiteral("CDMA同时连接到PC机串口和单片机串口"));

    c.special->Choose(SpecialPage::kInt);
    // Clicking row 7 copies the row number into the channel box and that row's column 1 into the
    // value box.
    c.grid().SetCell(1, 7, QStringLiteral("9600"));
    c.special->RowClicked(7);
    EXPECT_EQ(c.special->edt1SpecialChannels, QStringLiteral("7"));
    EXPECT_EQ(c.special->edt2edt1SpecialValue, QStringLiteral("9600"));
}

TEST(SpecialPage, ChannelWritesCarryTheLowBitsAndTheUlongRule) {
    struct Case {
        int item;
        const char *channel, *value;
        const char *info;     // nullptr: refused with the message
        const char *message;
    } cases[] = {
        {SpecialPage::kInt, "300", "1234", "2C04D2", nullptr},  // channel: low 8 bits
        {SpecialPage::kInt, "1", "-1", "01FFFF", nullptr},
        {SpecialPage::kInt, "0x10", "70000", "101170", nullptr},
        {SpecialPage::kUlong, "1", "4294967295", "0001FFFFFFFF", nullptr},
        {SpecialPage::kUlong, "70000", "123456", "11700001E240", nullptr},
        {SpecialPage::kUlong, "2", "-123456", "0002FFFE1DC0", nullptr},
        {SpecialPage::kUlong, "2", "4294967296", nullptr, "'4294967296' 超出Ulong型参数的范围"},
        {SpecialPage::kInt, "abc", "1", nullptr, "'abc' 不是有效的整数"},
        {SpecialPage::kUlong, "1", "", nullptr, "'' 不是有效的整数"},
    };
    // Int sends an 8-bit channel and a 16-bit value. Channel 300 is 0x12C, so only 2C goes, and
    // 1234 gives 04D2. "0x10" is read as hex, and 70000 (0x11170) keeps its low 16 bits, 1170.
    // Ulong sends a 16-bit channel and a 32-bit value: channel 70000 gives 1170, and -123456 goes
    // as FFFE1DC0. 4294967296 is one past 32 bits and is refused.
    for (const Case &k : cases) {
        Pages c;
        c.special->Choose(k.item);
        c.special->edt1SpecialChannels = QLatin1String(k.channel);
        c.special->edt2edt1SpecialValue = QLatin1String(k.value);
        c.special->Write();
        const QByteArray sent = c.Sent();
        if (!k.info) {
            EXPECT_TRUE(sent.isEmpty()) << k.value;
            EXPECT_EQ(c.prompts.Messages(), QStringList{QString::fromUtf8(k.message)});
            continue;
        }
        // Int writes go out with CID2 0xF0 and Ulong writes with 0x61.
        EXPECT_EQ(Cid2Of(sent), k.item == SpecialPage::kInt ? 0xF0 : 0x61) << k.value;
        EXPECT_EQ(console::Reply::Info(sent), QByteArray(k.info)) << k.value;
        EXPECT_TRUE(c.prompts.Messages().isEmpty());
    }
}

TEST(SpecialPage, UnifiedConfigurationFromTheGridOrTheReasonItIsNotSent) {
    struct Case {
        QStringList rows;  // column 2 from row 2: N, analog values, M, switch values
        const char *info;
        const char *message;
    } cases[] = {
        {{"2", "10", "-3", "3", "1", "0", "255"}, "0002000AFFFD00030100FF", nullptr},
        {{"0", "0"}, "00000000", nullptr},
        {{"2", "10", "", "3", "1", "0", "1"}, nullptr, "模拟量不正确！"},
        {{"2", "10", "20", "3", "1", "", "1"}, nullptr, "开关量不正确！"},
        {{"2", "10", "20"}, nullptr, "开关量不正确！"},
        {{"", "1"}, nullptr, "模拟量不正确！"},
        {{"2", "10", "x1", "0"}, nullptr, "'x1' 不是有效的整数"},
        {{"997"}, nullptr, "模拟量不正确！"},
    };
    // Cases that are refused: an empty analog cell, an empty switch cell, fewer switch rows than
    // M, and N = 997 with nothing after it. Each shows its message and sends no frame.
    for (const Case &k : cases) {
        Pages c;
        c.special->Choose(SpecialPage::kUnified);
        c.SetColumn2(2, k.rows);
        c.special->Write();
        const QByteArray sent = c.Sent();
        if (!k.info) {
            EXPECT_TRUE(sent.isEmpty()) << k.rows.join(',').toStdString();
            EXPECT_EQ(c.prompts.Messages(), QStringList{QString::fromUtf8(k.message)}) << k.rows.join(',').toStdString();
            continue;
        }
        // Unified writes use CID2 0xFA. Each analog value goes as 16 bits (-3 as FFFD) and each
        // switch value as one byte (255 as FF).
        EXPECT_EQ(Cid2Of(sent), 0xFA);
        EXPECT_EQ(console::Reply::Info(sent), QByteArray(k.info));
    }
    // N = 2 and M = 3: 4 + 8 + 4 + 6 characters.
    EXPECT_EQ(QByteArray(cases[0].info).size(), 22);
}

TEST(SpecialPage, SerialStateAndCdmaSendTheChosenIndexOrNothing) {
    Pages c;
    c.special->Choose(SpecialPage::kSerialState);
    // The timer is stopped first, so IsActive afterwards shows that Write restarted it. With no
    // configure choice made, nothing is sent and no script is set.
    c.tmrTime().Stop();
    c.special->Write();
    EXPECT_TRUE(c.tmrTime().IsActive()) << "the runner goes on";
    EXPECT_EQ(c.tmrTime().Interval(), 2);
    EXPECT_TRUE(c.Sent().isEmpty());
    EXPECT_TRUE(c.st().StepScript.isEmpty());

    struct Case { int item, choice, cid2; } cases[] = {{SpecialPage::kSerialState, 1, 0x11}, {SpecialPage::kCdma, 2, 0x99}};
    for (const Case &k : cases) {
        c.special->Choose(k.item);
        c.special->ChooseConfigure(k.choice);
        c.special->Write();
        const QByteArray sent = c.Sent();
        EXPECT_EQ(Cid2Of(sent), k.cid2);
        // The info is the chosen index in two digits, so choice 1 gives "01".
        EXPECT_EQ(console::Reply::Info(sent), QByteArray("0") + QByteArray::number(k.choice));
        c.Answer();
        EXPECT_TRUE(c.st().StepScript.isEmpty()) << "confirmed";
    }
    // These items have no read, so Read sends nothing.
    c.special->Read();  // no read for this item
    EXPECT_TRUE(c.Sent().isEmpty());
}

TEST(SpecialPage, ReadsAskForEachItemsCommand) {
    const std::pair<int, int> items[] = {{SpecialPage::kInt, 0xF1},      {SpecialPage::kUlong, 0x60},
                                         {SpecialPage::kUnified, 0xF9},  {SpecialPage::kHostData, 0x48},
                                         {SpecialPage::kHostAc, 0x51},   {SpecialPage::kHostDc, 0x52},
                                         {SpecialPage::kHostHistoryAc, 0x61}, {SpecialPage::kHostHistoryDc, 0x62},
                                         {SpecialPage::kMeterAc, 0x53}, {SpecialPage::kMeterDc, 0x54}};
    Pages c;
    for (auto [item, cid2] : items) {
        c.special->Choose(item);
        c.special->Read();
        const QByteArray sent = c.Sent();
        EXPECT_EQ(Cid2Of(sent), cid2) << item;
        EXPECT_TRUE(console::Reply::Info(sent).isEmpty());
        // The command word awaited is the item's CID2 in the high byte, so Int waits for 0xF100.
        EXPECT_EQ(c.st().LastWord(), cid2 << 8);
        EXPECT_TRUE(c.st().StepScript.startsWith(QStringLiteral("1-2-2-"))) << "three attempts";
    }
    // An integrated-host read keeps two rows for its decoder to fill.
    EXPECT_EQ(c.grid().RowCount(), 2);
}

TEST(SpecialPage, RepliesFillTheGrid) {
    Pages c;
    c.special->Choose(SpecialPage::kInt);
    c.grid().SetCell(1, 9, QStringLiteral("old"));
    c.special->Read();
    EXPECT_EQ(c.grid().Cell(1, 9), QString()) << "emptied before the read";
    c.Sent();
    // The Int reply is a leading 00, count 3, then three 16-bit values read as unsigned. 0x2580
    // becomes 9600 and FFFF becomes 65535.
    c.Answer("00" "0003" "0001" "2580" "FFFF");
    EXPECT_EQ(QStringList({c.grid().Cell(1, 1), c.grid().Cell(1, 2), c.grid().Cell(1, 3)}),
              (QStringList{"1", "9600", "65535"}));
    EXPECT_TRUE(c.st().StepScript.isEmpty());

    c.special->Choose(SpecialPage::kUlong);
    c.special->Read();
    c.Sent();
    // Ulong values are read as signed 32-bit numbers: FFFFFFFF is -1 and 80000000 is -2147483648.
    c.Answer("00" "0003" "FFFFFFFF" "000186A0" "80000000");
    EXPECT_EQ(QStringList({c.grid().Cell(1, 1), c.grid().Cell(1, 2), c.grid().Cell(1, 3)}),
              (QStringList{"-1", "100000", "-2147483648"}));

    c.special->Choose(SpecialPage::kUnified);
    c.special->Read();
    c.Sent();
    c.Answer("0002" "000A" "FFFD" "0003" "01" "00" "FF");
    QStringList col2;
    // Row 1 gets "20", which is not in this info. From row 2 come N, the analog values read as
    // unsigned (FFFD gives 65533), then M and the switch bytes.
    for (int r = 1; r <= 8; ++r) col2 << c.grid().Cell(2, r);
    EXPECT_EQ(col2, (QStringList{"20", "2", "10", "65533", "3", "1", "0", "255"}));
}

TEST(SpecialPage, ARepliesCountPastItsEndIsNotAccepted) {
    struct Case { int item; std::string info; int row; QString last; } cases[] = {
        {SpecialPage::kInt, "00" "0005" "0001" "0002", 2, "2"},
        {SpecialPage::kUlong, "00" "0002" "00000001" "0000", 1, "1"},
        {SpecialPage::kUnified, "0003" "0001" "0002", 4, "2"},
        {SpecialPage::kInt, "00" "00G1", 1, ""},
    };
    for (const Case &k : cases) {
        Pages c;
        c.special->Choose(k.item);
        c.special->Read();
        c.Sent();
        // Each count runs past its data. Count 5 with two values fills rows 1–2. Ulong count 2
        // with a short second value fills row 1. Unified N = 3 with two values fills rows 2–4. "G"
        // is not hex, so the reply fills nothing. Rows already filled stay, but the step is not
        // completed.
        c.Answer(k.info);
        EXPECT_FALSE(c.st().StepScript.isEmpty()) << k.info << ": the step waits for its retry";
        EXPECT_EQ(c.grid().Cell(k.item == SpecialPage::kUnified ? 2 : 1, k.row), k.last) << k.info;
        EXPECT_EQ(c.grid().Cell(k.item == SpecialPage::kUnified ? 2 : 1, k.row + 1), QString()) << k.info;
    }
}

TEST(SpecialPage, UnifiedGridThroughAWorkbookAndParametersThroughAFile) {
    Pages c;
    c.special->Choose(SpecialPage::kUnified);
    c.grid().SetCell(1, 2, QStringLiteral("模拟量个数"));
    c.SetColumn2(2, {"2", "10", "20", "1", "1"});
    const QString book = c.Path(QStringLiteral("unified.xlsx"));
    c.prompts.files.push_back(book);
    // The unified grid is saved to the workbook chosen through the prompts. Choosing the item
    // again empties column 2, and loading brings back both the captions and the values.
    c.special->SaveParameters();
    EXPECT_EQ(c.prompts.Messages(), QStringList{"保存成功"});
    c.special->Choose(SpecialPage::kUnified);
    EXPECT_EQ(c.grid().Cell(2, 2), QString());
    c.prompts.files.push_back(book);
    c.special->LoadParameters();
    EXPECT_EQ(c.grid().Cell(1, 2), QStringLiteral("模拟量个数"));
    QStringList col2;
    for (int r = 2; r <= 6; ++r) col2 << c.grid().Cell(2, r);
    EXPECT_EQ(col2, (QStringList{"2", "10", "20", "1", "1"}));
    EXPECT_EQ(c.grid().Cell(0, 2), QStringLiteral("数据 2")) << "the numbering stays";

    c.special->Choose(SpecialPage::kHostAc);
    c.grid().SetCell(1, 1, QStringLiteral("版本号"));
    c.grid().SetCell(2, 1, QStringLiteral("1.5"));
    // A file saved under host AC loads under host DC, so the same stored file serves more than one
    // item.
    const QString file = c.Path(QStringLiteral("host.mdb"));
    c.prompts.files.push_back(file);
    c.special->SaveParameters();
    c.special->Choose(SpecialPage::kHostDc);
    c.grid().SetCell(2, 1, QString());
    c.prompts.files.push_back(file);
    c.special->LoadParameters();
    EXPECT_EQ(c.grid().Cell(1, 1), QStringLiteral("版本号"));
    EXPECT_EQ(c.grid().Cell(2, 1), QStringLiteral("1.5"));
}

TEST(SpecialPage, RecordGridClears) {
    Pages c;
    ui::TextGrid &r = c.special->RecordGrid();
    r.SetColCount(4);
    r.SetRowCount(5);
    r.SetCell(3, 4, QStringLiteral("x"));
    // ClearRecord shrinks the record grid back to two by two and empties row 1.
    c.special->ClearRecord();
    EXPECT_EQ(r.ColCount(), 2);
    EXPECT_EQ(r.RowCount(), 2);
    EXPECT_EQ(r.Row(1), (QStringList{"", ""}));
}

TEST(DataBlockPage, RequestsFromTheBoxes) {
    struct Case {
        int index;
        const char *type, *size, *data;
        const char *read, *write;  // INFO; nullptr: refused
        const char *message;
    } cases[] = {
        {-1, "0", "1024", "0123456789", "00FF000400", "00FF000A0123456789", nullptr},
        {1, "历史通道ID表", "4", "0102\r\n0304", "01FF000004", "01FF00040102", nullptr},
        {-1, "0x20", "xyz", "ab cd", "20FF000400", "20FF0004ABCD", nullptr},
        {-1, "3", "70000", "", "03FF001170", "03FF0000", nullptr},
        {-1, "abc", "1024", "01", nullptr, nullptr, "请选择数据类型！"},
        {-1, "256", "1024", "01", nullptr, nullptr, "请选择数据类型！"},
        {-1, "0", "1024", "01~", "00FF000400", nullptr, "发送数据只能是十六进制数字！"},
    };
    for (const Case &k : cases) {
        Pages c;
        // Index -1 means the typed type text is parsed, with "0x20" read as hex. Index 1 picks
        // type 1 whatever the text says. Non-numbers and values over a byte, such as 256, are
        // refused.
        c.blocks->cbbPieceDataTypeIndex = k.index;
        c.blocks->cbbPieceDataTypeText = QString::fromUtf8(k.type);
        c.blocks->edtPieceDataSize = QLatin1String(k.size);
        c.blocks->mmoPieceDataW = QLatin1String(k.data);
        c.blocks->ReadBlock();
        const QByteArray read = c.Direct();
        c.blocks->WriteBlock();
        const QByteArray write = c.Direct();
        // Read info is the type byte, FF, 00, then the size's low 16 bits. 1024 gives 0400 and
        // 70000 gives 1170; the unparsable "xyz" falls back to 0400.
        EXPECT_EQ(console::Reply::Info(read), QByteArray(k.read)) << k.type;
        if (k.read) {
            EXPECT_EQ(Cid2Of(read), 0xFD);
        }
        // Write info is the type, FF, the count of hex characters in 16 bits (10 gives 000A), then
        // the data in upper case. The space in "ab cd" is dropped, and from "0102\r\n0304" only
        // 0102 goes. "01~" still reads but its write is refused.
        EXPECT_EQ(console::Reply::Info(write), QByteArray(k.write)) << k.type;
        if (k.write) {
            EXPECT_EQ(Cid2Of(write), 0xFE);
            EXPECT_EQ(c.st().LastWord(), 0xFE00);
        }
        EXPECT_EQ(c.prompts.Messages().value(0), k.message ? QString::fromUtf8(k.message) : QString()) << k.type;
        // Data-block requests go out directly, so no step script is ever set.
        EXPECT_TRUE(c.st().StepScript.isEmpty()) << "sent directly";
    }
}

TEST(DataBlockPage, ReplyLinesAndTheCommandWordsAfterThem) {
    Pages c;
    c.blocks->ReadBlock();
    c.Direct();
    EXPECT_EQ(c.st().LastWord(), 0xFD00);
    // The read awaits 0xFD00. A reply with count 0 moves the word to 0xFD01 and adds no line.
    // Later replies are not decoded until another ReadBlock starts over.
    c.Answer("0000");
    EXPECT_TRUE(c.blocks->mmoPieceDataR.isEmpty()) << "count 0 adds nothing";
    EXPECT_EQ(c.st().LastWord(), 0xFD01);
    c.Answer("0003" "010203");
    EXPECT_TRUE(c.blocks->mmoPieceDataR.isEmpty()) << "later replies are not decoded";

    c.blocks->ReadBlock();
    c.Direct();
    c.Answer("0003" "0A0B0C");
    EXPECT_EQ(c.blocks->mmoPieceDataR, QStringList{"0A0B0C"});

    c.blocks->mmoPieceDataW = QStringLiteral("0102");
    c.blocks->WriteBlock();
    c.Direct();
    c.Answer();
    // An answer to a write moves the awaited word from 0xFE00 to 0xFE01.
    EXPECT_EQ(c.st().LastWord(), 0xFE01);
}

TEST(RemoteControlPage, BothModesAndTheConfirmation) {
    struct Case {
        int mode;
        const char *channel, *value;
        const char *script;
    } cases[] = {
        {0, "3", "1", "1-1-2-0x4500-设置Char型命令-0301-;5-遥控成功-;"},
        {0, "259", "0x1FF", "1-1-2-0x4500-设置Char型命令-03FF-;5-遥控成功-;"},
        {1, "12", "ON", "1-1-2-0x3000-设置字符串命令-31322C4F4E00-;5-遥控成功-;"},
        {1, "门1", "", "1-1-2-0x3000-设置字符串命令-C3C5312C00-;5-遥控成功-;"},
    };
    for (const Case &k : cases) {
        Pages c;
        c.control->confirm = [](const QString &) { return true; };
        c.control->Choose(k.mode);
        ui::TextGrid &g = c.control->Grid();
        // Row 0 holds the captions, row 1 the channel and row 2 the value. Both the channel and
        // the value default to 1.
        EXPECT_EQ(g.RowCount(), 3);
        EXPECT_EQ(g.Row(1), (QStringList{"1", k.mode == 0 ? "开关量输出通道号" : "通道号(字符串)", "1"}));
        EXPECT_EQ(g.Row(2), (QStringList{"2", k.mode == 0 ? "参数" : "参数(字符串)", "1"}));
        g.SetCell(2, 1, QString::fromUtf8(k.channel));
        g.SetCell(2, 2, QString::fromUtf8(k.value));
        c.control->Send();
        // Mode 0 sends the channel and value as one low byte each under word 0x4500: 259 gives 03
        // and 0x1FF gives FF. Mode 1 sends channel, comma and value as bytes ending in 00 under
        // 0x3000, so "12,ON" gives 31322C4F4E00. Step 5 reports success once the reply arrives.
        EXPECT_EQ(c.st().StepScript, QString::fromUtf8(k.script));
        c.Sent();
        c.Answer();
        EXPECT_EQ(c.prompts.Messages(), QStringList{"遥控成功"}) << k.script;
    }

    // No number: nothing sent. No reply: the step runs out and says nothing.
    Pages c;
    c.control->confirm = [](const QString &) { return true; };
    c.control->Choose(0);
    c.control->Grid().SetCell(2, 2, QStringLiteral("开"));
    c.control->Send();
    // The channel keeps its default 1, and the value "开" is refused before anything is queued.
    EXPECT_EQ(c.prompts.Messages(), QStringList{"'开' 不是有效的整数"});
    EXPECT_TRUE(c.Sent().isEmpty());
    c.prompts.shown.clear();
    c.control->Grid().SetCell(2, 2, QStringLiteral("0"));
    c.control->Send();
    EXPECT_FALSE(c.Sent().isEmpty());
    // With no reply, at most four ticks let the step use up its attempts. It then ends without any
    // message.
    for (int i = 0; i < 4 && !c.st().StepScript.isEmpty(); ++i) c.Tick();
    EXPECT_TRUE(c.st().StepScript.isEmpty());
    EXPECT_TRUE(c.prompts.Messages().isEmpty());
}

// A remote-control command switches equipment: "发送" asks first, naming
// the output and the state; "否" sends nothing and says so on the memo.
TEST(RemoteControlPage, SendAsksBeforeSwitchingAnOutput) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Pages c;
        c.control->Choose(mode);
        c.control->Grid().SetCell(2, 1, mode == 0 ? QStringLiteral("3") : QStringLiteral("门1"));
        c.control->Grid().SetCell(2, 2, mode == 0 ? QStringLiteral("1") : QStringLiteral("ON"));
        // Without a hook the prompts ask; the scripted answer is "否".
        c.control->Send();
        // With no confirm hook, the scripted prompts answer "否". Exactly one confirm box shows,
        // naming the channel and the value; nothing is sent, and the memo's last line reports the
        // cancel.
        ASSERT_EQ(c.prompts.shown.size(), 1u);
        EXPECT_EQ(c.prompts.shown[0].kind, "confirm");
        const QString asked = c.prompts.shown[0].text;
        EXPECT_TRUE(asked.contains(mode == 0 ? QStringLiteral("开关量输出通道 3") : QStringLiteral("通道 门1")))
            << asked.toStdString();
        EXPECT_TRUE(asked.contains(mode == 0 ? QStringLiteral("：1") : QStringLiteral("：ON"))) << asked.toStdString();
        EXPECT_TRUE(c.st().StepScript.isEmpty());
        EXPECT_TRUE(c.Sent().isEmpty());
        EXPECT_TRUE(c.st().memo.Lines().last().endsWith(QStringLiteral("遥控已取消")));

        QStringList hooked;
        // The hook replaces the box: it receives the same question text, and returning true lets
        // the frame go out.
        c.control->confirm = [&](const QString &text) {
            hooked << text;
            return true;
        };
        c.control->Send();
        EXPECT_EQ(hooked, QStringList{asked});
        EXPECT_FALSE(c.Sent().isEmpty());
        EXPECT_EQ(c.prompts.shown.size(), 1u) << "the hook asks instead of a box";
    }
    // A refused cell is told before any question.
    Pages c;
    c.control->Choose(0);
    c.control->Grid().SetCell(2, 1, QStringLiteral("x"));
    // A non-number channel is refused with a message before any question is asked, so shown holds
    // only that message.
    c.control->Send();
    EXPECT_EQ(c.prompts.Messages(), QStringList{"'x' 不是有效的整数"});
    EXPECT_EQ(c.prompts.shown.size(), 1u);
}

TEST(RemoteControlPage, TheChannelPickerFillsTheStringChannel) {
    Pages c;
    int shown = 0;
    int pick = 2;  // 0: closed without a pick
    // showModal is replaced so no window opens. Picking row 2 of the picker takes "K2" from the
    // "2=K2--门锁" entry in Config.ini, while pick 0 closes the picker and leaves the cell
    // unchanged.
    c.control->picker.showModal = [&] {
        ++shown;
        if (pick) c.control->picker.GridDoubleClick(pick);
    };
    c.control->Choose(1);
    c.control->CellDoubleClicked(2, 1);
    EXPECT_EQ(c.control->Grid().Cell(2, 1), QStringLiteral("K2"));
    pick = 0;
    c.control->CellDoubleClicked(2, 1);
    EXPECT_EQ(c.control->Grid().Cell(2, 1), QStringLiteral("K2")) << "\"无效\" leaves the cell";
    c.control->CellDoubleClicked(2, 2);
    c.control->Choose(0);
    c.control->CellDoubleClicked(2, 1);
    // Only row 1, column 2 in string mode opens the picker, so the value cell and mode 0 add no
    // opening.
    EXPECT_EQ(shown, 2) << "only row 1, column 2 in string mode";
}
