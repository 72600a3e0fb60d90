// The lesson steps that work on any portal: scripts in its pages, its reports, its traffic.
#include "lesson/lessonrunner.h"

#include "classroom.h"
#include "lesson/pagedriver.h"
#include "lesson/stepscripts.h"
#include "nearestname.h"
#include "network/roughnetwork.h"
#include "traffic/trafficlog.h"

#include <QJsonObject>
#include <QSet>

namespace {

constexpr int DefaultQuietMsecs = 500;

// A page's business events are "business NAME": "business" alone matches any of them.
bool callMatches(const QString &call, const QString &name)
{
    return name == call || (call == QLatin1String("business") && name.startsWith(QLatin1String("business ")));
}

} // namespace

bool LessonRunner::performPageStep(const LessonStep &step)
{
    const QString &action = step.action;
    const QJsonObject &args = step.args;
    const QString name = args.value(QStringLiteral("window")).toString();
    if (action == QLatin1String("expect")) {
        const QJsonValue expected = args.value(QStringLiteral("equals"));
        if (!m_hasResult)
            fail(QStringLiteral("no eval step has given a value to compare"));
        else if (m_lastResult != expected)
            fail(QStringLiteral("expected %1, the last eval gave %2")
                     .arg(StepScripts::json(expected), StepScripts::json(m_lastResult)));
        else
            waitUntil(QString(), [] { return true; });
        return true;
    }
    if (action == QLatin1String("expectTraffic")) {
        waitUntil(QStringLiteral("traffic %1").arg(StepScripts::json(args)), [this, args] {
            if (hasTraffic(args))
                return true;
            const QString call = args.value(QStringLiteral("call")).toString();
            const QString nearest = NearestName::among(call, callNames());
            m_hint = nearest.isEmpty() || callNames().contains(call)
                         ? QString()
                         : QStringLiteral("no crossing is named \"%1\"; did you mean \"%2\"?").arg(call, nearest);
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

    QWidget *window = m_classroom->windowNamed(name);
    if (!window) {
        awaitWindow(step, name);
    } else if (action == QLatin1String("waitForReady")) {
        QPointer<QWidget> target = window;
        waitUntil(QStringLiteral("%1's current document to report ready").arg(name),
                  [this, target] { return target && m_pages->isReady(target); });
    } else if (action == QLatin1String("reload")) {
        // Done once the new document has reported ready, as every portal page must.
        const int before = readyReports(name);
        if (!m_pages->reload(window))
            fail(QStringLiteral("%1 has no page to reload").arg(name));
        else
            waitUntil(QStringLiteral("%1's page to report ready again").arg(name),
                      [this, name, before] { return readyReports(name) > before; });
    } else {
        runInPage(step, window);
    }
    return true;
}

void LessonRunner::awaitWindow(const LessonStep &step, const QString &name)
{
    if (!m_classroom->canOpenWindow(name)) {
        fail(QStringLiteral("%1 has no window, and none can open in this process").arg(name));
        return;
    }
    // The lesson opens it later (a student's, when the teacher's page is ready, maybe on
    // another machine): the step waits for it within its time, then does its work.
    const int generation = m_generation;
    waitFor(QStringLiteral("%1's window to open").arg(name), [this, step, name, generation](std::function<void(bool)> done) {
        if (!m_classroom->windowNamed(name))
            return done(false);
        QTimer::singleShot(0, this, [this, step, generation] {
            if (generation == m_generation)
                performPageStep(step);
        });
    });
}

void LessonRunner::settle(int quietMsecs)
{
    m_quiet.start();
    waitFor(QStringLiteral("the lesson to settle (nothing held, no page loading, for %1 ms)").arg(quietMsecs),
            [this, quietMsecs](std::function<void(bool)> done) {
                const bool settled = isSettled();
                if (!settled)
                    m_quiet.start();
                done(settled && m_quiet.elapsed() >= quietMsecs);
            });
}

bool LessonRunner::isSettled() const
{
    if (m_network && m_network->heldCount() > 0)
        return false;
    QVector<QWidget *> windows = m_classroom->studentWindows();
    windows.append(m_classroom->teacherWindow());
    for (QWidget *window : qAsConst(windows)) {
        if (window && m_pages->isLoading(window))
            return false;
    }
    return true;
}

void LessonRunner::runInPage(const LessonStep &step, QWidget *window)
{
    const QString &action = step.action;
    const QJsonObject &args = step.args;
    const QString name = args.value(QStringLiteral("window")).toString();
    const QString js = args.value(QStringLiteral("js")).toString();
    const QString selector = args.value(QStringLiteral("selector")).toString();
    QPointer<QWidget> target = window;

    if (action == QLatin1String("waitFor")) {
        m_lastError.clear();
        waitFor(QStringLiteral("%1 in %2").arg(js, name), [this, target, js](std::function<void(bool)> done) {
            if (!target)
                return done(false);
            m_pages->run(target, StepScripts::isTrue(js), [this, done](const PageResult &result) {
                m_lastError = result.error;
                done(result.ran && result.value.toBool());
            });
        });
        return;
    }
    if (action == QLatin1String("eval")) {
        m_pending = 0;
        waitFor(QStringLiteral("%1 to answer").arg(name),
                [this, target, name](std::function<void(bool)> done) { evaluate(target, name, done); });
        return;
    }
    const QString script = action == QLatin1String("click")
                               ? StepScripts::click(selector)
                               : StepScripts::fill(selector, args.value(QStringLiteral("text")).toString());
    // Run once; the step's time limit still holds while the page answers.
    waitFor(QStringLiteral("%1 to answer").arg(name),
            [this, target, script, action, name, selector](std::function<void(bool)> done) {
                if (!target)
                    return fail(QStringLiteral("%1's window has gone").arg(name));
                const int generation = m_generation;
                m_pages->run(target, script, [=](const PageResult &result) {
                    if (generation != m_generation)
                        return;
                    // A click that closes its own window is answered by the window going.
                    if (result.windowGone && action == QLatin1String("click"))
                        return done(true);
                    if (result.windowGone)
                        return fail(QStringLiteral("%1's window closed before its page answered").arg(name));
                    if (!result.ran)
                        return fail(QStringLiteral("the script failed in %1: %2").arg(name, result.error));
                    if (result.value.isString())
                        return fail(QStringLiteral("\"%1\" in %2 is a %3, which takes no text")
                                        .arg(selector, name, result.value.toString()));
                    if (!result.value.toBool())
                        return fail(QStringLiteral("no element matches \"%1\" in %2").arg(selector, name));
                    done(true);
                });
            });
}

// Run once, then, for a promise, asked after on every poll until it settles.
void LessonRunner::evaluate(const QPointer<QWidget> &target, const QString &name, std::function<void(bool)> done)
{
    if (!target)
        return fail(QStringLiteral("%1's window has gone").arg(name));
    const int generation = m_generation;
    const QString script = m_pending ? StepScripts::settled(m_pending)
                                     : StepScripts::evaluate(m_steps.at(m_index).args.value(QStringLiteral("js")).toString());
    m_pages->run(target, script, [this, generation, name, done](const PageResult &result) {
        if (generation != m_generation)
            return;
        if (result.windowGone)
            return fail(QStringLiteral("%1's window closed before its page answered").arg(name));
        if (!result.ran)
            return fail(QStringLiteral("the script failed in %1: %2").arg(name, result.error));
        m_pending = result.pending;
        if (m_pending)
            return done(false);
        m_lastResult = result.value;
        m_hasResult = true;
        done(true);
    });
}

bool LessonRunner::hasTraffic(const QJsonObject &args) const
{
    const QString call = args.value(QStringLiteral("call")).toString();
    const QString window = args.value(QStringLiteral("window")).toString();
    const QString contains = args.value(QStringLiteral("contains")).toString();
    TrafficLog::Crossing crossing;
    const bool anyCrossing = !TrafficLog::crossingFromKey(args.value(QStringLiteral("crossing")).toString(), &crossing);
    for (const TrafficLog::Entry &entry : m_classroom->traffic()->entries()) {
        if (callMatches(call, entry.name) && (window.isEmpty() || entry.window == window)
            && (anyCrossing || entry.crossing == crossing) && entry.text.contains(contains))
            return true;
    }
    return false;
}

QStringList LessonRunner::callNames() const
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

int LessonRunner::readyReports(const QString &window) const
{
    int count = 0;
    for (const TrafficLog::Entry &entry : m_classroom->traffic()->entries()) {
        if (entry.crossing == TrafficLog::Crossing::PageToPlugin && entry.window == window
            && entry.name == QLatin1String("ready"))
            ++count;
    }
    return count;
}
