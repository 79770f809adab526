/*
 * Binds the bench to one protocol library loaded with kit::DynLib. SetLoaded checks the reported
 * contract version, binds the thirteen names one by one and clears them again on unload. The
 * wrappers call a bound function only when its pointer is set, and otherwise answer with 0, -1,
 * empty text or no bytes; most of them also turn exceptions into those answers. Every text call
 * writes into the one shared text_ buffer and copies out of it, and ComposeCode keeps values_
 * between calls, so calls on one object must not overlap.
 */
#include "dllagents.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "kit/textcodec.h"

namespace {

// Only spaces are cut: "  12 " gives "12", and a text made only of spaces gives the empty string.
std::string Trim(const std::string &s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

}  // namespace

bool ParseParamValue(const std::string &text, double &out) {
    std::string t = Trim(text);
    // Tabs and other blanks count as part of the text, as the original
    // conversion saw them; only spaces are trimmed.
    const char *b = t.data();
    const char *e = b + t.size();
    // from_chars accepts no leading '+', so one is skipped here; "+" alone or "++1" still fails.
    if (b != e && *b == '+') ++b;
    if (b == e) return false;
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    // The whole text must be consumed and the value must be finite. "3x" stops early, "1e400" is
    // out of range, and "inf" parses but is rejected.
    if (ec != std::errc() || p != e || !std::isfinite(v)) return false;
    out = v;
    return true;
}

TDllAgents::TDllAgents(std::string fileName)
    : text_(kTextBufferSize, '\0'), values_(1, 0.0), fileName_(std::move(fileName)) {}

TDllAgents::~TDllAgents() = default;

void TDllAgents::SetLoaded(bool on) {
    if (on) {
        // Loading an already loaded module does nothing and keeps its bindings.
        if (module_) return;
        if (!module_.Load(fileName_)) {
            loadError_ = module_.Error();
            return;
        }
        loadError_.clear();
        apiVersion_ = 0;
        MonProto_GetProtoApiVersion_t version = nullptr;
        // A library without the version export is accepted with apiVersion_ 0. One built for
        // another major version is unloaded before any name is bound.
        if (module_.Bind("_GetProtoApiVersion", version)) {
            const int v = version();
            if (MONPROTO_VERSION_MAJOR_OF(v) != MONPROTO_VERSION_MAJOR) {
                loadError_ = fileName_ + ": built for protocol-library contract " +
                             std::to_string(MONPROTO_VERSION_MAJOR_OF(v)) + "." +
                             std::to_string(MONPROTO_VERSION_MINOR_OF(v)) + ", this bench needs " +
                             std::to_string(MONPROTO_VERSION_MAJOR) + ".x";
                module_.Unload();
                return;
            }
            apiVersion_ = v;
        }
        // Each name is bound on its own, so a missing one does not stop the rest; ResolvedCount
        // tells how many were found.
        module_.Bind("_DLLWorkAreaRequest", DLLWorkAreaRequest_);
        module_.Bind("_DLLWorkAreaDestroy", DLLWorkAreaDestroy_);
        module_.Bind("_GetCodeCount", GetCodeCount_);
        module_.Bind("_GetCodeName", GetCodeName_);
        module_.Bind("_GetCodeNameList", GetCodeNameList_);
        module_.Bind("_GetParamNameList", GetParamNameList_);
        module_.Bind("_GetCodeParamCount", GetCodeParamCount_);
        module_.Bind("_GetParamName", GetParamName_);
        module_.Bind("_ComposeCodeStr", ComposeCodeStr_);
        module_.Bind("_GetDllInfo", GetDllInfo_);
        module_.Bind("_GetControlCode", GetControlCode_);
        module_.Bind("_SetControlState", SetControlState_);
        module_.Bind("_WriteChannelEvent", WriteChannelEvent_);
    } else {
        if (!module_) return;
        module_.Unload();
        apiVersion_ = 0;
        // Clearing the pointers after unloading makes the wrappers that test only their pointer
        // answer neutrally instead of calling into the unloaded module.
        Unresolve();
    }
}

void TDllAgents::Unresolve() {
    DLLWorkAreaRequest_ = nullptr;
    DLLWorkAreaDestroy_ = nullptr;
    GetCodeCount_ = nullptr;
    GetCodeName_ = nullptr;
    GetCodeNameList_ = nullptr;
    GetParamNameList_ = nullptr;
    GetCodeParamCount_ = nullptr;
    GetParamName_ = nullptr;
    ComposeCodeStr_ = nullptr;
    GetDllInfo_ = nullptr;
    GetControlCode_ = nullptr;
    SetControlState_ = nullptr;
    WriteChannelEvent_ = nullptr;
}

int TDllAgents::ResolvedCount() const {
    const void *all[] = {
        reinterpret_cast<const void *>(DLLWorkAreaRequest_), reinterpret_cast<const void *>(DLLWorkAreaDestroy_),
        reinterpret_cast<const void *>(GetCodeCount_),       reinterpret_cast<const void *>(GetCodeName_),
        reinterpret_cast<const void *>(GetCodeNameList_),    reinterpret_cast<const void *>(GetParamNameList_),
        reinterpret_cast<const void *>(GetCodeParamCount_),  reinterpret_cast<const void *>(GetParamName_),
        reinterpret_cast<const void *>(ComposeCodeStr_),     reinterpret_cast<const void *>(GetDllInfo_),
        reinterpret_cast<const void *>(GetControlCode_),     reinterpret_cast<const void *>(SetControlState_),
        reinterpret_cast<const void *>(WriteChannelEvent_)};
    int n = 0;
    // Counts the non-null pointers, 13 at most; after an unload the count is 0.
    for (const void *p : all) n += p != nullptr;
    return n;
}

SDllWorkArea *TDllAgents::RequestWorkArea() {
    // Loads on first use. A failed load leaves module_ empty, so the request returns null and
    // LoadError holds the reason.
    if (!module_) SetLoaded(true);
    if (!module_ || !DLLWorkAreaRequest_) return nullptr;
    try {
        return DLLWorkAreaRequest_();
    } catch (...) {
        return nullptr;
    }
}

void TDllAgents::DestroyWorkArea(SDllWorkArea *area) {
    if (!module_ || !DLLWorkAreaDestroy_ || !area) return;
    try {
        DLLWorkAreaDestroy_(area);
    } catch (...) {
    }
}

std::string TDllAgents::BufferText(int reportedLength) const {
    (void)reportedLength;  // the zero byte decides, as the contract says
    // reportedLength is ignored. The first zero byte ends the text, or the whole buffer does when
    // it holds no zero byte.
    const size_t n = strnlen(text_.data(), text_.size());
    return std::string(text_.data(), n);
}

int TDllAgents::GetCodeCount(int8_t group) {
    if (!GetCodeCount_) return 0;
    return GetCodeCount_(group);
}

std::string TDllAgents::GetCodeName(int code) {
    if (!GetCodeName_) return std::string();
    int len = 0;
    // The buffer is cleared first, so a library that writes nothing gives empty text rather than
    // the previous call's text.
    text_[0] = '\0';
    GetCodeName_(code, &len, text_.data());
    return BufferText(len);
}

std::string TDllAgents::GetParamNameList(int code) {
    if (!GetParamNameList_) return std::string();
    int len = 0;
    text_[0] = '\0';
    GetParamNameList_(code, &len, text_.data());
    return BufferText(len);
}

int TDllAgents::GetCodeParamCount(int code) {
    if (!GetCodeParamCount_) return 0;
    return GetCodeParamCount_(code);
}

std::vector<unsigned char> TDllAgents::ComposeCode(int code, int address, const std::string &paramText) {
    try {
        if (!ComposeCodeStr_) return {};
        const int n = GetCodeParamCount(code);
        if (n < 0) return {};
        // values_ only grows, so a slot that a blank value leaves alone keeps what any earlier
        // call put there.
        if (values_.size() < static_cast<size_t>(n) + 1) values_.resize(static_cast<size_t>(n) + 1, 0.0);
        values_[0] = address;
        std::string rest = paramText;
        // Each pass drops everything up to the next '=' and takes the text up to CR LF. For n 2,
        // address 3 and "A=5\r\nB=\r\n", slot 0 becomes 3 and slot 1 becomes 5, while the blank
        // after B leaves slot 2 as it was.
        for (int i = 0; i < n; ++i) {
            const size_t eq = rest.find('=');
            if (eq != std::string::npos) rest.erase(0, eq + 1);
            const size_t crlf = rest.find("\r\n");
            const std::string value = Trim(crlf == std::string::npos ? rest : rest.substr(0, crlf));
            if (!value.empty()) {
                double v = 0;
                if (!ParseParamValue(value, v)) return {};
                values_[static_cast<size_t>(i) + 1] = v;
            }
            if (crlf == std::string::npos) rest.clear();
            else rest.erase(0, crlf + 2);
        }
        int len = 0;
        text_[0] = '\0';
        ComposeCodeStr_(code, n, values_.data(), &len, text_.data());
        // Unlike texts, the frame's length comes from len: a negative len gives no bytes, and
        // anything beyond the buffer is cut to kTextBufferSize.
        if (len < 0) return {};
        if (len > kTextBufferSize) len = kTextBufferSize;
        frame_.Clear();
        frame_.Append(reinterpret_cast<const unsigned char *>(text_.data()), static_cast<size_t>(len));
        return frame_.Vector();
    } catch (...) {
        return {};
    }
}

std::string TDllAgents::GetDllInfo() {
    // The fallback is converted to GBK once, so it matches the library's own texts.
    static const std::string kNone = kit::Utf8ToGbk("版本信息:无");
    if (!GetDllInfo_) return kNone;
    try {
        text_[0] = '\0';
        GetDllInfo_(0, text_.data());
        return BufferText(0);
    } catch (...) {
        return kNone;
    }
}

bool TDllAgents::FeedWorkArea(SDllWorkArea *area, const unsigned char *bytes, int count) {
    // The call goes through the area's own function pointer with its Self value. true means only
    // that the call returned.
    if (!module_ || !area || !area->Feed) return false;
    try {
        area->Feed(area->FeedSelf, reinterpret_cast<const char *>(bytes), count);
        return true;
    } catch (...) {
        return false;
    }
}

bool TDllAgents::SetWorkAreaCommand(SDllWorkArea *area, int code, TAnalyseEvent handler) {
    if (!module_ || !area || !area->SetCommand) return false;
    try {
        area->SetCommand(area->SetCommandSelf, code, handler);
        return true;
    } catch (...) {
        return false;
    }
}

int TDllAgents::GetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferSize) {
    // When unbound, GetControlCode answers -1 and SetControlState answers 0.
    if (!GetControlCode_) return -1;
    return GetControlCode_(db, collectorId, buffer, bufferSize);
}

int TDllAgents::SetControlState(SQLHDBC db, int a, int b, int queueNumber, int newState) {
    if (!SetControlState_) return 0;
    return SetControlState_(db, a, b, queueNumber, newState);
}
