/*
 * Plays a lesson script step by step on the classroom and its pages. next() moves to a step and
 * perform() acts on it, then usually hands a condition to waitFor(), which poll() tests on a timer
 * until it holds or the step's time runs out. Delayed callbacks carry the generation number they
 * were made under, and next() and fail() raise it, so an answer that comes late for an old step is
 * dropped. The finished signal comes from next() when no step is left, or from fail().
 */
#include "lessonrunner.h"

#include "classroom.h"
#include "pagedriver.h"
#include "tamselprotocol.h"

#include <QJsonArray>
#include <QPointer>

#include <memory>

namespace {

constexpr int PollMsecs = 50;

// A value that is no array gives an empty list; an item that is no string gives an empty text, so
// the other options keep their places.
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
{
    m_poll.setInterval(PollMsecs);
    connect(&m_poll, &QTimer::timeout, this, &LessonRunner::poll);
}

void LessonRunner::run(const QVector<LessonStep> &steps)
{
    m_steps = steps;
    m_index = -1;
    m_running = true;
    const int generation = ++m_generation;
    // Starts from the event loop, so the caller can still connect to the signals after run(). A
    // second run() before then raises the generation, and the first start does nothing.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            next();
    });
}

QJsonArray LessonRunner::publishedItems(const Classroom *classroom)
{
    QJsonArray all;
    for (const QJsonObject &change : classroom->changes()) {
        const QJsonArray items = change.value(QLatin1String(Protocol::DataKey)).toObject()
                                     .value(QLatin1String(Protocol::ItemsKey)).toArray();
        for (const QJsonValue &item : items)
            all.append(item);
    }
    return all;
}

void LessonRunner::next()
{
    ++m_generation;
    m_poll.stop();
    m_check = nullptr;
    // Cleared here because a callback of an old generation returns before it would clear the flag;
    // left set, it would keep poll() from testing the next step.
    m_checking = false;
    if (++m_index >= m_steps.size()) {
        m_running = false;
        emit finished(true, QStringLiteral("the lesson script ran to its end"));
        return;
    }
    const LessonStep &step = m_steps.at(m_index);
    emit stepStarted(m_index + 1, step.action);
    perform(step);
}

// Each action must end in a wait, a timer or fail(), or the script stands still. A condition that
// holds at once passes inside waitUntil(), so the next step has already begun when that returns,
// and no step code may follow it.
void LessonRunner::perform(const LessonStep &step)
{
    const QString &action = step.action;
    const QJsonObject &args = step.args;
    const int student = args.value(QStringLiteral("student")).toInt();

    if (action == QLatin1String("start")) {
        m_classroom->start();
        waitUntil(QStringLiteral("the teacher's page to open the lesson"),
                  [this] { return m_classroom->isLessonOpen(); });
    } else if (action == QLatin1String("join")) {
        m_classroom->joinStudent();
        waitUntil(QString(), [] { return true; });
    } else if (action == QLatin1String("rejoin")) {
        if (!m_classroom->rejoinStudent(student))
            return fail(QStringLiteral("student %1 cannot rejoin: no such seat or no open lesson").arg(student));
        waitUntil(QString(), [] { return true; });
    } else if (action == QLatin1String("publish")) {
        QWidget *teacher = m_classroom->teacherWindow();
        if (!teacher || !m_classroom->isLessonOpen())
            return fail(QStringLiteral("no open lesson to publish in"));
        // Counted before publishing, so a change that arrives during the call is seen too: with 2
        // before, the wait ends at 3.
        const int before = m_classroom->changes().size();
        m_pages->publish(teacher, args.value(QStringLiteral("question")).toString(),
                         texts(args.value(QStringLiteral("options"))));
        waitUntil(QStringLiteral("the teacher's change to reach the classroom"),
                  [this, before] { return m_classroom->changes().size() > before; });
    } else if (action == QLatin1String("answer")) {
        QWidget *window = m_classroom->studentWindow(student);
        if (!window)
            return fail(QStringLiteral("student %1 has no window").arg(student));
        m_pages->answer(window, args.value(QStringLiteral("option")).toInt());
        waitUntil(QString(), [] { return true; });
    } else if (action == QLatin1String("waitForStudents")) {
        waitFor(QStringLiteral("every student page to hold all published items"),
                [this](std::function<void(bool)> done) { checkStudents(std::move(done)); });
    } else if (action == QLatin1String("wait")) {
        // Runs on its own timer with no check set, so the step's timeout does not apply to it.
        const int generation = m_generation;
        QTimer::singleShot(args.value(QStringLiteral("ms")).toInt(), this, [this, generation] {
            if (generation == m_generation)
                next();
        });
    } else if (action == QLatin1String("screenshot")) {
        if (m_screenshot && !m_screenshot())
            return fail(QStringLiteral("the screenshot could not be saved"));
        waitUntil(QString(), [] { return true; });
    } else if (action == QLatin1String("end")) {
        // Turns null when the window is destroyed, which the condition below waits for; a plain
        // pointer would keep its old value.
        QPointer<QWidget> teacher = m_classroom->teacherWindow();
        if (!teacher)
            return fail(QStringLiteral("no teacher window to end the question in"));
        m_pages->endQuestion(teacher);
        waitUntil(QStringLiteral("the lesson to close and its windows to go"), [this, teacher] {
            return !m_classroom->isLessonOpen() && !teacher && m_classroom->studentWindows().isEmpty();
        });
    } else {
        fail(QStringLiteral("unknown action \"%1\"").arg(action));
    }
}

