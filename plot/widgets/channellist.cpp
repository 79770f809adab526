/*
 * Keeps a QListWidget of checkable channel rows in step with a label list and reads the ticks
 * back, keeping ticks for channels that have no row yet.
 */
#include "channellist.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <algorithm>

namespace plot {

QList<int> Normalized(QList<int> channels) {
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    return channels;
}

void FillChannelList(QListWidget &list, const QStringList &labels, const QList<int> &wanted) {
    // Blocks itemChanged while rows are filled, so listeners don't read a half-filled list as the
    // user's choice.
    const QSignalBlocker block(&list);
    for (int i = 0; i < labels.size(); ++i) {
        QListWidgetItem *item = list.item(i);
        if (!item) {
            item = new QListWidgetItem(&list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        }
        item->setText(labels[i]);
        item->setCheckState(wanted.contains(i) ? Qt::Checked : Qt::Unchecked);
    }
    while (list.count() > labels.size()) delete list.takeItem(list.count() - 1);
}

QList<int> TickedChannels(const QListWidget &list, const QList<int> &wanted) {
    QList<int> chosen;
    // For example, wanted {1, 5} and three rows with 1 and 2 ticked give {1, 2, 5}.
    for (int i : wanted)
        if (i >= list.count()) chosen << i;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->checkState() == Qt::Checked) chosen << i;
    return Normalized(chosen);
}

}  // namespace plot
