// Host bytes into the modem: AT lines, escapes and PPP frames in any mix,
// with timers firing in between.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devsim/modem/modempeer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    devsim::modem::ModemPeer peer;
    size_t out = 0;
    peer.SetOutput([&](const std::string &b, const std::string &) { out += b.size(); });
    // Online from the start, so most of the input reaches the PPP side.
    peer.OnBytes("atdt1\r", 0);
    int64_t now = 0;
    size_t at = 0;
    while (at < size) {
        size_t n = (data[at] % 48) + 1;
        ++at;
        if (n > size - at) n = size - at;
        peer.OnBytes(std::string_view(reinterpret_cast<const char *>(data + at), n), now);
        at += n;
        now += 700;
        if (peer.NextTimerMs() >= 0 && peer.NextTimerMs() <= now) peer.OnTimer(now);
    }
    return 0;
}
