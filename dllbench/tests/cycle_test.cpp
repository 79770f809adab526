// Each send's cycle against a simulated device, with the real protocol
// libraries, the fake serial control and a manual clock: what arrives when
// decides how the send ended, and nothing waits on real time.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "devsim/hv27.h"
#include "devsim/link.h"
#include "devsim/qel.h"
#include "exchange/exchange.h"
#include "formtest.h"
#include "kit/frame.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"
#include "nosdk.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"
#include "ui/testloop.h"

using namespace bench;

namespace {

// A manual timer that knows when it is due on the test's clock.
struct ClockTimer : ui::ManualTimer {
    const qint64 *clock = nullptr;
    qint64 due = 0;
    void Start() override {
        ManualTimer::Start();
        due = *clock + Interval();
    }
};

struct Piece {
    int atMs;          // after the request was written
    QByteArray bytes;  // "R": the device's reply, "R1".."R3" its thirds; other text as it stands
};

struct Rig {
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    links::FakeLink tcp;
    ui::ManualTimer timer;
    ClockTimer reply;
    qint64 now = 1000;
    std::unique_ptr<TFormTest> form;
    bool hv;
    devsim::QelDevice qel;
    devsim::Hv27Device hv27;
    std::unique_ptr<devsim::Link> device;
    std::vector<std::pair<int, Outcome>> ends;  // (cycle, outcome) as the bench told them

    explicit Rig(bool hv27Library, const char *settings = "115200,N,8,1") : hv(hv27Library) {
        ui::testloop::App();
        reply.clock = &now;
        BenchDeps d;
        d.prompts = &prompts;
        d.serial = &serial;
        d.tcp = &tcp;
        d.timer = &timer;
        d.replyTimer = &reply;
        d.dvrSdk = std::make_unique<NoSdk>();
        d.appDir = dir.path();
        d.writeLog = false;
        d.steadyMs = [this] { return now; };
        form = std::make_unique<TFormTest>(std::move(d));
        form->onCycleEnd = [this](int cycle, Outcome o, qint64) { ends.emplace_back(cycle, o); };
        form->ConnectDll(hv ? HVPROTO_PATH : QELPROTO_PATH);
        form->SelectCommand(hv ? 1 : 0);  // Hv27 1001 (0x46), Qel 1000 (0x41)
        form->in.settings = settings;
        form->in.interval = "1000";
        if (hv)
            device = std::make_unique<devsim::Link>(hv27, nullptr);
        else
            device = std::make_unique<devsim::Link>(qel, nullptr);
    }
    TFormTest &f() { return *form; }

    // The device's answer to what the bench wrote last.
    QByteArray Answer() {
        device->Input(serial.written.toStdString(), 0);
        serial.written.clear();
        const std::string out = device->Poll(1000000).bytes;
        return QByteArray::fromStdString(out);
    }
    // Moves the clock to t, firing the reply timer whenever it falls due.
    void RunTo(qint64 t) {
        while (reply.IsActive() && reply.due <= t) {
            now = std::max(now, reply.due);
            reply.Fire();
        }
        now = std::max(now, t);
    }
    // One send and what the line brings after it; the clock then runs on
    // until the bench is idle again.
    void Cycle(const std::vector<Piece> &pieces, bool send = true) {
        if (send) f().Send();
        const qint64 t0 = now;
        const QByteArray answer = Answer();
        for (const Piece &p : pieces) {
            RunTo(t0 + p.atMs);
            const qsizetype third = answer.size() / 3;
            if (p.bytes == "R")
                serial.Inject(answer);
            else if (p.bytes.size() == 2 && p.bytes[0] == 'R')
                serial.Inject(p.bytes[1] == '3' ? answer.mid(2 * third) : answer.mid((p.bytes[1] - '1') * third, third));
            else
                serial.Inject(p.bytes);
        }
        RunTo(now + 10 * 1000);
    }
    int Count(Outcome o) { return f().OutcomeCount(o); }
    int Sum() {
        int n = 0;
        for (int i = 0; i < static_cast<int>(Outcome::kCount); ++i) n += f().OutcomeCount(static_cast<Outcome>(i));
        return n;
    }
};

QByteArray Qel(int rtn, const std::string &info) {
    return QByteArray::fromStdString(kit::ComposeFrame(0x20, 1, 0x90, static_cast<uint8_t>(rtn), info));
}

}  // namespace

