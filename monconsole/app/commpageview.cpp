/*
 * Binds TForm1's connection widgets to a TCommAgents agent. Choosing a type loads that type's
 * library, and editing a parameter line sends its value. The create and connect buttons forward
 * their clicks. The agent's changed signal calls Show, which copies captions, the combo's enabled
 * state and the parameter lines back, with showing_ muting the list's own signals.
 */
#include "commpageview.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "commagent.h"
#include "tform1.h"

namespace console {

CommPageView::CommPageView(TForm1 &window, TCommAgents &agent, const TComInfoList &types)
    : QObject(&window), w_(window), agent_(agent), types_(types) {
    {
        // Blocked so that filling the combo does not raise currentIndexChanged and load a library.
        const QSignalBlocker b(w_.cbbComType);
        w_.cbbComType->clear();
        w_.cbbComType->addItems(types_.Names());
    }
    w_.lstComParam->setMaximumHeight(72);
    connect(w_.cbbComType, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Index -1, raised when the combo empties, and any other out-of-range index are ignored.
        if (i >= 0 && i < types_.Count()) agent_.LoadCommDll(types_.Item(i).dll);
    });
    connect(w_.lstComParam, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (showing_) return;
        const QString text = item->text();
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // Only the text after the first '=' is sent: "baud=9600" sends "9600". A line with no '='
        // is sent whole.
        agent_.SetParamValue(w_.lstComParam->row(item), eq < 0 ? text : text.mid(eq + 1));
    });
    connect(w_.btnCreateObj, &QPushButton::clicked, this, [this] { agent_.CreateObjClick(); });
    connect(w_.btnConnect, &QPushButton::clicked, this, [this] { agent_.ConnectClick(); });
    connect(&agent_, &TCommAgents::changed, this, [this] { Show(); });
    Show();
}

// The combo is refilled with signals blocked, so setting the index does not call LoadCommDll.
void CommPageView::Select(int index) {
    const QSignalBlocker b(w_.cbbComType);
    w_.cbbComType->clear();
    w_.cbbComType->addItems(types_.Names());
    w_.cbbComType->setCurrentIndex(index);
}

void CommPageView::Show() {
    showing_ = true;
    w_.btnConnect->setText(agent_.connectCaption);
    w_.btnCreateObj->setText(agent_.createCaption);
    w_.cbbComType->setEnabled(agent_.typeComboEnabled);
    // The list is rebuilt only when the count differs. Otherwise items are updated in place, and
    // only where the text differs.
    if (w_.lstComParam->count() != agent_.params.size()) {
        w_.lstComParam->clear();
        w_.lstComParam->addItems(agent_.params);
    }
    for (int i = 0; i < agent_.params.size(); ++i) {
        QListWidgetItem *item = w_.lstComParam->item(i);
        // setFlags and setText both raise itemChanged, which showing_ keeps from reaching
        // SetParamValue.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (item->text() != agent_.params[i]) item->setText(agent_.params[i]);
    }
    showing_ = false;
}

}  // namespace console
