#ifndef LESSONREPLAY_H
#define LESSONREPLAY_H

#include "traffic/trafficlog.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVector>

class Classroom;

// Plays a recorded lesson's host deliveries to the students back into fresh windows, at
// the recorded pace or faster: every "recvData" and "closeWidget" the host made for a
// "student N". The teacher's page is not played: it is the one the recording watched.
// A delivery that reached a ready page in the recording waits, if need be, until the
// replayed page has reported ready too: otherwise a page that loads slower than it did
// would be caught up in one call where the recording shows one call a change. A replay
// fails when a page it delivered to never reported ready.
class LessonReplay : public QObject
{
    Q_OBJECT

public:
    LessonReplay(Classroom *classroom, QObject *parent = nullptr);

    // Reads a recording; false with the reason when it holds nothing to play, or
    // cannot be read within a recording's bounds.
    bool load(const QString &path, QString *problem);
    // What the user should know of a recording that plays, e.g. gaps cut short.
    QStringList notes() const { return m_notes; }
    void play(double speed);

signals:
    void finished(bool ok, const QString &message);

private:
    void playNext();
    void onTraffic(const TrafficLog::Entry &entry);
    void finish();

    Classroom *m_classroom;
    QVector<TrafficLog::Entry> m_deliveries;
    QVector<bool> m_afterReady;  // of each delivery: its page had reported ready
    QStringList m_notes;
    QSet<int> m_readySeats;      // seats whose replayed page reported ready since its add
    QSet<int> m_everReady;       // seats whose replayed page reported ready at all
    QSet<int> m_delivered;       // seats that were given a delivery
    // Seats whose page will not report: it failed to load, or a delivery waited for it in
    // vain. Nothing more waits for them; the reason goes into the outcome.
    QHash<int, QString> m_lost;
    qint64 m_waitingSince = -1;  // when the next delivery began to wait for its page
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_speed = 1.0;
    int m_next = 0;
    int m_skipped = 0;
};

#endif // LESSONREPLAY_H