TEST(BenchCycle, EachSendEndsOneWayWithBothLibraries) {
    const QByteArray qelBurst = "~2001D0007FA0";
    const QByteArray hvBurst("*\x01\x41\x07\xF0", 5);
    const QByteArray report = Qel(0xE1, "01" "0000000000" "00" "00");
    struct Case {
        const char *name;
        bool hv;
        std::vector<Piece> pieces;
        Outcome want;
        int reports = 0;
    } cases[] = {
        {"qel good", false, {{40, "R"}}, Outcome::Good},
        {"hv good", true, {{40, "R"}}, Outcome::Good},
        {"qel split within the interval", false, {{40, "R1"}, {500, "R2"}, {900, "R3"}}, Outcome::Good},
        {"hv split within the interval", true, {{40, "R1"}, {500, "R2"}, {900, "R3"}}, Outcome::Good},
        // A device that pauses mid-frame past the interval: the wait follows
        // a frame only by the line time it still needs.
        {"qel split past the interval", false, {{40, "R1"}, {700, "R2"}, {1400, "R3"}}, Outcome::Invalid},
        {"qel nothing", false, {}, Outcome::NoReply},
        {"hv nothing", true, {}, Outcome::NoReply},
        {"qel late", false, {{1600, "R"}}, Outcome::Late},
        {"hv late", true, {{1600, "R"}}, Outcome::Late},
        {"qel burst then the reply", false, {{10, qelBurst}, {60, "R"}}, Outcome::Good},
        {"hv burst then the reply", true, {{10, hvBurst}, {60, "R"}}, Outcome::Good},
        {"qel foreign burst", false, {{10, hvBurst}, {60, "R"}}, Outcome::Good},
        {"hv foreign burst", true, {{10, qelBurst}, {60, "R"}}, Outcome::Good},
        {"qel report, then the reply", false, {{20, report}, {60, "R"}}, Outcome::Good, 1},
        {"qel report alone", false, {{20, report}}, Outcome::NoReply, 1},
        {"qel error code", false, {{30, Qel(0x04, "")}}, Outcome::ErrorRtn},
        {"qel junk alone", false, {{30, "zz\r"}}, Outcome::Invalid},
        {"qel junk, then the reply", false, {{10, "zz~20"}, {40, "R"}}, Outcome::Good},
        {"hv command byte of another command", true,
         {{40, QByteArray::fromStdString(devsim::Hv27Device::ComposeReply(1, 0x41, std::string(5, '\0')))}},
         Outcome::Mismatched},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.hv);
        r.Cycle(c.pieces);
        EXPECT_EQ(r.Count(c.want), 1) << r.f().SummaryLine().toStdString() << "\n" << r.f().memo.Text().toStdString();
        EXPECT_EQ(r.Sum(), 1);
        EXPECT_EQ(r.f().Figures().reports, c.reports);
        EXPECT_FALSE(r.f().Busy());
        // Only the send's own good reply fills the channel list.
        EXPECT_EQ(!r.f().channels.Cell(1, 0).isEmpty(), c.want == Outcome::Good) << r.f().channels.Cell(1, 0).toStdString();
    }
}

