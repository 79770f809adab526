// Saving and reading back: whatever a sheet holds (texts, merges anywhere,
// shaded cells) must save or be refused, and a saved workbook must read
// back with every plain text where it was, except under a merge.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "kit/textcodec.h"
#include "textbook.h"

namespace {

// Texts every reader and writer carries as they are.
bool Plain(const std::string &t) {
    if (t.empty() || t.size() > 1000 || !kit::IsValidUtf8(t)) return false;
    bool ink = false;
    for (unsigned char c : t) {
        if (c < 0x20 || c == 0x7F) return false;
        if (c != ' ') ink = true;
    }
    return ink;
}

bool UnderMerge(const wb::Sheet &s, int r, int c) {
    for (const wb::Range &m : s.Merges())
        if (r >= m.row1 && r <= m.row2 && c >= m.col1 && c <= m.col2 && !(r == m.row1 && c == m.col1)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/workbook_save_fuzz_" + std::to_string(getpid()) + ".xlsx";
    wb::Workbook book;
    textbook::Fill(book, std::string_view(reinterpret_cast<const char *>(data), size));
    std::string err;
    if (!book.Save(path, &err)) return 0;
    auto back = wb::Workbook::Open(path, &err);
    if (!back || back->SheetCount() != book.SheetCount()) __builtin_trap();
    for (int i = 0; i < book.SheetCount(); ++i) {
        const wb::Sheet &s = *book.SheetAt(i);
        const wb::Sheet &r = *back->SheetAt(i);
        for (const auto &[at, text] : s.Cells())
            if (Plain(text) && !UnderMerge(s, at.first, at.second) && r.Cell(at.first, at.second) != text)
                __builtin_trap();
    }
    return 0;
}
