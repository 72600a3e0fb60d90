#ifndef PAGESTEPS_H
#define PAGESTEPS_H

#include "lesson/lessonscript.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class Classroom;
class PageDriver;
class RoughNetwork;
class StepWait;

// The steps of a lesson script that work on any portal: scripts in its pages, its
// reports, its traffic, a lesson that settles. Each waits through the step's wait.
class PageSteps : public QObject
{
    Q_OBJECT

public:
    PageSteps(Classroom *classroom, PageDriver *pages, StepWait *wait, QObject *parent = nullptr);

    // Its held deliveries keep a lesson from settling.
    void setNetwork(RoughNetwork *network) { m_network = network; }
    // False when the step is none of these.
    bool perform(const LessonStep &step);

private:
    // A window the lesson is still to open is waited for; one it cannot have fails.
    void awaitWindow(const LessonStep &step, const QString &name);
    void settle(int quietMsecs);
    bool isSettled() const;
    void runInPage(const LessonStep &step, QWidget *window);
    void evaluate(const QPointer<QWidget> &target, const QString &name, const QString &js,
                  std::function<void(bool)> done);
    bool hasTraffic(const QJsonObject &args) const;
    // The call names of the traffic so far and every one the dev host records.
    QStringList callNames() const;
    int readyReports(const QString &window) const;

    Classroom *m_classroom;
    PageDriver *m_pages;
    StepWait *m_wait;
    RoughNetwork *m_network = nullptr;
    // What the last eval step gave, for expect.
    QJsonValue m_lastResult;
    bool m_hasResult = false;
    // Since when the lesson has been settled, for the settle step.
    QElapsedTimer m_quiet;
    // The promise an eval step awaits, by its number in the page.
    int m_pending = 0;
};

#endif // PAGESTEPS_H
