#include "lesson/stepwait.h"

namespace {

constexpr int PollMsecs = 50;

} // namespace

StepWait::StepWait(QObject *parent)
    : QObject(parent)
{
    m_poll.setInterval(PollMsecs);
    connect(&m_poll, &QTimer::timeout, this, &StepWait::poll);
}

void StepWait::begin()
{
    ++m_generation;
    m_lastError.clear();
    m_hint.clear();
    m_watched.clear();
    m_poll.stop();
    m_check = nullptr;
    m_checking = false;
}

void StepWait::stop()
{
    ++m_generation;
    m_poll.stop();
    m_check = nullptr;
    m_checking = false;
}

void StepWait::waitUntil(const QString &what, std::function<bool()> condition)
{
    waitFor(what, [condition](std::function<void(bool)> done) { done(condition()); });
}

void StepWait::waitFor(const QString &what, Check check)
{
    m_waitingFor = what;
    m_check = std::move(check);
    m_checking = false;
    m_waited.start();
    m_poll.start();
    poll();
}

void StepWait::poll()
{
    if (!m_check)
        return;
    // Checked first: a page that never answers must not hold the lesson up.
    if (m_waited.elapsed() > m_timeoutMsecs) {
        QString message = QStringLiteral("gave up after %1 ms waiting for %2").arg(m_timeoutMsecs).arg(m_waitingFor);
        if (!m_lastError.isEmpty())
            message += QStringLiteral(" (last error: %1)").arg(m_lastError);
        const QString problems = m_pageProblems ? m_pageProblems() : QString();
        if (!problems.isEmpty())
            message += QStringLiteral("; ") + problems;
        if (!m_hint.isEmpty())
            message += QStringLiteral("; ") + m_hint;
        fail(message);
        return;
    }
    const QString blocked = m_watched.isEmpty() || !m_windowProblem ? QString() : m_windowProblem(m_watched);
    const QString failure = blocked.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(m_watched, blocked);
    // An answer still on its way from a page that cannot give it is not waited for.
    if (m_checking && !failure.isEmpty())
        return fail(failure);
    if (m_checking)
        return;
    m_checking = true;
    const int generation = m_generation;
    // A passing check moves on to the next step, which replaces m_check: call a copy.
    const Check check = m_check;
    check([this, generation, failure](bool ok) {
        if (generation != m_generation)
            return;
        m_checking = false;
        if (ok)
            emit passed();
        else if (!failure.isEmpty())
            fail(failure);
    });
}
