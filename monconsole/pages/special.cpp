/*
 * Runs the special-command page: the chosen item decides the grid's layout, which read or write
 * step goes to the runner, and which edits or grid cells make the write INFO. Choose lays out the
 * grid and drops any configure choice. Read blanks the cells a reply will fill, then hands the
 * item's read step to the runner. Write builds the INFO as upper-case hex and appends it to the
 * item's step head. Replies for the INT, Ulong and unified items come back through the dispatcher
 * into the grid; parameters are kept in parameter files or workbooks. Attach must succeed first,
 * since the other methods dereference grid_ and core_.
 */
#include "special.h"

#include "acquisition.h"
#include "hostlayouts.h"
#include "pageset.h"

#include <QDir>
#include <algorithm>

#include "replydispatcher.h"
#include "replyreader.h"
#include "tools/exports.h"
#include "tools/fileoperate.h"
#include "tools/workbookaccess.h"

namespace console {

namespace {

// Row 0 holds the captions, so 1000 rows leave data rows 1 to 999; UnifiedInfo bounds its counts
// by the same number.
constexpr int kRows = 1000;  // rows 1-999 under the captions

// Zero-padded, upper-case hex, e.g. Hex(0xAB, 4) gives "00AB"; a value wider than digits is not
// cut, so callers mask it first.
QString Hex(quint64 v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); }

// bytes of INFO from byte at; false when they are not all there or not
// all hex.
bool HexAt(ReplyReader &r, int at, int bytes, quint32 &out) {
    // On failure out is left as it was, so callers keep their zero start values.
    const qint64 v = r.Number(at, bytes);
    if (r.Failed()) return false;
    out = static_cast<quint32>(v);
    return true;
}

// The grid keeps growing under a reply that fills more rows than it has.
void Put(ui::TextGrid &g, int col, int row, const QString &text) {
    // Rows are only added here, never removed, so rows filled by a longer earlier reply stay until
    // SetUpGrid resets the count.
    if (row >= g.RowCount()) g.SetRowCount(row + 1);
    g.SetCell(col, row, text);
}

}  // namespace

// An item's position in this list is its item number; Choose ignores any number outside the list.
const QStringList SpecialPage::kItems{
    QT_TRANSLATE_NOOP("console::PageText", "配置参数(INT型)  "),
    QT_TRANSLATE_NOOP("console::PageText", "配置参数(Ulong型)"),
    QT_TRANSLATE_NOOP("console::PageText", "统一配置参数命令"),
    QT_TRANSLATE_NOOP("console::PageText", "串口状态转换"),
    QT_TRANSLATE_NOOP("console::PageText", "获取综合数据(综合主机用)"),
    QT_TRANSLATE_NOOP("console::PageText", "获取交流数据(综合主机用)"),
    QT_TRANSLATE_NOOP("console::PageText", "获取直流和环境数据(综合主机用)"),
    QT_TRANSLATE_NOOP("console::PageText", "获取历史交流数据(综合主机用)"),
    QT_TRANSLATE_NOOP("console::PageText", "获取历史直流和环境数据"),
    QT_TRANSLATE_NOOP("console::PageText", "CDMA通信口连接方式设置"),
    QT_TRANSLATE_NOOP("console::PageText", "获取用电量管理单元的交流数据"),
    QT_TRANSLATE_NOOP("console::PageText", "获取用电量管理单元的直流和环境数据"),
};

// Only the serial-state and CDMA items have a choice list; the chosen index becomes the write
// INFO, e.g. the second CDMA entry gives index 1 and INFO "01".
QStringList SpecialPage::ConfigureItems(int item) {
    if (item == kSerialState)
        return {tr("对PC参数设置"), tr("对下挂智能设备采集"), tr("测试CMDA命令")};
    if (item == kCdma)
        return {tr("CDMA连接到单片机串口"), tr("CDMA连接到PC机串口"),
                tr("CDMA同时连接到PC机串口和单片机串口")};
    return {};
}

