/*
 * Runs one socket to the broker and pairs replies with commands by order alone: a command joins a
 * queue as its bytes go out, and a whole reply goes to the handler at the queue's head. Bytes pass
 * from the socket to the reader in chunks, and deliver() empties the reader after each. A loss
 * goes through fail(), a deliberate end through close(), and both first detach everything, then
 * call the waiting handlers with null. Handlers may close, reopen or delete the connection, so the
 * epoch and a guarded pointer are checked after them.
 */
#include "redisconnection.h"

#include "brokertls.h"
#include "connectionwatch.h"
#include "replyreader.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QVector>

#include <hiredis/hiredis.h>

Q_LOGGING_CATEGORY(lcRedis, "tamsel.devhost.redis")

namespace {

// Bytes taken from the socket at a time: each is checked before the parser sees it.
constexpr int ReadChunk = 64 * 1024;
// One array holding one string of four bytes, already in the form Redis reads, so a check needs no
// formatting.
const QByteArray PingCommand = "*1\r\n$4\r\nPING\r\n";

struct ReplyFree
{
    void operator()(redisReply *reply) const { freeReplyObject(reply); }
};

} // namespace

RedisConnection::RedisConnection(QObject *parent)
    : QObject(parent)
{
}

RedisConnection::~RedisConnection()
{
    close();
}

bool RedisConnection::isBrokerFull(const QString &error)
{
    return error.startsWith(QLatin1String("ERR max number of clients reached"));
}

QString RedisConnection::brokerFull(const QString &broker, const QString &error)
{
    return QStringLiteral("%1 is full: it takes no more connections (%2)").arg(broker, error);
}

bool RedisConnection::open(const QString &host, int port, const BrokerLink &link)
{
    // An earlier connection ends first, and its waiting handlers hear null before the new one
    // begins.
    close();
    QSslConfiguration tls;
    QString problem;
    // Checked before a socket exists, so that a false return leaves the connection not open and no
    // lost signal follows.
    if (link.tls && !brokerTlsConfiguration(link, &tls, &problem)) {
        qCWarning(lcRedis).noquote() << problem;
        return false;
    }
    m_link = link;
    m_replies = std::make_unique<ReplyReader>(link.replyBytes());
    m_socket = new QSslSocket(this);
    // Qt's own buffer stays small: what the socket holds waits in the kernel until read.
    m_socket->setReadBufferSize(4 * ReadChunk);
    m_watch = new ConnectionWatch(link.replyMsecs, link.pingMsecs, this);
    connect(m_watch, &ConnectionWatch::missed, this, [this](const QByteArray &name) {
        const int msecs = m_link.replyMsecs;
        if (name == "connect")
            fail(QStringLiteral("the broker did not take the connection within %1 ms").arg(msecs));
        else
            fail(QStringLiteral("the broker stopped answering: no reply to %1 within %2 ms")
                     .arg(QString::fromLatin1(name)).arg(msecs));
    });
    connect(m_watch, &ConnectionWatch::idle, this, &RedisConnection::ping);
    connect(m_socket, &QIODevice::readyRead, this, &RedisConnection::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &RedisConnection::onSocketError);
    connect(m_socket, &QAbstractSocket::disconnected, this,
            [this] { fail(QStringLiteral("the connection was closed"), nullptr, true); });
    // The deadline has to run before the connect begins, since a broker that stays silent gives no
    // signal of its own.
    m_watch->connecting();
    if (link.tls) {
        connect(m_socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                [this](const QList<QSslError> &errors) {
                    // Kept for onSocketError, so that the loss names every reason and not just the
                    // last.
                    for (const QSslError &error : errors)
                        m_tlsErrors.append(error.errorString());
                });
        connect(m_socket, &QSslSocket::encrypted, this, &RedisConnection::onEncryptedOrConnected);
        m_socket->setSslConfiguration(tls);
        m_socket->connectToHostEncrypted(host, quint16(port));
    } else {
        connect(m_socket, &QAbstractSocket::connected, this, &RedisConnection::onEncryptedOrConnected);
        m_socket->connectToHost(host, quint16(port));
    }
    return true;
}

void RedisConnection::close()
{
    // Detached first, so a handler that sends or opens again meets a clean state and its new
    // command is not among those being ended.
    const QQueue<Waiting> waiting = detach();
    for (const Waiting &each : waiting)
        each.handler(nullptr);
}

QQueue<RedisConnection::Waiting> RedisConnection::detach()
{
    // Anything further up the stack that remembered the old number now knows its socket and reader
    // are gone.
    ++m_epoch;
    QQueue<Waiting> waiting;
    waiting.swap(m_waiting);
    if (m_socket) {
        // Perhaps in one of the socket's own signals: it goes once that has returned.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_watch) {
        m_watch->disconnect(this);
        m_watch->stop();
        m_watch->deleteLater();
        m_watch = nullptr;
    }
    m_replies.reset();
    m_unsent.clear();
    m_tlsErrors.clear();
    m_ready = false;
    return waiting;
}

