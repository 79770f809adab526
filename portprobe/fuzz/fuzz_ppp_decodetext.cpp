// One frame text decoded and described, then composed back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ppp/pppprotocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ppp::TPppProtocol p;
    p.DecodeText(std::string_view(reinterpret_cast<const char *>(data), size));
    volatile size_t n = p.Describe().size();
    (void)n;
    if (p.Status == ppp::kDecodeGood) {
        std::string again = p.ComposeText();
        p.DecodeText(again);
    }
    return 0;
}
