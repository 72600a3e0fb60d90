/*
 * Keeps a timed list of what crosses between host, plugin and page, and signals each new entry
 * with its row. Ordinary crossings go to the end; a page's report goes in ahead of the entries
 * made since the last mark, so that it reads as their cause. The mark then moves to the end, and
 * rows before it no longer shift.
 */
#include "trafficlog.h"

TrafficLog::TrafficLog(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
}

void TrafficLog::record(Crossing crossing, const QString &window, const QString &name,
                        const QString &text)
{
    insert(m_entries.size(), Entry{m_clock.elapsed(), crossing, window, name, text});
}

void TrafficLog::recordReport(const QString &window, const QString &name, const QString &text)
{
    // The report's own time is when its first consequence was recorded, if it had any.
    const qint64 msecs = m_mark < m_entries.size() ? m_entries.at(m_mark).msecs : m_clock.elapsed();
    insert(m_mark, Entry{msecs, Crossing::PageToPlugin, window, name, text});
    // Closes the report's group: with 5 entries and the mark at 3, the report takes row 3, its two
    // consequences move to rows 4 and 5, and the mark becomes 6.
    mark();
}

void TrafficLog::mark()
{
    if (m_mark == m_entries.size())
        return;
    m_mark = m_entries.size();
    emit settled(m_mark);
}

void TrafficLog::insert(int row, const Entry &entry)
{
    m_entries.insert(row, entry);
    emit inserted(row, entry);
}

QString TrafficLog::timeText(qint64 msecs)
{
    // Pads the milliseconds to three digits: 12045 gives "12.045".
    return QStringLiteral("%1.%2").arg(msecs / 1000).arg(msecs % 1000, 3, 10, QLatin1Char('0'));
}

QString TrafficLog::crossingName(Crossing crossing)
{
    switch (crossing) {
    case Crossing::HostToPlugin:
        return QStringLiteral("host → plugin");
    case Crossing::PluginToHost:
        return QStringLiteral("plugin → host");
    case Crossing::PluginToPage:
        return QStringLiteral("plugin → page");
    case Crossing::PageToPlugin:
        return QStringLiteral("page → plugin");
    }
    return QString();
}

QString TrafficLog::format(const Entry &entry)
{
    QString line = QStringLiteral("%1 %2 [%3] %4")
                       .arg(timeText(entry.msecs), crossingName(entry.crossing), entry.window,
                            entry.name);
    if (!entry.text.isEmpty())
        line += QLatin1Char(' ') + entry.text;
    return line;
}
