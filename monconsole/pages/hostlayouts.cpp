/*
 * Decodes the integrated host's replies into a three-column grid (number, name, value). While
 * schckbxrzstrngrdSpecial is set, it also copies each decoded grid as one row into a record grid.
 * Attach registers one decoder per command word; each reply looks up the special grid, decodes
 * into it, and then Decoded decides on the record row. Names follow a fixed template walked by
 * Walker, where each count item decides how many circuits, lines or sensors follow, so one count
 * read wrong shifts every name after it. DecodeAc and DecodeDc read and name in one pass;
 * DecodeIntegrated first reads all values by their counts, then lays names over the rows.
 */
#include "hostlayouts.h"

#include <algorithm>
#include <cmath>

#include "consolecore.h"
#include "pagedescriptor.h"
#include "kit/datachange.h"
#include "kit/frame.h"
#include "replyreader.h"

namespace console {

namespace {

// "市电" / "油机" names take the circuit number right after those two characters.
QString WithCircuit(const QString &name, int k) { return name.left(2) + QString::number(k) + name.mid(2); }

const char *const kThreePhase[19] = {"A相电压",     "B相电压",     "C相电压",     "A相电流",     "B相电流",
                                     "C相电流",     "A相有功功率", "B相有功功率", "C相有功功率", "合相有功功率",
                                     "A相功率因数", "B相功率因数", "C相功率因数", "合相功率因数", "频率",
                                     "A相有功电量", "B相有功电量", "C相有功电量", "总有功电量"};
const char *const kSinglePhase[5] = {"单相电压", "单相电流", "单相有功功率", "单相功率因数", "单相电量"};
const char *const kHeader[7] = {"版本号", "年", "月", "日", "时", "分", "秒"};
const char *const kGeneratorTail[6] = {"总发电时长", "备用1", "备用2", "备用3", "备用4", "备用5"};

// Walks the naming template over the grid's rows. Reading, it takes each
// value from the frame (floats, or bytes in the switch part) and writes
// number, name and value; laying names over, it writes the name and reads
// the value back from column 2. Either way it stops for good where the
// data (or the rows) end.
class Walker {
public:
    // Names over rows [row, end) that already hold their values.
    Walker(ui::TextGrid &g, int row, int end) : g_(g), row_(row), end_(end) {}
    // Values from INFO byte at on into rows from row on.
    Walker(ui::TextGrid &g, int row, ReplyReader &reply, int at) : g_(g), row_(row), end_(-1), reply_(&reply), at_(at) {}

    // Switches Item from 4-byte floats to single bytes. SwitchPart sets it and nothing here clears
    // it, so the switch part must come last in any walk.
    bool bytes = false;
    bool Done() const { return done_; }
    int Row() const { return row_; }

