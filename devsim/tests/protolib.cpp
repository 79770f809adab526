/*
 * Loads a protocol library, binds five of its names, installs the test clock and requests one work
 * area. SetCommand, Feed and State go through that area, so callers check Loaded first. Replies to
 * a command arrive through the static OnEvent, which appends to events on the ProtoLib passed as
 * self. The clock reads the static nowMs, so a test moves the library's time by assigning it.
 */
#include "protolib.h"

#include <sstream>

#include "protodll/receiver.h"

int64_t ProtoLib::nowMs = 100000;

namespace {
int64_t LibNow() { return ProtoLib::nowMs; }
MonTestLocalTime LibWall() { return {2026, 12, 12, 14, 5, 9, 0, 6}; }
}  // namespace

ProtoLib::ProtoLib(const std::string &path) {
    if (!lib_.Load(path)) {
        error_ = lib_.Error();
        return;
    }
    MonProto_DLLWorkAreaRequest_t request = nullptr;
    // Binding stops at the first missing name, whose loader error becomes error_; area_ then stays
    // null and Loaded is false.
    const bool all = lib_.Bind("_DLLWorkAreaRequest", request) && lib_.Bind("_DLLWorkAreaDestroy", destroy_) &&
                     lib_.Bind("_GetParamNameList", paramList_) && lib_.Bind("_ComposeCodeStr", compose_) &&
                     lib_.Bind("_MonSetTestClock", setClock_);
    if (!all) {
        error_ = lib_.Error();
        return;
    }
    setClock_(&LibNow, &LibWall);
    area_ = request();
}

ProtoLib::~ProtoLib() {
    if (area_) destroy_(area_);
    // setClock_ is bound last, so it is non-null only when every bind succeeded.
    if (setClock_) setClock_(nullptr, nullptr);
}

std::vector<double> ProtoLib::Defaults(int code, double address) {
    std::vector<char> text(MONPROTO_TEXT_BUFFER);
    int len = 0;
    paramList_(code, &len, text.data());
    std::vector<double> out{address};
    std::istringstream in(std::string(text.data(), len));
    std::string line;
    while (std::getline(in, line)) {
        // The value is what follows the last '='. Lines without one are skipped, and a value stod
        // cannot read throws std::invalid_argument. For address 3 and the text "A=1\nB=2.5", the
        // result is {3, 1, 2.5}.
        auto eq = line.rfind('=');
        if (eq != std::string::npos) out.push_back(std::stod(line.substr(eq + 1)));
    }
    return out;
}

std::string ProtoLib::Compose(int code, const std::vector<double> &params) {
    std::vector<char> text(MONPROTO_TEXT_BUFFER);
    int len = 0;
    // The count leaves out element 0, the address, so {3, 1, 2.5} is passed with count 2.
    compose_(code, static_cast<int>(params.size()) - 1, params.data(), &len, text.data());
    return std::string(text.data(), len);
}

void ProtoLib::OnEvent(void *self, int code, const double *header, const double *values, int count, int state) {
    ProtoEvent e;
    e.code = code;
    // Header and values are copied, so the stored event keeps no pointer into the library's
    // memory.
    for (int i = 0; i < MONPROTO_HEADER_COUNT; ++i) e.header[i] = header[i];
    e.values.assign(values, values + count);
    e.state = state;
    static_cast<ProtoLib *>(self)->events.push_back(e);
}

void ProtoLib::SetCommand(int code) { area_->SetCommand(area_->SetCommandSelf, code, TAnalyseEvent{&OnEvent, this}); }

void ProtoLib::Feed(const std::string &bytes) { area_->Feed(area_->FeedSelf, bytes.data(), static_cast<int>(bytes.size())); }

int ProtoLib::State() const {
    // The contract has no getter; the analyser is a protodll::TConstCode.
    return static_cast<const protodll::TConstCode *>(area_->Analyser)->State;
}
