#include "bareroundtrip.h"

#include "monotonic.h"
#include "relay/redisconnection.h"

#include <QEventLoop>
#include <QTimer>

#include <hiredis/hiredis.h>

#include <functional>

namespace {

constexpr int ReplyMsecs = 5000;
// Time for the server to take the reader's XREAD and block it before the XADD comes.
constexpr int ReaderSettlesMsecs = 1;

// Runs the event loop until done holds or msecs have passed. It wakes on each event, not
// on a poll, so that a reply is timed as it comes.
bool runUntil(const std::function<bool()> &done, int msecs)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(msecs);
    QEventLoop loop;
    while (!done() && timer.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

void pause(int msecs)
{
    runUntil([] { return false; }, msecs);
}

// The id of the one entry in an XREAD reply: [[stream, [[id, fields]]]].
QByteArray readId(const redisReply *reply)
{
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements != 1)
        return QByteArray();
    const redisReply *stream = reply->element[0];
    if (stream->type != REDIS_REPLY_ARRAY || stream->elements != 2)
        return QByteArray();
    const redisReply *entries = stream->element[1];
    if (entries->type != REDIS_REPLY_ARRAY || entries->elements != 1)
        return QByteArray();
    const redisReply *entry = entries->element[0];
    if (entry->type != REDIS_REPLY_ARRAY || entry->elements < 1 || entry->element[0]->type != REDIS_REPLY_STRING)
        return QByteArray();
    return QByteArray(entry->element[0]->str, int(entry->element[0]->len));
}

QString replyText(const redisReply *reply)
{
    if (!reply)
        return QStringLiteral("no reply");
    if (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS || reply->type == REDIS_REPLY_ERROR)
        return QString::fromUtf8(reply->str, int(reply->len));
    return QStringLiteral("a reply of type %1").arg(reply->type);
}

} // namespace

BareRoundTrips measureBareRoundTrips(const BareRoute &route, int count, int payloadBytes, int pauseMicros)
{
    BareRoundTrips result;
    // Declared before the connections: closing them calls the handlers still waiting.
    QString lost;
    int authorised = 0;
    bool added = false;
    bool read = false;
    QByteArray addedId;
    QByteArray readEntry;
    std::int64_t arrived = 0;

    RedisConnection writer;
    RedisConnection reader;
    for (RedisConnection *connection : {&writer, &reader}) {
        QObject::connect(connection, &RedisConnection::lost, [&lost](const QString &why) { lost = why; });
        if (!connection->open(route.host, route.port, route.link)) {
            result.error = QStringLiteral("cannot open a connection to the broker");
            return result;
        }
    }
    int users = 0;
    for (const auto &[connection, user] : {std::pair{&writer, route.writer}, std::pair{&reader, route.reader}}) {
        if (user.name.isEmpty())
            continue;
        ++users;
        connection->command({"AUTH", user.name.toUtf8(), user.password.toUtf8()}, [&, name = user.name](redisReply *reply) {
            if (replyText(reply) == QLatin1String("OK"))
                ++authorised;
            else
                lost = QStringLiteral("%1 was refused: %2").arg(name, replyText(reply));
        });
    }
    if (!runUntil([&] { return authorised == users || !lost.isEmpty(); }, ReplyMsecs) || !lost.isEmpty()) {
        result.error = QStringLiteral("cannot reach the broker: %1").arg(lost.isEmpty() ? QStringLiteral("no reply") : lost);
        return result;
    }

    const QByteArray payload(qMax(1, payloadBytes), 'x');
    QByteArray last = "0-0";
    result.micros.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        added = read = false;
        reader.command({"XREAD", "COUNT", "1", "BLOCK", "1000", "STREAMS", route.stream, last},
                       [&](redisReply *reply) {
                           arrived = monotonicNanos();
                           readEntry = readId(reply);
                           read = true;
                       });
        pause(qMax(ReaderSettlesMsecs, pauseMicros / 1000));

        const std::int64_t sent = monotonicNanos();
        writer.command({"XADD", route.stream, "MAXLEN", "~", "1000", "*", "message", payload}, [&](redisReply *reply) {
            addedId = reply && reply->type == REDIS_REPLY_STRING ? QByteArray(reply->str, int(reply->len)) : QByteArray();
            if (addedId.isEmpty())
                lost = QStringLiteral("the XADD failed: %1").arg(replyText(reply));
            added = true;
        });
        if (!runUntil([&] { return (added && read) || !lost.isEmpty(); }, ReplyMsecs) || !lost.isEmpty()) {
            result.error = QStringLiteral("a round trip failed: %1").arg(lost.isEmpty() ? QStringLiteral("no reply") : lost);
            return result;
        }
        if (readEntry != addedId) {
            result.error = QStringLiteral("the reader got another entry than the one just added");
            return result;
        }
        last = addedId;
        result.micros.push_back(double(arrived - sent) / 1000.0);
    }
    return result;
}
