// A protocol library loaded by file name and bound as a host binds it, with
// its test clock, for the end-to-end tests against devsim.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/dynlib.h"
#include "protoapi.h"
#include "protodll/testclock.h"

struct ProtoEvent {
    int code = 0;
    double header[MONPROTO_HEADER_COUNT] = {};
    std::vector<double> values;
    int state = -1;
};

class ProtoLib {
public:
    explicit ProtoLib(const std::string &path);
    ~ProtoLib();
    bool Loaded() const { return area_ != nullptr; }
    const std::string &Error() const { return error_; }

    // The template's default values, element 0 the address.
    std::vector<double> Defaults(int code, double address);
    std::string Compose(int code, const std::vector<double> &params);
    void SetCommand(int code);
    void Feed(const std::string &bytes);
    // The analysis state of the work area's analyser (-1 idle, 0, 1, 2).
    int State() const;

    std::vector<ProtoEvent> events;

    // The library's clocks: monotonic ms and a fixed wall time.
    static int64_t nowMs;

private:
    static void OnEvent(void *self, int code, const double *header, const double *values, int count, int state);
    kit::DynLib lib_;
    SDllWorkArea *area_ = nullptr;
    std::string error_;
    MonProto_DLLWorkAreaDestroy_t destroy_ = nullptr;
    MonProto_GetParamNameList_t paramList_ = nullptr;
    MonProto_ComposeCodeStr_t compose_ = nullptr;
    MonSetTestClockFn setClock_ = nullptr;
};