    // Returns the value, or NaN once the walker has stopped; every later call does nothing, so a
    // template walked past the data leaves the remaining rows alone. In read mode each value grows
    // the grid to hold its row; in overlay mode the value comes back from column 2, and a cell
    // that is no number yields -1.
    double Item(const QString &name) {
        if (done_) return NAN;
        double v = -1;
        if (reply_) {
            const int width = bytes ? 1 : 4;
            if (!reply_->Has(at_, width)) return Stop();
            QString text;
            if (bytes) {
                v = reply_->Byte(at_);
                text = QString::number(static_cast<int>(v));
            } else {
                v = reply_->Float(at_);
                text = FloatText(v);
            }
            // A value there but not hex: the reply does not read.
            if (reply_->Failed()) return Stop();
            at_ += width;
            g_.SetRowCount(std::max(g_.RowCount(), row_ + 1));
            g_.SetCell(0, row_, QString::number(row_));
            g_.SetCell(2, row_, text);
        } else {
            if (row_ >= end_) return Stop();
            bool ok = false;
            v = g_.Cell(2, row_).trimmed().toDouble(&ok);
            if (!ok) v = -1;
        }
        // The name is written only after a value was taken, so a stopped walk leaves no name
        // without its value.
        g_.SetCell(1, row_, name);
        ++row_;
        return v;
    }
    // A count above its limit (or no count at all) names nothing of its group.
    int Count(const QString &name, int limit) {
        const double v = Item(name);
        // NaN (stopped) and -1 (no number) both fail v >= 0 and name nothing. Rounding allows half
        // a unit over the limit: with limit 30, 30.4 counts as 30 and 30.6 as 0.
        if (!(v >= 0) || v > limit + 0.5) return 0;
        return static_cast<int>(std::lround(v));
    }

private:
    // Only sets done_, so a missing or failed value adds no row and no name.
    double Stop() {
        done_ = true;
        return NAN;
    }
    ui::TextGrid &g_;
    int row_;
    // end_ is -1 in read mode, where only the frame limits the walk.
    int end_;
    ReplyReader *reply_ = nullptr;
    // The byte offset into INFO of the next value in read mode.
    int at_ = 0;
    bool done_ = false;
};

QString L(const char *utf8) { return QString::fromUtf8(utf8); }

void Header(Walker &w) {
    for (const char *n : kHeader) w.Item(L(n));
}

// Mains (tail false) or generators (tail true): the count, then per circuit
// its three-phase lines, its single-phase lines and, for generators, the tail.
void AcCircuits(Walker &w, const QString &count, bool tail) {
    // The prefix is the first two characters of the count name, e.g. "市电" from "市电路数". WithCircuit
    // puts the circuit number after it, so circuit 2 gives "市电2路三相总路数".
    const QString prefix = count.left(2);
    const int circuits = w.Count(count, HostLayouts::kFloatLimit);
    for (int k = 1; k <= circuits && !w.Done(); ++k) {
        const int lines = w.Count(WithCircuit(prefix + QStringLiteral("路三相总路数"), k), HostLayouts::kFloatLimit);
        // Each line t gets all 19 three-phase names with t appended.
        for (int t = 1; t <= lines && !w.Done(); ++t)
            for (const char *n : kThreePhase) w.Item(L(n) + QString::number(t));
        const int singles = w.Count(WithCircuit(prefix + QStringLiteral("路单相总路数"), k), HostLayouts::kFloatLimit);
        for (int s = 1; s <= singles && !w.Done(); ++s)
            for (const char *n : kSinglePhase) w.Item(L(n) + QString::number(s));
        // Only generators carry the six tail items, once per circuit.
        if (tail)
            for (const char *n : kGeneratorTail) w.Item(L(n));
    }
}

void Mains(Walker &w) { AcCircuits(w, QStringLiteral("市电路数"), false); }
void Generators(Walker &w) { AcCircuits(w, QStringLiteral("油机路数"), true); }

void DirectCurrent(Walker &w) {
    const int circuits = w.Count(QStringLiteral("直流用电量路数"), HostLayouts::kFloatLimit);
    for (int d = 1; d <= circuits && !w.Done(); ++d) {
        const QString p = QStringLiteral("直流用电量") + QString::number(d);
        for (const char *n : {"路直流电压", "路直流电流", "路直流功率", "路直流用电量"}) w.Item(p + L(n));
    }
}

void Environment(Walker &w) {
    // Three fixed items come before the counted indoor sensors and wind channels; each wind
    // channel names two items.
    for (const char *n : {"室外温度", "室外湿度", "室内湿度"}) w.Item(L(n));
    const int sensors = w.Count(QStringLiteral("室内温度路数"), HostLayouts::kFloatLimit);
    for (int t = 1; t <= sensors && !w.Done(); ++t)
        w.Item(QStringLiteral("室内") + QString::number(t) + QStringLiteral("路温度"));
    const int winds = w.Count(QStringLiteral("风速路数"), HostLayouts::kFloatLimit);
    for (int i = 1; i <= winds && !w.Done(); ++i) {
        const QString p = QStringLiteral("风速") + QString::number(i);
        w.Item(p + QStringLiteral("路风速/转速"));
        w.Item(p + QStringLiteral("备用1"));
    }
}

void SwitchPart(Walker &w) {
    // From here on, every item is one byte wide.
    w.bytes = true;
    // The total switch count is named but bounds nothing. The mains and generator counts and their
    // breaker counts, read as bytes, bound each group by kSwitchLimit.
    w.Item(QStringLiteral("开关量个数"));
    for (const QString &count : {QStringLiteral("市电路数"), QStringLiteral("油机路数")}) {
        const int circuits = w.Count(count, HostLayouts::kSwitchLimit);
        for (int k = 1; k <= circuits && !w.Done(); ++k) {
            const int breakers = w.Count(WithCircuit(count.left(2) + QStringLiteral("路空开路数"), k),
                                         HostLayouts::kSwitchLimit);
            for (int c = 1; c <= breakers && !w.Done(); ++c) w.Item(QStringLiteral("空开") + QString::number(c));
        }
    }
    const int devices = w.Count(QStringLiteral("所挂智能设备个数"), HostLayouts::kSwitchLimit);
    for (int e = 1; e <= devices && !w.Done(); ++e)
        w.Item(QStringLiteral("设备") + QString::number(e) + QStringLiteral("通信状态"));
    w.Item(QStringLiteral("自定义路数"));
}

// Columns only grow; a wider grid keeps its extra columns.
void EnsureColumns(ui::TextGrid &g) {
    if (g.ColCount() < 3) g.SetColCount(3);
}

}  // namespace

QString FloatText(double v) { return QString::number(v, 'f', 3); }

ui::TextGrid *HostLayouts::SpecialGrid(ConsoleState &state) {
    if (ui::TextGrid *g = state.Grid(kSpecialGrid)) return g;
    return WithPageTitles(state.AddGrid(kSpecialGrid, 3, 2, {QT_TRANSLATE_NOOP("console::PageText", "序号"),
                                                             QT_TRANSLATE_NOOP("console::PageText", "名称"),
                                            QT_TRANSLATE_NOOP("console::PageText", "数据")}));
}

ui::TextGrid *HostLayouts::SpecialRecordGrid(ConsoleState &state) {
    if (ui::TextGrid *g = state.Grid(kRecordGrid)) return g;
    return WithPageTitles(state.AddGrid(kRecordGrid, 2, 2, {}));
}

bool HostLayouts::Attach(ConsoleCore &core) {
    ConsoleState &state = core.state;
    // Both grids are made before any decoder is registered, so a reply can dereference SpecialGrid
    // and SpecialRecordGrid without a check.
    if (!SpecialGrid(state) || !SpecialRecordGrid(state)) return false;
    bool ok = true;
    // Register is called before && ok, so one failed registration does not skip the ones after it;
    // ok ends false if any of them failed.
    auto add = [&](int word, bool (*decode)(ui::TextGrid &, const QByteArray &)) {
        // The grid is looked up per reply rather than captured, and this is captured so the tick
        // is read when the reply arrives.
        ok = core.dispatcher->Register(word, [this, &state, decode](const QByteArray &f) {
                 ui::TextGrid &g = *SpecialGrid(state);
                 return Decoded(g, decode(g, f), state);
             }) && ok;
    };
    add(0x4800, &DecodeIntegrated);
    // Three command words share DecodeAc and three share DecodeDc, for seven registrations in all.
    for (int w : {0x5100, 0x5300, 0x6100}) add(w, &DecodeAc);
    for (int w : {0x5200, 0x5400, 0x6200}) add(w, &DecodeDc);
    return ok;
}

bool HostLayouts::Decoded(ui::TextGrid &grid, bool read, ConsoleState &state) const {
    // Only replies that read get a record row; a failed decode keeps whatever it wrote to the
    // special grid but adds nothing here.
    if (read && schckbxrzstrngrdSpecial) Record(grid, *SpecialRecordGrid(state));
    return read;
}

bool HostLayouts::DecodeIntegrated(ui::TextGrid &g, const QByteArray &frame) {
    // The analog count must be there; every count is trusted no further
    // than the frame reaches, and a value there but not hex fails the reply.
    ReplyReader r(frame);
    // Bytes 0-3 hold the analog count as a float. It is clamped to -1..1e6 before rounding, so no
    // value can overflow llround; NaN or infinity becomes -1 and reads no values. Row 1 shows the
    // count as read.
    const double count = r.Float(0);
    if (r.Failed()) return false;
    const qint64 n = std::isfinite(count) ? std::llround(std::clamp(count, -1.0, 1e6)) : -1;
    g.BeginUpdate();
    EnsureColumns(g);
    g.SetRowCount(std::max(g.RowCount(), 2));
    g.SetCell(0, 1, QStringLiteral("1"));
    g.SetCell(1, 1, QString());
    g.SetCell(2, 1, QString::number(n));
    // last is the last row written; analog value i goes to row i + 2, after the count in row 1.
    // Example: n = 3 fills rows 2-4 from bytes 4-15, so analogEnd is 5.
    int last = 1;
    int at = 4;
    bool whole = true;
    for (qint64 i = 0; i < n; ++i, at += 4) {
        const double v = r.Has(at, 4) ? r.Float(at) : NAN;
        if (!r.Has(at, 4) || r.Failed()) {
            whole = false;  // cut short, or failed (then refused below)
            break;
        }
        last = static_cast<int>(i) + 2;
        g.SetRowCount(std::max(g.RowCount(), last + 1));
        g.SetCell(0, last, QString::number(last));
        g.SetCell(1, last, QString());
        g.SetCell(2, last, FloatText(v));
    }
    const int analogEnd = last + 1;
    // The switch part is read only after the whole analog part, since a short analog part leaves
    // its position unknown. Its count gets a row of its own, then one row per state byte until m
    // is reached, the frame ends or a byte fails.
    if (whole && r.Has(at)) {
        const int m = r.Byte(at++);
        ++last;
        g.SetRowCount(std::max(g.RowCount(), last + 1));
        g.SetCell(0, last, QString::number(last));
        g.SetCell(1, last, QStringLiteral("开关量个数"));
        g.SetCell(2, last, QString::number(m));
        for (int j = 0; j < m && r.Has(at) && r.Ok(); ++j, ++at) {
            const int v = r.Byte(at);
            if (r.Failed()) break;
            ++last;
            g.SetRowCount(std::max(g.RowCount(), last + 1));
            g.SetCell(0, last, QString::number(last));
            g.SetCell(1, last, QString());
            g.SetCell(2, last, QString::number(v));
        }
    }
    // Cuts off the rows left from an earlier, longer reply.
    g.SetRowCount(last + 1);
    // A value that did not read fails the reply; the rows written up to it stay.
    if (r.Failed()) {
        g.EndUpdate();
        return false;
    }

    // Names: the analog part over its own rows, the switch part after it.
    Walker analog(g, 1, analogEnd);
    analog.Item(QStringLiteral("模拟量个数"));
    Header(analog);
    Mains(analog);
    Generators(analog);
    DirectCurrent(analog);
    Environment(analog);
    // Its first item names the row holding the switch count. When the switch part was not read,
    // the range is empty and the walker stops at once.
    Walker switches(g, analogEnd, last + 1);
    SwitchPart(switches);
    g.EndUpdate();
    return true;
}

bool HostLayouts::DecodeAc(ui::TextGrid &g, const QByteArray &frame) {
    // A frame shorter than kit::kFrameOverhead is refused before the grid is touched.
    if (frame.size() < kit::kFrameOverhead) return false;
    ReplyReader r(frame);
    g.BeginUpdate();
    EnsureColumns(g);
    // The grid is cut to its header and an empty row 1, so nothing of an earlier reply remains
    // beyond what this one writes.
    g.SetRowCount(2);
    for (int c = 0; c < 3; ++c) g.SetCell(c, 1, QString());
    Walker w(g, 1, r, 0);
    Header(w);
    Mains(w);
    Generators(w);
    // w.Row() is the row after the last value; at least 2 rows stay, so an empty reply still shows
    // row 1.
    g.SetRowCount(std::max(w.Row(), 2));
    g.EndUpdate();
    // This is also true when the frame ended early, because the walker stops before reading past
    // it; it is false when a value was there but not hex.
    return r.Ok();
}

bool HostLayouts::DecodeDc(ui::TextGrid &g, const QByteArray &frame) {
    if (frame.size() < kit::kFrameOverhead) return false;
    ReplyReader r(frame);
    g.BeginUpdate();
    EnsureColumns(g);
    g.SetRowCount(2);
    for (int c = 0; c < 3; ++c) g.SetCell(c, 1, QString());
    Walker w(g, 1, r, 0);
    Header(w);
    DirectCurrent(w);
    Environment(w);
    // The switch part comes last, because after it every item reads as a byte.
    SwitchPart(w);
    g.SetRowCount(std::max(w.Row(), 2));
    g.EndUpdate();
    return r.Ok();
}

void HostLayouts::Record(const ui::TextGrid &special, ui::TextGrid &record) {
    const int rows = special.RowCount();
    record.BeginUpdate();
    // Columns only grow, since special row r maps to record column r.
    record.SetColCount(std::max(record.ColCount(), rows));
    // Captions are written only into an empty record grid; later replies with other names do not
    // change them.
    if (record.Cell(0, 0).isEmpty()) {
        record.SetCell(0, 0, QStringLiteral("序号"));
        for (int r = 1; r < rows; ++r) record.SetCell(r, 0, special.Cell(1, r));
    }
    // The new row is the first from row 1 whose number cell is empty, e.g. rows numbered 1-3 give
    // row 4; the grid grows when that row lies past its end.
    int next = 1;
    while (next < record.RowCount() && !record.Cell(0, next).isEmpty()) ++next;
    record.SetRowCount(std::max(record.RowCount(), next + 1));
    record.SetCell(0, next, QString::number(next));
    for (int r = 1; r < rows; ++r) record.SetCell(r, next, special.Cell(2, r));
    record.EndUpdate();
}

}  // namespace console
