// qelproto.so loaded with dlopen and bound by name, as a host binds it,
// plus the helpers the tests share: an injected clock, GBK text and an
// independent frame builder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/dynlib.h"
#include "protoapi.h"
#include "protodll/testclock.h"

struct QelLib {
    kit::DynLib lib;
    MonProto_GetProtoApiVersion_t GetProtoApiVersion;
    MonProto_GetCodeCount_t GetCodeCount;
    MonProto_GetCodeName_t GetCodeName;
    MonProto_GetCodeNameList_t GetCodeNameList;
    MonProto_GetParamNameList_t GetParamNameList;
    MonProto_GetCodeParamCount_t GetCodeParamCount;
    MonProto_GetParamName_t GetParamName;
    MonProto_DLLWorkAreaRequest_t WorkAreaRequest;
    MonProto_DLLWorkAreaDestroy_t WorkAreaDestroy;
    MonProto_GetDllInfo_t GetDllInfo;
    MonProto_ComposeCodeStr_t ComposeCodeStr;
    MonSetTestClockFn SetTestClock;

    // Loaded once per test program; fails the calling test when absent.
    static QelLib &Get();

    // Text export results as strings; the length out must match the text.
    std::string Name(int code);
    std::string List(int group);
    std::string Template(int code);
    std::string ParamName(int code, int index);
    std::string Compose(int code, const std::vector<double> &params);  // count = size - 1
};

// The library's clocks, driven by the tests.
struct TestClock {
    static int64_t nowMs;
    static MonTestLocalTime wall;
    static void Install();    // nowMs = 100000, wall = Sat 2026-12-12 14:05:09
    static void Uninstall();
};

std::string Gbk(const std::string &utf8);
std::string Utf8(const std::string &gbk);

// A frame built here from its parts, independently of the library:
// "~" + head (VER ADR CID1 CID2/RTN as hex) + LENGTH + info + CHKSUM + CR.
std::string Frame(const std::string &head, const std::string &info);
// A reply of version 20, CID1 90.
std::string Reply(int adr, int rtn, const std::string &info);
// An IEEE single as eight hex characters, lowest byte first.
std::string FloatHex(float value);
