#ifndef CONNECTIONWATCH_H
#define CONNECTIONWATCH_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QTimer>

// The deadlines of one connection: replies come in the order their commands went, so the
// oldest command still waiting is the one whose time runs out first. The deadline holds
// for the whole reply: bytes trickling in do not give it more time, or a broker could
// hold the connection for ever a byte at a time. A connection with nothing waiting asks to be checked once it has been idle for
// a while.
class ConnectionWatch : public QObject
{
    Q_OBJECT

public:
    explicit ConnectionWatch(int replyMsecs, int idleMsecs, QObject *parent = nullptr);

    // Connecting, the TLS handshake included, has a deadline of its own.
    void connecting();
    void connectedNow();
    void sent(const QByteArray &name);
    void answered();
    void stop();

    int replyMsecs() const { return m_replyMsecs; }

signals:
    // The name of the command (or "connect") whose reply did not come in time.
    void missed(const QByteArray &name);
    void idle();

private:
    void arm();

    int m_replyMsecs;
    int m_idleMsecs;
    bool m_connected = false;
    QElapsedTimer m_clock;
    struct Waiting
    {
        QByteArray name;
        qint64 sentAt;
    };
    QQueue<Waiting> m_waiting;
    QTimer m_deadline;
    QTimer m_idle;
};

#endif // CONNECTIONWATCH_H