// Serial state and CDMA have no read step; the empty result makes Read do nothing.
QString SpecialPage::ReadStep(int item) {
    switch (item) {
        case kInt: return QStringLiteral("1-3-2-0xF100-获取INT型参数-;");
        case kUlong: return QStringLiteral("1-3-2-0x6000-获取Ulong型参数-;");
        case kUnified: return QStringLiteral("1-3-2-0xF900-获取统一配置参数-;");
        case kHostData: return QStringLiteral("1-3-2-0x4800-获取综合主机的综合数据-;");
        case kHostAc: return QStringLiteral("1-3-2-0x5100-获取综合主机的交流数据-;");
        case kHostDc: return QStringLiteral("1-3-2-0x5200-获取综合主机的直流和环境数据-;");
        case kHostHistoryAc: return QStringLiteral("1-3-2-0x6100-获取综合主机的历史交流数据-;");
        case kHostHistoryDc: return QStringLiteral("1-3-2-0x6200-获取综合主机的直流和环境数据-;");
        case kMeterAc: return QStringLiteral("1-3-2-0x5300-获取用电量管理单元的交流数据-;");
        case kMeterDc: return QStringLiteral("1-3-2-0x5400-获取用电量管理单元的直流和环境数据-;");
        default: return {};
    }
}

// Only the step head: Write appends the INFO and the closing "-;". Items with no head make Write
// do nothing.
QString SpecialPage::WriteStepHead(int item) {
    switch (item) {
        case kInt: return QStringLiteral("1-1-2-0xF000-配置INT型参数-");
        case kUlong: return QStringLiteral("1-1-2-0x6101-配置Ulong型参数-");
        case kUnified: return QStringLiteral("1-1-2-0xFA00-统一配置参数-");
        case kSerialState: return QStringLiteral("1-1-2-0x1100-串口状态转换-");
        case kCdma: return QStringLiteral("1-1-2-0x9900-CDMA通信口连接方式设置-");
        default: return {};
    }
}

SpecialPage::SpecialPage(QString programDir, TFileOperate *store) : programDir_(std::move(programDir)), store_(store) {}

bool SpecialPage::Attach(ConsoleCore &core) {
    core_ = &core;
    // The acquisition page's integrated-host decoders write into the same
    // grids; whichever page comes first makes them.
    grid_ = HostLayouts::SpecialGrid(core.state);
    record_ = HostLayouts::SpecialRecordGrid(core.state);
    // Both grids are needed; on failure no decoder is registered.
    if (!grid_ || !record_) return false;
    grid_->SetEditableColumns({1, 2});
    // Every Register call runs even after a failure, because each call sits on the left of && and
    // ok only gathers the results.
    bool ok = core.dispatcher->Register(0xF100, [this](const QByteArray &f) { return DecodeInts(f); });
    ok = core.dispatcher->Register(0x6000, [this](const QByteArray &f) { return DecodeUlongs(f); }) && ok;
    ok = core.dispatcher->Register(0xF900, [this](const QByteArray &f) { return DecodeUnified(f); }) && ok;
    return ok;
}

// Serial state and CDMA are the only items without the grid; they use the configure choice
// instead.
bool SpecialPage::GridVisible() const { return srdgrpSpecial != kSerialState && srdgrpSpecial != kCdma; }
bool SpecialPage::ChannelGroupVisible() const { return srdgrpSpecial == kInt || srdgrpSpecial == kUlong; }
bool SpecialPage::ReadVisible() const { return GridVisible(); }
bool SpecialPage::WriteVisible() const {
    return srdgrpSpecial == kUnified || srdgrpSpecial == kSerialState || srdgrpSpecial == kCdma;
}
bool SpecialPage::ConfigureVisible() const { return !GridVisible(); }

// Captions go in row 0 and numbered names in column 0, e.g. rowName "数据 " gives "数据 1" to "数据
// 999". Resetting the count also drops rows Put added; the widths are only stored.
void SpecialPage::SetUpGrid(int cols, const QStringList &headers, const QVector<int> &widths, const QString &rowName) {
    ui::TextGrid &g = *grid_;
    g.BeginUpdate();
    g.SetColCount(cols);
    g.SetRowCount(kRows);
    for (int c = 0; c < cols; ++c) g.SetCell(c, 0, headers.value(c));
    for (int r = 1; r < kRows; ++r) g.SetCell(0, r, rowName + QString::number(r));
    g.EndUpdate();
    widths_ = widths;
}

