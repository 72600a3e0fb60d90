#ifndef TABWATCH_H
#define TABWATCH_H

#include <QObject>

class ClassroomSeats;
class TrafficLog;

// What went wrong with the pages of windows in browser tabs, as problem rows: a call that
// found no function, threw or never ran, and a report the page's tamsel refused. The
// browser itself has the loads; the view hears of these only when they happen.
class TabWatch : public QObject
{
    Q_OBJECT

public:
    TabWatch(ClassroomSeats *seats, TrafficLog *traffic, QObject *parent = nullptr);

private:
    void watch(QWidget *window);

    ClassroomSeats *m_seats;
    TrafficLog *m_traffic;
};

#endif // TABWATCH_H
