/*
 * Turns a record grid into a plot::RecordTable and wires that table to a RecordsPanel. RecordsOf
 * finds the time columns and keeps every other column after column 0 that has a name or a value.
 * It makes a column a switch when all its filled cells are two-digit hex. It then reads each
 * numbered row into a time in epoch milliseconds and one value per channel, with NaN for anything
 * unreadable. Make gives the panel a closure that re-runs RecordsOf, and calls Changed on every
 * model change signal.
 */
#include "historyplot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

#include "historyrecord.h"
#include "recordspanel.h"

namespace console {

namespace {

double TimeOf(const ui::TextGrid &g, int row, const history::ReadableColumns &c) {
    // With no time columns found, every row's time is NaN.
    if (c.timeFirst < 0) return std::nan("");
    int parts[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < c.timeCount; ++i) {
        bool ok = false;
        const double v = g.Cell(c.timeFirst + i, row).trimmed().toDouble(&ok);
        // Each part must be a whole number from 0 to 9999. Parts past timeCount stay 0, so a grid
        // with only 年 月 日 lands at midnight.
        if (!ok || v < 0 || v > 9999 || v != std::floor(v)) return std::nan("");
        parts[i] = static_cast<int>(v);
    }
    // A year's record has no month or day, a month's no day.
    const QDate date(parts[0], std::max(parts[1], 1), std::max(parts[2], 1));
    const QTime time(parts[3], parts[4], parts[5]);
    if (!date.isValid() || !time.isValid()) return std::nan("");
    // QDateTime built from a date and a time is local time.
    return static_cast<double>(QDateTime(date, time).toMSecsSinceEpoch());
}

bool StateByte(const QString &cell) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{2}$"));
    return hex.match(cell).hasMatch();
}

}  // namespace

plot::RecordTable RecordsOf(const ui::TextGrid &g) {
    plot::RecordTable t;
    const history::ReadableColumns c = history::FindReadableColumns(g.Row(0));
    QList<int> columns;
    for (int col = 1; col < g.ColCount(); ++col) {
        if (c.timeFirst >= 0 && col >= c.timeFirst && col < c.timeFirst + c.timeCount) continue;
        columns << col;
    }
    // Rows from 1 that carry a record number; "清除" leaves one empty row.
    QList<int> rows;
    for (int r = 1; r < g.RowCount(); ++r)
        if (!g.Cell(0, r).trimmed().isEmpty()) rows << r;
    // A column neither named nor filled is no channel (the empty grid).
    columns.removeIf([&](int col) {
        if (!g.Cell(col, 0).trimmed().isEmpty()) return false;
        for (int r : rows)
            if (!g.Cell(col, r).trimmed().isEmpty()) return false;
        return true;
    });
    for (int col : columns) {
        // A column with no rows counts as Analog. Empty cells don't break a switch column, so
        // "0A", "", "1F" is still a switch.
        bool states = !rows.isEmpty();
        for (int r : rows) {
            const QString cell = g.Cell(col, r).trimmed();
            if (!cell.isEmpty() && !StateByte(cell)) states = false;
        }
        QString name = g.Cell(col, 0).trimmed();
        // Records read before their names came.
        if (name.isEmpty()) name = QCoreApplication::translate("console::HistoryPlot", "第%1列").arg(col);
        t.channels.push_back({name.toStdString(), std::string(),
                              states ? plot::Kind::Switch : plot::Kind::Analog});
    }
    for (int r : rows) {
        t.times.push_back(TimeOf(g, r, c));
        std::vector<double> values;
        for (size_t i = 0; i < static_cast<size_t>(columns.size()); ++i) {
            const QString cell = g.Cell(columns[static_cast<qsizetype>(i)], r).trimmed();
            bool ok = false;
            // Switch cells parse as hex ("1F" gives 31); analog cells parse as decimal.
            const double v = t.channels[i].kind == plot::Kind::Switch ? cell.toInt(&ok, 16) : cell.toDouble(&ok);
            // A failed or infinite parse becomes NaN, so each row keeps exactly one value per
            // channel, in channel order.
            values.push_back(ok && std::isfinite(v) ? v : std::nan(""));
        }
        t.values.push_back(std::move(values));
    }
    return t;
}

namespace {

plot::RecordsPanel *Make(plot::RecordsPanel::Style style, ui::TextGrid &grid, ui::IPrompts &prompts,
                         const ui::TimerFactory &timers) {
    // The closure holds the grid by reference, so the grid must outlive the panel.
    auto *panel = new plot::RecordsPanel(style, [&grid] { return RecordsOf(grid); }, prompts, timers);
    auto changed = [panel] { panel->Changed(); };
    // The panel is the connection context, so these calls stop once the panel is destroyed.
    // Appended records arrive through rowsInserted.
    QObject::connect(&grid, &QAbstractItemModel::dataChanged, panel, changed);
    QObject::connect(&grid, &QAbstractItemModel::modelReset, panel, changed);
    QObject::connect(&grid, &QAbstractItemModel::rowsInserted, panel, changed);
    QObject::connect(&grid, &QAbstractItemModel::rowsRemoved, panel, changed);
    QObject::connect(&grid, &QAbstractItemModel::columnsInserted, panel, changed);
    return panel;
}

}  // namespace

plot::RecordsPanel *MakeHistoryPlot(ui::TextGrid &records, ui::IPrompts &prompts, const ui::TimerFactory &timers) {
    auto *panel = Make(plot::RecordsPanel::Style::Lines, records, prompts, timers);
    panel->setObjectName(QStringLiteral("historyPlot"));
    return panel;
}

plot::RecordsPanel *MakePowerPlot(ui::TextGrid &power, ui::IPrompts &prompts, const ui::TimerFactory &timers) {
    auto *panel = Make(plot::RecordsPanel::Style::Bars, power, prompts, timers);
    panel->setObjectName(QStringLiteral("powerPlot"));
    return panel;
}

}  // namespace console
