/*
 * Disturbs students at random moments while a lesson is open, either by reloading a page or by
 * having the classroom rejoin the student. start() seeds the generator and sets a single-shot
 * timer; strike() sets it again each time, even when it found nobody to disturb, until stop().
 */
#include "lesson/clientchaos.h"

#include "classroom/classroom.h"
#include "relay/lessonrelay.h"
#include "lesson/pagedriver.h"
#include "traffic/trafficlog.h"

#include <QVector>

ClientChaos::ClientChaos(Classroom *classroom, PageDriver *pages, TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_classroom(classroom)
    , m_pages(pages)
    , m_traffic(traffic)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ClientChaos::strike);
}

void ClientChaos::start(quint32 seed)
{
    m_random.seed(seed);
    pause();
}

void ClientChaos::stop()
{
    m_timer.stop();
}

void ClientChaos::pause()
{
    // The upper bound of bounded() is exclusive, so the added 1 lets the longest pause be drawn
    // too.
    m_timer.start(int(m_random.bounded(MinPauseMsecs, MaxPauseMsecs + 1)));
}

void ClientChaos::strike()
{
    // Both draws are made on every strike, so that the moments do not depend on who is in the room.
    const quint32 pick = m_random.generate();
    const bool reload = m_random.bounded(2) == 0;
    QVector<int> seats;
    for (int number = 1; number <= m_classroom->seats()->seatCount(); ++number) {
        if (m_classroom->seats()->studentWindow(number))
            seats.append(number);
    }
    if (m_classroom->relay()->isLessonOpen() && !seats.isEmpty()) {
        // Picks among seats that have a window, not among all: with seats 1, 3 and 4 and a pick of
        // 7, 7 % 3 is 1, which gives student 3.
        const int number = seats.at(int(pick % quint32(seats.size())));
        const QString name = QStringLiteral("student %1").arg(number);
        if (reload) {
            m_traffic->record(TrafficLog::Crossing::Client, name, QStringLiteral("reload"),
                              QStringLiteral("chaos: the page reloads itself"));
            m_pages->reload(m_classroom->seats()->studentWindow(number));
        } else {
            m_traffic->record(TrafficLog::Crossing::Client, name, QStringLiteral("redeliver"),
                              QStringLiteral("chaos: the client delivers the lesson again"));
            m_classroom->rejoinStudent(number);
        }
        m_traffic->mark();
    }
    pause();
}
