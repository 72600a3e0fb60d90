/*
 * Runs a lesson script one step at a time. next sets the step's timeout, announces the step and
 * hands it to perform, which offers it to the page, client and window steps before trying its own.
 * A step ends when its wait passes, when its callback calls next, or through fail, which ends the
 * run. Timers and page replies carry the wait's generation and do nothing once it has changed.
 * Meanwhile onTraffic can fail the current step because of a problem row.
 */
#include "lesson/lessonrunner.h"

#include "classroom/classroom.h"
#include "lesson/clientchaos.h"
#include "lesson/deliveredlesson.h"
#include "lesson/pagedriver.h"
#include "network/roughnetwork.h"
#include "relay/lessonrelay.h"
#include "tamselprotocol.h"
#include "traffic/trafficlog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// A missing value or one that is no array gives an empty list; an item that is no string gives an
// empty text.
QStringList texts(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}

} // namespace

LessonRunner::LessonRunner(Classroom *classroom, PageDriver *pages, QObject *parent)
    : QObject(parent)
    , m_classroom(classroom)
    , m_pages(pages)
    , m_pageSteps(classroom, pages, &m_wait)
{
    // Both ends of a wait arrive here: passed goes on to the next step, failed ends the run.
    connect(&m_wait, &StepWait::passed, this, &LessonRunner::next);
    connect(&m_wait, &StepWait::failed, this, &LessonRunner::fail);
    connect(classroom->traffic(), &TrafficLog::inserted, this,
            [this](int, const TrafficLog::Entry &entry) { onTraffic(entry); });
}

void LessonRunner::onTraffic(const TrafficLog::Entry &entry)
{
    // Rows count only while a step is under way. As fail clears m_running, a second problem row
    // cannot report the end of the same run again.
    if (!m_running || m_index < 0 || m_index >= m_steps.size() || entry.crossing != TrafficLog::Crossing::Problem)
        return;
    const LessonStep &step = m_steps.at(m_index);
    const QString window = entry.window.isEmpty() ? QStringLiteral("a window") : entry.window;
    // A step that waits for a problem row allows it.
    const bool expected = step.action == QLatin1String("expectTraffic")
                          && step.args.value(QStringLiteral("crossing")).toString() == QLatin1String("problem");
    // Holds outside strict lessons too, and even for a step that expects a problem row. With
    // allowErrors the row gets past this check, but in a strict lesson it still has to pass the
    // next one.
    if (!step.allowErrors && entry.name == QLatin1String("uncaught error"))
        return fail(QStringLiteral("%1: an uncaught error in the page: %2").arg(window, entry.text));
    if (m_strict && !step.allowProblems && !expected)
        fail(QStringLiteral("%1: a problem row in a strict lesson: %2: %3").arg(window, entry.name, entry.text));
}

void LessonRunner::run(const QVector<LessonStep> &steps)
{
    m_steps = steps;
    // next counts up before it reads a step, so it begins at step 0.
    m_index = -1;
    m_running = true;
    const int generation = m_wait.renew();
    // The first step begins from the event loop, after run has returned. If run is called again
    // before that, the generation has changed and this call does nothing.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_wait.generation())
            next();
    });
}

// Joins the items of the relay's changes in the order of the changes. A change without data or
// items adds nothing, as the missing values read as empty.
QJsonArray LessonRunner::publishedItems(const Classroom *classroom)
{
    QJsonArray all;
    for (const QJsonObject &change : classroom->relay()->changes()) {
        const QJsonArray items = change.value(QLatin1String(Protocol::DataKey)).toObject()
                                     .value(QLatin1String(Protocol::ItemsKey)).toArray();
        for (const QJsonValue &item : items)
            all.append(item);
    }
    return all;
}

void LessonRunner::next()
{
    m_wait.begin();
    if (++m_index >= m_steps.size()) {
        const QString frozen = m_unresponsive ? m_unresponsive() : QString();
        // Cleared before finished is emitted, so a receiver that calls run at once keeps its new
        // run.
        m_running = false;
        if (!frozen.isEmpty()) {
            emit finished(false, QStringLiteral("the lesson ended with a page not responding: %1").arg(frozen));
            return;
        }
        emit finished(true, QStringLiteral("the lesson script ran to its end"));
        return;
    }
    const LessonStep &step = m_steps.at(m_index);
    m_wait.setTimeout(step.timeoutMsecs);
    // Goes out before the step is performed, because a step can fail at once and its failure must
    // find it already announced. Numbers count from 1 here, from 0 in m_index.
    emit stepStarted(m_index + 1, step.action);
    perform(step);
}