// The configure choice is reset so that a choice made under another item is never sent.
void SpecialPage::Choose(int item) {
    if (item < 0 || item >= kItems.size()) return;
    srdgrpSpecial = item;
    rgSpecialConfigure = -1;
    ui::TextGrid &g = *grid_;
    if (item == kInt || item == kUlong) {
        SetUpGrid(2,
                  {QT_TRANSLATE_NOOP("console::PageText", "名称"),
                   item == kInt ? QT_TRANSLATE_NOOP("console::PageText", "INT型参数")
                                : QT_TRANSLATE_NOOP("console::PageText", "Ulong型参数")},
                  {100, 120}, QStringLiteral("设置数据 "));
        g.ClearColumn(1, 1);
    } else if (item == kUnified) {
        SetUpGrid(3, {QT_TRANSLATE_NOOP("console::PageText", "序号"),
                      QT_TRANSLATE_NOOP("console::PageText", "名称"),
                      QT_TRANSLATE_NOOP("console::PageText", "参数")}, {60, 120, 80},
                  QStringLiteral("数据 "));
        g.ClearColumn(1, 1);
        g.ClearColumn(2, 1);
    } else if (GridVisible()) {
        SetUpGrid(3, {QT_TRANSLATE_NOOP("console::PageText", "序号"),
                      QT_TRANSLATE_NOOP("console::PageText", "名称"),
                      QT_TRANSLATE_NOOP("console::PageText", "数据")}, {60, 120, 80},
                  QStringLiteral("序号 "));
        g.ClearColumn(2, 1);
    }
    emit changed();
}

void SpecialPage::ChooseConfigure(int index) {
    // An index outside the current item's list, including any index for an item with no list,
    // becomes -1, which Write treats as nothing chosen.
    rgSpecialConfigure = index >= 0 && index < ConfigureItems(srdgrpSpecial).size() ? index : -1;
    emit changed();
}

// The columns the reply fills are blanked first, so values from an earlier read cannot pass for
// new ones.
void SpecialPage::Read() {
    const QString step = ReadStep(srdgrpSpecial);
    if (step.isEmpty()) return;
    ui::TextGrid &g = *grid_;
    g.BeginUpdate();
    if (srdgrpSpecial == kInt || srdgrpSpecial == kUlong) {
        for (int r = 1; r < std::min(kRows, g.RowCount()); ++r) g.SetCell(1, r, QString());
    } else if (srdgrpSpecial == kUnified) {
        // Only rows 1 to 201 of the value column are blanked, fewer if the grid is shorter.
        for (int r = 1; r <= std::min(201, g.RowCount() - 1); ++r) g.SetCell(2, r, QString());
    } else {
        // The other read items keep a single data row, whose two cells are blanked.
        g.SetRowCount(2);
        g.SetCell(1, 1, QString());
        g.SetCell(2, 1, QString());
    }
    g.EndUpdate();
    core_->runner->Replace(step);
}

void SpecialPage::NotNumber(const QString &text) const {
    core_->Prompts().Message(tr("'%1' 不是有效的整数").arg(text));
}

// Channel as two hex digits of its low byte, value as four of its low 16 bits: channel 5 and value
// -1 give "05" + "FFFF" = "05FFFF". A bad number is prompted and gives no INFO.
std::optional<QString> SpecialPage::IntInfo() const {
    qint64 channel = 0, value = 0;
    if (!ReadNumber(edt1SpecialChannels, channel)) return NotNumber(edt1SpecialChannels), std::nullopt;
    if (!ReadNumber(edt2edt1SpecialValue, value)) return NotNumber(edt2edt1SpecialValue), std::nullopt;
    return Hex(static_cast<quint64>(channel) & 0xFF, 2) + Hex(static_cast<quint64>(value) & 0xFFFF, 4);
}

// Accepts -2147483648 to 4294967295; a negative number wraps to its 32-bit two's complement, e.g.
// -1 gives 0xFFFFFFFF.
std::optional<quint32> SpecialPage::UlongValue(const QString &text) {
    qint64 v = 0;
    // The whole number is read at once: splitting off the last five digits
    // would go wrong for a negative text.
    if (!ReadNumber(text, v) || v < -2147483648LL || v > 4294967295LL) return std::nullopt;
    return static_cast<quint32>(v);
}

