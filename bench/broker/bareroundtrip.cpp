#include "bareroundtrip.h"

#include "monotonic.h"
#include "relay/redisconnection.h"

#include <QEventLoop>
#include <QHash>
#include <QThread>
#include <QTimer>

#include <hiredis/hiredis.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Longer than the 1000 ms an XREAD blocks, so an empty reply arrives before the wait for it is
// given up.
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
    // The timer also wakes the loop: without it, WaitForMoreEvents could block for good when no
    // reply comes.
    timer.start(msecs);
    QEventLoop loop;
    while (!done() && timer.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // Asked again, since the condition may have come true in the same pass in which the time ran
    // out.
    return done();
}

void pause(int msecs)
{
    // Unlike a sleep, this keeps events running, so the connections can go on working during the
    // pause.
    runUntil([] { return false; }, msecs);
}

// The id of the one entry in an XREAD reply: [[stream, [[id, fields]]]].
QByteArray readId(const redisReply *reply)
{
    // An XREAD that timed out replies nil, not an array, and ends here with an empty id. Below,
    // each level's type and size are checked before it is indexed.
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
    // An integer reply, for example, reads "a reply of type 3".
    return QStringLiteral("a reply of type %1").arg(reply->type);
}

// Opens the connection and, for a user with a name, logs in as that user; the reason
// when it cannot.
QString openAs(RedisConnection &connection, const BareRoute &route, const BrokerUser &user)
{
    QString lost;
    bool answered = false;
    const QMetaObject::Connection watch =
        QObject::connect(&connection, &RedisConnection::lost, [&lost](const QString &why) { lost = why; });
    // Each way out goes through here, because the watch writes to a local of this frame.
    const auto done = [&](const QString &why) {
        QObject::disconnect(watch);
        return why;
    };
    if (!connection.open(route.host, route.port, route.link))
        return done(QStringLiteral("cannot open a connection to the broker"));
    // Without a name no AUTH is sent, and the connection stays the server's default user.
    if (user.name.isEmpty())
        return done(QString());
    connection.command({"AUTH", user.name.toUtf8(), user.password.toUtf8()}, [&](redisReply *reply) {
        answered = true;
        if (replyText(reply) != QLatin1String("OK"))
            lost = QStringLiteral("%1 was refused: %2").arg(user.name, replyText(reply));
    });
    // A refusal sets lost as well as answered, so the wait ends at once and the second test makes
    // it a failure.
    if (!runUntil([&] { return answered || !lost.isEmpty(); }, ReplyMsecs) || !lost.isEmpty()) {
        // The reply may still come: it must not find this frame gone.
        connection.close();
        return done(QStringLiteral("cannot reach the broker: %1").arg(lost.isEmpty() ? QStringLiteral("no reply") : lost));
    }
    return done(QString());
}

} // namespace

BareRoundTrips measureBareRoundTrips(const BareRoute &route, int count, int payloadBytes, int pauseMicros)
{
    BareRoundTrips result;
    // Declared before the connections: closing them calls the handlers still waiting.
    QString lost;
    bool added = false;
    bool read = false;
    QByteArray addedId;
    QByteArray readEntry;
    std::int64_t arrived = 0;

    RedisConnection writer;
    RedisConnection reader;
    for (const auto &[connection, user] : {std::pair{&writer, route.writer}, std::pair{&reader, route.reader}}) {
        result.error = openAs(*connection, route, user);
        if (!result.error.isEmpty())
            return result;
        // The watch inside openAs has ended by now; from here on a lost connection ends the wait
        // that is running.
        QObject::connect(connection, &RedisConnection::lost, [&lost](const QString &why) { lost = why; });
    }

    const QByteArray payload(qMax(1, payloadBytes), 'x');
    // Reads from the very start of the stream, so the stream must be empty before the first round:
    // an older entry would come back at once and fail the id check.
    QByteArray last = "0-0";
    result.micros.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Cleared before the commands go out; a flag left from the round before would end the wait
        // too early.
        added = read = false;
        reader.command({"XREAD", "COUNT", "1", "BLOCK", "1000", "STREAMS", route.stream, last},
                       [&](redisReply *reply) {
                           // Taken before the reply is parsed, which keeps the parsing out of the
                           // figure.
                           arrived = monotonicNanos();
                           readEntry = readId(reply);
                           read = true;
                       });
        // Whole milliseconds, at least one: 2500 gives 2 and 400 gives 1. The pause has to stay
        // well below the second for which the XREAD blocks, or the reader gets an empty reply.
        pause(qMax(ReaderSettlesMsecs, pauseMicros / 1000));

        const std::int64_t sent = monotonicNanos();
        writer.command({"XADD", route.stream, "MAXLEN", "~", "1000", "*", "message", payload}, [&](redisReply *reply) {
            addedId = reply && reply->type == REDIS_REPLY_STRING ? QByteArray(reply->str, int(reply->len)) : QByteArray();
            if (addedId.isEmpty())
                lost = QStringLiteral("the XADD failed: %1").arg(replyText(reply));
            added = true;
        });
        // The two connections may answer in either order, so the ids are compared only when both
        // replies are in.
        if (!runUntil([&] { return (added && read) || !lost.isEmpty(); }, ReplyMsecs) || !lost.isEmpty()) {
            result.error = QStringLiteral("a round trip failed: %1").arg(lost.isEmpty() ? QStringLiteral("no reply") : lost);
            return result;
        }
        if (readEntry != addedId) {
            result.error = QStringLiteral("the reader got another entry than the one just added");
            return result;
        }
        // The next XREAD starts after this entry and cannot return it again.
        last = addedId;
        result.micros.push_back(double(arrived - sent) / 1000.0);
    }
    return result;
}

