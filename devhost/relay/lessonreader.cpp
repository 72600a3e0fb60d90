/*
 * Follows a lesson in Redis streams through a chain of reads: resume picks where to begin,
 * readNext sends one blocking XREAD, and onRead passes the entries to deliver before asking for
 * more. A student follows the lesson's stream from m_cursor; a teacher follows one answer stream
 * per seat, each with its own cursor in m_answerCursors. The gates decide which entries become
 * signals of the transport. m_round ties a reply to the resume it belongs to, so replies from an
 * earlier round are ignored.
 */
#include "lessonreader.h"

#include "brokerlog.h"
#include "redisconnection.h"
#include "redistransport.h"

#include <QPointer>

#include <hiredis/hiredis.h>

namespace {

// A blocked read comes back this often with nothing, so a silent broker is noticed.
constexpr char BlockMsecs[] = "1000";
constexpr char ReadCount[] = "500";
constexpr int BackwardBatch = 200;

} // namespace

// The student gate is built from the transport's settings, so the transport must have constructed
// m_settings before its reader.
LessonReader::LessonReader(RedisTransport &transport)
    : m_transport(transport)
    , m_studentGate(transport.m_settings.lesson)
{
}

bool LessonReader::isTeacher() const
{
    return m_transport.m_settings.role == BrokerSettings::Role::Teacher;
}

void LessonReader::resume()
{
    ++m_round;
    // A teacher with fewer cursors than seats looks them up first, and a student without a cursor
    // looks for the latest add. With the cursors in hand, reading goes on after the last entry
    // taken.
    if (isTeacher() && m_answerCursors.size() < m_transport.m_settings.room)
        findAnswerCursors();
    else if (!isTeacher() && m_cursor.isEmpty())
        findStart("+");
    else
        readNext();
}

// Callers parse within the argument list; problem comes by reference, so what the parser wrote
// there is what gets reported. On true the loss has been reported already and the caller must stop
// without sending another read.
bool LessonReader::failed(const redisReply *reply, bool readable, const QString &problem)
{
    if (StreamReply::isError(reply)) {
        m_transport.onLost(QStringLiteral("the broker refused a read: %1").arg(QString::fromUtf8(StreamReply::text(reply))));
        return true;
    }
    if (!readable) {
        m_transport.onLost(QStringLiteral("the broker's reply could not be read: %1").arg(problem));
        return true;
    }
    return false;
}

// Walks back from the newest entry to the lesson's latest add: a student who comes now
// reads the add and every change since.
void LessonReader::findStart(const QByteArray &before)
{
    // The "(" leaves the named entry out of the range, so the oldest entry of one batch does not
    // come again in the next.
    const QByteArray end = before == "+" ? before : "(" + before;
    m_transport.m_reader->command({"XREVRANGE", m_transport.m_settings.lessonStream(), end, "-", "COUNT",
                                   QByteArray::number(BackwardBatch)},
                                  [this, before, round = m_round](redisReply *reply) {
                                      if (round == m_round && reply)
                                          onFound(before, reply);
                                  });
}

void LessonReader::onFound(const QByteArray &before, redisReply *reply)
{
    QVector<StreamEntry> entries;
    QString problem;
    if (failed(reply, StreamReply::readEntries(reply, StreamReply::DefaultEntryBytes, &entries, &problem), problem))
        return;
    // Without an add in the stream: from its newest entry on, or from its start.
    if (before == "+")
        m_cursor = entries.isEmpty() ? QByteArrayLiteral("0-0") : entries.constFirst().id;
    // XREVRANGE gives the newest entry first, so the first add met is the latest.
    for (const StreamEntry &entry : qAsConst(entries)) {
        LessonEntry lessonEntry;
        QString why;
        StreamId id;
        if (m_studentGate.classify(entry, &lessonEntry, &why) && lessonEntry.kind == LessonEntry::Kind::Add
            && StreamId::parse(entry.id, &id)) {
            // XREAD returns only what lies after the given id, so the cursor goes just before the
            // add for the add itself to be read.
            m_cursor = id.before().text();
            readNext();
            return;
        }
    }
    // A batch of fewer than 200 has reached the stream's start: without an add, reading begins at
    // the cursor set from the first batch. A full one may have more behind it, so the walk goes on
    // from its oldest entry.
    if (entries.size() < BackwardBatch)
        readNext();
    else
        findStart(entries.constLast().id);
}

