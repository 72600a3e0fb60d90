#include "redisconnection.h"

#include <QLoggingCategory>
#include <QVector>

#include <hiredis/async.h>
#include <hiredis/hiredis.h>
#include <hiredis/adapters/qt.h>

Q_LOGGING_CATEGORY(lcRedis, "tamsel.devhost.redis")

RedisConnection::RedisConnection(QObject *parent)
    : QObject(parent)
{
}

RedisConnection::~RedisConnection()
{
    close();
}

bool RedisConnection::open(const QString &host, int port)
{
    close();
    redisAsyncContext *context = redisAsyncConnect(host.toUtf8().constData(), port);
    if (!context)
        return false;
    if (context->err) {
        qCWarning(lcRedis) << "cannot connect:" << context->errstr;
        redisAsyncFree(context);
        return false;
    }
    m_context = context;
    m_context->data = this;
    m_adapter = new RedisQtAdapter;
    m_adapter->setContext(m_context);
    redisAsyncSetConnectCallback(m_context, &RedisConnection::onConnect);
    redisAsyncSetDisconnectCallback(m_context, &RedisConnection::onDisconnect);
    return true;
}

void RedisConnection::close()
{
    redisAsyncContext *context = m_context;
    if (!context)
        return;
    // Freeing runs the waiting handlers and the disconnect callback: neither reports now.
    context->data = nullptr;
    detach(QString(), false);
    redisAsyncFree(context);
}

// The adapter's destructor writes to the context, and hiredis calls the adapter while it
// frees the context: the two are parted while the context still lives.
void RedisConnection::detach(const QString &why, bool report)
{
    if (!m_context)
        return;
    redisAsyncContext *context = m_context;
    m_context = nullptr;
    if (context->ev.delRead)
        context->ev.delRead(context->ev.data);
    if (context->ev.delWrite)
        context->ev.delWrite(context->ev.data);
    context->ev.addRead = nullptr;
    context->ev.delRead = nullptr;
    context->ev.addWrite = nullptr;
    context->ev.delWrite = nullptr;
    context->ev.cleanup = nullptr;
    delete m_adapter;
    m_adapter = nullptr;
    if (report)
        emit lost(why);
}

void RedisConnection::command(const QByteArrayList &arguments, ReplyHandler handler)
{
    if (!m_context) {
        handler(nullptr);
        return;
    }
    QVector<const char *> argv;
    QVector<size_t> lengths;
    for (const QByteArray &argument : arguments) {
        argv.append(argument.constData());
        lengths.append(size_t(argument.size()));
    }
    auto *waiting = new ReplyHandler(std::move(handler));
    if (redisAsyncCommandArgv(m_context, &RedisConnection::onReply, waiting, argv.size(), argv.data(),
                              lengths.data())
        != REDIS_OK) {
        (*waiting)(nullptr);
        delete waiting;
        return;
    }
    // Out at once rather than on the next turn of the event loop, when the socket
    // notifier would say it is writable: a change should not wait a turn to leave.
    if (m_context->c.flags & REDIS_CONNECTED)
        redisAsyncHandleWrite(m_context);
}

void RedisConnection::onConnect(const redisAsyncContext *context, int status)
{
    auto *self = static_cast<RedisConnection *>(context->data);
    if (!self)
        return;
    if (status == REDIS_OK)
        emit self->connected();
    else
        self->detach(QString::fromUtf8(context->errstr), true);
}

void RedisConnection::onDisconnect(const redisAsyncContext *context, int status)
{
    auto *self = static_cast<RedisConnection *>(context->data);
    if (!self)
        return;
    const QString why = status == REDIS_OK ? QStringLiteral("the connection was closed")
                                           : QString::fromUtf8(context->errstr);
    self->detach(why, true);
}

void RedisConnection::onReply(redisAsyncContext *, void *reply, void *handler)
{
    auto *waiting = static_cast<ReplyHandler *>(handler);
    (*waiting)(static_cast<redisReply *>(reply));
    delete waiting;
}
