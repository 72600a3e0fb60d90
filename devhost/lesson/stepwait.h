#ifndef STEPWAIT_H
#define STEPWAIT_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// What the current step of a lesson script waits for: a check polled until it passes or
// the step's time runs out. Each step, and each failure, makes the answers still on
// their way for the one before stale.
class StepWait : public QObject
{
    Q_OBJECT

public:
    using Check = std::function<void(std::function<void(bool)>)>;

    explicit StepWait(QObject *parent = nullptr);

    // Why windows' pages are not open, for the message of a wait that gave up.
    void setPageProblems(std::function<QString()> problems) { m_pageProblems = std::move(problems); }
    // What keeps a window's page from ever answering, by the window's name; empty while
    // it still may.
    void setWindowProblem(std::function<QString(const QString &)> problem) { m_windowProblem = std::move(problem); }
    // The window the step waits on: once its page cannot answer, the wait fails at once
    // with the reason instead of at its time. Cleared by each step.
    void watchWindow(const QString &name) { m_watched = name; }

    // A new step: nothing is waited for, and what the last wait left is cleared.
    void begin();
    void setTimeout(int msecs) { m_timeoutMsecs = msecs; }
    // Nothing is waited for any more; answers on their way are dropped.
    void stop();
    // Answers on their way are dropped; returns the generation that replaces theirs.
    int renew() { return ++m_generation; }
    int generation() const { return m_generation; }

    void waitFor(const QString &what, Check check);
    void waitUntil(const QString &what, std::function<bool()> condition);
    void fail(const QString &message) { emit failed(message); }

    // What a wait that gives up adds to its message: the page's last error, a name that
    // was probably meant.
    void setLastError(const QString &error) { m_lastError = error; }
    void setHint(const QString &hint) { m_hint = hint; }

signals:
    void passed();
    void failed(const QString &message);

private:
    void poll();

    QTimer m_poll;
    QElapsedTimer m_waited;
    int m_timeoutMsecs = 0;
    QString m_waitingFor;
    Check m_check;
    bool m_checking = false;
    QString m_lastError;
    QString m_hint;
    std::function<QString()> m_pageProblems;
    std::function<QString(const QString &)> m_windowProblem;
    QString m_watched;
    int m_generation = 0;
};

#endif // STEPWAIT_H
