/*
 * Turns device replies into rows of the one grid kGrid and turns button presses into runner
 * scripts or a device-command queue entry. Attach registers the grid decoders on the dispatcher
 * for 0x4200, 0x4300, 0x4100 and 0x4101, and the special-value decoder on the queue decoders.
 * Simple reads are Appended to the runner, while the config-table-then-data sequences Replace its
 * script. Attach must run before any button method, since they all dereference core_ and most use
 * grid_. In the grid, row 1 holds a count or the collector state, and rows 2 onward hold the
 * channel number in column 0 and the value in column 2.
 */
#include "acquisition.h"

#include "channeltablefiles.h"
#include "replyreader.h"
#include "tools/exports.h"
#include "tools/fileoperate.h"
#include "ui/text.h"

namespace console {

namespace {

// Encodes text with ui::ToGbk and writes each resulting byte as two upper-case hex digits; scripts
// and queue entries carry text in their INFO fields this way.
QString CharsHex(const QString &text) { return QString::fromLatin1(ui::ToGbk(text).toHex().toUpper()); }

}  // namespace

// Built once at static initialisation: fifteen entries, 0x81 through 0x8F, the same range
// SubCommand accepts.
const QStringList AcquisitionPage::kSubCommands = [] {
    QStringList l;
    for (int s = 0x81; s <= 0x8F; ++s) l << QStringLiteral("0x") + Hex2(s);
    return l;
}();
const QStringList AcquisitionPage::kSpecialKinds{QT_TRANSLATE_NOOP("console::PageText", "1-温度 DS18B20 序列号"),
                                                 QT_TRANSLATE_NOOP("console::PageText", "2-备用")};

AcquisitionPage::AcquisitionPage(QString programDir, TFileOperate *store)
    : programDir_(std::move(programDir)), store_(store) {}

// Each Register result is ANDed after the call, so a failed registration does not stop the later
// ones; only a missing grid returns early, before anything is registered.
bool AcquisitionPage::Attach(ConsoleCore &core) {
    core_ = &core;
    grid_ = core.state.Grid(kGrid);
    if (!grid_) return false;
    ui::TextGrid *grid = grid_;
    // The width argument is halved into a byte count per value: 0x4200 values take 4/2 = 2 bytes
    // each, and 0x4300 values take 2/2 = 1 byte.
    bool ok = core.dispatcher->Register(0x4200, [grid](const QByteArray &f) {
        return DecodeValues(*grid, f, 4, QStringLiteral("模拟量输入通道数量"));
    });
    ok = core.dispatcher->Register(0x4300, [grid](const QByteArray &f) {
        return DecodeValues(*grid, f, 2, QStringLiteral("开关量输入通道数量"));
    }) && ok;
    // Both integrated codes share one decoder, because main and sub-command data arrive in the
    // same layout.
    for (int w : {0x4100, 0x4101})
        ok = core.dispatcher->Register(w, [grid](const QByteArray &f) { return DecodeIntegratedData(*grid, f); }) && ok;
    // The key 0x15 << 16 is 0x150000, the same code that GetSpecialValue puts on its queue entry;
    // the lambda captures this because it writes a page field.
    ok = core.queueDecoders->Register(0x15u << 16, [this](const QByteArray &b) { return DecodeSpecialValue(b); }) && ok;
    ok = host.Attach(core) && ok;
    return ok;
}

// Value i sits at byte 2 + bytes*i, so with 2-byte values and a count of 3 they are read at 2, 4
// and 6, and go to rows 2 to 4 numbered 1 to 3.
bool AcquisitionPage::DecodeValues(ui::TextGrid &grid, const QByteArray &frame, int width, const QString &countName) {
    ReplyReader r(frame);
    // DATAFLAG, then the count (none in a reply of two bytes or less).
    const int n = r.Info().size() > 4 ? r.Byte(1) : 0;
    if (r.Failed()) return false;
    const int bytes = width / 2;
    grid.BeginUpdate();
    int rows = 0;
    for (int i = 0; i < n; ++i) {
        const int at = 2 + bytes * i;
        // Values stop at CHKSUM whatever the count says: a count is not to
        // be trusted further than the frame reaches.
        if (!r.Has(at, bytes)) break;
        const qint64 value = r.Number(at, bytes);
        // EndUpdate runs before the early return so the update bracket opened above always closes;
        // rows already written stay.
        if (r.Failed()) {
            grid.EndUpdate();
            return false;
        }
        grid.SetRowCount(std::max(grid.RowCount(), i + 3));
        grid.SetCell(0, i + 2, QString::number(i + 1));
        grid.SetCell(2, i + 2, QString::number(value));
        // A unit or type left by an earlier reply would pass for this one's.
        for (int c = 1; c < grid.ColCount(); ++c)
            if (c != 2) grid.SetCell(c, i + 2, QString());
        rows = i + 1;
    }
    // This keeps row 1 present even when the count is 0 and the loop wrote nothing.
    grid.SetRowCount(std::max(grid.RowCount(), 2));
    grid.SetCell(0, 1, QStringLiteral("0"));
    grid.SetCell(1, 1, countName);
    grid.SetCell(2, 1, QString::number(n));
    // Trims the grid to the channels actually read, so rows left from a longer earlier reply go.
    // Row 1 still shows the stated count, which can exceed the rows kept.
    grid.SetRowCount(rows + 2);
    grid.EndUpdate();
    return true;
}

// Layout: state at byte 1, float count at byte 2, 4-byte floats from byte 3, then a byte count and
// that many single bytes. With 2 floats, the floats sit at 3 and 7, the byte count at 11, and the
// bytes start at 12.
bool AcquisitionPage::DecodeIntegratedData(ui::TextGrid &grid, const QByteArray &frame) {
    // DATAFLAG, the collector's state, the float count: a reply without them
    // (or with them not hex) does not read.
    ReplyReader r(frame);
    const int state = r.Byte(1);
    const int floats = r.Byte(2);
    if (r.Failed()) return false;
    grid.BeginUpdate();
    grid.SetRowCount(std::max(grid.RowCount(), 2));
    grid.SetCell(0, 1, QStringLiteral("0"));
    grid.SetCell(1, 1, QStringLiteral("采集器状态"));
    grid.SetCell(2, 1, QString::number(state));
    int row = 1;
    // Advances first and then writes, so the first value lands in row 2, numbered "1"; column 1 is
    // left alone and keeps any names loaded from a channel table.
    auto put = [&](const QString &value) {
        ++row;
        grid.SetRowCount(std::max(grid.RowCount(), row + 1));
        grid.SetCell(0, row, QString::number(row - 1));
        grid.SetCell(2, row, value);
    };
    // Each count is trusted only as far as the frame reaches; a value that
    // is there but not hex fails the reply.
    int at = 3;
    // When the floats are cut short, the byte section's position is unknown, so it is not read at
    // all.
    bool whole = true;
    for (int i = 0; i < floats && r.Ok(); ++i, at += 4) {
        if (!r.Has(at, 4)) {
            whole = false;
            break;
        }
        const double v = r.Float(at);
        if (r.Ok()) put(FloatText(v));
    }
    // The byte section is read only after every float was present and readable and at least one
    // more byte exists for its count.
    if (whole && r.Ok() && r.Has(at)) {
        const int bytes = r.Byte(at++);
        for (int j = 0; j < bytes && r.Has(at); ++j, ++at) {
            const int v = r.Byte(at);
            if (r.Failed()) break;
            put(QString::number(v));
        }
    }
    // Trims to the rows written, dropping leftovers from a longer earlier reply; rows written
    // before a failure stay even when the return is false.
    grid.SetRowCount(row + 1);
    grid.EndUpdate();
    return r.Ok();
}

// Drops the first byte, the kind, and keeps the characters up to the first comma; with no comma,
// the whole rest is kept. Returns 1 for every reply.
int AcquisitionPage::DecodeSpecialValue(const QByteArray &bytes) {
    // INFO: the kind, the value's characters, ",".
    QByteArray value = ReplyReader::FromBytes(bytes).AllBytes().mid(1);
    const qsizetype comma = value.indexOf(',');
    if (comma >= 0) value.truncate(comma);
    edtGetDataValue = ui::FromGbk(value);
    emit changed();
    return 1;
}

// These three use Append, adding to the runner's script, while the table-based reads below use
// Replace.
void AcquisitionPage::GetAnalog() { core_->runner->Append(QStringLiteral("1-1-2-0x4200-获取定点数模拟量数据-;")); }
void AcquisitionPage::GetSwitches() { core_->runner->Append(QStringLiteral("1-1-2-0x4300-获取开关量状态-;")); }
void AcquisitionPage::GetAlarms() { core_->runner->Append(QStringLiteral("1-1-2-0x4400-获取告警状态-;")); }

// Numbers rows 1 to 999 as 0 to 998 and blanks only the listed columns, so a column left out keeps
// its text. GetIntegrated, for example, keeps column 4.
void AcquisitionPage::ClearGrid(const QVector<int> &columns) {
    ui::TextGrid &g = *grid_;
    g.BeginUpdate();
    g.SetRowCount(1000);
    for (int r = 1; r <= 999; ++r) {
        g.SetCell(0, r, QString::number(r - 1));
        for (int c : columns) g.SetCell(c, r, QString());
    }
    g.EndUpdate();
}

// Five fixed steps, then a 0x4100 step whose second field is attemptsOfLast: GetIntegrated passes
// 2 and PollIntegrated passes 255.
QString AcquisitionPage::IntegratedScript(int attemptsOfLast) const {
    return QStringLiteral("1-2-2-0xFC00-获取配置表-0x41-34312C-;"
                          "2-1-1-;"
                          "1-2-2-0xFD10-块获取配置表-0x41-29FF-;"
                          "3-1-;"
                          "4-2-;") +
           QStringLiteral("1-%1-2-0x4100-获取综合数据-;").arg(attemptsOfLast);
}

void AcquisitionPage::GetIntegrated() {
    ClearGrid({1, 2, 3, 5});
    core_->runner->Replace(IntegratedScript(2));
}

void AcquisitionPage::PollIntegrated() {
    ClearGrid({1, 2, 3});
    core_->runner->Replace(IntegratedScript(255));
}

// ReadNumber failure and an out-of-range value get different messages. Returning 0 as the refusal
// is unambiguous, because valid values start at 0x81.
int AcquisitionPage::SubCommand() {
    qint64 v = 0;
    if (!ReadNumber(suiComboBox1.trimmed(), v)) {
        core_->Prompts().Message(tr("请正确填写"));
        return 0;
    }
    if (v < 0x81 || v > 0x8F) {
        core_->Prompts().Message(tr("请正确选择"));
        return 0;
    }
    return static_cast<int>(v);
}

// nn is the combo text as typed (trimmed), and t is CharsHex of Hex2(sub) followed by a comma;
// both fill the 0xFC00 and 0xFD10 steps.
void AcquisitionPage::GetSubTable() {
    const int sub = SubCommand();
    if (sub == 0) return;
    const QString nn = suiComboBox1.trimmed();
    const QString t = CharsHex(Hex2(sub) + QLatin1Char(','));
    ClearGrid({1, 2, 3});
    core_->runner->Replace(QStringLiteral("1-1-2-0xFC00-获取配置表-") + nn + QLatin1Char('-') + t +
                           QStringLiteral("-;2-1-1-;1-1-2-0xFD10-块获取配置表-") + nn + QLatin1Char('-') + t +
                           QStringLiteral("-;3-1-;4-2-;"));
}

void AcquisitionPage::GetSubData() {
    const int sub = SubCommand();
    if (sub == 0) return;
    // arg writes sub in decimal, so a choice of 0x81 puts "129" into the step.
    core_->runner->Replace(QStringLiteral("1-1-2-0x4101-获取次命令数据-%1-;").arg(sub));
}

void AcquisitionPage::ToggleProfessional() {
    basicButtonsVisible = !basicButtonsVisible;
    // The caption names what the next press does: "返回" while the basic buttons show.
    professionalCaption = basicButtonsVisible ? tr("返回") : tr("专业功能");
    emit changed();
}

void AcquisitionPage::SaveExcel() {
    // With no store, which is the constructor's default, the button does nothing.
    if (store_) ExportGridToWorkbook(*store_, core_->Prompts(), *grid_, 1, 1, true);
}

void AcquisitionPage::LoadChannelTable() {
    // Row r is named r - 1, the same numbering ClearGrid writes, so row 1 matches "0".
    ChannelTableFiles(programDir_, core_->Prompts()).LoadGrid(*grid_, [](int row) { return QString::number(row - 1); });
}

void AcquisitionPage::SaveChannelTable() { ChannelTableFiles(programDir_, core_->Prompts()).SaveAcquisitionGrid(*grid_); }

void AcquisitionPage::GetSpecialValue() {
    // The kind number is the text before the first '-' of the choice, so "1-…" gives 1; it must
    // fit one byte for Hex2.
    const QString kind = cbbGetDataType.section(QLatin1Char('-'), 0, 0).trimmed();
    bool ok = false;
    const int number = kind.toInt(&ok, 10);
    if (!ok || number < 0 || number > 255) {
        core_->Prompts().Message(tr("请正确选择"));
        return;
    }
    // A value left from an earlier read would pass for this one's answer.
    edtGetDataValue.clear();
    emit changed();
    TCommonDebug &q = *core_->queue;
    // Clearing the queue first makes this entry the only one that runs.
    q.Clear();
    TSOrder e;
    e.code = 0x15u << 16;
    e.attempts = 1;
    // INFO is the kind byte, then the channel text hex-encoded by CharsHex, then a fixed two-digit
    // suffix.
    e.info = Hex2(number) + CharsHex(edtGetDataChannel) + QStringLiteral("2C");
    e.onResult0 = 0;
    e.onResult1 = 0;
    e.onExhausted = 0;
    q.entries.push_back(e);
    q.Start();
}

// There are two tabs in kCollectionGroup, and only the first shows kGrid. The grid has six headers
// with six matching column widths.
PageDescriptor AcquisitionPage::Descriptor() {
    PageDescriptor d;
    d.name = QStringLiteral("采集信息");
    d.tabs = {{21, kCollectionGroup, QT_TRANSLATE_NOOP("console::PageText", "基本命令 "), {kGrid}},
              {24, kCollectionGroup, QT_TRANSLATE_NOOP("console::PageText", "获取专用数据  "), {}}};
    d.grids = {{kGrid,
                {QT_TRANSLATE_NOOP("console::PageText", "通道号"),
                 QT_TRANSLATE_NOOP("console::PageText", "原始名称"), QT_TRANSLATE_NOOP("console::PageText", "数值"),
                 QT_TRANSLATE_NOOP("console::PageText", "单位"),
                 QT_TRANSLATE_NOOP("console::PageText", "实际名称"),
                 QT_TRANSLATE_NOOP("console::PageText", "数据类型")},
                {50, 130, 90, 90, 130, 60},
                2}};
    d.make = [](const PageEnv &e) { return std::make_unique<AcquisitionPage>(e.programDir, &e.store); };
    return d;
}

}  // namespace console
