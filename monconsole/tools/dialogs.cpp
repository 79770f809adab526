/*
 * Holds the state of two modal dialogs, which their windows read, plus callbacks (showModal,
 * close) that the windows fill in. TFormExcelList::Show runs Prepare and then the modal loop. In
 * mode 2001, Prepare places the dialog relative to the main window and fills the grid from
 * Config.ini, and a double-click stores the picked channel. TfrmChannel keeps captions and ticks,
 * and Confirm writes them into the flags vector the caller owns.
 */
#include "tools/dialogs.h"

#include "kit/inicount.h"
#include "kit/inifile.h"

namespace console {

TFormExcelList::TFormExcelList(QString configIni) : configIni_(std::move(configIni)) {}

void TFormExcelList::Prepare(int mainLeft, int mainTop) {
    // Any other mode leaves the caption, geometry and grid as they were.
    if (mode != 2001) return;
    caption = tr("遥控选择");
    height = 300;
    width = 400;
    left = mainLeft + 400;
    top = mainTop + 220;
    grid.BeginUpdate();
    grid.SetColCount(2);
    grid.SetRowCount(2);
    grid.SetCell(0, 0, tr("通道"));
    grid.SetCell(1, 0, tr("含义"));
    grid.SetCell(0, 1, QString());
    grid.SetCell(1, 1, QString());
    columnWidths = {30, 300};
    kit::IniFile ini(configIni_.toStdString());
    warning.clear();
    if (ini.Exists()) {
        // The count is capped at kMaxChannels; the reason for any adjustment is kept in warning.
        const kit::IniCount c = kit::ReadIniCount(ini, configIni_.toStdString(), "rzstrngrdControl", "Count", kMaxChannels);
        warning = QString::fromStdString(c.error);
        const int n = c.value;
        // A grid always keeps one row under its header.
        grid.SetRowCount(std::max(2, n + 1));
        for (int k = 1; k <= n; ++k) {
            const QString entry = QString::fromStdString(ini.Read("rzstrngrdControl", std::to_string(k)));
            // "3--Pump" splits into channel "3" and meaning "Pump"; an entry without "--" goes
            // whole into column 0.
            const qsizetype at = entry.indexOf(QStringLiteral("--"));
            grid.SetCell(0, k, at < 0 ? entry : entry.left(at));
            grid.SetCell(1, k, at < 0 ? QString() : entry.mid(at + 2));
        }
    }
    grid.EndUpdate();
}

void TFormExcelList::Show(int mainLeft, int mainTop) {
    Prepare(mainLeft, mainTop);
    if (showModal) showModal();
}

void TFormExcelList::GridDoubleClick(int row) {
    // Header rows and rows out of range are ignored, so result keeps the value the caller preset.
    if (row < grid.FixedRows() || row >= grid.RowCount()) return;
    result = grid.Cell(0, row);
    if (close) close();
}

void TfrmChannel::SelectAll() { ticks.fill(true); }
void TfrmChannel::ClearAll() { ticks.fill(false); }

void TfrmChannel::Confirm() {
    if (flags_) {
        std::vector<uint8_t> &f = *flags_;
        for (int i = 0; i < ticks.size(); ++i) {
            // ticks[i] maps to flags[i + 1], and the vector grows with zeros as needed. Element 0
            // is set only when a value changes and is never cleared here; with no flags vector,
            // the ticks stay local.
            const size_t at = static_cast<size_t>(i) + 1;
            if (at >= f.size()) f.resize(at + 1, 0);
            const uint8_t want = ticks[i] ? 1 : 0;
            if (f[at] != want) {
                f[at] = want;
                f[0] = 1;
            }
        }
    }
    if (close) close();
}

}  // namespace console
