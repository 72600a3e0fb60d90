/*
 * Narrows the traffic table to the rows that pass all the criteria set; a setter stores its
 * criterion and has the rows tested again.
 */
#include "traffic/trafficfilter.h"

#include "traffic/trafficmodel.h"

void TrafficFilter::setWindow(const QString &window)
{
    m_window = window;
    invalidateFilter();
}

void TrafficFilter::setCrossing(int crossing)
{
    m_crossing = crossing;
    invalidateFilter();
}

void TrafficFilter::setCall(const QString &call)
{
    m_call = call;
    invalidateFilter();
}

void TrafficFilter::setText(const QString &text)
{
    m_text = text;
    invalidateFilter();
}

bool TrafficFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const auto *model = qobject_cast<const TrafficModel *>(sourceModel());
    // The table is flat, so a row under a parent is refused.
    if (!model || sourceParent.isValid())
        return false;
    const TrafficLog::Entry &entry = model->entry(sourceRow);
    if (!m_window.isEmpty() && entry.window != m_window)
        return false;
    if (m_crossing >= 0 && int(entry.crossing) != m_crossing)
        return false;
    if (!m_call.isEmpty() && entry.name != m_call)
        return false;
    if (m_text.isEmpty())
        return true;
    // Searches the row as format() writes it, so times and crossing names match too.
    return TrafficLog::format(entry).contains(m_text, Qt::CaseInsensitive);
}
