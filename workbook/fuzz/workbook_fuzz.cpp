// Workbook files come from users: any bytes must open or be refused.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "workbook/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Legacy .xls files are read in a child process (see the reader), which
    // the fuzzer cannot follow: only the .xlsx path is fuzzed here.
    if (size >= 2 && data[0] == 0xD0 && data[1] == 0xCF) return 0;
    static const std::string path = "/tmp/workbook_fuzz_" + std::to_string(getpid()) + ".bin";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string err;
    auto book = wb::Workbook::Open(path, &err);
    if (book) {
        for (int i = 0; i < book->SheetCount(); ++i) {
            wb::Sheet *s = book->SheetAt(i);
            (void)s->UsedRows();
            (void)s->Cell(1, 1);
        }
    }
    return 0;
}
