/*
 * Performs the lesson steps that look into or act on a portal page, and those that watch the
 * traffic or wait for quiet. perform picks the work for a step and hands StepWait a condition to
 * poll, so it returns before the step is done; success and failure both go through StepWait.
 * Scripts reach a page through PageDriver, whose answers come later and are matched to the wait
 * that asked for them by its generation number. The value of the last eval is kept between steps
 * for a following expect to compare.
 */
#include "lesson/pagesteps.h"

#include "classroom/classroom.h"
#include "classroom/nearestname.h"
#include "lesson/pagedriver.h"
#include "lesson/stepscripts.h"
#include "lesson/stepwait.h"
#include "network/roughnetwork.h"
#include "traffic/trafficlog.h"

#include <QJsonObject>
#include <QSet>

namespace {

constexpr int DefaultQuietMsecs = 500;

// A page's business events are "business NAME": "business" alone matches any of them.
bool callMatches(const QString &call, const QString &name)
{
    // "business" matches "business open" as well as a plain "business", while "business open"
    // matches only that one event.
    return name == call || (call == QLatin1String("business") && name.startsWith(QLatin1String("business ")));
}

} // namespace

PageSteps::PageSteps(Classroom *classroom, PageDriver *pages, StepWait *wait, QObject *parent)
    : QObject(parent)
    , m_classroom(classroom)
    , m_pages(pages)
    , m_wait(wait)
{
}

// True means that the step was one of these, even if it has already failed; false leaves it to the
// caller. awaitWindow calls this again for the same step once its window is there.
bool PageSteps::perform(const LessonStep &step)
{
    const QString &action = step.action;
    const QJsonObject &args = step.args;
    const QString name = args.value(QStringLiteral("window")).toString();
    if (action == QLatin1String("expect")) {
        // Values are compared as JSON, so the number 1 and the text "1" differ. A match still goes
        // through waitUntil, with a condition that holds at once, so that the step ends the way
        // other steps do.
        const QJsonValue expected = args.value(QStringLiteral("equals"));
        if (!m_hasResult)
            m_wait->fail(QStringLiteral("no eval step has given a value to compare"));
        else if (m_lastResult != expected)
            m_wait->fail(QStringLiteral("expected %1, the last eval gave %2")
                     .arg(StepScripts::json(expected), StepScripts::json(m_lastResult)));
        else
            m_wait->waitUntil(QString(), [] { return true; });
        return true;
    }
    if (action == QLatin1String("expectTraffic")) {
        // The whole log is searched on each poll, so a crossing that came before this step began
        // counts as well.
        m_wait->waitUntil(QStringLiteral("traffic %1").arg(StepScripts::json(args)), [this, args] {
            if (hasTraffic(args))
                return true;
            // Worked out anew on each poll, because the log may have gained names since. A name
            // that is known gets no hint: its crossing just has not come, or not with the window
            // or text asked for.
            const QString call = args.value(QStringLiteral("call")).toString();
            const QString nearest = NearestName::among(call, callNames());
            m_wait->setHint(nearest.isEmpty() || callNames().contains(call)
                                ? QString()
                                : QStringLiteral("no crossing is named \"%1\"; did you mean \"%2\"?").arg(call, nearest));
            return false;
        });
        return true;
    }
    if (action == QLatin1String("settle")) {
        settle(args.value(QStringLiteral("ms")).toInt(DefaultQuietMsecs));
        return true;
    }
    if (action != QLatin1String("eval") && action != QLatin1String("waitFor") && action != QLatin1String("click")
        && action != QLatin1String("fill") && action != QLatin1String("reload")
        && action != QLatin1String("waitForReady"))
        return false;

    // A reload is how an author gets a page that failed back: it waits on the new document only.
    if (action != QLatin1String("reload") && !step.allowProblems)
        m_wait->watchWindow(name);
    // An absent window is no failure yet, as it may open while the step waits.
    QWidget *window = m_classroom->seats()->windowNamed(name);
    if (!window) {
        awaitWindow(step, name);
    } else if (action == QLatin1String("waitForReady")) {
        // The window may be deleted while the step waits; the pointer then turns null and the
        // condition is false instead of touching a dead widget.
        QPointer<QWidget> target = window;
        m_wait->waitUntil(QStringLiteral("%1's current document to report ready").arg(name),
                  [this, target] { return target && m_pages->isReady(target); });
    } else if (action == QLatin1String("reload")) {
        // Done once the new document has reported ready, as every portal page must.
        const int before = readyReports(name);
        // The reports were counted before the reload was asked for, so that the old document's
        // report cannot end the wait: with 2 in the log, the step waits for a third.
        if (!m_pages->reload(window))
            m_wait->fail(QStringLiteral("%1 has no page to reload").arg(name));
        else
            m_wait->waitUntil(QStringLiteral("%1's page to report ready again").arg(name),
                      [this, name, before] { return readyReports(name) > before; });
    } else {
        runInPage(step, window);
    }
    return true;
}