// Channel as four hex digits, value as eight: channel 3 and value 70000 give "0003" + "00011170".
// Reading the text again tells an out-of-range number from a text that is no number.
std::optional<QString> SpecialPage::UlongInfo() const {
    qint64 channel = 0;
    if (!ReadNumber(edt1SpecialChannels, channel)) return NotNumber(edt1SpecialChannels), std::nullopt;
    const std::optional<quint32> value = UlongValue(edt2edt1SpecialValue);
    if (!value) {
        qint64 any = 0;
        if (ReadNumber(edt2edt1SpecialValue, any))
            core_->Prompts().Message(tr("'%1' 超出Ulong型参数的范围").arg(edt2edt1SpecialValue));
        else
            NotNumber(edt2edt1SpecialValue);
        return std::nullopt;
    }
    return Hex(static_cast<quint64>(channel) & 0xFFFF, 4) + Hex(*value, 8);
}

// Reads column 2: row 2 holds the analog count n, rows 3 to n+2 the analog values, row n+3 the
// switch count m, and the next m rows the switch values. For n=2 with values 10 and 20, m=1 and
// switch 1, the INFO is "0002" "000A" "0014" "0001" "01".
std::optional<QString> SpecialPage::UnifiedInfo() const {
    const ui::TextGrid &g = *grid_;
    // An empty cell is the group's fault; a text that is no number is the
    // conversion error.
    auto cell = [this, &g](int row, const QString &emptyMessage, qint64 &out) {
        const QString text = g.Cell(2, row);
        if (text.trimmed().isEmpty()) {
            core_->Prompts().Message(emptyMessage);
            return false;
        }
        if (ReadNumber(text, out)) return true;
        NotNumber(text);
        return false;
    };
    const QString analogBad = tr("模拟量不正确！"), switchBad = tr("开关量不正确！");
    // Counts are bounded by the grid's 999 rows.
    const int lastRow = kRows - 1;
    qint64 n = 0, m = 0, v = 0;
    if (!cell(2, analogBad, n)) return std::nullopt;
    // n may be at most 996, so the switch count row n+3 still fits in the grid.
    if (n < 0 || n + 3 > lastRow) {
        core_->Prompts().Message(analogBad);
        return std::nullopt;
    }
    QString info = Hex(static_cast<quint64>(n), 4);
    for (int r = 3; r < n + 3; ++r) {
        if (!cell(r, analogBad, v)) return std::nullopt;
        info += Hex(static_cast<quint64>(v) & 0xFFFF, 4);
    }
    const int mRow = static_cast<int>(n) + 3;
    if (!cell(mRow, switchBad, m)) return std::nullopt;
    // The last switch row, mRow + m, must not pass row 999.
    if (m < 0 || mRow + m > lastRow) {
        core_->Prompts().Message(switchBad);
        return std::nullopt;
    }
    info += Hex(static_cast<quint64>(m), 4);
    for (int r = mRow + 1; r <= mRow + m; ++r) {
        if (!cell(r, switchBad, v)) return std::nullopt;
        info += Hex(static_cast<quint64>(v) & 0xFF, 2);
    }
    return info;
}

void SpecialPage::Write() {
    const QString head = WriteStepHead(srdgrpSpecial);
    if (head.isEmpty()) return;
    std::optional<QString> info;
    switch (srdgrpSpecial) {
        case kInt: info = IntInfo(); break;
        case kUlong: info = UlongInfo(); break;
        case kUnified: info = UnifiedInfo(); break;
        // Only serial state and CDMA get here, since the other items have no step head; the INFO
        // is the choice index as two hex digits.
        default:
            if (rgSpecialConfigure < 0) {
                // Nothing chosen: nothing is sent, but the runner goes on.
                core_->runner->Append(QString());
                return;
            }
            info = Hex(static_cast<quint64>(rgSpecialConfigure), 2);
    }
    // A failed INFO has already been prompted; nothing goes to the runner.
    if (!info) return;
    core_->runner->Replace(head + *info + QStringLiteral("-;"));
}