namespace {

// One reader of its own thread: it reads count entries added after it started, each as it
// comes, and keeps when each came.
struct IdleReader
{
    QHash<QByteArray, std::int64_t> arrivals; // entry id -> when its reply came
    // Written by the reader's thread and read by the starting thread only after the join, so no
    // lock is needed.
    QString error;
};

// writing: the writer is still adding entries. A reader gives up at an empty reply only
// once the writer has stopped, whatever the time it took: on a busy machine a writer may
// add nothing for seconds.
void readIdly(const BareRoute &route, int count, std::atomic<int> &blocked, const std::atomic<bool> &writing,
              IdleReader &out)
{
    // Declared before the connection: closing it calls the handler still waiting.
    QString lost;
    QByteArray last = "$";
    bool replied = false;
    int quiet = 0;
    RedisConnection reader;
    out.error = openAs(reader, route, route.reader);
    if (!out.error.isEmpty()) {
        ++blocked;
        return;
    }
    QObject::connect(&reader, &RedisConnection::lost, [&lost](const QString &why) { lost = why; });
    const auto read = [&] {
        replied = false;
        reader.command({"XREAD", "COUNT", "1", "BLOCK", "1000", "STREAMS", route.stream, last}, [&](redisReply *reply) {
            const std::int64_t now = monotonicNanos();
            const QByteArray id = readId(reply);
            if (id.isEmpty()) {
                ++quiet;
            } else {
                quiet = 0;
                out.arrivals.insert(id, now);
                last = id;
            }
            replied = true;
        });
    };
    read();
    pause(ReaderSettlesMsecs);
    ++blocked;
    while (out.arrivals.size() < count) {
        if (!runUntil([&] { return replied || !lost.isEmpty(); }, ReplyMsecs) || !lost.isEmpty()) {
            out.error = QStringLiteral("an idle reader failed: %1").arg(lost.isEmpty() ? QStringLiteral("no reply") : lost);
            return;
        }
        if (quiet > 0 && !writing) {
            out.error = QStringLiteral("an idle reader got no entry once the writer had stopped");
            return;
        }
        if (out.arrivals.size() < count)
            read();
    }
}

} // namespace

BareRoundTrips measureIdleReaders(const BareRoute &route, int readers, int count, int payloadBytes, int pauseMicros)
{
    BareRoundTrips result;
    std::atomic<int> blocked{0};
    std::atomic<bool> writing{true};
    std::vector<IdleReader> reads(static_cast<size_t>(readers));
    std::vector<std::unique_ptr<QThread>> threads;
    for (IdleReader &read : reads) {
        threads.emplace_back(QThread::create([&route, count, &blocked, &writing, &read] {
            readIdly(route, count, blocked, writing, read);
        }));
        threads.back()->start();
    }
    const auto joinAll = [&] {
        for (const std::unique_ptr<QThread> &thread : threads)
            thread->wait();
    };

    // Declared before the connection: closing it calls the handler still waiting.
    QString lost;
    QByteArray addedId;
    bool added = false;
    RedisConnection writer;
    result.error = openAs(writer, route, route.writer);
    if (result.error.isEmpty()) {
        QObject::connect(&writer, &RedisConnection::lost, [&lost](const QString &why) { lost = why; });
        if (!runUntil([&] { return blocked.load() == readers; }, ReplyMsecs))
            result.error = QStringLiteral("the idle readers did not start");
    }
    const QByteArray payload(qMax(1, payloadBytes), 'x');
    QHash<QByteArray, std::int64_t> sent;
    for (int i = 0; i < count && result.error.isEmpty(); ++i) {
        pause(qMax(ReaderSettlesMsecs, pauseMicros / 1000));
        addedId.clear();
        added = false;
        const std::int64_t before = monotonicNanos();
        writer.command({"XADD", route.stream, "MAXLEN", "~", "1000", "*", "message", payload}, [&](redisReply *reply) {
            addedId = reply && reply->type == REDIS_REPLY_STRING ? QByteArray(reply->str, int(reply->len)) : QByteArray();
            added = true;
        });
        if (!runUntil([&] { return added || !lost.isEmpty(); }, ReplyMsecs) || addedId.isEmpty())
            result.error = QStringLiteral("the XADD failed: %1").arg(lost.isEmpty() ? QStringLiteral("no reply") : lost);
        else
            sent.insert(addedId, before);
    }
    // Readers whose entries stopped coming give up on their own, once they know no more come.
    writing = false;
    joinAll();
    if (!result.error.isEmpty())
        return result;
    result.micros.reserve(size_t(readers) * size_t(count));
    for (const IdleReader &read : reads) {
        if (!read.error.isEmpty()) {
            result.error = read.error;
            return result;
        }
        for (auto entry = sent.cbegin(); entry != sent.cend(); ++entry) {
            const auto arrived = read.arrivals.constFind(entry.key());
            if (arrived == read.arrivals.cend()) {
                result.error = QStringLiteral("an idle reader missed an entry");
                return result;
            }
            result.micros.push_back(double(*arrived - entry.value()) / 1000.0);
        }
    }
    return result;
}
