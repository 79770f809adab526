// The acquisition page: its buttons' scripts, the integrated and
// sub-command data, the integrated-host layouts with their naming template,
// the record grid of "保存数据" and the special value through the queue.
#include <cstring>

#include "acquisition.h"
#include "hostlayouts.h"
#include "pagesfixture.h"

using namespace contest;
using console::AcquisitionPage;
using console::HostLayouts;

namespace {

// Floats as they travel: 8 hex digits, lowest byte first.
std::string F(float v) {
    // The float's bits are copied whole and written lowest byte first, so 1.0f, bits 0x3F800000,
    // becomes "0000803F".
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    std::string out;
    for (int i = 0; i < 4; ++i) out += kit::ByteToHex2(static_cast<uint8_t>(bits >> (8 * i)));
    return out;
}
std::string Fs(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) out += F(v);
    return out;
}
// Each value is cut to its low byte and written as two hex digits, so 255 gives "FF".
std::string B(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += kit::ByteToHex2(static_cast<uint8_t>(v));
    return out;
}
// The seven header floats, 版本号 through 秒, that every integrated-host layout in these tests starts
// with.
const std::string kStamp = Fs({1, 2014, 12, 2, 8, 5, 9});

struct AcqConsole : PagesConsole {
    AcquisitionPage *acq = nullptr;
    // The page is made over the fixture's directory and store and handed to the core; acq keeps a
    // plain pointer for the tests.
    AcqConsole() {
        auto a = std::make_unique<AcquisitionPage>(dir.path(), store.get());
        acq = a.get();
        EXPECT_TRUE(core->AddPage(std::move(a)));
    }
    // The grids are looked up by name in the shared state, where the page's decoders write them.
    ui::TextGrid &collection() { return *st().Grid(QStringLiteral("rzstrngrdcollection")); }
    ui::TextGrid &special() { return *st().Grid(HostLayouts::kSpecialGrid); }
    ui::TextGrid &record() { return *st().Grid(HostLayouts::kRecordGrid); }
    // One step sent and answered with this INFO.
    void Answer(const QString &step, const std::string &info) {
        // Replace makes the step the whole script, and Tick runs the timer once so the step is
        // sent. Only then is a reply with return code 0 injected.
        runner().Replace(step);
        Tick();
        Receive(ReplyFrame(0, info));
    }
};

// from defaults to 1, so row 0 is skipped.
QStringList Column(const ui::TextGrid &g, int col, int from = 1) {
    QStringList out;
    for (int r = from; r < g.RowCount(); ++r) out << g.Cell(col, r);
    return out;
}

// Names "X1" .. for the 19 three-phase names of line t.
QStringList ThreePhase(int t) {
    QStringList out;
    for (const char *n : {"A相电压", "B相电压", "C相电压", "A相电流", "B相电流", "C相电流", "A相有功功率",
                          "B相有功功率", "C相有功功率", "合相有功功率", "A相功率因数", "B相功率因数",
                          "C相功率因数", "合相功率因数", "频率", "A相有功电量", "B相有功电量", "C相有功电量",
                          "总有功电量"})
        out << QString::fromUtf8(n) + QString::number(t);
    return out;
}
const QStringList kHeaderNames{"版本号", "年", "月", "日", "时", "分", "秒"};

}  // namespace