void PageSteps::awaitWindow(const LessonStep &step, const QString &name)
{
    // Fails at once, since waiting out the time limit could not bring the window.
    if (!m_classroom->seats()->canOpenWindow(name)) {
        m_wait->fail(QStringLiteral("%1 has no window, and none can open in this process").arg(name));
        return;
    }
    // The lesson opens it later (a student's, when the teacher's page is ready, maybe on
    // another machine): the step waits for it within its time, then does its work.
    const int generation = m_wait->generation();
    // Answering false asks for another poll. Once the window is there done is not called at all,
    // as the repeated perform sets up the wait the step really needs.
    m_wait->waitFor(QStringLiteral("%1's window to open").arg(name), [this, step, name, generation](std::function<void(bool)> done) {
        if (!m_classroom->seats()->windowNamed(name))
            return done(false);
        // Put off to the event loop so that perform does not start a new wait from inside the
        // callback of this one. If the generation changes before then, the step must no longer
        // run.
        QTimer::singleShot(0, this, [this, step, generation] {
            if (generation == m_wait->generation())
                perform(step);
        });
    });
}

void PageSteps::settle(int quietMsecs)
{
    // Quiet time counts from the start of the step, so calm before it does not shorten the wait.
    m_quiet.start();
    m_wait->waitFor(QStringLiteral("the lesson to settle (nothing held, no page loading, for %1 ms)").arg(quietMsecs),
            [this, quietMsecs](std::function<void(bool)> done) {
                // Each poll that finds something held or loading restarts the clock. With 500 ms
                // asked for and a page seen loading at 300 ms, the step can pass at 800 ms at the
                // earliest.
                const bool settled = isSettled();
                if (!settled)
                    m_quiet.start();
                done(settled && m_quiet.elapsed() >= quietMsecs);
            });
}

// Looks at this moment only; settle adds the demand that it lasts. Without a network object only
// page loading counts, and a null window is passed over.
bool PageSteps::isSettled() const
{
    if (m_network && m_network->heldCount() > 0)
        return false;
    QVector<QWidget *> windows = m_classroom->seats()->studentWindows();
    windows.append(m_classroom->seats()->teacherWindow());
    for (QWidget *window : qAsConst(windows)) {
        if (window && m_pages->isLoading(window))
            return false;
    }
    return true;
}

// The actions differ in how often they touch the page: waitFor runs its script on every poll, eval
// runs it once and may then ask after a promise, click and fill run once.
void PageSteps::runInPage(const LessonStep &step, QWidget *window)
{
    const QString &action = step.action;
    const QJsonObject &args = step.args;
    const QString name = args.value(QStringLiteral("window")).toString();
    const QString js = args.value(QStringLiteral("js")).toString();
    const QString selector = args.value(QStringLiteral("selector")).toString();
    QPointer<QWidget> target = window;

    if (action == QLatin1String("waitFor")) {
        // Cleared so that a wait that times out does not report an error left by an earlier step.
        m_wait->setLastError(QString());
        m_wait->waitFor(QStringLiteral("%1 in %2").arg(js, name), [this, target, js](std::function<void(bool)> done) {
            if (!target)
                return done(false);
            // A script that throws does not fail the step, as the page may not have built yet what
            // it reads. The error is noted and the condition is tried again.
            m_pages->run(target, StepScripts::isTrue(js), [this, done](const PageResult &result) {
                m_wait->setLastError(result.error);
                done(result.ran && result.value.toBool());
            });
        });
        return;
    }
    if (action == QLatin1String("eval")) {
        // A promise left over from an eval that ran out of time would otherwise make evaluate ask
        // after that one and not run this script.
        m_pending = 0;
        m_wait->waitFor(QStringLiteral("%1 to answer").arg(name), [this, target, name, js](std::function<void(bool)> done) {
            evaluate(target, name, js, done);
        });
        return;
    }
    const QString script = action == QLatin1String("click")
                               ? StepScripts::click(selector)
                               : StepScripts::fill(selector, args.value(QStringLiteral("text")).toString());
    // Run once; the step's time limit still holds while the page answers.
    m_wait->waitFor(QStringLiteral("%1 to answer").arg(name),
            [this, target, script, action, name, selector](std::function<void(bool)> done) {
                if (!target)
                    return m_wait->fail(QStringLiteral("%1's window has gone").arg(name));
                // Taken along by the callback, so that an answer arriving after the step has ended
                // cannot pass or fail the step that follows.
                const int generation = m_wait->generation();
                // No path here answers false, which would bring another poll and so a second
                // click.
                m_pages->run(target, script, [=](const PageResult &result) {
                    if (generation != m_wait->generation())
                        return;
                    // A click that closes its own window is answered by the window going.
                    if (result.windowGone && action == QLatin1String("click"))
                        return done(true);
                    if (result.windowGone)
                        return m_wait->fail(QStringLiteral("%1's window closed before its page answered").arg(name));
                    if (!result.ran)
                        return m_wait->fail(QStringLiteral("the script failed in %1: %2").arg(name, result.error));
                    // The script's answer has three forms: true for done, false for no matching
                    // element, and a string naming the kind of element that cannot be filled.
                    if (result.value.isString())
                        return m_wait->fail(QStringLiteral("\"%1\" in %2 is a %3, which takes no text")
                                        .arg(selector, name, result.value.toString()));
                    if (!result.value.toBool())
                        return m_wait->fail(QStringLiteral("no element matches \"%1\" in %2").arg(selector, name));
                    done(true);
                });
            });
}

