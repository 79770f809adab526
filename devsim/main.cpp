// devsim: plays a collector or an air conditioner on a pseudo-terminal, a
// loopback TCP port or a serial device, logging one line per frame.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include <unistd.h>

#include "devsim/hv27.h"
#include "devsim/qel.h"
#include "devsim/simulator.h"
#ifdef DEVSIM_WITH_MODEM
#include "devsim/modem/modemdevice.h"
#endif

#ifndef DEVSIM_VERSION
// Used by --version; a build may define its own value before this point.
#define DEVSIM_VERSION "2.50"
#endif

namespace {

// Written only by the signal handlers and read by the main loop, which checks them every 200 ms.
// Volatile sig_atomic_t is the type a handler may safely write.
volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gReport = 0;
// The handlers only raise flags. The work they ask for runs in the main loop.
void OnSignal(int) { gStop = 1; }
void OnReport(int) { gReport = 1; }

// A null reason means help was asked for: usage goes to stdout and the exit status is 0. Otherwise
// the reason and usage go to stderr and the status is 2, so every argument mistake exits with 2.
int Usage(const char *why) {
    if (why) std::fprintf(stderr, "devsim: %s\n", why);
    std::string kinds;
    // Joins the registered kinds with "|", e.g. "qel" and "hv27" give "qel|hv27". The modem kind
    // is listed when it was registered first.
    for (auto &k : devsim::DeviceKinds()) kinds += (kinds.empty() ? "" : "|") + k;
    // Asked for, the usage is the output; after a mistake it is the error.
    std::fprintf(why ? stderr : stdout,
                 "usage: devsim [--device %s] (--pty [--link PATH] | --tcp HOST:PORT | --serial PATH)\n"
                 "              [--baud N] [--pace] [--turnaround MS] [--scenario FILE] [--catalogue FILE] [--fault FAULT]... [--log FILE]\n"
                 "  --pty        serve on a new pseudo-terminal; its path is printed\n"
                 "  --link PATH  also make PATH a symlink to the pseudo-terminal\n"
                 "  --tcp        serve on a TCP port (PORT 0 picks one)\n"
                 "  --serial     serve on an existing serial device\n"
                 "  --pace       bytes take as long as at the baud rate, both ways\n"
                 "  --turnaround MS  deaf for MS after each reply: a request sent sooner goes unanswered\n"
                 "  --fault      e.g. \"split cmd=0x42 pieces=3 pause=6000\", \"checksum times=1\",\n"
                 "               \"rtn rtn=4\", \"noreply rate=0.2\", \"late pause=1500\", \"noise\",\n"
                 "               \"duplicate\", \"length\", \"disconnect\"\n"
                 "  SIGUSR1 makes the collector send an active report now\n",
                 kinds.c_str());
    return why ? 2 : 0;
}

}  // namespace

