#ifndef PEERPROCESS_H
#define PEERPROCESS_H

#include <QProcess>
#include <QStringList>

#include <functional>

// Runs the event loop until done() holds or msecs have passed; false when time ran out.
bool waitUntil(const std::function<bool()> &done, int msecs);

// The system's environment with Qt on its offscreen platform.
QProcessEnvironment offscreenEnvironment();

// One process of the lesson, driven a command a line, its output kept line by line. It is
// killed with the object.
class PeerProcess
{
public:
    PeerProcess(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment = offscreenEnvironment());
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    void send(const QString &command);
    bool waitFor(const QString &line, int msecs);
    bool has(const QString &line) const { return m_lines.contains(line); }
    // The rest of each line that starts with prefix, in order.
    QStringList lines(const QString &prefix) const;
    // As a machine that goes down: no word to it first.
    void kill();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // The exit status once it has ended by itself within msecs, or -1.
    int exitCode(int msecs);
    QString errors();

private:
    QProcess m_process;
    QStringList m_lines;
};

#endif // PEERPROCESS_H
