/*
 * Keeps the held deliveries sorted in the order they will leave, and releases them from the front
 * as their times come. Order and due time are drawn separately in hold(), so a delivery can be due
 * and still have to wait for the one before it.
 */
#include "network/linkschedule.h"

#include <algorithm>

LinkSchedule::LinkSchedule(QRandomGenerator random)
    : m_random(random)
{
}

bool LinkSchedule::Held::goesBefore(const Held &other) const
{
    if (run != other.run)
        return run < other.run;
    if (place != other.place)
        return place < other.place;
    // Ids rise with each send, so equal places keep the order of sending.
    return id < other.id;
}

quint64 LinkSchedule::hold(qint64 now, const LinkProfile &profile, Kind kind, int *holdMsecs)
{
    Held held;
    held.id = m_nextId++;
    const int jitter = profile.jitterMsecs > 0 ? int(m_random.bounded(profile.jitterMsecs + 1)) : 0;
    held.due = now + profile.delayMsecs + jitter;
    // A fence opens a new run, and its place of -1 puts it before that run's changes, whose places
    // start at 0.
    if (kind == Kind::Fence) {
        held.run = ++m_run;
        held.place = -1;
        m_sentInRun = 0;
    } else {
        // A place drawn in [n, n + window + 1): the change sent k later than this one
        // can only go first when k <= window.
        held.run = m_run;
        // With a window of 2, the first change draws from [0, 3) and the fourth from [3, 6), so
        // the fourth cannot overtake it. A window of 0 keeps the order of sending.
        held.place = m_sentInRun++ + m_random.generateDouble() * (profile.reorderWindow + 1);
    }
    if (holdMsecs)
        *holdMsecs = int(held.due - now);
    const auto at = std::upper_bound(m_held.begin(), m_held.end(), held,
                                     [](const Held &a, const Held &b) { return a.goesBefore(b); });
    m_held.insert(at, held);
    return held.id;
}

QVector<quint64> LinkSchedule::takeDue(qint64 now)
{
    QVector<quint64> due;
    int taken = 0;
    // Stops at the first one not due: if the front is due at 300 and the next at 100, nothing
    // leaves at 150.
    while (taken < m_held.size() && m_held.at(taken).due <= now)
        due.append(m_held.at(taken++).id);
    m_held.remove(0, taken);
    return due;
}

std::optional<qint64> LinkSchedule::nextDue() const
{
    if (m_held.isEmpty())
        return std::nullopt;
    return m_held.constFirst().due;
}
