#ifndef LESSONREPLAY_H
#define LESSONREPLAY_H

#include "traffic/trafficlog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVector>

class Classroom;

// Plays a recorded lesson's host deliveries to the students back into fresh windows, at
// the recorded pace or faster: every "recvData" and "closeWidget" the host made for a
// "student N". The teacher's page is not played: it is the one the recording watched.
class LessonReplay : public QObject
{
    Q_OBJECT

public:
    LessonReplay(Classroom *classroom, QObject *parent = nullptr);

    // Reads a recording; false with the reason when it holds nothing to play.
    bool load(const QString &path, QString *problem);
    void play(double speed);
    int deliveryCount() const { return m_deliveries.size(); }

signals:
    void finished(bool ok, const QString &message);

private:
    void playNext();

    Classroom *m_classroom;
    QVector<TrafficLog::Entry> m_deliveries;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_speed = 1.0;
    int m_next = 0;
    int m_skipped = 0;
};

#endif // LESSONREPLAY_H
