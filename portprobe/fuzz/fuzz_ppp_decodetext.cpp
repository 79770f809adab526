// One frame text decoded and described, then composed back. The input is
// also wrapped with a good FCS, so the packet decoders behind the FCS check
// see arbitrary bytes too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ppp/pppprotocol.h"

namespace {
void Exercise(ppp::TPppProtocol &p, std::string_view text) {
    p.DecodeText(text);
    volatile size_t n = p.Describe().size();
    (void)n;
    if (p.Status == ppp::kDecodeGood) {
        std::string again = p.ComposeText();
        p.DecodeText(again);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ppp::TPppProtocol p;
    Exercise(p, std::string_view(reinterpret_cast<const char *>(data), size));

    ppp::TCodeBuf framed;
    uint16_t fcs = static_cast<uint16_t>(~ppp::FcsUpdate(ppp::kFcsInit, data, size));
    framed.Append(0x7E);
    for (size_t i = 0; i < size; ++i) framed.AppendEscaped(data[i]);
    framed.AppendEscaped(static_cast<uint8_t>(fcs));
    framed.AppendEscaped(static_cast<uint8_t>(fcs >> 8));
    framed.Append(0x7E);
    Exercise(p, framed.ToText());
    return 0;
}
