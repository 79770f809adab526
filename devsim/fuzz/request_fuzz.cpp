// Whatever a host sends, the devices must neither crash nor grow without end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devsim/hv27.h"
#include "devsim/link.h"
#include "devsim/qel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static devsim::QelDevice qel;
    static devsim::Hv27Device hv;
    static devsim::Link qelLink(qel, nullptr);
    static devsim::Link hvLink(hv, nullptr);
    std::string_view in(reinterpret_cast<const char *>(data), size);
    // Half of the input as one block, the rest byte by byte.
    size_t half = size / 2;
    for (devsim::Link *link : {&qelLink, &hvLink}) {
        link->Input(in.substr(0, half), 0);
        for (size_t i = half; i < size; ++i) link->Input(in.substr(i, 1), 0);
        link->Poll(1000000);
    }
    // The fuzzer may change the address; keep it reachable.
    if (qel.State().address == 0xFF) qel.State().address = 1;
    return 0;
}