TEST(Acquisition, ButtonsWriteTheirScripts) {
    // The configuration-table steps that the integrated and continuous reads start with.
    const QString integrated = QStringLiteral(
        "1-2-2-0xFC00-获取配置表-0x41-34312C-;2-1-1-;1-2-2-0xFD10-块获取配置表-0x41-29FF-;3-1-;4-2-;");
    struct Case {
        const char *button;
        void (AcquisitionPage::*press)();
        QString script;
        bool appended;
        QVector<int> emptied;  // columns of rows 1-999 emptied first
    };
    const Case cases[] = {
        {"定点数", &AcquisitionPage::GetAnalog, "1-1-2-0x4200-获取定点数模拟量数据-;", true, {}},
        {"开关量", &AcquisitionPage::GetSwitches, "1-1-2-0x4300-获取开关量状态-;", true, {}},
        {"告警", &AcquisitionPage::GetAlarms, "1-1-2-0x4400-获取告警状态-;", true, {}},
        {"综合", &AcquisitionPage::GetIntegrated, integrated + "1-2-2-0x4100-获取综合数据-;", false, {1, 2, 3, 5}},
        {"连续", &AcquisitionPage::PollIntegrated, integrated + "1-255-2-0x4100-获取综合数据-;", false, {1, 2, 3}},
        {"次命令表", &AcquisitionPage::GetSubTable,
         "1-1-2-0xFC00-获取配置表-0x8A-38412C-;2-1-1-;1-1-2-0xFD10-块获取配置表-0x8A-38412C-;3-1-;4-2-;", false,
         {1, 2, 3}},
        {"次命令数据", &AcquisitionPage::GetSubData, "1-1-2-0x4101-获取次命令数据-138-;", false, {}},
    };
    // Each case gets a fresh console with sub-command 0x8A and a three-row grid whose row 2 is
    // filled with x. The script already holds 7-1-; so that appending and replacing can be told
    // apart.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.button);
        AcqConsole c;
        c.acq->suiComboBox1 = QStringLiteral("0x8A");
        c.collection().SetRowCount(3);
        for (int col = 0; col < 6; ++col) c.collection().SetCell(col, 2, QStringLiteral("x"));
        c.st().StepScript = QStringLiteral("7-1-;");
        (c.acq->*k.press)();
        // The analog, switch and alarm reads append to the running script, and the others replace
        // it. For 次命令数据 the chosen 0x8A is written in decimal, as 138.
        EXPECT_EQ(c.st().StepScript, k.appended ? QStringLiteral("7-1-;") + k.script : k.script);
        // Every button starts the step timer with an interval of 2.
        EXPECT_TRUE(c.tmrTime().IsActive());
        EXPECT_EQ(c.tmrTime().Interval(), 2);
        // Reads that empty nothing leave row 2 as it was.
        if (k.emptied.isEmpty()) {
            EXPECT_EQ(c.collection().Cell(1, 2), QStringLiteral("x"));
            continue;
        }
        // Otherwise the grid grows to 1000 rows and column 0 is numbered one below each index, so
        // row 999 shows 998.
        EXPECT_EQ(c.collection().RowCount(), 1000);
        EXPECT_EQ(c.collection().Cell(0, 999), QStringLiteral("998"));
        // Only the listed columns are emptied. The integrated read also clears column 5 and the
        // continuous one leaves it, while column 4 stays filled for both.
        for (int col = 1; col < 6; ++col)
            EXPECT_EQ(c.collection().Cell(col, 2).isEmpty(), k.emptied.contains(col)) << "column " << col;
    }
}

TEST(Acquisition, SubCommandOutsideItsRangeOrNotANumberSendsNothing) {
    // 0x80 and 0x90 fall outside the sub-commands taken elsewhere (0x83, 0x8A, 0x8F). Text that is
    // no number gets the other message.
    const struct {
        const char *choice;
        const char *message;
    } cases[] = {{"0x90", "请正确选择"}, {"0x80", "请正确选择"}, {"abc", "请正确填写"}, {"", "请正确填写"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.choice);
        for (void (AcquisitionPage::*press)() : {&AcquisitionPage::GetSubTable, &AcquisitionPage::GetSubData}) {
            AcqConsole c;
            c.acq->suiComboBox1 = QString::fromUtf8(k.choice);
            (c.acq->*press)();
            EXPECT_EQ(c.prompts.Messages(), QStringList{QString::fromUtf8(k.message)});
            // Nothing is scheduled: the script stays empty and the timer stays off.
            EXPECT_TRUE(c.st().StepScript.isEmpty());
            EXPECT_FALSE(c.tmrTime().IsActive());
        }
    }
}

