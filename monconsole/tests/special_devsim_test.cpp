// The special-command, data-block and remote-control pages against devsim
// over a pseudo-terminal: real serial control, real timers; only answered
// exchanges are waited for.
#include <QDir>

#include "blocks.h"
#include "livefixture.h"
#include "special.h"

using namespace contest;
using console::SpecialPage;
using ui::testloop::App;
using ui::testloop::Until;

namespace {

// Each page is added to the console before the constructor's Open runs. The special page gets the
// binary folder and the store. The remote-control page reads its channel list from
// Config/Config.ini under the binary folder.
struct Live : LiveConsole {
    SpecialPage *special = Add<SpecialPage>(bin, store);
    console::DataBlockPage *blocks = Add<console::DataBlockPage>();
    console::RemoteControlPage *control = Add<console::RemoteControlPage>(bin + QStringLiteral("/Config/Config.ini"));
    Live() { EXPECT_TRUE(Open()); }
    bool RunScript() {
        // The idle count is read before waiting, so only a script that finishes after this call
        // counts as done. The 30 s limit leaves room for real serial timing.
        const int before = idle;
        return Until([&] { return idle > before; }, 30000);
    }
    devsim::QelState DeviceState() {
        // With runs the lambda on the simulated device and hands back its State. The copy taken is
        // then compared with what the pages wrote or read.
        return sim->With<devsim::QelDevice>([](devsim::QelDevice &q) { return q.State(); });
    }
    ui::TextGrid &grid() { return special->Grid(); }
    // The device refused the head step: its message alone, then "终止".
    bool Refused() {
        // The device's refusal shows up as a message, but the step would still wait out its
        // time-out. So the runner is terminated as soon as the message is seen, and the shown list
        // is emptied so later checks start clean.
        const bool said = Until([&] { return !prompts.Messages().isEmpty(); }, 15000);
        core->runner->Terminate();
        EXPECT_EQ(prompts.Messages(), QStringList{"返回码：无效数据"});
        prompts.shown.clear();
        return said;
    }
};

}  // namespace

TEST(SpecialDevsim, IntUlongAndUnifiedParametersSetAndReadBack) {
    Live c;
    ASSERT_TRUE(c.sim);
    struct Case { int item; const char *channel, *value; } writes[] = {
        {SpecialPage::kInt, "2", "4800"}, {SpecialPage::kUlong, "2", "123456789"}, {SpecialPage::kUlong, "300", "0"}};
    for (const Case &k : writes) {
        c.special->Choose(k.item);
        c.special->edt1SpecialChannels = QLatin1String(k.channel);
        c.special->edt2edt1SpecialValue = QLatin1String(k.value);
        c.special->Write();
        // Channel 300 is the write the device refuses, so its script never finishes by itself.
        // Refused, below, handles it instead of RunScript.
        if (QLatin1String(k.channel) != QLatin1String("300")) {
            ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
        }
    }
    // Channel 300 has no Ulong parameter: the device says so; the step would
    // wait for its time-out, so it is stopped as "终止" does.
    ASSERT_TRUE(c.Refused());
    const devsim::QelState s = c.DeviceState();
    // Channel 2 lands at index 1, because the device stores parameters from channel 1 at index 0.
    EXPECT_EQ(s.intParams[1], 4800);
    EXPECT_EQ(s.ulongParams[1], 123456789);

    c.special->Choose(SpecialPage::kInt);
    c.special->Read();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    // Row i + 1 of column 1 holds device parameter i. The empty row after the last one shows the
    // reply filled exactly as many rows as the device has.
    for (size_t i = 0; i < s.intParams.size(); ++i)
        EXPECT_EQ(c.grid().Cell(1, int(i) + 1), QString::number(s.intParams[i])) << i;
    EXPECT_EQ(c.grid().Cell(1, int(s.intParams.size()) + 1), QString());

    c.special->Choose(SpecialPage::kUlong);
    c.special->Read();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    // Row 1 is the device's own Ulong value for channel 1; the writes above never touched it.
    EXPECT_EQ(c.grid().Cell(1, 1), QStringLiteral("100000"));
    EXPECT_EQ(c.grid().Cell(1, 2), QStringLiteral("123456789"));

    c.special->Choose(SpecialPage::kUnified);
    // These are column 2 values from row 2 on: analog count 2, values 10 and 400, switch count 3,
    // values 1, 0 and 1.
    const QStringList rows{"2", "10", "400", "3", "1", "0", "1"};
    for (int i = 0; i < rows.size(); ++i) c.grid().SetCell(2, 2 + i, rows[i]);
    c.special->Write();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    EXPECT_EQ(c.DeviceState().unifiedAnalog, (std::vector<int16_t>{10, 400}));
    EXPECT_EQ(c.DeviceState().unifiedSwitch, (std::vector<uint8_t>{1, 0, 1}));
    c.special->Choose(SpecialPage::kUnified);
    c.special->Read();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    QStringList back;
    for (int r = 2; r < 2 + rows.size(); ++r) back << c.grid().Cell(2, r);
    EXPECT_EQ(back, rows);
    EXPECT_EQ(c.grid().Cell(2, 1), QStringLiteral("20")) << "the reply's version";

    c.special->Choose(SpecialPage::kSerialState);
    c.special->ChooseConfigure(1);
    c.special->Write();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    c.special->Choose(SpecialPage::kCdma);
    c.special->ChooseConfigure(2);
    c.special->Write();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    EXPECT_EQ(c.DeviceState().serialState, 1);
    EXPECT_EQ(c.DeviceState().cdmaWiring, 2);
}

TEST(SpecialDevsim, DataBlockWrittenAndReadBackAndAnOutputSwitched) {
    Live c;
    ASSERT_TRUE(c.sim);
    c.blocks->mmoPieceDataW = QStringLiteral("a1b2c3\nd4e5");
    c.blocks->WriteBlock();
    // The device's answer to a block write moves the awaited command word from 0xFE00 to 0xFE01,
    // which is how completion is detected.
    ASSERT_TRUE(Until([&] { return c.core->state.LastWord() == 0xFE01; }, 15000)) << c.Memo().toStdString();
    c.blocks->ReadBlock();
    ASSERT_TRUE(Until([&] { return !c.blocks->mmoPieceDataR.isEmpty(); }, 15000)) << c.Memo().toStdString();
    // The two lines written come back from the device as one line of upper-case hex.
    EXPECT_EQ(c.blocks->mmoPieceDataR, QStringList{"A1B2C3D4E5"});
    EXPECT_EQ(c.core->state.LastWord(), 0xFD01);

    c.control->confirm = [](const QString &) { return true; };
    c.control->Choose(console::RemoteControlPage::kCharCommand);
    // Output 3 ends up at index 2 of the device outputs. The value row keeps the default 1 that
    // the grid is laid out with.
    c.control->Grid().SetCell(2, 1, QStringLiteral("3"));
    c.control->Send();
    ASSERT_TRUE(c.RunScript()) << c.Memo().toStdString();
    EXPECT_EQ(c.DeviceState().outputs[2], 1);
    EXPECT_EQ(c.prompts.Messages(), QStringList{"遥控成功"});

    // An output the device does not have: refused, and no success said.
    c.prompts.shown.clear();
    // The device has no output 200, so it answers with a refusal and no success message appears.
    c.control->Grid().SetCell(2, 1, QStringLiteral("200"));
    c.control->Send();
    ASSERT_TRUE(c.Refused());
}
