/*
 * Starts a child process, gathers its standard output as trimmed lines and lets a test wait on
 * them. Output reaches the list through a signal, so it grows only while Qt handles the process's
 * events, as waitUntil does between checks. Commands go the other way, one line each, to standard
 * input.
 */
#include "peerprocess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int PollMsecs = 10;

} // namespace

bool waitUntil(const std::function<bool()> &done, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // A nested loop rather than a sleep: the processes' output is delivered during the pause.
        // done() is tested again before the deadline, so a condition met in the last pause still
        // counts.
        QEventLoop loop;
        QTimer::singleShot(PollMsecs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QProcessEnvironment offscreenEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

PeerProcess::PeerProcess(const QString &program, const QStringList &arguments,
                         const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
        while (m_process.canReadLine())
            m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
    });
    m_process.start(program, arguments);
}

PeerProcess::~PeerProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        kill();
}

void PeerProcess::send(const QString &command)
{
    m_process.write(command.toUtf8() + '\n');
}

bool PeerProcess::waitFor(const QString &line, int msecs)
{
    // An ended process stops the wait early, hence the second look at the lines. Lines are never
    // removed, so one said before the call matches too.
    return waitUntil([&] { return m_lines.contains(line) || m_process.state() == QProcess::NotRunning; }, msecs)
           && m_lines.contains(line);
}

QStringList PeerProcess::lines(const QString &prefix) const
{
    QStringList found;
    for (const QString &line : m_lines) {
        if (line.startsWith(prefix))
            found.append(line.mid(prefix.size()));
    }
    return found;
}

void PeerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(2000);
}

int PeerProcess::exitCode(int msecs)
{
    // A process that has ended already is not waited for: waitForFinished says false then.
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(msecs);
    // A crash or a kill gives -1 as well as a timeout.
    if (!ended || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

QString PeerProcess::errors()
{
    // Reading empties the buffer: each call returns only what came since the last.
    return QString::fromUtf8(m_process.readAllStandardError()).trimmed();
}
