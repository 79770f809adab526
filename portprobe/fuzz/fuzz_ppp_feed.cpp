// Received bytes in arbitrary blocks, with the automatic answers running.
// With the first byte's high bit set, the rest is cut at 7E bytes and each
// piece sent as a frame with a good FCS, so the answers get exercised.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ppp/pppprotocol.h"

namespace {
std::string Framed(const uint8_t *data, size_t size) {
    std::string out;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0x7E) continue;
        ppp::TCodeBuf f;
        uint16_t fcs = static_cast<uint16_t>(~ppp::FcsUpdate(ppp::kFcsInit, data + start, i - start));
        f.Append(0x7E);
        for (size_t k = start; k < i; ++k) f.AppendEscaped(data[k]);
        f.AppendEscaped(static_cast<uint8_t>(fcs));
        f.AppendEscaped(static_cast<uint8_t>(fcs >> 8));
        f.Append(0x7E);
        out += f.ToText();
        start = i + 1;
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    ppp::TPppSession s;
    size_t sent = 0;
    s.Send = [&](const std::string &b) { sent += b.size(); };
    s.AddLine = [](const std::string &) {};
    s.Passive = (data[0] & 0x40) != 0;
    std::string stream = (data[0] & 0x80) ? Framed(data + 1, size - 1)
                                          : std::string(reinterpret_cast<const char *>(data + 1), size - 1);
    size_t step = (data[0] % 64) + 1;
    for (size_t i = 0; i < stream.size(); i += step) {
        size_t n = stream.size() - i < step ? stream.size() - i : step;
        s.Feed(reinterpret_cast<const uint8_t *>(stream.data() + i), static_cast<int>(n));
    }
    return 0;
}
