// The window's receive path at the line rate of 115200 baud (11520 bytes/s)
// for one hour of simulated traffic, in blocks as a serial read returns
// them. Reports the resident memory after the first minute and after the
// hour: the views are bounded, so it must stay flat.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/portprobelogic.h"
#include "ppp/pppprotocol.h"
#include "link/fakeserialcontrol.h"
#include "ui/scriptedprompts.h"
#include "ui/manualtimer.h"

namespace {

long RssKb() {
    std::ifstream f("/proc/self/status");
    std::string key;
    long value = 0;
    while (f >> key) {
        if (key == "VmRSS:") {
            f >> value;
            return value;
        }
        f.ignore(1 << 12, '\n');
    }
    return 0;
}

// One second of line traffic: PPP datagrams, a text line and noise.
QByteArray SecondOfTraffic() {
    ppp::TPppProtocol p;
    p.Protocol = ppp::kProtoIp;
    p.Ip.Udp.Data.FromText(std::string(120, 'x'));
    QByteArray frame = QByteArray::fromStdString(p.ComposeText());
    QByteArray s;
    while (s.size() < 11520) {
        s += frame;
        s += "OK\r\nsome text 0123456789\r\n";
    }
    s.truncate(11520);
    return s;
}

void BM_ReceiveOneHourAt115200(benchmark::State &state) {
    int argc = 1;
    char name[] = "rx_hour_bench";
    char *argv[] = {name};
    static QCoreApplication app(argc, argv);
    links::FakeSerialControl serial;
    ui::ScriptedPrompts prompts;
    portprobe::PortProbeLogic logic(serial, prompts, [] { return std::unique_ptr<ui::ITimer>(new ui::ManualTimer); });
    logic.OpenPort();
    const QByteArray second = SecondOfTraffic();
    const int block = static_cast<int>(state.range(0));
    long rssMinute = 0, rssHour = 0;
    for (auto _ : state) {
        for (int s = 0; s < 3600; ++s) {
            for (int at = 0; at < second.size(); at += block) serial.Inject(second.mid(at, block));
            if (s == 59) rssMinute = RssKb();
        }
        rssHour = RssKb();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3600 * second.size());
    state.counters["rss_kb_1min"] = static_cast<double>(rssMinute);
    state.counters["rss_kb_1h"] = static_cast<double>(rssHour);
    state.counters["rss_growth_kb"] = static_cast<double>(rssHour - rssMinute);
    state.counters["view1_lines"] = logic.view1.Count();
    state.counters["view3_chars"] = static_cast<double>(logic.View3().size());
}
BENCHMARK(BM_ReceiveOneHourAt115200)->Arg(256)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
