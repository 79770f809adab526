// Legacy .xls files: the reader runs in a child process, whose coverage the
// fuzzer cannot see, and hands back records the parent must not trust. Inputs
// with the compound-document signature go the whole way through the child;
// every input is also taken as the child's records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../src/xlsrecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    std::string err;
    auto book = wb::BookFromXlsRecords(bytes, &err);
    if (!book == err.empty()) __builtin_trap();
    if (size >= 2 && data[0] == 0xD0 && data[1] == 0xCF) {
        static const std::string path = "/tmp/workbook_xls_fuzz_" + std::to_string(getpid()) + ".xls";
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        err.clear();
        book = wb::Workbook::Open(path, &err);
        if (!book == err.empty()) __builtin_trap();
    }
    return 0;
}
