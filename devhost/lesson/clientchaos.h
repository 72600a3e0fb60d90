#ifndef CLIENTCHAOS_H
#define CLIENTCHAOS_H

#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

class Classroom;
class PageDriver;
class TrafficLog;

// A client that misbehaves at moments drawn from a seed: now a student's page reloads
// itself, now the client delivers the lesson again as after a reconnect. The teacher's
// page is left alone: it is the lesson.
class ClientChaos : public QObject
{
    Q_OBJECT

public:
    // The pause before each strike is drawn from this range.
    static constexpr int MinPauseMsecs = 300;
    static constexpr int MaxPauseMsecs = 2000;

    ClientChaos(Classroom *classroom, PageDriver *pages, TrafficLog *traffic, QObject *parent = nullptr);

    void start(quint32 seed);
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

private:
    void strike();
    void pause();

    Classroom *m_classroom;
    PageDriver *m_pages;
    TrafficLog *m_traffic;
    QRandomGenerator m_random;
    QTimer m_timer;
};

#endif // CLIENTCHAOS_H
