// Scenario files are outside input too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "devsim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // One file per process, so fuzzers running in parallel each write their own path.
    static const std::string path = "/tmp/devsim_scenario_fuzz_" + std::to_string(getpid()) + ".ini";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    devsim::QelDevice qel;
    std::string why;
    // Both loaders read the same bytes, and their results and messages are ignored.
    devsim::LoadQelScenario(path, qel, 0, &why);
    devsim::Hv27Device hv;
    devsim::LoadHv27Scenario(path, hv, 0, &why);
    return 0;
}