// Copies the row number as the channel and the column 1 value into the edits, so a value that was
// read can be changed and written back; the caption row is ignored.
void SpecialPage::RowClicked(int row) {
    if (row < 1 || row >= grid_->RowCount()) return;
    edt1SpecialChannels = QString::number(row);
    edt2edt1SpecialValue = grid_->Cell(1, row);
    emit changed();
}

// INFO bytes 1 and 2 hold the count; value i takes the two bytes from 3 + 2i, e.g. value 2 starts
// at byte 7. Values fill column 1 from row 1, and values are shown unsigned. A short frame returns
// false but keeps the rows already filled.
bool SpecialPage::DecodeInts(const QByteArray &frame) {
    ReplyReader info(frame);
    quint32 count = 0;
    if (!HexAt(info, 1, 2, count)) return false;
    ui::TextGrid &g = *grid_;
    g.BeginUpdate();
    bool whole = true;
    for (quint32 i = 0; i < count; ++i) {
        quint32 v = 0;
        // The count is not trusted past the end of the frame.
        if (!HexAt(info, 3 + 2 * static_cast<int>(i), 2, v)) {
            whole = false;
            break;
        }
        Put(g, 1, static_cast<int>(i) + 1, QString::number(v));
    }
    g.EndUpdate();
    return whole;
}

// Value i takes the four bytes from 3 + 4i and is shown as a signed 32-bit number, so raw
// 0xFFFFFFFF shows as -1, a text that UlongValue accepts again.
bool SpecialPage::DecodeUlongs(const QByteArray &frame) {
    ReplyReader info(frame);
    quint32 count = 0;
    if (!HexAt(info, 1, 2, count)) return false;
    ui::TextGrid &g = *grid_;
    g.BeginUpdate();
    bool whole = true;
    for (quint32 i = 0; i < count; ++i) {
        quint32 v = 0;
        if (!HexAt(info, 3 + 4 * static_cast<int>(i), 4, v)) {
            whole = false;
            break;
        }
        Put(g, 1, static_cast<int>(i) + 1, QString::number(static_cast<qint32>(v)));
    }
    g.EndUpdate();
    return whole;
}

// Fills column 2 in the row layout UnifiedInfo reads back: raw frame bytes 1 and 2 in row 1, then
// from INFO byte 0 the count n, n two-byte values, the count m and m one-byte values. The lambda's
// early returns leave whole false, and EndUpdate still runs.
bool SpecialPage::DecodeUnified(const QByteArray &frame) {
    ReplyReader info(frame);
    ui::TextGrid &g = *grid_;
    g.BeginUpdate();
    bool whole = false;
    [&] {
        Put(g, 2, 1, QString::fromLatin1(frame.mid(1, 2)));
        quint32 n = 0, m = 0, v = 0;
        int at = 0;
        if (!HexAt(info, at, 2, n)) return;
        Put(g, 2, 2, QString::number(n));
        at += 2;
        int row = 3;
        for (quint32 i = 0; i < n; ++i, at += 2, ++row) {
            if (!HexAt(info, at, 2, v)) return;
            Put(g, 2, row, QString::number(v));
        }
        if (!HexAt(info, at, 2, m)) return;
        Put(g, 2, row++, QString::number(m));
        at += 2;
        for (quint32 i = 0; i < m; ++i, ++at, ++row) {
            if (!HexAt(info, at, 1, v)) return;
            Put(g, 2, row, QString::number(v));
        }
        whole = true;
    }();
    g.EndUpdate();
    return whole;
}