int main(int argc, char **argv) {
#ifdef DEVSIM_WITH_MODEM
    // Registered before the arguments are read, so --device modem and the usage text both know the
    // kind.
    devsim::RegisterDevice("modem", devsim::modem::MakeModemDevice);
#endif
    devsim::Options opt;
    std::string catalogue;
    bool haveTransport = false;
    std::string logPath, linkPath, serialPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and steps past it. It returns false when
        // the option is the last argument.
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        // Help and version end the program as soon as they are reached. Arguments after them are
        // never checked.
        if (a == "--help" || a == "-h") return Usage(nullptr);
        if (a == "--version" || a == "-v") {
            std::printf("devsim %s\n", DEVSIM_VERSION);
            return 0;
        }
        if (a == "--device") {
            if (!value(opt.device)) return Usage("--device needs a kind");
        } else if (a == "--pty") {
            opt.transport = devsim::TransportKind::Pty;
            haveTransport = true;
        } else if (a == "--link") {
            if (!value(linkPath)) return Usage("--link needs a path");
        } else if (a == "--tcp") {
            if (!value(v)) return Usage("--tcp needs HOST:PORT");
            auto colon = v.rfind(':');
            if (colon == std::string::npos) return Usage("--tcp needs HOST:PORT");
            opt.host = v.substr(0, colon);
            if (opt.host == "localhost") opt.host = "127.0.0.1";
            char *end = nullptr;
            long port = std::strtol(v.c_str() + colon + 1, &end, 10);
            // A non-null *end means text after the digits. colon + 1 == v.size() catches an empty
            // port, which strtol would read as 0.
            if (*end || colon + 1 == v.size() || port < 0 || port > 65535) return Usage("bad TCP port");
            opt.port = static_cast<int>(port);
            opt.transport = devsim::TransportKind::Tcp;
            haveTransport = true;
        } else if (a == "--serial") {
            if (!value(serialPath)) return Usage("--serial needs a path");
            opt.transport = devsim::TransportKind::Serial;
            haveTransport = true;
        } else if (a == "--baud") {
            if (!value(v)) return Usage("--baud needs a number");
            char *end = nullptr;
            long b = std::strtol(v.c_str(), &end, 10);
            // An empty value reads as 0 with *end at the terminator, so it fails the lower bound
            // of 50.
            if (*end || b < 50 || b > 4000000) return Usage("bad baud rate");
            opt.baud = static_cast<int>(b);
        } else if (a == "--pace") {
            opt.paceLine = true;
        } else if (a == "--turnaround") {
            if (!value(v)) return Usage("--turnaround needs milliseconds");
            char *end = nullptr;
            long ms = std::strtol(v.c_str(), &end, 10);
            // An empty value must be rejected by hand, because strtol reads it as a valid 0.
            if (*end || v.empty() || ms < 0 || ms > 60000) return Usage("bad turnaround (0..60000 ms)");
            opt.turnaroundMs = static_cast<int>(ms);
        } else if (a == "--scenario") {
            if (!value(opt.scenario)) return Usage("--scenario needs a file");
        } else if (a == "--catalogue") {
            if (!value(catalogue)) return Usage("--catalogue needs the console's Config.ini");
        } else if (a == "--fault") {
            if (!value(v)) return Usage("--fault needs a fault, e.g. \"checksum times=1\"");
            std::string why;
            // On failure, why holds the parser's message, and Usage prints it before exiting with
            // 2.
            auto f = devsim::ParseFault(v, &why);
            if (!f) return Usage(why.c_str());
            opt.faults.push_back(*f);
        } else if (a == "--log") {
            if (!value(logPath)) return Usage("--log needs a file");
        } else {
            return Usage(("unknown option " + a).c_str());
        }
    }
    // Each of --pty, --tcp and --serial overwrites the transport, so the last one given wins.
    if (!haveTransport) return Usage("choose --pty, --tcp or --serial");
    // One field carries both paths. For a serial line it is the device; otherwise it is the pty
    // link. --link is ignored for TCP and serial, and the serial path for the others.
    opt.path = opt.transport == devsim::TransportKind::Serial ? serialPath : linkPath;
    std::ofstream logFile;
    std::mutex logMu;
    if (!logPath.empty()) {
        // Opened in append mode, so runs add to the same file. The lambda holds references to
        // logFile and logMu; both outlive the simulator, which is stopped before main returns.
        logFile.open(logPath, std::ios::app);
        if (!logFile) {
            std::fprintf(stderr, "devsim: cannot write %s\n", logPath.c_str());
            return 1;
        }
        // The lock keeps lines whole if more than one thread logs. Flushing each line lets the
        // file be read while devsim runs.
        opt.log = [&](const std::string &line) {
            std::lock_guard<std::mutex> hold(logMu);
            logFile << line << '\n';
            logFile.flush();
        };
    }
    // Until the device runs, a termination request ends the program at
    // once (the default action), whatever the start is waiting on.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    auto sim = devsim::Simulator::Start(opt, &error);
    if (!sim) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    // The catalogue is loaded only into a collector, with the serving thread held off. Other kinds
    // skip it without a message, and a read failure is only a warning.
    if (!catalogue.empty()) {
        bool read = true;
        sim->With([&](devsim::Device &d) {
            if (auto *q = dynamic_cast<devsim::QelDevice *>(&d))
                read = devsim::LoadOperationLog(q->State(), catalogue, q->ClockSeconds());
        });
        if (!read) std::fprintf(stderr, "devsim: cannot read the catalogue %s\n", catalogue.c_str());
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnReport);
    // The built-in collector drifts by up to 0.2 per step, and either built-in kind drifts every
    // 2000 ms. A scenario file takes over these settings.
    if (opt.scenario.empty()) {
        // Without a scenario the built-in device still lives a little.
        sim->With([](devsim::Device &d) {
            if (auto *q = dynamic_cast<devsim::QelDevice *>(&d)) {
                q->State().drift = 0.2;
                q->SetDriftInterval(2000, devsim::Simulator::NowMs());
            } else if (auto *h = dynamic_cast<devsim::Hv27Device *>(&d)) {
                h->SetDriftInterval(2000, devsim::Simulator::NowMs());
            }
        });
    }
    switch (opt.transport) {
    case devsim::TransportKind::Pty:
        // The pty path is printed so a host can open it. The link name is added when --link was
        // given.
        std::printf("devsim: %s device on %s%s%s\n", opt.device.c_str(), sim->PortPath().c_str(),
                    opt.path.empty() ? "" : " linked as ", opt.path.c_str());
        break;
    case devsim::TransportKind::Tcp:
        std::printf("devsim: %s device on tcp %s:%d\n", opt.device.c_str(), opt.host.c_str(), sim->TcpPort());
        break;
    case devsim::TransportKind::Serial:
        std::printf("devsim: %s device on %s at %d baud\n", opt.device.c_str(), opt.path.c_str(), opt.baud);
        break;
    }
    // Flushed at once so a parent reading stdout through a pipe sees the path without waiting for
    // exit.
    std::fflush(stdout);
    while (!gStop) {
        usleep(200000);  // signals cut it short
        if (gReport) {
            gReport = 0;
            // The report is sent for the table an 0xE1 request without a table would get. On
            // non-collector devices SIGUSR1 does nothing.
            sim->With([](devsim::Device &d) {
                if (auto *q = dynamic_cast<devsim::QelDevice *>(&d))
                    q->SendActiveReport(q->State().reportTable, devsim::Simulator::NowMs());
            });
        }
    }
    // Stops the serving thread before the log stream and its mutex go out of scope.
    sim->Stop();
    return 0;
}