TEST(BenchCycle, AReplyStillArrivingIsWaitedForAndTimedFromTheLine) {
    // 9600 baud, an interval of 30 ms: the reply alone takes longer than the
    // interval on the line. Its bytes come as a paced line brings them.
    for (bool hv : {false, true}) {
        SCOPED_TRACE(hv ? "hv27" : "qel");
        Rig r(hv, "9600,N,8,1");
        r.f().in.interval = "30";
        r.f().StartTimed();
        // Even the shortest reply could not follow the request within 30 ms.
        EXPECT_TRUE(r.f().StatusText().contains("短于")) << r.f().StatusText().toStdString();
        ASSERT_TRUE(r.timer.Fire());
        for (int i = 0; i < 3; ++i) {
            const qint64 t0 = r.now;
            const QByteArray answer = r.Answer();
            ASSERT_FALSE(answer.isEmpty());
            const qint64 requestMs = xchg::LineMs(r.f().LastFrame().size(), 9600);
            for (int k = 0; k < answer.size(); ++k) {
                r.RunTo(t0 + requestMs + 5 + xchg::LineMs(k + 1, 9600));
                r.serial.Inject(answer.mid(k, 1));
                if (k == answer.size() / 2) {
                    // The next tick comes meanwhile and waits for this cycle.
                    ASSERT_TRUE(r.timer.Fire());
                    EXPECT_TRUE(r.f().SendPending());
                }
            }
            EXPECT_EQ(r.Count(Outcome::Good), i + 1) << r.f().memo.Text().toStdString();
            EXPECT_GE(r.f().MinResponseMs(), xchg::LineMs(answer.size(), 9600));
            // One memo line for the reply, not one per byte.
            EXPECT_EQ(r.f().memo.Lines().filter("返回码：").size(), 1) << r.f().memo.Text().toStdString();
            r.RunTo(r.now + 1);  // the held send goes
            EXPECT_FALSE(r.f().SendPending());
        }
        EXPECT_EQ(r.Sum(), 3);
        r.f().StopTimed();
    }
}

TEST(BenchCycle, ALateReplyIsNeverTheNextSendsNorDecodedAsAnotherCommand) {
    // The device answers 1500 ms late; the user picks another command and
    // sends while the first reply is still due.
    Rig r(false);
    r.f().Send();
    const qint64 t0 = r.now;
    const QByteArray first = r.Answer();
    r.RunTo(t0 + 1200);
    EXPECT_EQ(r.Count(Outcome::NoReply), 1);
    r.f().SelectCommand(1);  // 1001: switch states
    r.f().Send();
    EXPECT_TRUE(r.f().SendPending()) << "held while the late reply may come";
    EXPECT_TRUE(r.serial.written.isEmpty());
    r.RunTo(t0 + 1500);
    r.serial.Inject(first);
    EXPECT_EQ(r.Count(Outcome::Late), 1);
    EXPECT_EQ(r.Count(Outcome::NoReply), 0);
    EXPECT_TRUE(r.f().channels.Cell(1, 0).isEmpty()) << "the analog reply is no switch list";
    r.RunTo(r.now + 1);  // the held send goes now
    ASSERT_FALSE(r.serial.written.isEmpty());
    EXPECT_EQ(r.f().CurrentCode(), 1001);
    r.Cycle({{50, "R"}}, false);
    EXPECT_EQ(r.Count(Outcome::Good), 1);
    EXPECT_EQ(r.Sum(), 2);
    EXPECT_EQ(r.ends, (std::vector<std::pair<int, Outcome>>{{1, Outcome::NoReply}, {1, Outcome::Late}, {2, Outcome::Good}}));
}

TEST(BenchCycle, ADuplicateIsShownAndDecidesNothing) {
    Rig r(true);
    r.Cycle({{40, "R"}, {60, "R"}});
    EXPECT_EQ(r.Count(Outcome::Good), 1);
    EXPECT_EQ(r.Sum(), 1);
    EXPECT_EQ(r.f().Figures().late, 1);
    EXPECT_TRUE(r.f().memo.Text().contains("重复应答")) << r.f().memo.Text().toStdString();
}