// For INT and Ulong only the value column is blanked and nothing is loaded. The unified item loads
// a workbook; the other items load a parameter file into columns 1 to 3.
void SpecialPage::LoadParameters() {
    ui::TextGrid &g = *grid_;
    if (srdgrpSpecial == kInt || srdgrpSpecial == kUlong) {
        g.BeginUpdate();
        for (int r = 1; r < std::min(kRows, g.RowCount()); ++r) g.SetCell(1, r, QString());
        g.EndUpdate();
        return;
    }
    if (!store_) return;
    if (srdgrpSpecial == kUnified) {
        g.BeginUpdate();
        for (int r = 1; r < g.RowCount(); ++r) g.SetCell(1, r, QString()), g.SetCell(2, r, QString());
        g.EndUpdate();
        if (!store_->SelectOpenFile(1)) {
            // A cancelled choice is not reported; any other error is.
            if (store_->LastError() != QLatin1String("已取消")) core_->Prompts().Message(store_->LastError());
            return;
        }
        TWorkbookAccess book(*store_);
        if (!book.OpenWorkbook(1)) {
            core_->Prompts().Message(book.LastError());
            return;
        }
        // As "保存参数" wrote it: grid cell (c, r) in sheet row r + 3, column c + 1.
        const int last = std::min(book.UsedRows() - 3, kRows - 1);
        g.BeginUpdate();
        for (int r = 1; r <= last; ++r)
            for (int c = 1; c <= 2; ++c) g.SetCell(c, r, book.ReadCell(c + 1, r + 3));
        g.EndUpdate();
        book.CloseWorkbook();
        return;
    }
    if (!store_->LoadParameterFile()) return;
    const TParameterDataList &list = store_->Parameters();
    g.BeginUpdate();
    // At least four columns, and enough rows for every entry below the caption row, but never
    // fewer than kRows.
    g.SetColCount(std::max(g.ColCount(), 4));
    g.SetRowCount(std::max(kRows, list.Count() + 1));
    for (int r = 1; r < g.RowCount(); ++r)
        for (int c = 1; c <= 3; ++c) g.SetCell(c, r, QString());
    for (int i = 0; i < list.Count(); ++i) {
        const TParameterData &p = *list.Item(i);
        g.SetCell(1, i + 1, p.Parameter1.trimmed());
        g.SetCell(2, i + 1, p.Parameter2.trimmed());
        g.SetCell(3, i + 1, p.Parameter3.trimmed());
    }
    g.EndUpdate();
    emit changed();
}

// The unified item goes to a workbook. Serial state saves nothing, while the other items, CDMA
// included, go to a parameter file.
void SpecialPage::SaveParameters() {
    if (!store_) return;
    if (srdgrpSpecial == kUnified) {
        ExportGridToWorkbook(*store_, core_->Prompts(), *grid_, 3, 4, true);
        return;
    }
    if (srdgrpSpecial == kSerialState) return;
    const ui::TextGrid &g = *grid_;
    TParameterDataList &list = store_->Parameters();
    list.Clear();
    // Rows are saved from row 1 up to the first row whose columns 1 and 2 are both empty; the rows
    // after it are dropped.
    for (int r = 1; r < g.RowCount() && (!g.Cell(1, r).isEmpty() || !g.Cell(2, r).isEmpty()); ++r) {
        TParameterData &p = *list.Add();
        p.Parameter1 = g.Cell(1, r);
        p.Parameter2 = g.Cell(2, r);
        p.Parameter3 = g.Cell(3, r);
    }
    store_->SaveParameterFileAs();
}

void SpecialPage::SaveRecordWorkbook() {
    if (store_) ExportGridToWorkbook(*store_, core_->Prompts(), *record_, 1, 1, false);
}

void SpecialPage::SaveRecordText() {
    if (store_) ExportGridToText(*store_, core_->Prompts(), *record_);
}

// Every cell is blanked before the grid shrinks to two columns and two rows.
void SpecialPage::ClearRecord() {
    ui::TextGrid &g = *record_;
    g.BeginUpdate();
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColCount(); ++c) g.SetCell(c, r, QString());
    g.SetColCount(2);
    g.SetRowCount(2);
    g.EndUpdate();
}

PageDescriptor SpecialPage::Descriptor() {
    PageDescriptor d;
    d.name = QStringLiteral("专用或特殊型命令");
    d.tabs = {{50, {}, QT_TRANSLATE_NOOP("console::PageText", "专用或特殊型命令"), {}}};
    // Each page gets the environment's program folder and its store.
    d.make = [](const PageEnv &e) { return std::make_unique<SpecialPage>(e.programDir, &e.store); };
    // One "保存数据" tick for the special grid, read by the decoders that keep its records.
    d.join = [](IPage &self, PageSet &all) {
        // Without the acquisition page no tick is shared.
        if (auto *acquisition = all.Find<AcquisitionPage>())
            static_cast<SpecialPage &>(self).ShareRecordTick(&acquisition->host.schckbxrzstrngrdSpecial);
    };
    return d;
}

}  // namespace console
