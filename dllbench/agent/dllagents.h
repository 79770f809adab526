// The bench's binding to one protocol library: loads it by file name,
// refuses one built for another major version of the contract, resolves the
// contract's thirteen names and turns the C conventions into strings,
// counts and byte arrays. Texts come back as the library's GBK bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/dynlib.h"
#include "kit/generallist.h"
#include "protoapi.h"

class TDllAgents {
public:
    static constexpr int kTextBufferSize = MONPROTO_TEXT_BUFFER;

    explicit TDllAgents(std::string fileName = std::string());
    // Frees the buffers only: the owner unloads first (SetLoaded(false)),
    // after the work area went back to the library.
    virtual ~TDllAgents();
    TDllAgents(const TDllAgents &) = delete;
    TDllAgents &operator=(const TDllAgents &) = delete;

    void SetFileName(const std::string &name) { fileName_ = name; }
    const std::string &FileName() const { return fileName_; }

    void SetLoaded(bool on);
    bool IsLoaded() const { return module_.IsLoaded(); }
    // Why the last load failed: the loader's text, or the contract version
    // the library was built for when its major version is not ours.
    const std::string &LoadError() const { return loadError_; }
    // The contract version the library reports; 0 when it does not tell
    // (libraries older than the version export) or none is loaded.
    int ApiVersion() const { return apiVersion_; }

    // Loads first when needed; null when not loaded or not offered.
    SDllWorkArea *RequestWorkArea();
    void DestroyWorkArea(SDllWorkArea *area);

    // Unresolved entries answer neutrally: 0, empty text, no bytes.
    int GetCodeCount(int8_t group);
    std::string GetCodeName(int code);
    std::string GetParamNameList(int code);
    int GetCodeParamCount(int code);
    // Values are read from the parameter text by position: each line's text
    // after "=" up to CR LF. A blank value keeps what the slot held; a value
    // that is not a number gives no bytes.
    std::vector<unsigned char> ComposeCode(int code, int address, const std::string &paramText);
    // "版本信息:无" (GBK) when the library cannot tell.
    std::string GetDllInfo();

    bool FeedWorkArea(SDllWorkArea *area, const unsigned char *bytes, int count);
    bool SetWorkAreaCommand(SDllWorkArea *area, int code, TAnalyseEvent handler);

    int GetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferSize);
    int SetControlState(SQLHDBC db, int a, int b, int queueNumber, int newState);

    // How many of the thirteen names resolved.
    int ResolvedCount() const;
    // The value array (slot 0 = address), for inspection.
    const std::vector<double> &Values() const { return values_; }

private:
    void Unresolve();
    // The text the library wrote, bounded by the buffer.
    std::string BufferText(int reportedLength) const;

    kit::TGeneralArrays<unsigned char> frame_;
    std::vector<char> text_;
    std::vector<double> values_;
    kit::DynLib module_;
    std::string fileName_;
    std::string loadError_;
    int apiVersion_ = 0;

    MonProto_DLLWorkAreaRequest_t DLLWorkAreaRequest_ = nullptr;
    MonProto_DLLWorkAreaDestroy_t DLLWorkAreaDestroy_ = nullptr;
    MonProto_GetCodeCount_t GetCodeCount_ = nullptr;
    MonProto_GetCodeName_t GetCodeName_ = nullptr;
    MonProto_GetCodeNameList_t GetCodeNameList_ = nullptr;
    MonProto_GetParamNameList_t GetParamNameList_ = nullptr;
    MonProto_GetCodeParamCount_t GetCodeParamCount_ = nullptr;
    MonProto_GetParamName_t GetParamName_ = nullptr;
    MonProto_ComposeCodeStr_t ComposeCodeStr_ = nullptr;
    MonProto_GetDllInfo_t GetDllInfo_ = nullptr;
    MonProto_GetControlCode_t GetControlCode_ = nullptr;
    MonProto_SetControlState_t SetControlState_ = nullptr;
    MonProto_WriteChannelEvent_t WriteChannelEvent_ = nullptr;
};

// Parses one parameter value as the bench does: trimmed decimal number.
bool ParseParamValue(const std::string &text, double &out);
