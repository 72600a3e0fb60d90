#ifndef FANOUTCHECK_H
#define FANOUTCHECK_H

#include "timedchanges.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <vector>

// What the student pages of a fan-out run got, against what the teacher sent: revisions 1
// to items, each to every seat once and in order. Latencies count a page's first copy of
// each item only.
class FanOutCheck
{
public:
    FanOutCheck(const QVector<int> &seats, int items);

    // One page's report, "REV:NS,REV:NS,…" in the order the page got them. A seat that is
    // not in the run, a second report for a seat or a report that does not parse is
    // counted as malformed and leaves the figures as they were.
    void addPage(int seat, const QString &changes);

    // Items that never reached a page, counting every item of a page that never reported.
    int lost() const;
    int duplicates() const { return m_duplicates; }
    // Items that came after a later one.
    int outOfOrder() const { return m_outOfOrder; }
    // Revisions the teacher never sent.
    int strays() const { return m_strays; }
    int malformed() const { return m_malformed; }
    bool passed() const;

    // Microseconds from the send to the page call, over every (page, item) pair.
    std::vector<double> latencies() const;
    std::vector<double> latenciesOf(int seat) const { return m_latencies.value(seat); }

private:
    QVector<int> m_seats;
    int m_items;
    QHash<int, std::vector<double>> m_latencies;
    int m_duplicates = 0;
    int m_outOfOrder = 0;
    int m_strays = 0;
    int m_malformed = 0;
};

#endif // FANOUTCHECK_H
