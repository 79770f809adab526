// The bench's binding to one protocol library: loads it by file name,
// resolves the contract's thirteen names and turns the C conventions into
// strings, counts and byte arrays. Texts come back as the library's GBK
// bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
    bool IsLoaded() const { return module_ != nullptr; }
    // dlerror() text of the last failed load.
    const std::string &LoadError() const { return loadError_; }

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
    void *module_ = nullptr;
    std::string fileName_;
    std::string loadError_;

    SDllWorkArea *(*DLLWorkAreaRequest_)() = nullptr;
    void (*DLLWorkAreaDestroy_)(SDllWorkArea *) = nullptr;
    int (*GetCodeCount_)(int) = nullptr;
    void (*GetCodeName_)(int, int *, char *) = nullptr;
    void (*GetCodeNameList_)(int, int *, char *) = nullptr;
    void (*GetParamNameList_)(int, int *, char *) = nullptr;
    int (*GetCodeParamCount_)(int) = nullptr;
    void (*GetParamName_)(int, int, int *, char *) = nullptr;
    void (*ComposeCodeStr_)(int, int, const double *, int *, char *) = nullptr;
    void (*GetDllInfo_)(int, char *) = nullptr;
    int (*GetControlCode_)(SQLHDBC, int, unsigned char *, int) = nullptr;
    int (*SetControlState_)(SQLHDBC, int, int, int, int) = nullptr;
    int (*WriteChannelEvent_)(SQLHDBC, int) = nullptr;
};

// Parses one parameter value as the bench does: trimmed decimal number.
bool ParseParamValue(const std::string &text, double &out);
