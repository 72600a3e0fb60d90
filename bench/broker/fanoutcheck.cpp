/*
 * Gathers the latencies from each page's report and counts whatever breaks the rule of every item
 * once and in order. addPage() fills the lists by seat and the counters; the other methods sum
 * them up, so they are final only when all reports are in.
 */
#include "fanoutcheck.h"

#include <QSet>

FanOutCheck::FanOutCheck(const QVector<int> &seats, int items)
    : m_seats(seats)
    , m_items(items)
{
}

void FanOutCheck::addPage(int seat, const QString &changes)
{
    if (!m_seats.contains(seat) || m_latencies.contains(seat)) {
        ++m_malformed;
        return;
    }
    QVector<TimedChange> parsed;
    if (!parseTimedChanges(changes, &parsed)) {
        ++m_malformed;
        return;
    }

    // This creates the seat's entry even when no item follows, which is how a second report is
    // recognised.
    std::vector<double> &latencies = m_latencies[seat];
    QSet<int> seen;
    int latest = 0;
    for (const TimedChange &change : parsed) {
        if (change.revision < 1 || change.revision > m_items) {
            ++m_strays;
        } else if (seen.contains(change.revision)) {
            ++m_duplicates;
        } else {
            seen.insert(change.revision);
            // For 1, 3, 2, 4 only the 2 counts: latest stays at 3, so the 4 is in order again.
            if (change.revision < latest)
                ++m_outOfOrder;
            latest = qMax(latest, change.revision);
            latencies.push_back(double(change.nanos) / 1000.0);
        }
    }
}

int FanOutCheck::lost() const
{
    int lost = 0;
    for (int seat : m_seats)
        lost += m_items - int(m_latencies.value(seat).size());
    return lost;
}

bool FanOutCheck::passed() const
{
    return lost() == 0 && m_duplicates == 0 && m_outOfOrder == 0 && m_strays == 0 && m_malformed == 0;
}

std::vector<double> FanOutCheck::latencies() const
{
    std::vector<double> all;
    for (int seat : m_seats) {
        const std::vector<double> one = m_latencies.value(seat);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}