void RedisConnection::fail(const QString &why, std::unique_ptr<QByteArrayList> longReply, bool closed)
{
    // One loss can arrive twice, as a socket error and then as a disconnect; the first detaches
    // the socket and the second ends here.
    if (!m_socket)
        return;
    const QQueue<Waiting> waiting = detach();
    qCDebug(lcRedis).noquote() << why;
    // A slot on lost, or a handler below, may delete this object. The queue is a local copy, so
    // the remaining handlers are still called, but members are touched only while the pointer
    // holds.
    const QPointer<RedisConnection> alive(this);
    emit lost(why);
    for (int i = 0; i < waiting.size(); ++i) {
        // The first handler waiting is the one whose reply was under way.
        if (alive && i == 0 && longReply && !waiting.at(i).own)
            m_longReply = std::move(longReply);
        // A PING of the connection's own at the head takes the blame: the command behind it hears
        // null without either mark, as its reply had not begun.
        if (alive && i == 0 && !waiting.at(i).own)
            m_closedByBroker = closed;
        waiting.at(i).handler(nullptr);
        if (alive) {
            m_longReply.reset();
            m_closedByBroker = false;
        }
    }
}

void RedisConnection::onEncryptedOrConnected()
{
    // Small commands go out at once rather than waiting for more to join them.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Set before the held bytes are sent, or send() would only add them to the unsent ones again.
    m_ready = true;
    m_watch->connectedNow();
    if (!m_unsent.isEmpty()) {
        send(m_unsent);
        m_unsent.clear();
    }
    emit connected();
}

void RedisConnection::onSocketError()
{
    if (!m_socket)
        return;
    QString why = m_socket->errorString();
    // Read before fail(), which lets go of the socket.
    const bool closed = m_socket->error() == QAbstractSocket::RemoteHostClosedError;
    if (closed)
        why = QStringLiteral("the connection was closed");
    else if (!m_tlsErrors.isEmpty())
        why = QStringLiteral("the TLS handshake failed: %1").arg(m_tlsErrors.join(QLatin1String("; ")));
    else if (m_socket->error() == QAbstractSocket::SslHandshakeFailedError)
        why = QStringLiteral("the TLS handshake failed: %1").arg(why);
    fail(why, nullptr, closed);
}

void RedisConnection::command(const QByteArrayList &arguments, ReplyHandler handler)
{
    // With no connection the handler is called inside this call, so a caller must be ready for it
    // before command() returns.
    if (!m_socket) {
        handler(nullptr);
        return;
    }
    QVector<const char *> argv;
    QVector<size_t> lengths;
    for (const QByteArray &argument : arguments) {
        argv.append(argument.constData());
        // Lengths go along with the pointers, so an argument may hold zero bytes. The pointers
        // borrow from the arguments, which outlive the formatting.
        lengths.append(size_t(argument.size()));
    }
    char *formatted = nullptr;
    const int size = redisFormatCommandArgv(&formatted, argv.size(), argv.data(), lengths.data());
    if (size < 0) {
        handler(nullptr);
        return;
    }
    const QByteArray bytes(formatted, size);
    redisFreeCommand(formatted);
    // Queued even while still connecting: the bytes wait in m_unsent in the same order, so the
    // pairing with replies holds.
    m_waiting.enqueue(Waiting{std::move(handler), false});
    m_watch->sent(arguments.value(0));
    send(bytes);
}

void RedisConnection::ping()
{
    // The PING needs a place in the queue too, or its reply would go to the next command's
    // handler.
    m_waiting.enqueue(Waiting{[](redisReply *) {}, true});
    m_watch->sent("PING");
    send(PingCommand);
    emit pinged();
}

void RedisConnection::send(const QByteArray &bytes)
{
    if (!m_ready) {
        m_unsent += bytes;
        return;
    }
    m_socket->write(bytes);
    // Out at once rather than on the next turn of the event loop: a change should not
    // wait a turn to leave.
    m_socket->flush();
}

void RedisConnection::onReadyRead()
{
    const int epoch = m_epoch;
    QByteArray chunk(ReadChunk, Qt::Uninitialized);
    // A handler may have closed and reopened the connection, leaving a different socket here; the
    // epoch tells the two apart.
    while (epoch == m_epoch && m_socket && m_socket->bytesAvailable() > 0) {
        const qint64 size = m_socket->read(chunk.data(), ReadChunk);
        if (size <= 0)
            return;
        m_replies->feed(chunk.constData(), size);
        if (!deliver())
            return;
    }
}

// Hands every whole reply the reader holds to its command's handler. False once a
// handler has closed the connection, or the reply could not be used.
bool RedisConnection::deliver()
{
    const int epoch = m_epoch;
    const QPointer<RedisConnection> alive(this);
    for (;;) {
        redisReply *object = nullptr;
        const ReplyReader::Got got = m_replies->next(&object);
        // The broken reply's command is still at the head of the queue, which is how fail() finds
        // the handler to tell that it was too long.
        if (got == ReplyReader::Got::Broken) {
            fail(QStringLiteral("unusable reply from the broker: %1").arg(m_replies->error()),
                 m_replies->tooLong() ? std::make_unique<QByteArrayList>(m_replies->leading()) : nullptr);
            return false;
        }
        if (got == ReplyReader::Got::Nothing)
            return true;
        // Freed when this turn of the loop ends, so a handler must copy what it wants to keep.
        const std::unique_ptr<redisReply, ReplyFree> reply(object);
        if (m_waiting.isEmpty()) {
            fail(QStringLiteral("unusable reply from the broker: a reply no command asked for"));
            return false;
        }
        // Taken off before the call: if the handler closes the connection, its own entry must not
        // be called a second time with null.
        const Waiting waiting = m_waiting.dequeue();
        m_watch->answered();
        const bool still = alive && epoch == m_epoch;
        waiting.handler(still ? reply.get() : nullptr);
        // The pointer is tested before m_epoch, which cannot be read once the object is gone.
        if (!still || !alive || epoch != m_epoch)
            return false;
    }
}