// The teacher hears answers from now on; earlier ones belong to an earlier lesson.
void LessonReader::findAnswerCursors()
{
    // Found again in full when a lost connection cut the last search short.
    m_answerCursors.clear();
    const BrokerSettings &settings = m_transport.m_settings;
    for (int seat = 1; seat <= settings.room; ++seat) {
        m_transport.m_reader->command(
            {"XREVRANGE", settings.answerStream(seat), "+", "-", "COUNT", "1"},
            [this, seat, round = m_round](redisReply *reply) {
                if (round != m_round || !reply)
                    return;
                QVector<StreamEntry> entries;
                QString problem;
                if (failed(reply, StreamReply::readEntries(reply, StreamReply::DefaultEntryBytes, &entries, &problem),
                           problem))
                    return;
                m_answerCursors.insert(seat, entries.isEmpty() ? QByteArrayLiteral("0-0") : entries.constFirst().id);
                // Only the reply that fills the last seat starts the reading: in a room of 3, the
                // third.
                if (m_answerCursors.size() == m_transport.m_settings.room)
                    readNext();
            });
    }
}

void LessonReader::readNext()
{
    const BrokerSettings &settings = m_transport.m_settings;
    QByteArrayList command{"XREAD", "COUNT", ReadCount, "BLOCK", BlockMsecs, "STREAMS"};
    if (isTeacher()) {
        // XREAD wants all the streams, then all their ids in the same order. QMap gives keys and
        // values both sorted by key, so seats 1 and 2 become stream 1, stream 2, id 1, id 2.
        for (auto seat = m_answerCursors.cbegin(); seat != m_answerCursors.cend(); ++seat)
            command.append(settings.answerStream(seat.key()));
        command.append(m_answerCursors.values());
    } else {
        command << settings.lessonStream() << m_cursor;
    }
    m_transport.m_reader->command(command, [this, round = m_round](redisReply *reply) {
        if (round == m_round && reply)
            onRead(reply);
    });
}

void LessonReader::onRead(redisReply *reply)
{
    QVector<StreamBatch> batches;
    QString problem;
    if (failed(reply, StreamReply::readBatches(reply, StreamReply::DefaultEntryBytes, &batches, &problem), problem))
        return;
    // A local copy, so a resume set off by a delivery shows as a difference from m_round.
    const int round = m_round;
    QPointer<RedisTransport> alive(&m_transport);
    for (const StreamBatch &batch : qAsConst(batches)) {
        for (const StreamEntry &entry : batch.entries) {
            if (!deliver(batch.key, entry))
                return;
            // What a delivery set off may have ended the transport or its connection.
            if (!alive || round != m_round)
                return;
        }
    }
    readNext();
}

bool LessonReader::deliver(const QByteArray &key, const StreamEntry &entry)
{
    const BrokerSettings &settings = m_transport.m_settings;
    QString why;
    if (isTeacher()) {
        const int seat = settings.seatOfAnswers(key);
        // Indexing the map with an unknown seat would add it and upset the count that resume
        // compares with the room.
        if (!m_answerCursors.contains(seat)) {
            qCWarning(lcBroker).noquote() << QStringLiteral("a read gave entries of %1, which was not asked for; skipped")
                                                 .arg(QString::fromUtf8(key.left(128)));
            return true;
        }
        // The cursor moves before the gate judges the entry, so a refused answer is passed over
        // and not read again.
        m_answerCursors[seat] = entry.id;
        QJsonObject message;
        if (!m_teacherGate.admit(seat, entry, &message, &why)) {
            qCWarning(lcBroker).noquote() << QStringLiteral("seat %1: an answer dropped: %2").arg(seat).arg(why);
            return true;
        }
        emit m_transport.answerArrived(seat, message, QString::fromLatin1(entry.id));
        return true;
    }
    if (key != settings.lessonStream()) {
        qCWarning(lcBroker).noquote() << QStringLiteral("a read gave entries of %1, which was not asked for; skipped")
                                             .arg(QString::fromUtf8(key.left(128)));
        return true;
    }
    m_cursor = entry.id;
    LessonEntry lessonEntry;
    if (!m_studentGate.admit(entry, &lessonEntry, &why)) {
        qCWarning(lcBroker).noquote() << QStringLiteral("an entry dropped: %1").arg(why);
        return true;
    }
    // A slot may delete the transport, so the outbox is touched only while this pointer still
    // holds.
    const QPointer<RedisTransport> alive(&m_transport);
    emit m_transport.entryArrived(lessonEntry);
    if (alive && lessonEntry.kind == LessonEntry::Kind::End)
        m_transport.m_outbox.dropAnswers();
    return bool(alive);
}
