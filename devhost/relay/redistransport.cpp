/*
 * Carries a lesson over two Redis connections: m_writer sends what queues in m_outbox, while
 * m_reader sits in blocking XREADs that would hold up writes on the same connection. Once both
 * have logged in, whenBothReady lets the outbox go and starts the reading: a cursor is found, then
 * readNext, onRead and deliver follow each other. A loss leads through onLost and a timer back to
 * connectNow. The outbox and m_cursor outlive it, so unconfirmed writes go out again and reading
 * continues. m_generation changes with each loss and each try, which makes replies to older
 * commands void.
 */
#include "redistransport.h"

#include "redisconnection.h"
#include "tamselprotocol.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>

#include <hiredis/hiredis.h>

Q_LOGGING_CATEGORY(lcBroker, "tamsel.devhost.broker")

namespace {

// The pause doubles from the first value up to the longest: 200, 400, 800, 1600, 3200, then 5000
// rather than 6400.
constexpr int FirstPauseMsecs = 200;
constexpr int LongestPauseMsecs = 5000;
// A blocked read comes back this often with nothing, so a silent broker is noticed.
constexpr char BlockMsecs[] = "1000";
constexpr char ReadCount[] = "500";
constexpr int BackwardBatch = 200;

const QByteArray MessageField = "message";
const QByteArray SeatField = "seat";
const QByteArray AnswerField = "answer";

QByteArray text(const redisReply *reply)
{
    // Null and replies of other types, such as arrays, integers and nil, give an empty result. The
    // length goes along, so a zero byte inside the value does not cut it short.
    return reply && (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS
                     || reply->type == REDIS_REPLY_ERROR)
               ? QByteArray(reply->str, int(reply->len))
               : QByteArray();
}

bool isError(const redisReply *reply)
{
    return reply && reply->type == REDIS_REPLY_ERROR;
}

// The value of a field in an entry's flat list of names and values.
QByteArray field(const redisReply *fields, const QByteArray &name)
{
    if (!fields || fields->type != REDIS_REPLY_ARRAY)
        return QByteArray();
    // Names sit at even places with their values right behind; testing i + 1 keeps a last name
    // without a value from being read past the end.
    for (size_t i = 0; i + 1 < fields->elements; i += 2) {
        if (text(fields->element[i]) == name)
            return text(fields->element[i + 1]);
    }
    return QByteArray();
}

bool parseId(const QByteArray &id, qint64 *ms, qint64 *seq)
{
    const int dash = id.indexOf('-');
    bool msOk = false;
    bool seqOk = false;
    *ms = id.left(dash).toLongLong(&msOk);
    *seq = id.mid(dash + 1).toLongLong(&seqOk);
    // Without a dash, left(-1) and mid(0) both give the whole text, so "15" would pass as 15 and
    // 15; the test on dash refuses it, and also an id with nothing before the dash.
    return dash > 0 && msOk && seqOk;
}

// Which lesson entry a message is, by its type as the client would deliver it.
bool kindOf(const QJsonObject &message, LessonEntry::Kind *kind)
{
    // On false kind is left as it was, so callers must look at the result before they use it.
    const QString type = message.value(QLatin1String(Protocol::TypeKey)).toString();
    if (type == QLatin1String(Protocol::AddType))
        *kind = LessonEntry::Kind::Add;
    else if (type == QLatin1String(Protocol::ChangeType))
        *kind = LessonEntry::Kind::Change;
    else if (type == QLatin1String(Protocol::RemovedEvent))
        *kind = LessonEntry::Kind::End;
    else
        return false;
    return true;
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
{
    // One shot for each loss: a try that fails comes back through onLost, which arms the timer
    // again.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &RedisTransport::connectNow);
    for (RedisConnection *connection : {m_writer, m_reader}) {
        connect(connection, &RedisConnection::connected, this, [this, connection] { onConnected(connection); });
        connect(connection, &RedisConnection::lost, this, &RedisTransport::onLost);
        // The pause between tries starts short again only once a connection has done real
        // work: one that logs in and then fails every read is tried ever more rarely.
        connect(connection, &RedisConnection::answered, this, [this] {
            // An answer that comes before both logins are through proves nothing yet, and after
            // the first proof the rest is skipped until connectNow clears m_proven.
            if (m_state != State::Connected || m_proven)
                return;
            m_proven = true;
            m_backoffMsecs = FirstPauseMsecs;
            // m_lostBefore is set only when a Connected state is lost, so a first connection that
            // took several tries is not announced as a reconnection.
            if (!m_lostBefore)
                return;
            m_lostBefore = false;
            qCInfo(lcBroker).noquote() << "reconnected to the broker at" << m_settings.address();
            setState(State::Connected, QStringLiteral("%1 (reconnected)").arg(m_settings.address()));
        });
    }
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

// XREAD gives only what lies after its cursor, so reading from a certain entry on needs the id
// just before it. 1700-3 gives 1700-2; 1700-0 gives 1699 with the highest sequence number Redis
// has. 0-0 and an unreadable id give 0-0, the start of the stream.
QByteArray RedisTransport::idBefore(const QByteArray &id)
{
    qint64 ms = 0;
    qint64 seq = 0;
    if (!parseId(id, &ms, &seq) || (ms == 0 && seq == 0))
        return QByteArrayLiteral("0-0");
    if (seq > 0)
        return QByteArray::number(ms) + '-' + QByteArray::number(seq - 1);
    return QByteArray::number(ms - 1) + "-18446744073709551615";
}

void RedisTransport::setState(State state, const QString &detail)
{
    // Set ahead of the signal, so a slot that calls publish or sendAnswer already works under the
    // new state.
    m_state = state;
    emit stateChanged(state, detail);
}

void RedisTransport::connectNow()
{
    ++m_generation;
    m_ready = 0;
    // Nothing has been sent on the new connection, so flush will go through the whole outbox
    // again, including writes whose replies were lost.
    m_sentUpTo = 0;
    m_proven = false;
    setState(State::Connecting, m_settings.address());
    // When the writer cannot start, the reader is not opened at all; onLost closes both either
    // way.
    if (!m_writer->open(m_settings.host, m_settings.port, m_settings.link)
        || !m_reader->open(m_settings.host, m_settings.port, m_settings.link))
        onLost(QStringLiteral("cannot start a connection"));
}

void RedisTransport::onConnected(RedisConnection *connection)
{
    const int generation = m_generation;
    const auto ready = [this, generation](redisReply *reply) {
        // A late reply from an earlier try must not count towards the two logins this try needs.
        if (generation != m_generation || !reply)
            return;
        if (isError(reply)) {
            // The reply names no secret; the password is not repeated here either.
            onLost(QStringLiteral("the broker refused the credentials: %1").arg(QString::fromUtf8(text(reply))));
            return;
        }
        if (++m_ready == 2)
            whenBothReady();
    };
    // Without a password a PING takes the place of the login, so here too the broker has to answer
    // before the connection counts as ready.
    if (m_settings.password.isEmpty()) {
        connection->command({"PING"}, ready);
        return;
    }
    QByteArrayList auth{"AUTH"};
    // AUTH takes either the password alone or the user name followed by the password.
    if (!m_settings.user.isEmpty())
        auth.append(m_settings.user.toUtf8());
    auth.append(m_settings.password.toUtf8());
    connection->command(auth, ready);
}

void RedisTransport::onLost(const QString &why)
{
    // Both connections may fail together. The first report arms the timer and later ones end here,
    // so one loss doubles the pause once.
    if (m_retry.isActive())
        return;
    // Raised before the closes, because closing calls the waiting handlers: they then find
    // themselves out of date.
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
    // The teacher chooses the ids of lesson entries itself and has to know the newest one in the
    // stream first; learnFloor flushes once it does. A student's answers get their ids from Redis
    // and can leave at once.
    if (m_settings.role == BrokerSettings::Role::Teacher && !m_floorKnown)
        learnFloor();
    else
        flush();
    // A cursor kept from before a loss is where reading goes on, without a new search.
    if (!m_cursor.isEmpty())
        readNext();
    else if (m_settings.role == BrokerSettings::Role::Student)
        findStart("+");
    else
        // The teacher hears answers from now on; earlier ones belong to an earlier lesson.
        m_reader->command({"XREVRANGE", m_settings.answerStream(), "+", "-", "COUNT", "1"},
                          [this, generation = m_generation](redisReply *reply) {
                              if (generation != m_generation || !reply)
                                  return;
                              // 0-0 holds for an empty stream, so the first answer written there
                              // later is read. Otherwise the newest entry's id replaces it, and
                              // only answers after that one come.
                              m_cursor = "0-0";
                              if (reply->type == REDIS_REPLY_ARRAY && reply->elements > 0
                                  && reply->element[0]->type == REDIS_REPLY_ARRAY
                                  && reply->element[0]->elements > 0)
                                  m_cursor = text(reply->element[0]->element[0]);
                              readNext();
                          });
}

// Redis refuses an XADD whose id is not above the stream's last one. Entries may remain from an
// earlier run, even with times ahead of this clock, so counting starts from the newest id found.
// Later connections skip this, since m_lastMs and m_lastSeq carry on.
void RedisTransport::learnFloor()
{
    m_writer->command({"XREVRANGE", m_settings.lessonStream(), "+", "-", "COUNT", "1"},
                      [this, generation = m_generation](redisReply *reply) {
                          if (generation != m_generation || !reply)
                              return;
                          if (reply->type == REDIS_REPLY_ARRAY && reply->elements > 0
                              && reply->element[0]->type == REDIS_REPLY_ARRAY
                              && reply->element[0]->elements > 0)
                              parseId(text(reply->element[0]->element[0]), &m_lastMs, &m_lastSeq);
                          m_floorKnown = true;
                          flush();
                      });
}

// Ids have to rise even when the clock stands still or goes back. After 1700-4, a clock at 1705
// gives 1705-0, while one at 1700 or 1690 gives 1700-5.
QByteArray RedisTransport::nextId()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now > m_lastMs) {
        m_lastMs = now;
        m_lastSeq = 0;
    } else {
        ++m_lastSeq;
    }
    m_lastId = QByteArray::number(m_lastMs) + '-' + QByteArray::number(m_lastSeq);
    return m_lastId;
}

void RedisTransport::publish(LessonEntry::Kind kind, const QJsonObject &message)
{
    // This process's own readers first, at once, as the in-process classroom does.
    emit entryArrived(LessonEntry{kind, message, QString()});
    Write write;
    write.what = Write::What::Entry;
    write.message = compact(message);
    queue(write);
    // The order of the three writes matters: the trim takes its id from the entry sent last, which
    // must be the end itself. Another entry between them would move m_lastId on, and the trim
    // would remove the end too.
    if (kind == LessonEntry::Kind::End) {
        // The end stays, so a student who comes back sees the lesson is over.
        Write trim;
        trim.what = Write::What::TrimToLast;
        queue(trim);
        Write drop;
        drop.what = Write::What::DropAnswers;
        queue(drop);
    }
}

void RedisTransport::sendAnswer(int seat, const QJsonObject &message)
{
    Write write;
    write.what = Write::What::Answer;
    write.message = compact(message);
    // The answer gets its name once, when it is queued and not when it is sent, so a resend
    // carries the same name and the teacher can tell it from a new answer.
    write.fields = {SeatField, QByteArray::number(seat), AnswerField,
                    QUuid::createUuid().toByteArray(QUuid::WithoutBraces)};
    queue(write);
}

void RedisTransport::queue(Write write)
{
    // Serials rise in outbox order; flush compares them with m_sentUpTo, and onWritten matches
    // replies by them.
    write.serial = ++m_serial;
    m_outbox.append(write);
    flush();
}

QByteArrayList RedisTransport::commandFor(Write &write)
{
    // The "~" in the commands lets Redis trim when it is cheap to do so, so a stream may stay
    // somewhat longer than this cap.
    const QByteArray cap = QByteArray::number(m_settings.streamCap);
    switch (write.what) {
    case Write::What::Entry:
        // The id is chosen at the first send and stays with the write in the outbox. A resend then
        // repeats it, and Redis refuses the second copy; a new id would put the same entry in the
        // stream twice.
        if (write.id.isEmpty())
            write.id = nextId();
        return {"XADD", m_settings.lessonStream(), "MAXLEN", "~", cap, write.id, MessageField, write.message};
    // With "*" Redis chooses the id, since several students' processes may write to this stream
    // and could not keep their ids in order among themselves.
    case Write::What::Answer:
        return QByteArrayList{"XADD", m_settings.answerStream(), "MAXLEN", "~", cap, "*"} + write.fields
               + QByteArrayList{MessageField, write.message};
    case Write::What::TrimToLast:
        // At the first send m_lastId is the id of the end just before it, and MINID removes only
        // what lies below. It is kept for a resend, when m_lastId may already belong to a later
        // entry.
        if (write.id.isEmpty())
            write.id = m_lastId;
        return {"XTRIM", m_settings.lessonStream(), "MINID", write.id};
    case Write::What::DropAnswers:
        return {"DEL", m_settings.answerStream()};
    }
    return {};
}

void RedisTransport::flush()
{
    if (m_state != State::Connected)
        return;
    const bool teacher = m_settings.role == BrokerSettings::Role::Teacher;
    if (teacher && !m_floorKnown)
        return;
    // Writes stay here until their reply comes, and m_sentUpTo marks what is already out on this
    // connection: with 4, 5 and 6 waiting and the mark at 5, only 6 is sent. The loop takes
    // references because commandFor stores the chosen id in the write.
    for (Write &write : m_outbox) {
        if (write.serial <= m_sentUpTo)
            continue;
        m_sentUpTo = write.serial;
        m_writer->command(commandFor(write), [this, serial = write.serial, generation = m_generation](redisReply *reply) {
            // A command on a closed connection calls this at once with null; the outbox then stays
            // as it is while flush is still walking it, and the write waits for the next
            // connection.
            if (generation == m_generation && reply)
                onWritten(serial, reply);
        });
    }
}

void RedisTransport::onWritten(int serial, redisReply *reply)
{
    // Redis answers in the order it was asked, so a reply belongs to the first write in the
    // outbox.
    if (m_outbox.isEmpty() || m_outbox.constFirst().serial != serial)
        return;
    // Taken out whether accepted or refused: a refused write is logged and not tried again.
    const Write done = m_outbox.takeFirst();
    if (!isError(reply))
        return;
    const QByteArray error = text(reply);
    // Only this teacher writes the lesson: a refused id was written before the reply got lost.
    if (done.what == Write::What::Entry && error.contains("equal or smaller"))
        return;
    qCWarning(lcBroker) << "the broker refused a write:" << error;
}

// Walks back from the newest entry to the lesson's latest add: a student who comes now
// reads the add and every change since.
void RedisTransport::findStart(const QByteArray &before)
{
    // The "(" makes the bound exclusive, so the entry that ended the last batch is not fetched
    // again.
    const QByteArray end = before == "+" ? before : "(" + before;
    m_reader->command({"XREVRANGE", m_settings.lessonStream(), end, "-", "COUNT", QByteArray::number(BackwardBatch)},
                      [this, before, generation = m_generation](redisReply *reply) {
                          if (generation != m_generation || !reply)
                              return;
                          // When a later batch comes back empty, the cursor stays at the stream's
                          // newest entry, as the first batch set it.
                          if (reply->type != REDIS_REPLY_ARRAY || reply->elements == 0) {
                              // No add in the stream: read from its newest entry on, or from its start.
                              m_cursor = before == "+" ? QByteArray("0-0") : m_cursor;
                              readNext();
                              return;
                          }
                          for (size_t i = 0; i < reply->elements; ++i) {
                              const redisReply *entry = reply->element[i];
                              if (entry->type != REDIS_REPLY_ARRAY || entry->elements < 2)
                                  continue;
                              const QByteArray id = text(entry->element[0]);
                              if (before == "+" && i == 0)
                                  m_cursor = id;
                              LessonEntry::Kind kind;
                              const QJsonObject message = QJsonDocument::fromJson(field(entry->element[1], MessageField)).object();
                              if (kindOf(message, &kind) && kind == LessonEntry::Kind::Add) {
                                  // The newest entries come first, so this is the latest add. The
                                  // cursor goes one id before it, or XREAD would leave the add
                                  // out.
                                  m_cursor = idBefore(id);
                                  readNext();
                                  return;
                              }
                          }
                          const QByteArray oldest = text(reply->element[reply->elements - 1]->type == REDIS_REPLY_ARRAY
                                                             ? reply->element[reply->elements - 1]->element[0]
                                                             : nullptr);
                          // Fewer than 200 entries means the stream's start is reached. A full
                          // batch may hide an older add, so the search goes on below its oldest
                          // entry.
                          if (reply->elements < size_t(BackwardBatch) || oldest.isEmpty())
                              readNext();
                          else
                              findStart(oldest);
                      });
}

void RedisTransport::readNext()
{
    const QByteArray stream = m_settings.role == BrokerSettings::Role::Teacher ? m_settings.answerStream()
                                                                              : m_settings.lessonStream();
    // BLOCK holds the reply back until an entry comes or a second has passed, so the chain of
    // reads does not spin on a quiet stream.
    m_reader->command({"XREAD", "COUNT", ReadCount, "BLOCK", BlockMsecs, "STREAMS", stream, m_cursor},
                      [this, generation = m_generation](redisReply *reply) {
                          if (generation == m_generation && reply)
                              onRead(reply);
                      });
}

void RedisTransport::onRead(redisReply *reply)
{
    if (isError(reply)) {
        onLost(QStringLiteral("the broker refused a read: %1").arg(QString::fromUtf8(text(reply))));
        return;
    }
    // Copied so that a loss during a delivery can be noticed; onLost may already have closed the
    // connection the next read would use.
    const int generation = m_generation;
    QPointer<RedisTransport> alive(this);
    // [[stream, [[id, [field, value, …]], …]]], or nil when the wait ran out.
    if (reply->type == REDIS_REPLY_ARRAY && reply->elements > 0
        && reply->element[0]->type == REDIS_REPLY_ARRAY && reply->element[0]->elements == 2) {
        // One stream was asked for, so the first element holds all there is.
        const redisReply *entries = reply->element[0]->element[1];
        for (size_t i = 0; entries->type == REDIS_REPLY_ARRAY && i < entries->elements; ++i) {
            const redisReply *entry = entries->element[i];
            if (entry->type != REDIS_REPLY_ARRAY || entry->elements < 2)
                continue;
            const QByteArray id = text(entry->element[0]);
            // Moved before the delivery: if a slot brings the connection down, the next one reads
            // on after this entry and does not deliver it twice.
            m_cursor = id;
            deliver(id, entry->element[1]);
            // What a delivery set off may have ended the transport or its connection.
            if (!alive || generation != m_generation)
                return;
        }
    }
    // Reached after a nil reply as well: a quiet second leads to another read from the same
    // cursor.
    readNext();
}

void RedisTransport::deliver(const QByteArray &id, redisReply *fields)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(field(fields, MessageField), &error);
    LessonEntry::Kind kind;
    if (!document.isObject()) {
        qCWarning(lcBroker) << "entry" << id << "holds no message; skipped";
        return;
    }
    const QJsonObject message = document.object();
    if (m_settings.role == BrokerSettings::Role::Teacher) {
        bool seatOk = false;
        // A missing seat gives empty text, which toInt refuses, so seatOk covers both an absent
        // and an unreadable number.
        const int seat = field(fields, SeatField).toInt(&seatOk);
        const QByteArray answer = field(fields, AnswerField);
        // An answer resent after a lost reply is in the stream twice, under one name.
        if (!seatOk || answer.isEmpty() || m_answersSeen.contains(answer)) {
            qCInfo(lcBroker) << "answer" << id << "skipped: no seat, or seen before";
            return;
        }
        m_answersSeen.insert(answer);
        emit answerArrived(seat, message, QString::fromLatin1(id));
        return;
    }
    if (!kindOf(message, &kind)) {
        qCWarning(lcBroker) << "entry" << id << "is no add, change or end; skipped";
        return;
    }
    // Entries from the stream carry their id; those that publish hands to its own process have an
    // empty one, as none is chosen yet at that point.
    emit entryArrived(LessonEntry{kind, message, QString::fromLatin1(id)});
}
