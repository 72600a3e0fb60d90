#ifndef TEACHERREADYWATCH_H
#define TEACHERREADYWATCH_H

#include <QObject>

class QWidget;
class TrafficLog;

// Names the teacher's ready reports that break a lesson the plugin takes without a word:
// a second one in one document, which starts the lesson again for every student, and a
// document that comes back from a reload with another lesson code, under which its
// students' answers find no question. Each is a problem row of the teacher's window.
class TeacherReadyWatch : public QObject
{
    Q_OBJECT

public:
    explicit TeacherReadyWatch(TrafficLog *traffic, QObject *parent = nullptr);

    // Any lesson window; only the teacher's is followed.
    void watch(QWidget *window, const QString &name);

private:
    TrafficLog *m_traffic;
};

#endif // TEACHERREADYWATCH_H
