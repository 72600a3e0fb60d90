#ifndef REDISCONNECTION_H
#define REDISCONNECTION_H

#include <QByteArrayList>
#include <QObject>
#include <QString>

#include <functional>

struct redisAsyncContext;
struct redisReply;
class RedisQtAdapter;

// One connection to Redis on the Qt event loop, through hiredis' asynchronous API and its
// Qt adapter. Replies come back in the order the commands were sent.
class RedisConnection : public QObject
{
    Q_OBJECT

public:
    // Called with the reply, or with null when the connection went before it came.
    using ReplyHandler = std::function<void(redisReply *reply)>;

    explicit RedisConnection(QObject *parent = nullptr);
    ~RedisConnection() override;

    // Starts connecting; connected or lost follows. False when it could not even start.
    bool open(const QString &host, int port);
    // Every handler still waiting is called with null; lost is not emitted.
    void close();
    bool isOpen() const { return m_context != nullptr; }

    void command(const QByteArrayList &arguments, ReplyHandler handler);

signals:
    void connected();
    void lost(const QString &why);

private:
    static void onConnect(const redisAsyncContext *context, int status);
    static void onDisconnect(const redisAsyncContext *context, int status);
    static void onReply(redisAsyncContext *context, void *reply, void *handler);
    void detach(const QString &why, bool report);

    redisAsyncContext *m_context = nullptr;
    RedisQtAdapter *m_adapter = nullptr;
};

#endif // REDISCONNECTION_H
