// Received bytes in arbitrary blocks, with the automatic answers running.
#include <cstddef>
#include <cstdint>

#include "ppp/pppprotocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ppp::TPppSession s;
    size_t sent = 0;
    s.Send = [&](const std::string &b) { sent += b.size(); };
    s.AddLine = [](const std::string &) {};
    // The first byte picks a block size, so frames get split at varying points.
    size_t step = size ? (data[0] % 64) + 1 : 1;
    for (size_t i = 1; i < size; i += step) {
        size_t n = size - i < step ? size - i : step;
        s.Feed(data + i, static_cast<int>(n));
    }
    return 0;
}