void LessonRunner::waitUntil(const QString &what, std::function<bool()> condition)
{
    waitFor(what, [condition](std::function<void(bool)> done) { done(condition()); });
}

void LessonRunner::waitFor(const QString &what, Check check)
{
    m_waitingFor = what;
    m_check = std::move(check);
    m_checking = false;
    m_waited.start();
    m_poll.start();
    // Tests at once, now that the check and the clock are set, so a condition that already holds
    // costs no poll interval.
    poll();
}

void LessonRunner::poll()
{
    if (!m_check)
        return;
    // Checked first: a page that never answers must not hold the lesson up.
    if (m_waited.elapsed() > m_steps.at(m_index).timeoutMsecs) {
        fail(QStringLiteral("gave up after %1 ms waiting for %2")
                 .arg(m_steps.at(m_index).timeoutMsecs)
                 .arg(m_waitingFor));
        return;
    }
    if (m_checking)
        return;
    // Set before the call, since a check may answer inside it and clear the flag; set afterwards,
    // it would block the later polls.
    m_checking = true;
    const int generation = m_generation;
    // A passing check moves on to the next step, which replaces m_check: call a copy.
    const Check check = m_check;
    check([this, generation](bool ok) {
        if (generation != m_generation)
            return;
        m_checking = false;
        if (ok)
            next();
    });
}

void LessonRunner::checkStudents(std::function<void(bool)> done)
{
    const QVector<QWidget *> windows = m_classroom->studentWindows();
    if (windows.isEmpty()) {
        done(true);
        return;
    }
    struct Round
    {
        int waiting = 0;
        bool allMatch = true;
    };
    auto round = std::make_shared<Round>();
    // Holds the full count before the first request, as a page may answer at once: three windows
    // go 3, 2, 1, 0, and only the last answer calls done(). A page that never answers keeps the
    // round open until the step's timeout.
    round->waiting = windows.size();
    const QJsonArray expected = publishedItems(m_classroom);
    for (QWidget *window : windows) {
        m_pages->readItems(window, [round, expected, done](const QJsonArray &items) {
            round->allMatch = round->allMatch && items == expected;
            if (--round->waiting == 0)
                done(round->allMatch);
        });
    }
}

void LessonRunner::fail(const QString &message)
{
    ++m_generation;
    m_poll.stop();
    m_check = nullptr;
    m_checking = false;
    m_running = false;
    const QString action = m_index >= 0 && m_index < m_steps.size() ? m_steps.at(m_index).action : QString();
    // Sent last, with the state already cleared, so a slot may call run() again. With m_index 2
    // the text begins "step 3 (publish): ".
    emit finished(false, QStringLiteral("step %1 (%2): %3").arg(m_index + 1).arg(action, message));
}
