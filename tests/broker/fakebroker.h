#ifndef FAKEBROKER_H
#define FAKEBROKER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A TCP server that plays a broker for replies no real Redis sends: a scripted reply for
// each command by its name, a server that takes connections and never answers, or one that
// answers a number of commands and then stalls. Loopback only; the one fake broker of the
// broker suites.
class FakeBroker : public QObject
{
    Q_OBJECT

public:
    explicit FakeBroker(QObject *parent = nullptr);
    ~FakeBroker() override;

    bool listen();
    int port() const { return m_server.serverPort(); }
    QString address() const;

    // What the command named so (upper case) is answered with; any other gets "+OK".
    void reply(const QByteArray &command, const QByteArray &bytes);
    // What a command without a reply of its own gets instead: nothing for empty bytes, so
    // that it waits as a blocked read would.
    void unscripted(const QByteArray &bytes) { m_unscripted = bytes; }
    // After the reply to that command, filler bytes up to total, a chunk at a time as the
    // client reads them: a header that announces more than it will ever get.
    void follow(const QByteArray &command, qint64 total);
    // Replies go bytes at a time (a byte unless told), one part every msecs, as over a slow
    // link; replies to commands that came together follow each other.
    void drip(int msecs, int bytes = 1)
    {
        m_dripMsecs = msecs;
        m_dripBytes = bytes;
    }
    void neverAnswer() { m_answerUpTo = 0; }
    // Answers this many commands over all connections, then nothing more.
    void stallAfter(int commands) { m_answerUpTo = commands; }

    int connections() const { return m_connections; }
    // The commands received, by name, in order.
    QList<QByteArray> commands() const { return m_commands; }
    qint64 filler() const { return m_filler; }
    // Whether every client that came has gone.
    bool allGone() const;

private:
    void onConnection();
    void onData(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &name);
    void feed(QTcpSocket *socket);
    void dripTo(QTcpSocket *socket, const QByteArray &bytes);
    void dripNext(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_replies;
    QByteArray m_unscripted = "+OK\r\n";
    QHash<QByteArray, qint64> m_follow;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QHash<QTcpSocket *, qint64> m_fillerLeft;
    QHash<QTcpSocket *, QByteArray> m_dripping;
    QList<QByteArray> m_commands;
    int m_answerUpTo = -1;
    int m_answered = 0;
    int m_dripMsecs = 0;
    // Bytes a part when replies drip, 0 when they go whole.
    int m_dripBytes = 0;
    int m_connections = 0;
    qint64 m_filler = 0;
};

#endif // FAKEBROKER_H
