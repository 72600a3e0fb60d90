#ifndef REDISCONNECTION_H
#define REDISCONNECTION_H

#include "brokerlink.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ConnectionWatch;
class QSslSocket;
class ReplyReader;
struct redisReply;

// One connection to Redis on the Qt event loop: plain TCP, or TLS for a rediss:// address,
// its replies read by ReplyReader. Replies come back in the order the commands
// were sent. Every reply is bounded before it is buffered, every command has a deadline
// for its whole reply,
// and an idle connection is checked with a PING: a broker that breaks any of these is
// lost, with the reason.
class RedisConnection : public QObject
{
    Q_OBJECT

public:
    // Called with the reply, or with null when the connection went before it came.
    using ReplyHandler = std::function<void(redisReply *reply)>;

    explicit RedisConnection(QObject *parent = nullptr);
    ~RedisConnection() override;

    // A broker at its maxclients answers every new connection so, whoever it is, and closes
    // it: no verdict on the credentials, and anyone who reaches the port can bring it about.
    static bool isBrokerFull(const QString &error);
    // broker: "the broker", or "the broker at ADDRESS".
    static QString brokerFull(const QString &broker, const QString &error);

    // Starts connecting; connected or lost follows. False when it could not even start:
    // the TLS files cannot be used.
    bool open(const QString &host, int port, const BrokerLink &link = BrokerLink());
    // Every handler still waiting is called with null; lost is not emitted.
    void close();
    bool isOpen() const { return m_socket != nullptr; }

    void command(const QByteArrayList &arguments, ReplyHandler handler);

    // While a handler hears, with null, that its own reply was longer than the bound and
    // the connection went for it: the first short strings of that reply, which name the
    // entry a stream read began with. Null at any other time.
    const QByteArrayList *longReply() const { return m_longReply.get(); }
    // While a handler hears, with null, that the broker closed the connection before its
    // reply came whole. False at any other time.
    bool closedByBroker() const { return m_closedByBroker; }

signals:
    void connected();
    void lost(const QString &why);
    // An idle connection was checked with a PING.
    void pinged();

private:
    struct Waiting
    {
        ReplyHandler handler;
        bool own = false; // a PING of the connection's own
    };

    void onEncryptedOrConnected();
    void onReadyRead();
    void onSocketError();
    bool deliver();
    void ping();
    void send(const QByteArray &bytes);
    // The reply under way, when given, was too long: its command's handler is told so.
    void fail(const QString &why, std::unique_ptr<QByteArrayList> longReply = nullptr, bool closed = false);
    // Parts from the socket and the reader; the handlers still waiting are returned.
    QQueue<Waiting> detach();

    BrokerLink m_link;
    QSslSocket *m_socket = nullptr;
    std::unique_ptr<ReplyReader> m_replies;
    ConnectionWatch *m_watch = nullptr;
    QQueue<Waiting> m_waiting;
    QByteArray m_unsent;
    QStringList m_tlsErrors;
    std::unique_ptr<QByteArrayList> m_longReply;
    bool m_closedByBroker = false;
    bool m_ready = false;
    // Counts the opens and closes, so that a handler that closed the connection is seen.
    int m_epoch = 0;
};

#endif // REDISCONNECTION_H
