// The plots of the history pages: the kept records against their record
// time, and the power records' sums per hour, day or month.
#pragma once
#include <QWidget>

#include "plot/records.h"
#include "ui/prompts.h"
#include "ui/textgrid.h"
#include "ui/timer.h"

namespace plot {
class RecordsPanel;
}

namespace console {

// A record grid (header row: 序号, channel names, 年 月 日 [时 分 秒]) as
// a table over time. A year's power records carry month 0 day 0 and a
// month's day 0: they stand at the first of it. Every column but 序号 and
// the time is a channel; one holding only two-digit hex is a state byte
// (a switch), read as hex.
plot::RecordTable RecordsOf(const ui::TextGrid &grid);

// Reads the grid again whenever it changes (once the changes settle).
plot::RecordsPanel *MakeHistoryPlot(ui::TextGrid &records, ui::IPrompts &prompts,
                                    const ui::TimerFactory &timers = ui::QtTimerFactory());
plot::RecordsPanel *MakePowerPlot(ui::TextGrid &power, ui::IPrompts &prompts,
                                  const ui::TimerFactory &timers = ui::QtTimerFactory());

}  // namespace console
