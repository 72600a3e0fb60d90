/*
 * Keeps crossings in a list that grows at its end, except where a held crossing or a page report
 * is placed further up. Whichever way an entry comes in, it passes through insert, which hides the
 * secret's forms and signals before and after the change. A row number minus m_dropped is the
 * index in m_entries, so dropping old rows renumbers nothing. m_mark and the rows in m_held bound
 * what has settled, and code that inserts ahead of the end has to shift them too.
 */
#include "traffic/trafficlog.h"

#include "secretforms.h"

TrafficLog::TrafficLog(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
}

void TrafficLog::setLimit(int newest)
{
    m_limit = qMax(1, newest);
    dropOverLimit();
}

void TrafficLog::setCharLimit(qint64 chars)
{
    m_charLimit = qMax<qint64>(1, chars);
    dropOverLimit();
}

void TrafficLog::setSecret(const QString &secret)
{
    // insert reads these forms, so a crossing held before this call and filled after it is hidden
    // by the new ones.
    m_secretForms = SecretForms::of(secret);
}

void TrafficLog::record(Crossing crossing, const QString &window, const QString &name,
                        const QString &text)
{
    insert(endRow(), Entry{m_clock.elapsed(), crossing, window, name, text});
}

int TrafficLog::hold(Crossing crossing, const QString &window, const QString &name)
{
    m_held.append(Held{++m_lastHeld, endRow(), Entry{m_clock.elapsed(), crossing, window, name, QString()}});
    return m_lastHeld;
}

void TrafficLog::fill(int held, const QString &text)
{
    // An id that is unknown or already filled matches nothing, and the call has no effect.
    for (int i = 0; i < m_held.size(); ++i) {
        if (m_held.at(i).id != held)
            continue;
        // Taken while the row still counts as held: with it at 5 and the mark at 6 this is 5. Once
        // it is filled the mark is 7, and with nothing else held settled(7) goes out.
        const int settledBefore = settledEnd();
        Held row = m_held.takeAt(i);
        row.entry.text = text;
        // Rows held after it at the same place stay after it; a mark since moves with the rows.
        for (Held &other : m_held) {
            // Of two rows held at 5, filling the first moves the second to 6. Filling the second
            // leaves the first at 5, and its own filling then pushes the other to 6.
            if (other.row > row.row || (other.row == row.row && other.id > row.id))
                ++other.row;
        }
        if (row.row < m_mark)
            ++m_mark;
        insert(row.row, row.entry);
        if (settledEnd() > settledBefore)
            emit settled(settledEnd());
        dropOverLimit();
        return;
    }
}

void TrafficLog::recordReport(const QString &window, const QString &name, const QString &text)
{
    // The report's own time is when its first consequence was recorded, if it had any.
    const qint64 msecs = m_mark < endRow() ? at(m_mark).msecs : m_clock.elapsed();
    // Ahead of a held row too, which is since the mark.
    for (Held &held : m_held) {
        if (held.row >= m_mark)
            ++held.row;
    }
    // With the mark at 4 and rows 4 and 5 recorded since, the report becomes row 4, those become 5
    // and 6, and the mark moves to 7.
    insert(m_mark, Entry{msecs, Crossing::PageToPlugin, window, name, text});
    mark();
}

void TrafficLog::mark()
{
    if (m_mark == endRow())
        return;
    m_mark = endRow();
    emit settled(settledEnd());
    dropOverLimit();
}

int TrafficLog::settledEnd() const
{
    int end = m_mark;
    for (const Held &held : m_held)
        end = qMin(end, held.row);
    return end;
}

void TrafficLog::insert(int row, Entry entry)
{
    // A page names its own events and texts: either may carry what it read from its address.
    entry.name = SecretForms::hidden(entry.name, m_secretForms);
    entry.text = SecretForms::hidden(entry.text, m_secretForms);
    emit aboutToInsert(row);
    // Counted after hiding, so that dropOverLimit subtracts the same sizes.
    m_chars += entry.text.size() + entry.name.size();
    m_entries.insert(row - m_dropped, entry);
    emit inserted(row, entry);
}

void TrafficLog::dropOverLimit()
{
    // The newest entry always stays, hence the size less one; an empty log gives -1 here and a
    // count of 0.
    const int settled = qMin(settledEnd() - m_dropped, m_entries.size() - 1);
    int count = qMax(0, qMin(m_entries.size() - m_limit, settled));
    qint64 chars = m_chars;
    for (int i = 0; i < count; ++i)
        chars -= m_entries.at(i).text.size() + m_entries.at(i).name.size();
    // Five entries, a limit of 3 and four settled give a count of 2, which the character limit can
    // raise to 4 at most.
    for (; count < settled && chars > m_charLimit; ++count)
        chars -= m_entries.at(count).text.size() + m_entries.at(count).name.size();
    if (count <= 0)
        return;
    m_chars = chars;
    emit aboutToDrop(count);
    m_entries.erase(m_entries.begin(), m_entries.begin() + count);
    m_dropped += count;
    emit droppedOldest(count);
}

QString TrafficLog::timeText(qint64 msecs)
{
    // 42 gives 0.042 and 61005 gives 61.005.
    return QStringLiteral("%1.%2").arg(msecs / 1000).arg(msecs % 1000, 3, 10, QLatin1Char('0'));
}

namespace {

struct CrossingNames
{
    TrafficLog::Crossing crossing;
    const char *shown;
    const char *key;
};
constexpr CrossingNames Names[] = {
    {TrafficLog::Crossing::HostToPlugin, "host → plugin", "host-to-plugin"},
    {TrafficLog::Crossing::PluginToHost, "plugin → host", "plugin-to-host"},
    {TrafficLog::Crossing::PluginToPage, "plugin → page", "plugin-to-page"},
    {TrafficLog::Crossing::PageToPlugin, "page → plugin", "page-to-plugin"},
    {TrafficLog::Crossing::Client, "client", "client"},
    {TrafficLog::Crossing::Problem, "problem", "problem"},
};

} // namespace

QString TrafficLog::crossingName(Crossing crossing)
{
    for (const CrossingNames &names : Names) {
        if (names.crossing == crossing)
            return QString::fromUtf8(names.shown);
    }
    return QString();
}

QString TrafficLog::crossingKey(Crossing crossing)
{
    for (const CrossingNames &names : Names) {
        if (names.crossing == crossing)
            return QLatin1String(names.key);
    }
    return QString();
}

// Matches the whole key, case included; on false *crossing is left as it was.
bool TrafficLog::crossingFromKey(const QString &key, Crossing *crossing)
{
    for (const CrossingNames &names : Names) {
        if (key == QLatin1String(names.key)) {
            *crossing = names.crossing;
            return true;
        }
    }
    return false;
}

QVector<TrafficLog::Crossing> TrafficLog::crossings()
{
    QVector<Crossing> all;
    for (const CrossingNames &names : Names)
        all.append(names.crossing);
    return all;
}

QString TrafficLog::format(const Entry &entry)
{
    // All four go into one arg call, so that a %1 inside a name is not taken for a placeholder.
    QString line = QStringLiteral("%1 %2 [%3] %4")
                       .arg(timeText(entry.msecs), crossingName(entry.crossing), entry.window,
                            entry.name);
    if (!entry.text.isEmpty())
        line += QLatin1Char(' ') + entry.text;
    return line;
}
