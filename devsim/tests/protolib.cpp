#include "protolib.h"

#include <dlfcn.h>

#include <sstream>

#include "kit/clock.h"

int64_t ProtoLib::nowMs = 100000;

namespace {
int64_t LibNow() { return ProtoLib::nowMs; }
MonTestLocalTime LibWall() { return {2026, 12, 12, 14, 5, 9, 0, 6}; }
}  // namespace

ProtoLib::ProtoLib(const std::string &path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = dlerror();
        return;
    }
    auto request = reinterpret_cast<SDllWorkArea *(*)()>(dlsym(handle_, "_DLLWorkAreaRequest"));
    destroy_ = reinterpret_cast<void (*)(SDllWorkArea *)>(dlsym(handle_, "_DLLWorkAreaDestroy"));
    paramList_ = reinterpret_cast<void (*)(int, int *, char *)>(dlsym(handle_, "_GetParamNameList"));
    compose_ = reinterpret_cast<void (*)(int, int, const double *, int *, char *)>(dlsym(handle_, "_ComposeCodeStr"));
    setClock_ = reinterpret_cast<MonSetTestClockFn>(dlsym(handle_, "_MonSetTestClock"));
    if (!request || !destroy_ || !paramList_ || !compose_ || !setClock_) {
        error_ = "missing export in " + path;
        return;
    }
    setClock_(&LibNow, &LibWall);
    area_ = request();
}

ProtoLib::~ProtoLib() {
    if (area_) destroy_(area_);
    if (setClock_) setClock_(nullptr, nullptr);
    if (handle_) dlclose(handle_);
}

std::vector<double> ProtoLib::Defaults(int code, double address) {
    std::vector<char> text(MONPROTO_TEXT_BUFFER);
    int len = 0;
    paramList_(code, &len, text.data());
    std::vector<double> out{address};
    std::istringstream in(std::string(text.data(), len));
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.rfind('=');
        if (eq != std::string::npos) out.push_back(std::stod(line.substr(eq + 1)));
    }
    return out;
}

std::string ProtoLib::Compose(int code, const std::vector<double> &params) {
    std::vector<char> text(MONPROTO_TEXT_BUFFER);
    int len = 0;
    compose_(code, static_cast<int>(params.size()) - 1, params.data(), &len, text.data());
    return std::string(text.data(), len);
}

void ProtoLib::OnEvent(void *self, int code, const double *header, const double *values, int count, int state) {
    ProtoEvent e;
    e.code = code;
    for (int i = 0; i < MONPROTO_HEADER_COUNT; ++i) e.header[i] = header[i];
    e.values.assign(values, values + count);
    e.state = state;
    static_cast<ProtoLib *>(self)->events.push_back(e);
}

void ProtoLib::SetCommand(int code) { area_->SetCommand(area_->SetCommandSelf, code, TAnalyseEvent{&OnEvent, this}); }

void ProtoLib::Feed(const std::string &bytes) { area_->Feed(area_->FeedSelf, bytes.data(), static_cast<int>(bytes.size())); }

int ProtoLib::State() const {
    // The contract has no getter; the analyser is a kit::TConstCode.
    return static_cast<const kit::TConstCode *>(area_->Analyser)->State;
}