// Run once, then, for a promise, asked after on every poll until it settles.
void PageSteps::evaluate(const QPointer<QWidget> &target, const QString &name, const QString &js,
                         std::function<void(bool)> done)
{
    if (!target)
        return m_wait->fail(QStringLiteral("%1's window has gone").arg(name));
    const int generation = m_wait->generation();
    // If js yields a promise numbered 3, the first poll runs it and stores 3, and later polls only
    // ask after number 3. Running js again would repeat its effects.
    const QString script = m_pending ? StepScripts::settled(m_pending) : StepScripts::evaluate(js);
    m_pages->run(target, script, [this, generation, name, done](const PageResult &result) {
        if (generation != m_wait->generation())
            return;
        if (result.windowGone)
            return m_wait->fail(QStringLiteral("%1's window closed before its page answered").arg(name));
        if (!result.ran)
            return m_wait->fail(QStringLiteral("the script failed in %1: %2").arg(name, result.error));
        // Stored before the test, so it goes back to 0 when the promise has settled.
        m_pending = result.pending;
        if (m_pending)
            return done(false);
        // Set only on success; a failed eval leaves the earlier value in place.
        m_lastResult = result.value;
        m_hasResult = true;
        done(true);
    });
}

bool PageSteps::hasTraffic(const QJsonObject &args) const
{
    const QString call = args.value(QStringLiteral("call")).toString();
    const QString window = args.value(QStringLiteral("window")).toString();
    const QString contains = args.value(QStringLiteral("contains")).toString();
    TrafficLog::Crossing crossing;
    // Without a crossing key every direction matches, and the test below then does not read the
    // unset variable.
    const bool anyCrossing = !TrafficLog::crossingFromKey(args.value(QStringLiteral("crossing")).toString(), &crossing);
    for (const TrafficLog::Entry &entry : m_classroom->traffic()->entries()) {
        // One row must meet all the conditions together. A missing "contains" is an empty string,
        // which every text contains.
        if (callMatches(call, entry.name) && (window.isEmpty() || entry.window == window)
            && (anyCrossing || entry.crossing == crossing) && entry.text.contains(contains))
            return true;
    }
    return false;
}

// The fixed names come first, then names found only in the log, such as those of business events,
// each once and in order of appearance.
QStringList PageSteps::callNames() const
{
    QStringList names = LessonScript::trafficNames();
    QSet<QString> known(names.begin(), names.end());
    for (const TrafficLog::Entry &entry : m_classroom->traffic()->entries()) {
        if (!known.contains(entry.name)) {
            known.insert(entry.name);
            names.append(entry.name);
        }
    }
    return names;
}

// Counts over the whole log, so the number means something only against an earlier count. The
// crossing is tested too, as a row named "ready" in another direction is not a page's report.
int PageSteps::readyReports(const QString &window) const
{
    int count = 0;
    for (const TrafficLog::Entry &entry : m_classroom->traffic()->entries()) {
        if (entry.crossing == TrafficLog::Crossing::PageToPlugin && entry.window == window
            && entry.name == QLatin1String("ready"))
            ++count;
    }
    return count;
}
