// Legacy .xls files: the reader runs in a child process and hands back
// records the parent must not trust; any bytes taken as those records must
// give a workbook or a reason, never both. (The child's own side is the
// third-party reader, kept apart because it is not safe: under the fuzzer
// its crashes in the child would be reported as findings of ours.)
#include <cstdint>
#include <string>

#include "../src/xlsrecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    std::string err;
    const auto book = wb::BookFromXlsRecords(bytes, &err);
    if (!book == err.empty()) __builtin_trap();
    return 0;
}
