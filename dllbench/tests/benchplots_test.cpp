// The bench's plots follow the timed sends: each good reply's channel
// values at its time, a gap for a send without one, and the response times
// of the good replies as a histogram.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <cmath>

#include "barview.h"
#include "benchplots.h"
#include "formtest.h"
#include "link/fakelink.h"
#include "link/fakeserialcontrol.h"
#include "nosdk.h"
#include "plotpanel.h"
#include "ui/manualtimer.h"
#include "ui/scriptedprompts.h"

using namespace bench;

namespace {

QApplication &Gui() {
    static int argc = 1;
    static char name[] = "benchplots_test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

struct Rig {
    QApplication &gui = Gui();
    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    links::FakeSerialControl serial;
    links::FakeLink tcp;
    ui::ManualTimer timer, reply;
    qint64 steady = 1000;
    std::unique_ptr<TFormTest> form;
    std::vector<ui::ManualTimer *> plotTimers;
    std::unique_ptr<BenchPlots> plots;
    Rig() {
        BenchDeps d;
        d.prompts = &prompts;
        d.serial = &serial;
        d.tcp = &tcp;
        d.timer = &timer;
        d.replyTimer = &reply;
        d.dvrSdk = std::make_unique<NoSdk>();
        d.appDir = dir.path();
        d.writeLog = false;
        d.steadyMs = [this] { return steady; };
        form = std::make_unique<TFormTest>(std::move(d));
        form->ConnectDll(FAKEPROTO_PATH);
        form->SelectCommand(0);
        form->in.interval = "100";
        plots = std::make_unique<BenchPlots>(*form, prompts, [this] {
            auto t = std::make_unique<ui::ManualTimer>();
            plotTimers.push_back(t.get());
            return std::unique_ptr<ui::ITimer>(std::move(t));
        });
        plots->resize(700, 300);
    }
    ~Rig() {
        plots.reset();
        form.reset();
    }
    // One timed send, answered after ms (empty: never).
    void Cycle(int ms, const QByteArray &answer) {
        ASSERT_TRUE(timer.Fire());
        steady += ms;
        if (!answer.isEmpty()) serial.Inject(answer);
        for (int i = 0; i < 4 && reply.IsActive(); ++i) {
            steady += reply.Interval();
            reply.Fire();
        }
    }
    std::vector<double> Values(int series) const {
        std::vector<double> v;
        for (const plot::Point &p : plots->Channels().Store().Points(series)) v.push_back(p.v);
        return v;
    }
};

}  // namespace

TEST(BenchPlots, ChannelValuesPerSendAndTheResponseTimes) {
    Rig r;
    r.form->StartTimed();
    // Good after 28 and 46 ms (12 and 30 once the request's 16 ms on the
    // line are taken off), no reply, an error, good again.
    r.Cycle(28, "OK 1 -2.5 7\r");
    r.Cycle(46, "OK 2 -3 8\r");
    r.Cycle(0, "");
    r.Cycle(5, "ERR\r");
    r.Cycle(28, "OK 3 -4 9\r");
    r.form->StopTimed();

    // The values of each reply, not those of the one before; the failed
    // sends leave one gap.
    ASSERT_EQ(r.plots->Channels().Store().Count(), 3);
    const std::vector<double> first = r.Values(0);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[1], 2);
    EXPECT_TRUE(std::isnan(first[2]));
    EXPECT_EQ(first[3], 3);
    EXPECT_EQ(r.Values(2).back(), 9);
    // Each send empties the grid; the channels listed stay.
    EXPECT_EQ(r.plots->Channels().ChannelList()->count(), 3);
    r.form->Clear();
    EXPECT_EQ(r.plots->Channels().ChannelList()->count(), 3);

    const plot::Histogram &h = r.plots->Histogram();
    EXPECT_EQ(h.Total(), 3);
    EXPECT_EQ(h.Min(), 12);
    EXPECT_EQ(h.Max(), 30);
    ASSERT_EQ(r.plotTimers.size(), 2u);  // the histogram's, the channel plot's
    ASSERT_TRUE(r.plotTimers[0]->Fire());
    const plot::BarData &bars = r.plots->Times().Shown();
    ASSERT_EQ(bars.values.size(), 1u);
    double counted = 0;
    for (double n : bars.values[0]) counted += n;
    EXPECT_EQ(counted, 3);
    EXPECT_EQ(bars.categories.front(), QStringLiteral("12-13"));
    EXPECT_TRUE(r.plots->Summary()->text().contains(QStringLiteral("3次"))) << r.plots->Summary()->text().toStdString();

    QTemporaryDir out;
    r.prompts.files.push_back(out.filePath("times.csv"));
    r.plots->Times().ExportCsv();
    QFile csv(out.filePath("times.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().toStdString(), h.Csv());
}

TEST(BenchPlots, AnotherWatcherOfTheCyclesKeepsItsCalls) {
    Gui();
    int seen = 0;
    Rig r;
    // Hooked before the plots: still called (the headless run hooks the same way).
    std::function<void(int, Outcome, qint64)> before = [&seen](int, Outcome, qint64) { ++seen; };
    r.plots.reset();
    r.form->onCycleEnd = before;
    r.plots = std::make_unique<BenchPlots>(*r.form, r.prompts, [] { return std::make_unique<ui::ManualTimer>(); });
    r.form->StartTimed();
    r.Cycle(28, "OK 1\r");
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(r.plots->Histogram().Total(), 1);
    // The plots gone, the hook they left does no harm.
    r.plots.reset();
    r.Cycle(28, "OK 1\r");
    EXPECT_EQ(seen, 2);
}
