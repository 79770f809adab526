/*
 * Turns rows of a live text grid into plot series. Choose maps ticked rows to store series by
 * position, Take appends one point per chosen row at the injected clock's time, and Relabel
 * refreshes names, units and kinds without touching points. Store series i stands for grid row
 * firstRow + chosen_[i], as set up by Choose clearing and refilling the store. Grid model signals
 * are relayed as channelsChanged so the owner can call Channels again.
 */
#include "plot/gridsampler.h"

#include <cmath>

namespace plot {

GridSampler::GridSampler(SeriesStore &store, ui::TextGrid &grid, GridColumns columns, std::function<double()> nowMs)
    : store_(store), grid_(grid), c_(columns), now_(std::move(nowMs)) {
    connect(&grid_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &) {
        // An edit in any column up to the name columns may rename a row. In filledOnly mode any
        // edit may extend the filled rows, so every change is relayed.
        if (from.column() <= std::max(c_.name, c_.altName) || c_.filledOnly) emit channelsChanged();
    });
    connect(&grid_, &QAbstractItemModel::modelReset, this, &GridSampler::channelsChanged);
    connect(&grid_, &QAbstractItemModel::rowsInserted, this, &GridSampler::channelsChanged);
    connect(&grid_, &QAbstractItemModel::rowsRemoved, this, &GridSampler::channelsChanged);
}

QString GridSampler::NameOf(int row) const {
    const QString alt = c_.altName >= 0 ? grid_.Cell(c_.altName, row).trimmed() : QString();
    const QString name = alt.isEmpty() ? grid_.Cell(c_.name, row).trimmed() : alt;
    // With no name in either column, the label comes from column 0, e.g. "通道3".
    return name.isEmpty() ? tr("通道%1").arg(grid_.Cell(0, row).trimmed()) : name;
}

int GridSampler::EndRow() const {
    if (!c_.filledOnly) return grid_.RowCount();
    // Rows once filled stay: a grid emptied before each request would
    // otherwise empty the list as often.
    int end = grid_.RowCount();
    while (end > std::max(c_.firstRow, filledEnd_) && grid_.Cell(c_.value, end - 1).trimmed().isEmpty()) --end;
    // min keeps the remembered end inside a grid that has since lost rows.
    filledEnd_ = std::min(end, grid_.RowCount());
    return filledEnd_;
}

QStringList GridSampler::Channels() const {
    QStringList labels;
    for (int row = c_.firstRow, end = EndRow(); row < end; ++row) {
        const QString unit = c_.unit >= 0 ? grid_.Cell(c_.unit, row).trimmed() : QString();
        labels << (unit.isEmpty() ? NameOf(row) : NameOf(row) + QStringLiteral("(") + unit + QStringLiteral(")"));
    }
    return labels;
}

Kind GridSampler::KindOf(const QString &name, const QString &type) {
    for (const QString &word : {QStringLiteral("开关"), QStringLiteral("状态"), QStringLiteral("告警")})
        if (type.contains(word) || name.contains(word)) return Kind::Switch;
    return Kind::Analog;
}

SeriesInfo GridSampler::InfoOf(int row) const {
    const QString name = NameOf(row);
    const QString unit = c_.unit >= 0 ? grid_.Cell(c_.unit, row).trimmed() : QString();
    const QString type = c_.type >= 0 ? grid_.Cell(c_.type, row) : QString();
    return {name.toStdString(), unit.toStdString(), KindOf(name, type)};
}

void GridSampler::Choose(const QList<int> &channels) {
    chosen_ = channels;
    store_.Clear();
    // Channel numbers are offsets from firstRow, and the series are added in the order given.
    for (int ch : chosen_) store_.Add(InfoOf(c_.firstRow + ch));
}

bool GridSampler::Relabel() {
    bool changed = false;
    // The loop stops at the shorter of the chosen list and the store's series.
    for (int i = 0; i < chosen_.size() && i < store_.Count(); ++i) {
        const SeriesInfo now = InfoOf(c_.firstRow + chosen_[i]);
        const SeriesInfo &was = store_.Info(i);
        // Kind is compared too, so a type text that becomes a switch word turns the series into a
        // switch.
        if (now.name == was.name && now.unit == was.unit && now.kind == was.kind) continue;
        store_.SetInfo(i, now);
        changed = true;
    }
    return changed;
}

void GridSampler::Sample() { Take(true); }
void GridSampler::Rejected() { Take(false); }

void GridSampler::Take(bool accepted) {
    // With nothing chosen, no point is appended and sampled is not emitted.
    if (chosen_.isEmpty()) return;
    const double t = now_();
    for (int i = 0; i < chosen_.size(); ++i) {
        bool ok = false;
        const double v = grid_.Cell(c_.value, c_.firstRow + chosen_[i]).trimmed().toDouble(&ok);
        // All chosen rows share one timestamp. A rejected poll, text that is not a number, or an
        // infinite value becomes a NaN gap, not a zero.
        store_.Append(i, t, accepted && ok && std::isfinite(v) ? v : std::nan(""));
    }
    emit sampled();
}

}  // namespace plot
