// The parameter text comes from the grid the user types into: any text
// must compose a frame or give no bytes.
#include <cstdint>
#include <string>

#include "dllagents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static TDllAgents *agent = [] {
        auto *a = new TDllAgents(FAKEPROTO_PATH);
        a->SetLoaded(true);
        return a;
    }();
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (int code : {1000, 1001, 3000}) (void)agent->ComposeCode(code, 1, text);
    double v = 0;
    (void)ParseParamValue(text, v);
    return 0;
}
