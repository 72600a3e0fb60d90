#ifndef LESSONRUNNER_H
#define LESSONRUNNER_H

#include "lesson/lessonscript.h"
#include "lesson/pagesteps.h"
#include "lesson/stepwait.h"
#include "traffic/trafficlog.h"

#include <QJsonArray>
#include <QObject>

#include <functional>

class Classroom;
class ClientChaos;
class PageDriver;
class RoughNetwork;

// Plays a lesson script against the classroom, one step at a time. Every step that waits
// for the lesson to react has its own time limit; the run stops at the first step that fails.
class LessonRunner : public QObject
{
    Q_OBJECT

public:
    LessonRunner(Classroom *classroom, PageDriver *pages, QObject *parent = nullptr);

    // Saves a picture of the dev host's window; false, with the reason, when it cannot.
    using SavePicture = std::function<bool(const QString &path, QString *error)>;
    // Selects the newest crossing of this window (empty for any) and call in the traffic
    // panel, its payload open; false when there is none.
    using Inspect = std::function<bool(const QString &window, const QString &call)>;

    // A screenshot step without a file of its own saves to defaultPath; with neither,
    // it does nothing.
    void setScreenshot(SavePicture save, const QString &defaultPath = QString())
    {
        m_screenshot = std::move(save);
        m_screenshotPath = defaultPath;
    }
    void setInspector(Inspect inspect) { m_inspect = std::move(inspect); }
    // What the network and chaos steps switch; a step fails without them.
    void setNetwork(RoughNetwork *network)
    {
        m_network = network;
        m_pageSteps.setNetwork(network);
    }
    void setChaos(ClientChaos *chaos) { m_chaos = chaos; }
    // Whether the pages are the demo portal's, which its own steps (publish, answer, end,
    // waitForStudents) know how to work; they fail at once on another.
    void setDemoPortal(bool demo) { m_demoPortal = demo; }
    // Why windows' pages are not open, for the message of a step that gave up waiting.
    void setPageProblems(std::function<QString()> problems) { m_wait.setPageProblems(std::move(problems)); }
    // What keeps a named window's page from answering: a step waiting on it fails at once.
    void setWindowProblem(std::function<QString(const QString &)> problem)
    {
        m_wait.setWindowProblem(std::move(problem));
    }
    // The pages not answering when the script has run out: a lesson that ends so fails.
    void setUnresponsivePages(std::function<QString()> pages) { m_unresponsive = std::move(pages); }
    // Any problem row fails the lesson, but while a step that allows problems runs.
    void setStrict(bool strict) { m_strict = strict; }
    void run(const QVector<LessonStep> &steps);
    bool isRunning() const { return m_running; }

    // Every item the teacher has published in this lesson, in order.
    static QJsonArray publishedItems(const Classroom *classroom);

signals:
    void stepStarted(int number, const QString &action);
    void finished(bool ok, const QString &message);

private:
    void next();
    void perform(const LessonStep &step);
    void fail(const QString &message);
    void checkStudents(std::function<void(bool)> done);
    // The steps that make the client's network rough, or the client itself.
    bool performClientStep(const LessonStep &step);
    // The steps on the dev host's own window: a picture of it, a payload opened in it.
    bool performWindowStep(const LessonStep &step);
    void onTraffic(const TrafficLog::Entry &entry);

    Classroom *m_classroom;
    PageDriver *m_pages;
    RoughNetwork *m_network = nullptr;
    ClientChaos *m_chaos = nullptr;
    SavePicture m_screenshot;
    QString m_screenshotPath;
    Inspect m_inspect;
    QVector<LessonStep> m_steps;
    int m_index = -1;
    bool m_running = false;
    bool m_demoPortal = true;
    bool m_strict = false;
    std::function<QString()> m_unresponsive;
    StepWait m_wait;
    PageSteps m_pageSteps;
};

#endif // LESSONRUNNER_H
