#ifndef LESSONRUNNER_H
#define LESSONRUNNER_H

#include "lesson/lessonscript.h"
#include "traffic/trafficlog.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>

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
    void setNetwork(RoughNetwork *network) { m_network = network; }
    void setChaos(ClientChaos *chaos) { m_chaos = chaos; }
    // Whether the pages are the demo portal's, which its own steps (publish, answer, end,
    // waitForStudents) know how to work; they fail at once on another.
    void setDemoPortal(bool demo) { m_demoPortal = demo; }
    // Why windows' pages are not open, for the message of a step that gave up waiting.
    void setPageProblems(std::function<QString()> problems) { m_pageProblems = std::move(problems); }
    void run(const QVector<LessonStep> &steps);
    bool isRunning() const { return m_running; }

    // Every item the teacher has published in this lesson, in order.
    static QJsonArray publishedItems(const Classroom *classroom);

signals:
    void stepStarted(int number, const QString &action);
    void finished(bool ok, const QString &message);

private:
    using Check = std::function<void(std::function<void(bool)>)>;

    void next();
    void perform(const LessonStep &step);
    void waitFor(const QString &what, Check check);
    void waitUntil(const QString &what, std::function<bool()> condition);
    void poll();
    void fail(const QString &message);
    void checkStudents(std::function<void(bool)> done);
    // The steps that work on any portal (pagesteps.cpp).
    bool performPageStep(const LessonStep &step);
    // A window the lesson is still to open is waited for; one it cannot have fails.
    void awaitWindow(const LessonStep &step, const QString &name);
    void settle(int quietMsecs);
    bool isSettled() const;
    void evaluate(const QPointer<QWidget> &target, const QString &name, std::function<void(bool)> done);
    // The steps that make the client's network rough, or the client itself.
    bool performClientStep(const LessonStep &step);
    // The steps on the dev host's own window: a picture of it, a payload opened in it.
    bool performWindowStep(const LessonStep &step);
    void runInPage(const LessonStep &step, QWidget *window);
    bool hasTraffic(const QJsonObject &args) const;
    // The call names of the traffic so far and every one the dev host records.
    QStringList callNames() const;
    int readyReports(const QString &window) const;
    void onTraffic(const TrafficLog::Entry &entry);

    Classroom *m_classroom;
    PageDriver *m_pages;
    RoughNetwork *m_network = nullptr;
    ClientChaos *m_chaos = nullptr;
    SavePicture m_screenshot;
    QString m_screenshotPath;
    Inspect m_inspect;
    std::function<QString()> m_pageProblems;
    QVector<LessonStep> m_steps;
    int m_index = -1;
    bool m_running = false;
    bool m_demoPortal = true;

    QTimer m_poll;
    QElapsedTimer m_waited;
    QString m_waitingFor;
    Check m_check;
    bool m_checking = false;
    // What the last eval step gave, for expect.
    QJsonValue m_lastResult;
    bool m_hasResult = false;
    QString m_lastError;
    // What a failing wait adds to its message: a name that was probably meant.
    QString m_hint;
    // Since when the lesson has been settled, for the settle step.
    QElapsedTimer m_quiet;
    // The promise an eval step awaits, by its number in the page.
    int m_pending = 0;
    // Answers that come back after their step has ended are dropped.
    int m_generation = 0;
};

#endif // LESSONRUNNER_H
