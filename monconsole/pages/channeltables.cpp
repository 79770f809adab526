/*
 * Implements the channel-ID tab. The source grid is filled from a channel-ID workbook under
 * Config, and a filter list is built from source rows. The target grid is composed row by row,
 * with an optional sub-device prefix on each ID. The target is kept in the file store's parameter
 * list or in workbooks through ChannelTableFiles, and source rows go to the ChannelName section of
 * Config.ini. Attach must run first, because the other methods dereference in_, out_, prompts_ and
 * state_. targetRow_ is the insertion point shared by inserts, row deletion and SetTargetRow.
 */
#include "channeltables.h"

#include <QDir>
#include <QFileInfo>

#include "channelnames.h"
#include "tools/fileoperate.h"
#include "kit/inifile.h"

namespace console {

ChannelTablesPage::ChannelTablesPage(QString programDir, TFileOperate &store)
    : programDir_(std::move(programDir)), store_(store) {}

// state_ and prompts_ are set even when a grid is missing; false then tells the caller the page
// cannot work.
bool ChannelTablesPage::Attach(ConsoleCore &core) {
    state_ = &core.state;
    prompts_ = &core.Prompts();
    in_ = core.state.Grid(kSourceGrid);
    out_ = core.state.Grid(kTargetGrid);
    if (!in_ || !out_) return false;
    // Only the source grid is edited in place.
    in_->SetEditableColumns({0, 1, 2, 3});
    return true;
}

void ChannelTablesPage::Say(const QString &text) { prompts_->Message(text); }

// Labels count from 0 at row 1, so row 3 reads "序号 2", the same as the labels LoadWorkbook writes.
void ChannelTablesPage::NumberRow(ui::TextGrid &g, int row) const {
    g.SetCell(0, row, QStringLiteral("序号 %1").arg(row - 1));
}

void ChannelTablesPage::SetTargetRow(int row) {
    // Clamped to the data rows 1 .. RowCount-1; a grid with only a header keeps 1. The signal
    // fires only on a real change.
    row = std::clamp(row, 1, std::max(1, out_->RowCount() - 1));
    if (row == targetRow_) return;
    targetRow_ = row;
    emit targetRowChanged();
}

QString ChannelTablesPage::ChannelWorkbookPath() const {
    const QDir dir(programDir_);
    return FirstExisting({dir.filePath(QStringLiteral("Config/通道号ID配置表.xls")),
                          dir.filePath(QStringLiteral("Config/通道号ID配置表.xlsx"))});
}

// The stream-file workbook is listed first into streamSheets. Its failure only goes to the memo
// and never stops the channel workbook. byUser decides between a dialog and the memo line. Sheet 1
// is then loaded, matching the first entry ListSheets selects.
void ChannelTablesPage::LoadChannelWorkbook(bool byUser) {
    const QDir dir(programDir_);
    QString error;
    const QString stream = FirstExisting({dir.filePath(QStringLiteral("Config/流文件结构.xls")),
                                          dir.filePath(QStringLiteral("Config/流文件结构.xlsx"))});
    if (!stream.isEmpty() && !ListSheets(stream, streamSheets, &error)) state_->AppendInfoLine(error);

    const QString path = ChannelWorkbookPath();
    if (path.isEmpty()) {
        const QString missing = tr("找不到通道ID配置表：%1").arg(QStringLiteral("Config/通道号ID配置表.xls(x)"));
        if (byUser) Say(missing);
        else state_->AppendInfoLine(missing);
        return;
    }
    if (!ListSheets(path, sheets, &error)) {
        if (byUser) Say(error);
        else state_->AppendInfoLine(error);
        return;
    }
    emit sheetsChanged();
    LoadSheet(1);
}

// An index outside the list is ignored. The index counts from 0 and LoadSheet from 1.
void ChannelTablesPage::ChooseSheet(int index) {
    if (index < 0 || index >= sheets.items.size()) return;
    sheets.current = index;
    emit sheetsChanged();
    LoadSheet(index + 1);
}

// Data starts at sheet row 4. error stays empty when no workbook was found, and that picks the
// generic message.
void ChannelTablesPage::LoadSheet(int sheet) {
    const QString path = ChannelWorkbookPath();
    QString error;
    // Sheet columns A, C, B, E: sequence, name, ID, unit.
    if (path.isEmpty() || !LoadSheetIntoGrid(path, sheet, 4, {1, 3, 2, 5}, *in_, &error))
        Say(error.isEmpty() ? tr("找不到通道ID配置表") : error);
}

// Row 0 is the header and is ignored.
void ChannelTablesPage::SourceClicked(int row) {
    if (row < 1) return;
    filterText = in_->Cell(1, row);
    emit boxesChanged();
}

// The flag is reset so each double click can report a wrong sub-device box again.
void ChannelTablesPage::SourceDoubleClicked(int row) {
    if (row < 1) return;
    badBoxSaid_ = false;
    InsertIntoTarget(in_->Cell(1, row), in_->Cell(2, row), in_->Cell(3, row));
}

// For box "3" and source "10101" the result is "03" + "0" + "10101" = "03010101"; box "255" gives
// the prefix "FF". A box of spaces only means sub-device 0. A source longer than six digits is not
// cut. A box holding "256" or "a" gives nullopt.
std::optional<QString> ChannelTablesPage::FullChannelId(const QString &subDeviceBox, const QString &sourceId) {
    const QString id = sourceId.trimmed();
    if (subDeviceBox.isEmpty()) return id;
    const QString t = subDeviceBox.trimmed();
    int sub = 0;
    if (!t.isEmpty()) {
        bool ok = false;
        sub = t.toInt(&ok, 10);
        if (!ok || sub < 0 || sub > 255) return std::nullopt;
    }
    // Six digits under the sub-device byte, whatever the source's length.
    return QStringLiteral("%1").arg(sub, 2, 16, QLatin1Char('0')).toUpper() +
           (id.size() < 6 ? QString(6 - id.size(), QLatin1Char('0')) : QString()) + id;
}

// A row counts as filled only when both name and ID are set. A half-filled row at the insertion
// point is overwritten.
bool ChannelTablesPage::RowFilled(int row) const {
    return !out_->Cell(1, row).isEmpty() && !out_->Cell(2, row).isEmpty();
}

bool ChannelTablesPage::InsertIntoTarget(const QString &name, const QString &id, const QString &unit) {
    if (name.trimmed().isEmpty() || id.trimmed().isEmpty()) return false;
    const std::optional<QString> full = FullChannelId(subDevice, id);
    if (!full) {
        if (!badBoxSaid_) Say(tr("添加子设备编号应为0～255的十进制数：%1").arg(subDevice.trimmed()));
        badBoxSaid_ = true;
        return false;
    }
    ui::TextGrid &g = *out_;
    // Clamped again, because the grid may have shrunk since targetRow_ was set.
    const int t = std::clamp(targetRow_, 1, std::max(1, g.RowCount() - 1));
    g.BeginUpdate();
    if (g.RowCount() < 2) g.SetRowCount(2);
    // The first row below t with both name and ID empty is found, or a new numbered row is added
    // past the end. Rows t .. free-1 then move down one in columns 1-3; labels stay. With t = 2,
    // rows 2-3 filled and row 4 empty: row 3 moves to 4, row 2 to 3, and the new channel takes row
    // 2.
    if (RowFilled(t)) {
        int free = t + 1;
        while (free < g.RowCount() && !(g.Cell(1, free).isEmpty() && g.Cell(2, free).isEmpty())) ++free;
        if (free >= g.RowCount()) {
            g.SetRowCount(free + 1);
            NumberRow(g, free);
        }
        for (int r = free; r > t; --r)
            for (int c = 1; c <= 3; ++c) g.SetCell(c, r, g.Cell(c, r - 1));
    }
    g.SetCell(1, t, name.trimmed());
    g.SetCell(2, t, *full);
    g.SetCell(3, t, unit.trimmed());
    // A row is always kept below the insert, so the next insert has a place.
    if (t + 1 >= g.RowCount()) {
        g.SetRowCount(t + 2);
        NumberRow(g, t + 1);
    }
    g.EndUpdate();
    // The next insert goes below this one, so a batch keeps its order.
    targetRow_ = t + 1;
    emit targetRowChanged();
    return true;
}

// Empty filter text leaves the list as it was. Matching is a case-sensitive substring of the name,
// and rows without an ID are skipped. Entries are overwritten in place and the rest trimmed by
// resize.
void ChannelTablesPage::Filter() {
    const QString text = filterText.trimmed();
    if (text.isEmpty()) return;
    size_t n = 0;
    for (int r = 1; r < in_->RowCount(); ++r) {
        const QString name = in_->Cell(1, r);
        const QString id = in_->Cell(2, r);
        if (!name.contains(text) || id.isEmpty()) continue;
        // A new match starts unchecked: a check stays with the channel it was given to.
        FilterItem item{name, id, in_->Cell(3, r), false};
        if (n < filtered_.size()) filtered_[n] = item;
        else filtered_.push_back(item);
        ++n;
    }
    filtered_.resize(n);
    emit filterChanged();
}

void ChannelTablesPage::CheckAll(bool on) {
    for (FilterItem &i : filtered_) i.checked = on;
    emit filterChanged();
}

// An index outside the list is ignored; no filterChanged is emitted.
void ChannelTablesPage::SetChecked(int item, bool on) {
    if (item >= 0 && item < static_cast<int>(filtered_.size())) filtered_[static_cast<size_t>(item)].checked = on;
}

// Inserts follow list order, and each advances targetRow_, so the checked channels land on
// consecutive rows. A wrong sub-device box is reported once for the whole batch.
void ChannelTablesPage::InsertChecked() {
    badBoxSaid_ = false;
    for (const FilterItem &i : filtered_)
        if (i.checked) InsertIntoTarget(i.name, i.id, i.unit);
}

// Writes only when the section's Enabled key reads "1". Every source row with both name and ID
// goes in, and the file is saved once at the end.
void ChannelTablesPage::WriteIni() {
    ChannelNameLookup names(programDir_);
    kit::IniFile ini(names.ConfigPath().toStdString());
    if (!ini.Exists()) {
        Say(ChannelNameLookup::MissingConfig());
        return;
    }
    if (QString::fromStdString(ini.Read("ChannelName", "Enabled")).trimmed() != QLatin1String("1")) {
        Say(tr("没有开启"));
        return;
    }
    for (int r = 1; r < in_->RowCount(); ++r) {
        const QString name = in_->Cell(1, r).trimmed();
        QString id = in_->Cell(2, r).trimmed();
        if (name.isEmpty() || id.isEmpty()) continue;
        // Only the first backslash is removed: "03\10101" becomes "0310101", whose key is
        // "310101". An ID that is not hex is written under the text as typed.
        const qsizetype slash = id.indexOf(QLatin1Char('\\'));
        if (slash >= 0) id.remove(slash, 1);
        // Written under the key the lookup reads, so "010101" is found as "10101".
        const QString key = ChannelNameKey(id);
        ini.Write("ChannelName", (key.isEmpty() ? id : key).toStdString(),
                  JoinChannelValue(name, in_->Cell(3, r).trimmed()).toStdString());
    }
    if (!ini.Save()) {
        Say(tr("写入失败：%1").arg(QString::fromStdString(ini.Error())));
        return;
    }
    Say(tr("完成"));
}

// When the store loads nothing, the grid is left as it was. Otherwise the grid grows to hold every
// entry but never shrinks. Columns 1-3 of all rows are cleared first, so rows past the list's end
// are blank; labels stay.
void ChannelTablesPage::LoadDatabase() {
    if (!store_.LoadParameterFile()) return;
    const TParameterDataList &rows = store_.Parameters();
    ui::TextGrid &g = *out_;
    g.BeginUpdate();
    g.SetRowCount(std::max(g.RowCount(), static_cast<int>(rows.Count()) + 1));
    for (int r = 1; r < g.RowCount(); ++r)
        for (int c = 1; c <= 3; ++c) g.SetCell(c, r, QString());
    for (int k = 0; k < rows.Count(); ++k) {
        const TParameterData &p = *rows.Item(k);
        g.SetCell(1, k + 1, p.Parameter1.trimmed());
        g.SetCell(2, k + 1, p.Parameter2.trimmed());
        g.SetCell(3, k + 1, p.Parameter3.trimmed());
    }
    g.EndUpdate();
}

// The store's list is replaced whether or not SaveParameterFileAs succeeds. Rows stop at the first
// one whose name and ID are both empty, so rows after a gap are not saved. Values are stored
// untrimmed.
void ChannelTablesPage::SaveDatabase() {
    TParameterDataList &rows = store_.Parameters();
    rows.Clear();
    for (int r = 1; r < out_->RowCount(); ++r) {
        if (out_->Cell(1, r).isEmpty() && out_->Cell(2, r).isEmpty()) break;
        TParameterData &p = *rows.Add();
        p.Parameter1 = out_->Cell(1, r);
        p.Parameter2 = out_->Cell(2, r);
        p.Parameter3 = out_->Cell(3, r);
    }
    if (store_.SaveParameterFileAs()) Say(tr("保存成功！"));
}

void ChannelTablesPage::LoadWorkbook() {
    ChannelTableFiles files(programDir_, *prompts_);
    files.LoadGrid(*out_, [](int r) { return QStringLiteral("序号 %1").arg(r - 1); });
}

// Uses template 2 with no ChannelName column. The result is not checked here, because
// ChannelTableFiles shows its own failures.
void ChannelTablesPage::SaveWorkbook() {
    ChannelTableFiles files(programDir_, *prompts_);
    files.SaveGrid(*out_, 2, -1);
}

// Only rows below 1000 are cleared, in columns 1-3; labels and the row count stay.
void ChannelTablesPage::ClearTarget() {
    out_->BeginUpdate();
    for (int r = 1; r < std::min(out_->RowCount(), 1000); ++r)
        for (int c = 1; c <= 3; ++c) out_->SetCell(c, r, QString());
    out_->EndUpdate();
}

// Rows below move up one and the last row is emptied. The row count and targetRow_ do not change.
void ChannelTablesPage::DeleteTargetRow() {
    ui::TextGrid &g = *out_;
    const int t = targetRow_;
    if (t < 1 || t >= g.RowCount()) return;
    g.BeginUpdate();
    for (int r = t; r + 1 < g.RowCount(); ++r)
        for (int c = 1; c <= 3; ++c) g.SetCell(c, r, g.Cell(c, r + 1));
    for (int c = 1; c <= 3; ++c) g.SetCell(c, g.RowCount() - 1, QString());
    g.EndUpdate();
}

// Both grids share the same four captions and widths and a 1000-row size.
PageDescriptor ChannelTablesPage::Descriptor() {
    PageDescriptor d;
    d.name = QStringLiteral("通道号与通道名");
    d.tabs = {{92, kToolsGroup, QT_TRANSLATE_NOOP("console::PageText", "通道号与通道名"), {kSourceGrid, kTargetGrid}}};
    for (const QString &name : {kSourceGrid, kTargetGrid})
        d.grids.push_back({name,
                           {QT_TRANSLATE_NOOP("console::PageText", "序号"),
                            QT_TRANSLATE_NOOP("console::PageText", "通道名"),
                            QT_TRANSLATE_NOOP("console::PageText", "通道ID"),
                            QT_TRANSLATE_NOOP("console::PageText", "单位")},
                           {50, 150, 80, 50},
                           1000,
                           0});
    d.make = [](const PageEnv &e) { return std::make_unique<ChannelTablesPage>(e.programDir, e.store); };
    return d;
}

}  // namespace console
