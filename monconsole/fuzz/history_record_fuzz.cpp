// A history reply's INFO as the record decoder reads it, then into a layout
// and a record grid: counts are bytes of the reply, never to be trusted
// further than the text reaches.
#include <cstdint>

#include "historyrecord.h"
#include "ui/textgrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ui::TextGrid layout(5, 2, 1), records(2, 2, 1);
    const QByteArray info(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const console::history::Record r = console::history::ReadRecord(info);
    if (r.values.size() > 255 + 255) __builtin_trap();
    console::history::PutLayout(layout, r);
    if (r.complete) console::history::AppendRecord(layout, records);
    if (records.RowCount() > 50) console::history::ClearGrid(records);
    return 0;
}
