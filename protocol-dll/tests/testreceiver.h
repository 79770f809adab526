// A "~" receiver for tests: every good frame raises the event with the INFO
// bytes as values, so tests see exactly what the receiver let through.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "protodll/receiver.h"

namespace protodlltest {

class InfoReceiver : public protodll::TTildeReceiver {
public:
    explicit InfoReceiver(protodll::FeedStamp *stamp, int capacity = 4096) : TTildeReceiver(stamp, capacity, 10240) {}
    bool throwInAnalyse = false;

protected:
    int Cid2ForCommand(int code) const override { return code == 1000 ? 0x42 : 0; }
    void AnalyseReply() override {
        if (throwInAnalyse) throw std::runtime_error("analyse");
        State = protodll::kStateGood;
        Header[0] = Buffer.bytes[2];
        int n = ReadInfoLength(5);
        int pos = 7;
        for (int i = 0; i < n; ++i) Values.values[i] = ReadByte(pos);
        RaiseEvent(protodll::kStateGood, n);
    }
};

struct Event {
    int code, count, state;
    double adr;
    std::vector<double> values;
};

struct Recorder {
    std::vector<Event> events;
    static void Code(void *data, int code, const double *header, const double *values, int count, int state) {
        auto *r = static_cast<Recorder *>(data);
        r->events.push_back({code, count, state, header[0], std::vector<double>(values, values + count)});
    }
    TAnalyseEvent Handler() { return TAnalyseEvent{&Recorder::Code, this}; }
};

}  // namespace protodlltest
