// The Hv27 reply analyser: gathers binary "*" replies across Feed calls,
// checks them and turns the reading replies into channel values.
#pragma once
#include <cstdint>

#include "protodll/receiver.h"

namespace hvproto {

class TVuRadaCode : public protodll::TConstCode {
public:
    static constexpr int kBufferCapacity = 2048;
    // 1000 carries 1 + 1 + up to 255 analog + 255 switch values, so this
    // never overflows whatever counts the composer stores.
    static constexpr int kValueCapacity = 512;
    static constexpr int64_t kDiscardMs = 1000;

    // stamp: the library's Feed time stamp, shared by all its analysers.
    explicit TVuRadaCode(protodll::FeedStamp *stamp);
    void Feed(const char *chars, int count) override;

    int EventCode = 0;         // the command code the event reports
    uint8_t ExceptionMark = 0; // 255 after an exception in the analysis
    uint8_t AnalogCount = 0;   // stored by the composer for command 1000
    uint8_t SwitchCount = 0;

private:
    void Discard();
    void ProcessFrame();
    // Moves a whole frame found after a later "*" to the buffer's head.
    bool ResyncToLaterFrame();
    void Analyse();
    int ReadLeSigned16(int &pos) const;

    protodll::FeedStamp *stamp_;
};

}  // namespace hvproto