TEST(Acquisition, ProfessionalShowsAndHidesTheBasicButtons) {
    AcqConsole c;
    // The basic buttons start hidden, and each toggle flips them and the caption together.
    EXPECT_FALSE(c.acq->basicButtonsVisible);
    EXPECT_EQ(c.acq->professionalCaption, QStringLiteral("专业功能"));
    c.acq->ToggleProfessional();
    EXPECT_TRUE(c.acq->basicButtonsVisible);
    EXPECT_EQ(c.acq->professionalCaption, QStringLiteral("返回"));
    c.acq->ToggleProfessional();
    EXPECT_FALSE(c.acq->basicButtonsVisible);
    EXPECT_EQ(c.acq->professionalCaption, QStringLiteral("专业功能"));
}

TEST(Acquisition, IntegratedDataKeepsNamesAndReadsFloatsThenBytes) {
    // INFO is a byte that shows in no cell, then the collector state, a float count with its
    // floats, and a byte count with its bytes. In the first case state 01 gives row 1 "1", the
    // three floats give 1.000, -1.500 and -1.000, and the two bytes give 0 and 1. A count that
    // announces more than the frame holds stops at the end, and the reply is still accepted.
    const struct {
        const char *what;
        std::string info;
        QStringList values;  // column 2 from row 1
    } cases[] = {
        {"floats and bytes", "00" "01" "03" "0000803F" "0000C0BF" "000080BF" "02" "00" "01",
         {"1", "1.000", "-1.500", "-1.000", "0", "1"}},
        {"no floats, bytes", "00" "00" "00" "01" "FF", {"0", "255"}},
        {"floats announced past the frame", "00" "02" "05" "0000803F", {"2", "1.000"}},
        {"bytes announced past the frame", "00" "02" "01" "0000803F" "09" "01", {"2", "1.000", "1"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        for (const char *step : {"1-1-2-0x4100-综合-;", "1-1-2-0x4101-次命令-129-;"}) {
            AcqConsole c;
            c.collection().SetRowCount(8);
            // Rows 1 to 7 are named in advance. The decoder renames row 1 and keeps the names of
            // the value rows.
            for (int r = 1; r < 8; ++r) c.collection().SetCell(1, r, QStringLiteral("名%1").arg(r));
            c.Answer(QString::fromUtf8(step), k.info);
            EXPECT_EQ(Column(c.collection(), 2), k.values);
            EXPECT_EQ(c.collection().Cell(1, 1), QStringLiteral("采集器状态"));
            EXPECT_EQ(c.collection().Cell(1, 2), k.values.size() > 1 ? QStringLiteral("名2") : QString());
            // The last value row keeps its number, one below its index.
            EXPECT_EQ(c.collection().Cell(0, k.values.size()), QString::number(k.values.size() - 1));
            EXPECT_TRUE(c.st().StepScript.isEmpty()) << "accepted";
        }
    }
}

TEST(Acquisition, FixedPointValuesLeaveNoUnitOrTypeOfAnEarlierReply) {
    // Fixed-point values are two bytes, high byte first, so 0890 gives 2192 and 01F5 gives 501.
    // Switches are one byte each.
    const struct {
        const char *step;
        std::string info;
        QStringList values;
    } cases[] = {{"1-1-2-0x4200-模拟量-;", "00" "02" "0890" "01F5", {"2192", "501"}},
                 {"1-1-2-0x4300-开关量-;", "00" "02" "00" "01", {"0", "1"}}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.step);
        AcqConsole c;
        // What an integrated read left: names, units, types.
        c.collection().SetRowCount(4);
        for (int r = 2; r < 4; ++r)
            for (int col : {1, 3, 4, 5}) c.collection().SetCell(col, r, QStringLiteral("旧%1").arg(col));
        c.Answer(QString::fromUtf8(k.step), k.info);
        EXPECT_EQ(Column(c.collection(), 2, 2), k.values);
        for (int col : {1, 3, 4, 5}) EXPECT_EQ(Column(c.collection(), col, 2), (QStringList{"", ""})) << col;
    }
}

TEST(Acquisition, IntegratedDataThatDoesNotConvertIsNotAccepted) {
    // Each INFO breaks one field, either by leaving it absent or by making it not hex. Unlike a
    // count that runs past the frame, these fail the reply, so the step stays in the script.
    const struct {
        const char *what;
        std::string info;
    } cases[] = {
        {"empty INFO", ""},
        {"no float count", "00" "01"},
        {"state not hex", "00" "G1" "00" "00"},
        {"float count not hex", "00" "01" "0X" "00"},
        {"float not hex", "00" "01" "02" "0000803F" "XYZ0803F" "00"},
        {"byte count not hex", "00" "01" "01" "0000803F" "Z1" "05"},
        {"byte not hex", "00" "01" "00" "02" "05" "-1"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        for (const char *step : {"1-1-2-0x4100-综合-;", "1-1-2-0x4101-次命令-129-;"}) {
            AcqConsole c;
            c.Answer(QString::fromUtf8(step), k.info);
            EXPECT_FALSE(c.st().StepScript.isEmpty()) << "not accepted: the step is still to do";
        }
    }
}

TEST(HostLayouts, AcDataNamesMainsAndGeneratorsWithTheirCircuitNumbers) {
    ui::TextGrid g(3, 2);
    std::string line;
    // Nineteen floats, 0 to 18, for one three-phase line, so each name's value is its position in
    // the line.
    for (int i = 0; i < 19; ++i) line += F(float(i));
    // Mains: 1 circuit, 1 three-phase line, 1 single-phase line. Generators:
    // 1 with no lines and its tail.
    const std::string info = kStamp + F(1) + F(1) + line + F(1) + Fs({1, 2, 3, 4, 5}) + F(1) + F(0) + F(0) +
                             Fs({1500, 1, 2, 3, 4, 5});
    ASSERT_TRUE(HostLayouts::DecodeAc(g, ReplyFrame(0, info)));
    QStringList names = kHeaderNames;
    names << "市电路数" << "市电1路三相总路数" << ThreePhase(1) << "市电1路单相总路数" << "单相电压1" << "单相电流1"
          << "单相有功功率1" << "单相功率因数1" << "单相电量1" << "油机路数" << "油机1路三相总路数"
          << "油机1路单相总路数" << "总发电时长" << "备用1" << "备用2" << "备用3" << "备用4" << "备用5";
    EXPECT_EQ(Column(g, 1), names);
    EXPECT_EQ(g.RowCount(), names.size() + 1);
    // Column 0 here equals the row index, unlike in the collection grid.
    EXPECT_EQ(g.Row(1), (QStringList{"1", "版本号", "1.000"}));
    // Row 12 comes after the seven header rows, 市电路数, the three-phase count, A相电压1 and B相电压1, so
    // it is C相电压1 and carries float 2 of the line.
    EXPECT_EQ(g.Row(12), (QStringList{"12", "C相电压1", "2.000"}));
    // Five spares follow 总发电时长, so it sits six rows from the end.
    EXPECT_EQ(g.Row(g.RowCount() - 6), (QStringList{QString::number(g.RowCount() - 6), "总发电时长", "1500.000"}));
}

TEST(HostLayouts, IntegratedDataCountAboveItsLimitNamesNothingOfItsGroup) {
    // Analog part: header, mains 31 (no names of mains), generators 0, one
    // DC circuit, environment with one indoor sensor and no wind sensors.
    const std::string floats = kStamp + F(31) + F(0) + F(1) + Fs({53.5f, 12.5f, 668.75f, 1024}) +
                               Fs({25.5f, 60, 1}) + F(1) + F(22) + F(0);
    // Switch part: mains 1 with 2 breakers, generators 61 (above its limit),
    // one device, custom 0.
    const std::string bytes = B({1, 2, 1, 0, 61, 1, 1, 0});
    // n counts the analog floats, here 20. It is sent first as a float, and the switch part
    // follows as a byte count of 8 and then its bytes.
    const int n = static_cast<int>(floats.size() / 8);
    ui::TextGrid g(3, 2);
    ASSERT_TRUE(HostLayouts::DecodeIntegrated(g, ReplyFrame(0, F(float(n)) + floats + B({8}) + bytes)));
    QStringList names{"模拟量个数"};
    names << kHeaderNames << "市电路数" << "油机路数" << "直流用电量路数" << "直流用电量1路直流电压"
          << "直流用电量1路直流电流" << "直流用电量1路直流功率" << "直流用电量1路直流用电量" << "室外温度"
          << "室外湿度" << "室内湿度" << "室内温度路数" << "室内1路温度" << "风速路数";
    // One count row plus one name per float, so every float got a name even though the mains count
    // named no rows of its group.
    ASSERT_EQ(names.size(), n + 1);
    names << "开关量个数" << "市电路数" << "市电1路空开路数" << "空开1" << "空开2" << "油机路数"
          << "所挂智能设备个数" << "设备1通信状态" << "自定义路数";
    EXPECT_EQ(Column(g, 1), names);
    EXPECT_EQ(g.Row(1), (QStringList{"1", "模拟量个数", QString::number(n)}));
    // Rows 2 to 8 hold the header, so 市电路数 is row 9, with its count shown as a float.
    EXPECT_EQ(g.Row(9), (QStringList{"9", "市电路数", "31.000"}));
    EXPECT_EQ(g.Row(n + 2), (QStringList{QString::number(n + 2), "开关量个数", "8"}));
    // Switch rows run 开关量个数, 市电路数, 市电1路空开路数, 空开1, 空开2, then 油机路数 at row n+7 with 61. That group
    // names nothing, so the next byte is read as the device count.
    EXPECT_EQ(g.Cell(2, n + 7), QStringLiteral("61"));
    // Row 0, n+1 analog rows, then nine switch rows.
    EXPECT_EQ(g.RowCount(), n + 8 + 3);
}

TEST(HostLayouts, ShortFramesStopTheValuesAndStillNameTheRowsThere) {
    {
        // 20 floats announced, 9 sent: no switch part.
        ui::TextGrid g(3, 2);
        // The count row, seven header rows, 市电路数 and the three-phase count make ten named rows
        // besides row 0, and decoding still succeeds.
        ASSERT_TRUE(HostLayouts::DecodeIntegrated(g, ReplyFrame(0, F(20) + kStamp + F(1) + F(2))));
        EXPECT_EQ(g.RowCount(), 11);
        EXPECT_EQ(g.Row(10), (QStringList{"10", "市电1路三相总路数", "2.000"}));
    }
    {
        // DC data ending inside the environment part.
        ui::TextGrid g(3, 2);
        // The two leftover hex digits after 室外温度 make no value and no row.
        ASSERT_TRUE(HostLayouts::DecodeDc(g, ReplyFrame(0, kStamp + F(0) + F(25.5f) + "12")));
        EXPECT_EQ(Column(g, 1), kHeaderNames + QStringList({"直流用电量路数", "室外温度"}));
    }
}

TEST(HostLayouts, AValueThatIsNotHexFailsTheReply) {
    // Each case puts a non-hex or too-short field where the decoder reads. Four hex digits are too
    // few for the count, and that fails too.
    const std::string floats = kStamp + F(0) + F(0);
    const struct {
        const char *what;
        bool (*decode)(ui::TextGrid &, const QByteArray &);
        std::string info;
    } cases[] = {
        {"AC, a float", &HostLayouts::DecodeAc, "GGGGGGGG" + Fs({2014, 12, 2, 8, 5, 9}) + F(0) + F(0)},
        {"DC, a switch byte", &HostLayouts::DecodeDc, kStamp + F(0) + Fs({25.5f, 60, 40}) + F(0) + F(0) + "0G"},
        {"integrated, no count", &HostLayouts::DecodeIntegrated, "0000"},
        {"integrated, the count", &HostLayouts::DecodeIntegrated, "0000803G" + floats},
        {"integrated, a float", &HostLayouts::DecodeIntegrated, F(2) + F(1) + "0000803G"},
        {"integrated, a switch byte", &HostLayouts::DecodeIntegrated, F(1) + F(1) + B({2, 1}) + "G1"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        ui::TextGrid g(3, 2);
        EXPECT_FALSE(k.decode(g, ReplyFrame(0, k.info)));
    }
}

TEST(HostLayouts, DcDataReadsItsSwitchPartAsBytes) {
    ui::TextGrid g(3, 2);
    // An indoor-sensor count of 0 and one wind sensor with two floats end the analog part. The
    // switch bytes follow: a count of 5, mains 0, one generator with 2 breakers at 1 and 0, and 0
    // devices.
    const std::string info = kStamp + F(0) + Fs({25.5f, 60, 40}) + F(0) + F(1) + Fs({3.5f, 0}) +
                             B({5, 0, 1, 2, 1, 0, 0});
    ASSERT_TRUE(HostLayouts::DecodeDc(g, ReplyFrame(0, info)));
    QStringList names = kHeaderNames;
    names << "直流用电量路数" << "室外温度" << "室外湿度" << "室内湿度" << "室内温度路数" << "风速路数"
          << "风速1路风速/转速" << "风速1备用1" << "开关量个数" << "市电路数" << "油机路数" << "油机1路空开路数"
          << "空开1" << "空开2" << "所挂智能设备个数";
    EXPECT_EQ(Column(g, 1), names);
    // Index 15 of the names is 开关量个数, where the bytes begin; each byte is shown as an integer.
    EXPECT_EQ(Column(g, 2).mid(15), (QStringList{"5", "0", "1", "2", "1", "0", "0"}));
}

TEST(HostLayouts, SaveDataKeepsOneRecordPerReplyFromAnEmptyRecordGrid) {
    AcqConsole c;
    const std::string ac = kStamp + F(0) + F(0);
    // Unticked, the reply is decoded but not kept.
    c.Answer(QStringLiteral("1-3-2-0x5100-交流-;"), ac);
    EXPECT_TRUE(c.record().Cell(0, 0).isEmpty()) << "not ticked: nothing kept";
    c.acq->host.schckbxrzstrngrdSpecial = true;
    c.Answer(QStringLiteral("1-3-2-0x6100-历史交流-;"), ac);
    // A second reply, with one generator and no lines, becomes record 2.
    c.Answer(QStringLiteral("1-3-2-0x5300-交流-;"), kStamp + F(0) + F(1) + F(0) + F(0) + Fs({7, 0, 0, 0, 0, 0}));
    const ui::TextGrid &r = c.record();
    // Row 0 takes 序号 and then the first reply's names. Each record holds its number and then the
    // values in three decimals.
    EXPECT_EQ(r.Row(0).mid(0, 10), (QStringList{"序号", "版本号", "年", "月", "日", "时", "分", "秒", "市电路数", "油机路数"}));
    EXPECT_EQ(r.Row(1).mid(0, 10),
              (QStringList{"1", "1.000", "2014.000", "12.000", "2.000", "8.000", "5.000", "9.000", "0.000", "0.000"}));
    EXPECT_EQ(r.Row(2).mid(8, 4), (QStringList{"0.000", "1.000", "0.000", "0.000"}));
    EXPECT_EQ(r.Cell(0, 2), QStringLiteral("2"));
    EXPECT_EQ(r.RowCount(), 3);
}

TEST(Acquisition, SpecialValueThroughTheQueue) {
    AcqConsole c;
    c.acq->edtGetDataChannel = QStringLiteral("12");
    c.acq->edtGetDataValue = QStringLiteral("old");
    c.acq->GetSpecialValue();
    c.Writes();
    // Command 0x15 carries 01, the channel text in hex, and 2C.
    EXPECT_EQ(c.LastWrite(), Request(0x15, "01" "3132" "2C"));
    EXPECT_TRUE(c.acq->edtGetDataValue.isEmpty()) << "no answer yet";
    // The value is the text before the 2C; what follows is left out.
    c.tcp.Inject(ReplyFrame(0, "01" + HexOf(QStringLiteral("28FF6A3B01160321")) + "2C" + HexOf(QStringLiteral("x"))));
    EXPECT_EQ(c.acq->edtGetDataValue, QStringLiteral("28FF6A3B01160321"));
    // The answer also ends the queued exchange.
    EXPECT_FALSE(c.core->queue->Busy());

    // A data type outside the offered ones is refused before anything is queued.
    c.acq->cbbGetDataType = QStringLiteral("备用");
    c.tcp.writes.clear();
    c.acq->GetSpecialValue();
    c.Writes();
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("请正确选择")});
    EXPECT_TRUE(c.tcp.writes.isEmpty());
}
