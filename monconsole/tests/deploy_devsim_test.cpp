// The shipped deployment list run against devsim over a pseudo-terminal
// while one reply in ten is lost, a set-address and a block reply among them. A lost reply is noticed at the device
// (heard, not answered) and the runner's time-out fired at once, so the
// test waits only for answered exchanges.
#include "deploy.h"
#include "devsim/calendar.h"
#include "devsim/qel.h"
#include "devsim/simulator.h"
#include "fixture.h"
#include "link/serialcontrol.h"
#include "link/tcplink.h"
#include "parameters.h"
#include "tools/fileoperate.h"
#include "ui/testloop.h"

using namespace contest;
using ui::testloop::App;
using ui::testloop::Until;

namespace {

// Item 0 is skipped; values start at index 1. EXPECT rather than ASSERT lets the helper return
// the, possibly empty, list either way.
std::vector<std::string> FileValues(console::TFileOperate &store, const QString &path) {
    std::vector<std::string> out;
    EXPECT_TRUE(store.OpenParameterFile(path)) << path.toStdString();
    for (int i = 1; i < store.Parameters().Count(); ++i)
        out.push_back(store.Parameters().Item(i)->Parameter2.trimmed().toStdString());
    return out;
}

}  // namespace

TEST(DeployDevsim, ShippedListUnderLostRepliesLeavesEverySettingOnTheDevice) {
    App();
    devsim::Options o;
    o.device = "qel";
    o.baud = 115200;
    o.log = [](const std::string &) {};
    devsim::Fault lost;
    lost.kind = devsim::FaultKind::NoReply;
    // Each reply is lost with probability 0.1.
    lost.rate = 0.1;
    o.faults.push_back(lost);
    // And, whatever the dice say, the two replies whose loss is hardest on
    // the console: the new address taken, and a block of a block download.
    for (int cid2 : {0xE3, 0xFE}) {
        devsim::Fault once = lost;
        once.command = cid2;
        // With rate 1 and times 1, the first reply to each of these commands is lost for certain,
        // and later ones fall back to the general rate.
        once.rate = 1;
        once.times = 1;
        o.faults.push_back(once);
    }
    std::string err;
    auto sim = devsim::Simulator::Start(o, &err);
    ASSERT_TRUE(sim) << err;
    sim->With<devsim::QelDevice>([](devsim::QelDevice &q) {
        q.Seed(20141202);
        q.SetDriftInterval(0, 0);
    });

    ui::ScriptedPrompts prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    const QString bin = qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin");
    console::ConsoleAssembly assembly(
        {.programDir = bin, .prompts = &prompts, .timers = ui::QtTimerFactory(), .serial = &serial, .tcp = &tcp, .pages = false});
    console::ConsoleCore &core = assembly.core;
    console::TFileOperate &store = assembly.store;
    int idle = 0;
    QStringList exhausted;
    core.runner->onIdle = [&] { ++idle; };
    core.runner->onExhausted = [&](const QString &s) { exhausted << s; };
    const QDateTime when(QDate(2031, 5, 6), QTime(7, 8, 9));
    auto page = std::make_unique<console::DeployPage>(bin, [&] { return when; });
    console::DeployPage &deploy = *page;
    ASSERT_TRUE(core.AddPage(std::make_unique<console::ParameterPage>(bin, &store)));
    ASSERT_TRUE(core.AddPage(std::move(page)));
    core.state.boxes.baud = QStringLiteral("115200");
    core.state.boxes.port = QString::fromStdString(sim->PortPath());
    // The serial port is the simulator's pseudo-terminal, opened at 115200 to match o.baud.
    ASSERT_TRUE(core.link->OpenSerial());

    ASSERT_EQ(deploy.equipments.value(0), QStringLiteral("QEL采集器"));
    deploy.EquipmentChosen(0);
    deploy.VersionChosen(0);
    ASSERT_EQ(deploy.versions.value(0), QStringLiteral("标准版"));
    deploy.Run();
    // No prompt after Run means the list built its steps without an error.
    ASSERT_TRUE(prompts.Messages().isEmpty()) << prompts.Messages().join(QLatin1Char('|')).toStdString();

    // Frames the device heard minus replies it sent is the number of replies lost so far.
    auto unanswered = [&] {
        return sim->With<devsim::QelDevice>([](devsim::QelDevice &q) { return q.FramesHeard() - q.RepliesSent(); });
    };
    uint64_t fired = 0;
    int lostReplies = 0;
    // Each pass waits for either the end of the run or one more lost reply. On a loss it records
    // the new count and ticks the runner at once, so the test does not wait out the interval.
    while (idle == 0) {
        ASSERT_TRUE(Until([&] { return idle > 0 || unanswered() > fired; }, 30000)) << core.state.memo.Text().toStdString();
        if (idle > 0) break;
        fired = unanswered();
        ++lostReplies;
        core.runner->Tick();  // the re-send the interval box would bring
    }
    // At least the two forced losses, for 0xE3 and 0xFE, must have happened.
    EXPECT_GE(lostReplies, 2);
    EXPECT_EQ(prompts.Messages(), QStringList{QStringLiteral("一键配置成功")});
    EXPECT_TRUE(exhausted.isEmpty()) << exhausted.join(QLatin1Char('|')).toStdString();
    // The address box follows the set-address reply, so it ends at the new address 2.
    EXPECT_EQ(core.state.boxes.address, QStringLiteral("2"));

    const auto table40 = FileValues(store, bin + QStringLiteral("/Config/Table/QEL8_40.mdb"));
    const auto table41 = FileValues(store, bin + QStringLiteral("/Config/Table/QEL8_41.mdb"));
    ASSERT_EQ(table41.size(), 600u);
    sim->With<devsim::QelDevice>([&](devsim::QelDevice &q) {
        const devsim::QelState &s = q.State();
        EXPECT_EQ(s.address, 2);
        ASSERT_GE(s.tables.at("1").size(), 3u);
        EXPECT_EQ(s.tables.at("1")[2], "机房A一号柜");
        EXPECT_EQ(s.tables.at("40"), table40);
        EXPECT_EQ(s.tables.at("41"), table41);
        // The device clock must be at or after the page's fixed time and within 300 s of it.
        const int64_t set = devsim::ToSeconds({2031, 5, 6, 7, 8, 9, 0, 1});
        EXPECT_GE(q.ClockSeconds(), set);
        EXPECT_LT(q.ClockSeconds(), set + 300);
        int atNewAddress = 0;
        for (const devsim::Received &r : q.ReceivedFrames())
            atNewAddress += r.command == 0xE3 && r.raw.compare(3, 2, "02") == 0;
        EXPECT_GE(atNewAddress, 1) << "the lost set-address reply was asked for again at the new address";
    });
}
