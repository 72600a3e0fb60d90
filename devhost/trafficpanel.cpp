/*
 * Shows a traffic log as a table, with one item for each entry at the same row as in the log. The
 * constructor copies what is already logged and then follows the inserted signal, so a panel
 * opened late still shows the earlier entries.
 */
#include "trafficpanel.h"

#include <QHeaderView>
#include <QScrollBar>

namespace {

// Numbers the columns in the order of the header labels set in the constructor; the two must
// change together.
enum Column { Time, Crossing, Window, Call, Payload };

QColor crossingColor(TrafficLog::Crossing crossing)
{
    switch (crossing) {
    case TrafficLog::Crossing::HostToPlugin:
        return QColor(0x2f, 0x6f, 0xde);
    case TrafficLog::Crossing::PluginToHost:
        return QColor(0x8e, 0x44, 0xad);
    case TrafficLog::Crossing::PluginToPage:
        return QColor(0x1f, 0x9d, 0x6b);
    case TrafficLog::Crossing::PageToPlugin:
        return QColor(0xc0, 0x6c, 0x00);
    }
    return QColor();
}

} // namespace

TrafficPanel::TrafficPanel(TrafficLog *log, QWidget *parent)
    : QTreeWidget(parent)
{
    setHeaderLabels({tr("Time"), tr("Crossing"), tr("Window"), tr("Call"), tr("Payload")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(true);
    setColumnWidth(Time, 70);
    setColumnWidth(Crossing, 110);
    setColumnWidth(Window, 80);
    setColumnWidth(Call, 190);

    for (int row = 0; row < log->entries().size(); ++row)
        insert(row, log->entries().at(row));
    connect(log, &TrafficLog::inserted, this, &TrafficPanel::insert);
}

void TrafficPanel::insert(int row, const TrafficLog::Entry &entry)
{
    // Read before the row goes in, since a new row can raise the maximum. The view follows new
    // rows only if it was at the bottom, so a reader who has scrolled up is not pulled down.
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    auto *item = new QTreeWidgetItem;
    item->setText(Time, TrafficLog::timeText(entry.msecs));
    item->setText(Crossing, TrafficLog::crossingName(entry.crossing));
    item->setForeground(Crossing, crossingColor(entry.crossing));
    item->setText(Window, entry.window);
    item->setText(Call, entry.name);
    item->setText(Payload, entry.text);
    item->setToolTip(Payload, entry.text);
    insertTopLevelItem(row, item);
    if (atEnd)
        scrollToBottom();
}
