// The tickable channel list beside a plot, shared by the live and the
// records panels.
#pragma once
#include <QList>
#include <QStringList>

class QListWidget;

namespace plot {

// Sorted, each once.
QList<int> Normalized(QList<int> channels);
// One checkable row per label, ticked when wanted; rows past the labels go.
void FillChannelList(QListWidget &list, const QStringList &labels, const QList<int> &wanted);
// What the user ticks; channels not listed now (fewer rows for a while)
// keep their tick. Sorted.
QList<int> TickedChannels(const QListWidget &list, const QList<int> &wanted);

}  // namespace plot
