#include "redistransport.h"

#include "brokerlog.h"
#include "redisconnection.h"
#include "streamreply.h"

#include <QJsonDocument>

#include <hiredis/hiredis.h>

Q_LOGGING_CATEGORY(lcBroker, "tamsel.devhost.broker")

namespace {

constexpr int FirstPauseMsecs = 200;
constexpr int LongestPauseMsecs = 5000;

QByteArray text(const redisReply *reply)
{
    return StreamReply::text(reply);
}

bool isError(const redisReply *reply)
{
    return StreamReply::isError(reply);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

RedisTransport::RedisTransport(const BrokerSettings &settings, QObject *parent)
    : LessonTransport(parent)
    , m_settings(settings)
    , m_writer(new RedisConnection(this))
    , m_reader(new RedisConnection(this))
    , m_backoffMsecs(FirstPauseMsecs)
    , m_outbox(settings, *m_writer)
    , m_lessonReader(settings, *m_reader)
{
    connect(&m_outbox, &LessonOutbox::warned, this, &RedisTransport::warned);
    connect(&m_outbox, &LessonOutbox::lost, this, &RedisTransport::onLost);
    connect(&m_lessonReader, &LessonReader::entryArrived, this, &LessonTransport::entryArrived);
    connect(&m_lessonReader, &LessonReader::answerArrived, this, &LessonTransport::answerArrived);
    connect(&m_lessonReader, &LessonReader::lessonEnded, this, [this] { m_outbox.dropAnswers(); });
    connect(&m_lessonReader, &LessonReader::lost, this, &RedisTransport::onLost);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &RedisTransport::connectNow);
    for (RedisConnection *connection : {m_writer, m_reader}) {
        connect(connection, &RedisConnection::connected, this, [this, connection] { onConnected(connection); });
        connect(connection, &RedisConnection::lost, this, &RedisTransport::onLost);
    }
    // The pause between tries starts short again only once the broker has done real work: a
    // read came back and could be used. A broker that takes the login and then answers every
    // read with what cannot be used, an error or not, is tried ever more rarely.
    connect(&m_lessonReader, &LessonReader::worked, this, [this] {
        if (m_state != State::Connected || m_proven)
            return;
        m_proven = true;
        m_backoffMsecs = FirstPauseMsecs;
        if (!m_lostBefore)
            return;
        m_lostBefore = false;
        qCInfo(lcBroker).noquote() << "reconnected to the broker at" << m_settings.address();
        setState(State::Connected, QStringLiteral("%1 (reconnected)").arg(m_settings.address()));
    });
}

RedisTransport::~RedisTransport()
{
    // Handlers still waiting are called as the connections close: they find nothing to do.
    ++m_generation;
    m_writer->close();
    m_reader->close();
}

void RedisTransport::start()
{
    connectNow();
}

void RedisTransport::setState(State state, const QString &detail)
{
    m_state = state;
    if (state != State::Connected)
        m_outbox.suspend();
    emit stateChanged(state, detail);
}

void RedisTransport::connectNow()
{
    ++m_generation;
    m_ready = 0;
    m_proven = false;
    setState(State::Connecting, m_settings.address());
    if (!m_writer->open(m_settings.host, m_settings.port, m_settings.link)
        || !m_reader->open(m_settings.host, m_settings.port, m_settings.link))
        onLost(QStringLiteral("cannot start a connection"));
}

void RedisTransport::onConnected(RedisConnection *connection)
{
    const int generation = m_generation;
    const auto ready = [this, generation](redisReply *reply) {
        if (generation != m_generation || !reply)
            return;
        if (isError(reply)) {
            // The reply names no secret; the password is not repeated here either.
            const QString error = QString::fromUtf8(text(reply));
            onLost(RedisConnection::isBrokerFull(error)
                       ? RedisConnection::brokerFull(QStringLiteral("the broker"), error)
                       : QStringLiteral("the broker refused the credentials: %1").arg(error));
            return;
        }
        if (++m_ready == 2)
            whenBothReady();
    };
    if (m_settings.password.isEmpty()) {
        connection->command({"PING"}, ready);
        return;
    }
    QByteArrayList auth{"AUTH"};
    if (!m_settings.user.isEmpty())
        auth.append(m_settings.user.toUtf8());
    auth.append(m_settings.password.toUtf8());
    connection->command(auth, ready);
}

void RedisTransport::onLost(const QString &why)
{
    if (m_retry.isActive())
        return;
    ++m_generation;
    m_writer->close();
    m_reader->close();
    if (m_state == State::Connected)
        m_lostBefore = true;
    qCInfo(lcBroker).noquote() << "lost the broker:" << why << "- retrying in" << m_backoffMsecs << "ms";
    setState(State::Retrying, QStringLiteral("%1; retrying in %2 ms").arg(why).arg(m_backoffMsecs));
    m_retry.start(m_backoffMsecs);
    m_backoffMsecs = qMin(m_backoffMsecs * 2, LongestPauseMsecs);
}

void RedisTransport::whenBothReady()
{
    setState(State::Connected, m_settings.address());
    resumeStreams();
}

void RedisTransport::resumeStreams()
{
    m_outbox.resume();
    m_lessonReader.resume();
}

void RedisTransport::publish(LessonEntry::Kind kind, const QJsonObject &message)
{
    // On its way to the other processes first, then to this process's own readers, at once,
    // as the in-process classroom does: the others do not wait for this one's windows.
    m_outbox.entry(kind, compact(message));
    emit entryArrived(LessonEntry{kind, message, QString()});
}

void RedisTransport::sendAnswer(int seat, const QJsonObject &message)
{
    m_outbox.answer(seat, compact(message));
}
