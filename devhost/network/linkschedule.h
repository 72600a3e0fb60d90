#ifndef LINKSCHEDULE_H
#define LINKSCHEDULE_H

#include "network/networksettings.h"

#include <QRandomGenerator>
#include <QVector>

#include <optional>

// When and in which order the deliveries to one window go out of the client's network.
// Times are milliseconds on any clock the caller keeps; nothing here waits.
//
// Each delivery is held for the link's delay plus a draw of up to its jitter. A change
// also draws a place in the line: it may go ahead of at most reorderWindow changes sent
// before it, and never ahead of anything else. An add or a close is a fence: it goes
// after everything sent before it and before everything sent after it, so a change
// never reaches a window ahead of the add that precedes it, nor after a later one.
// A delivery that is due waits for every held one that goes ahead of it.
class LinkSchedule
{
public:
    enum class Kind { Change, Fence };

    explicit LinkSchedule(QRandomGenerator random);

    // Holds a delivery sent now; returns its id and, through holdMsecs, how long it is
    // meant to be held (it may wait longer for one that goes ahead of it).
    quint64 hold(qint64 now, const LinkProfile &profile, Kind kind, int *holdMsecs = nullptr);
    // The ids of the deliveries that go out by now, in the order they go.
    QVector<quint64> takeDue(qint64 now);
    // When the next delivery can go; nothing when none is held.
    std::optional<qint64> nextDue() const;
    int heldCount() const { return m_held.size(); }

private:
    struct Held
    {
        quint64 id = 0;
        // Where it stands in the line: fences split it into runs, changes within a run
        // are ordered by their drawn place.
        int run = 0;
        double place = 0;
        qint64 due = 0;

        bool goesBefore(const Held &other) const;
    };

    QRandomGenerator m_random;
    QVector<Held> m_held; // in the order they go
    quint64 m_nextId = 1;
    int m_run = 0;
    int m_sentInRun = 0;
};

#endif // LINKSCHEDULE_H