void LessonRunner::perform(const LessonStep &step)
{
    const QString &action = step.action;
    const QJsonObject &args = step.args;
    // 0 when the step names no student.
    const int student = args.value(QStringLiteral("student")).toInt();

    // The client and window steps return true for a step they took even if they failed it, so one
    // failure is not followed by "unknown action".
    if (m_pageSteps.perform(step) || performClientStep(step) || performWindowStep(step))
        return;
    const bool demoStep = action == QLatin1String("publish") || action == QLatin1String("answer")
                          || action == QLatin1String("end") || action == QLatin1String("waitForStudents");
    if (demoStep && !m_demoPortal)
        return fail(QStringLiteral("%1 works the demo portal's own pages only; on a portal of your own, "
                                   "use fill, click and waitFor")
                        .arg(action));
    // The teacher's page opens the lesson and ends it: a page of it that cannot fails the step at once.
    if ((action == QLatin1String("start") || action == QLatin1String("end")) && !step.allowProblems)
        m_wait.watchWindow(QStringLiteral("teacher"));
    if (action == QLatin1String("start")) {
        m_classroom->start();
        m_wait.waitUntil(QStringLiteral("the teacher's page to open the lesson"),
                  [this] { return m_classroom->relay()->isLessonOpen(); });
    } else if (action == QLatin1String("join")) {
        m_classroom->joinStudent();
        // There is nothing to wait for, so the condition holds from the start; the step still ends
        // through the wait.
        m_wait.waitUntil(QString(), [] { return true; });
    } else if (action == QLatin1String("rejoin")) {
        if (!m_classroom->rejoinStudent(student))
            return fail(QStringLiteral("student %1 cannot rejoin: no such seat or no open lesson").arg(student));
        m_wait.waitUntil(QString(), [] { return true; });
    } else if (action == QLatin1String("publish")) {
        QWidget *teacher = m_classroom->seats()->teacherWindow();
        if (!teacher || !m_classroom->relay()->isLessonOpen())
            return fail(QStringLiteral("no open lesson to publish in"));
        // Counted before the page is asked to publish: with 4 changes now, only a fifth ends the
        // wait, and an earlier one cannot.
        const int before = m_classroom->relay()->changes().size();
        m_pages->publish(teacher, args.value(QStringLiteral("question")).toString(),
                         texts(args.value(QStringLiteral("options"))));
        m_wait.waitUntil(QStringLiteral("the teacher's change to reach the classroom"),
                  [this, before] { return m_classroom->relay()->changes().size() > before; });
    } else if (action == QLatin1String("answer")) {
        QWidget *window = m_classroom->seats()->studentWindow(student);
        if (!window)
            return fail(QStringLiteral("student %1 has no window").arg(student));
        const int option = args.value(QStringLiteral("option")).toInt();
        const int generation = m_wait.generation();
        // The page replies later, perhaps when the step has already ended. A reply of an older
        // generation must neither advance nor fail the step that is then under way.
        m_pages->answer(window, option, [this, generation, student, option](bool found) {
            if (generation != m_wait.generation())
                return;
            if (!found)
                return fail(QStringLiteral("student %1's page has no button for option %2").arg(student).arg(option));
            // Finding the button is enough to pass. What the answer brings about is left to later
            // steps to wait for.
            next();
        });
    } else if (action == QLatin1String("waitForStudents")) {
        m_wait.waitFor(QStringLiteral("every student page to hold all published items"),
                [this](std::function<void(bool)> done) { checkStudents(std::move(done)); });
    } else if (action == QLatin1String("wait")) {
        const int generation = m_wait.generation();
        QTimer::singleShot(args.value(QStringLiteral("ms")).toInt(), this, [this, generation] {
            if (generation == m_wait.generation())
                next();
        });
    } else if (action == QLatin1String("end")) {
        // The QPointer turns null when the window is deleted, which is what the wait below looks
        // for; a plain pointer would never show it.
        QPointer<QWidget> teacher = m_classroom->seats()->teacherWindow();
        if (!teacher)
            return fail(QStringLiteral("no teacher window to end the question in"));
        m_pages->endQuestion(teacher);
        m_wait.waitUntil(QStringLiteral("the lesson to close and its windows to go"), [this, teacher] {
            return !m_classroom->relay()->isLessonOpen() && !teacher && m_classroom->seats()->studentWindows().isEmpty();
        });
    } else {
        fail(QStringLiteral("unknown action \"%1\"").arg(action));
    }
}

// Returns false only for an action that is not its own, so that perform looks further.
bool LessonRunner::performClientStep(const LessonStep &step)
{
    const QJsonObject &args = step.args;
    if (step.action == QLatin1String("network")) {
        if (!m_network) {
            fail(QStringLiteral("this run has no network to make rough"));
            return true;
        }
        // Only the values the step names change; the window's others stay as they were.
        const QString window = args.value(QStringLiteral("window")).toString();
        for (const NetworkSettings::Field field : NetworkSettings::fields()) {
            // A value of 0 is a setting like another; only a key the step leaves out is undefined
            // and passed over.
            const QJsonValue value = args.value(NetworkSettings::scriptKey(field));
            if (!value.isUndefined())
                m_network->settings().set(window, field, value.toInt());
        }
    } else if (step.action == QLatin1String("chaos")) {
        if (!m_chaos) {
            fail(QStringLiteral("this run has no client to make chaotic"));
            return true;
        }
        if (args.value(QStringLiteral("off")).toBool())
            m_chaos->stop();
        else
            m_chaos->start(quint32(args.value(QStringLiteral("seed")).toDouble()));
    } else {
        return false;
    }
    // Reached only when the change was made; the failures above have returned already.
    m_wait.waitUntil(QString(), [] { return true; });
    return true;
}

bool LessonRunner::performWindowStep(const LessonStep &step)
{
    const QJsonObject &args = step.args;
    if (step.action == QLatin1String("screenshot")) {
        const QString file = args.value(QStringLiteral("file")).toString();
        // The step's own file goes before the path set for the run.
        const QString path = file.isEmpty() ? m_screenshotPath : file;
        QString error;
        // No file in the step and none for the run: there is nothing to save.
        if (!path.isEmpty() && !m_screenshot)
            fail(QStringLiteral("this run has no window to take a picture of"));
        else if (!path.isEmpty() && !m_screenshot(path, &error))
            fail(QStringLiteral("the screenshot could not be saved: %1").arg(error));
        else
            m_wait.waitUntil(QString(), [] { return true; });
        return true;
    }
    if (step.action != QLatin1String("inspect"))
        return false;
    if (!m_inspect) {
        fail(QStringLiteral("this run has no traffic panel to inspect"));
        return true;
    }
    // The crossing may still be on its way, as for expectTraffic.
    const QString window = args.value(QStringLiteral("window")).toString();
    const QString call = args.value(QStringLiteral("call")).toString();
    // The condition also does the work: m_inspect returns true once it has found the crossing. The
    // lambda holds copies, as it outlives this call.
    m_wait.waitUntil(QStringLiteral("a %1 crossing%2 to inspect")
                  .arg(call, window.isEmpty() ? QString() : QStringLiteral(" of ") + window),
              [this, window, call] { return m_inspect(window, call); });
    return true;
}

// Compares twice for each window: what was delivered with what was published, in any order, then
// the page with what was delivered, in order. If A, B, C were published and delivered as A, C, B,
// the page must show A, C, B. With only A and C delivered the round fails, even if the page shows
// just those.
void LessonRunner::checkStudents(std::function<void(bool)> done)
{
    const QVector<QWidget *> windows = m_classroom->seats()->studentWindows();
    // Without students no reply would ever call done, so the round ends here and passes.
    if (windows.isEmpty()) {
        done(true);
        return;
    }
    struct Round
    {
        int waiting = 0;
        bool allMatch = true;
    };
    // Shared by the callbacks, which may run after this function has returned.
    auto round = std::make_shared<Round>();
    // The full count stands before the first page is read. Counted up window by window, it could
    // reach 0 at an early reply and call done too soon.
    round->waiting = windows.size();
    const QJsonArray published = publishedItems(m_classroom);
    for (QWidget *window : windows) {
        // In the order the client delivered them, which a rough network may have changed;
        // all of them once nothing is held on the way.
        const QJsonArray expected = DeliveredLesson::items(*m_classroom->traffic(), m_classroom->seats()->windowName(window));
        if (!DeliveredLesson::sameItems(expected, published))
            round->allMatch = false;
        m_pages->readItems(window, [round, expected, done](const QJsonArray &items) {
            round->allMatch = round->allMatch && items == expected;
            // done waits for the last reply even when a mismatch is already known, so it is called
            // once a round.
            if (--round->waiting == 0)
                done(round->allMatch);
        });
    }
}

void LessonRunner::fail(const QString &message)
{
    // Ends the wait first, so that the failed step has none left when receivers hear of the end.
    m_wait.stop();
    m_running = false;
    const QString action = m_index >= 0 && m_index < m_steps.size() ? m_steps.at(m_index).action : QString();
    // A failure in the third step reads "step 3 (answer): " and then the reason.
    emit finished(false, QStringLiteral("step %1 (%2): %3").arg(m_index + 1).arg(action, message));
}
