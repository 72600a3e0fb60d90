/*
 * Pulls a lesson's entries out of Redis streams and hands them on as signals: answers to the
 * teacher's process, the teacher's entries to a student's. Each resume first settles where to
 * start, then readNext and onRead call each other in a loop, one XREAD at a time, with deliver
 * moving a cursor past each entry before judging it. The cursors outlive a lost connection, so
 * reading goes on where it stopped. A new round number at each resume makes replies to earlier
 * commands void. Replies over the size bound end the loop until the next resume, which then asks
 * for less or starts past the entry.
 */
#include "lessonreader.h"

#include "brokerlog.h"
#include "redisconnection.h"

#include <QPointer>

#include <hiredis/hiredis.h>

namespace {

// A blocked read comes back this often with nothing, so a silent broker is noticed.
constexpr char BlockMsecs[] = "1000";
// Entries asked for per step of the walk back to the add; m_startBatch starts from this and drops
// to 1 once a reply proves too long.
constexpr int BackwardBatch = 200;

} // namespace

// A teacher's XREAD spans one stream per seat, so its reach is given the whole room; a student's
// reads a single stream.
LessonReader::LessonReader(const BrokerSettings &settings, RedisConnection &reader, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_connection(reader)
    , m_startBatch(BackwardBatch)
    , m_reach(settings.role == BrokerSettings::Role::Teacher ? settings.room : 1)
    , m_share(settings.seatAnswersPerMinute, settings.seatAnswerBytesPerMinute)
    , m_studentGate(settings.lesson)
{
    // withinShare measures the seats' use against this clock, so it has to run before the first
    // answer is delivered.
    m_clock.start();
}

bool LessonReader::isTeacher() const
{
    return m_settings.role == BrokerSettings::Role::Teacher;
}

// The round goes up before anything is sent, so that callbacks of the previous connection return
// without touching the cursors or starting a second read loop. A teacher still missing a cursor
// for some seat looks those up first, since readNext builds its command from the cursors it has.
void LessonReader::resume()
{
    ++m_round;
    if (isTeacher() && m_answerCursors.size() < m_settings.room)
        findAnswerCursors();
    else if (!isTeacher() && m_cursor.isEmpty())
        findStart(m_startBefore);
    else
        readNext();
}

// Returns true when the caller must stop, having emitted lost. Callers run the parser while
// passing the arguments; problem is a reference, so it already holds the parser's reason here. The
// error reply is tested first, so that the broker's own words are reported rather than a parsing
// problem.
bool LessonReader::failed(const redisReply *reply, bool readable, const QString &problem)
{
    if (StreamReply::isError(reply)) {
        emit lost(QStringLiteral("the broker refused a read: %1").arg(QString::fromUtf8(StreamReply::text(reply))));
        return true;
    }
    if (!readable) {
        emit lost(QStringLiteral("the broker's reply could not be read: %1").arg(problem));
        return true;
    }
    return false;
}

// Walks back from the newest entry to the lesson's latest add: a student who comes now
// reads the add and every change since.
void LessonReader::findStart(const QByteArray &before)
{
    // Kept so that a resume without a cursor repeats the search from this place.
    m_startBefore = before;
    // The "(" makes the bound exclusive, so the entry that ended the last page is not read twice.
    // With 450 entries and no add, the pages hold entries 450 to 251, 250 to 51 and 50 to 1; the
    // last, shorter than 200, ends the walk.
    const QByteArray end = before == "+" ? before : "(" + before;
    m_connection.command(
        {"XREVRANGE", m_settings.lessonStream(), end, "-", "COUNT", QByteArray::number(m_startBatch)},
        [this, before, round = m_round](redisReply *reply) {
            if (round != m_round)
                return;
            if (reply) {
                onFound(before, reply);
                return;
            }
            const QByteArrayList *leading = m_connection.longReply();
            if (!leading)
                return;
            StreamId id;
            // Several entries may only be too long together, so the batch first goes down to one.
            // An entry too long by itself is stepped over by searching before its id. Nothing is
            // sent from here: the connection has gone, and resume goes on.
            if (m_startBatch > 1) {
                m_startBatch = 1;
            } else if (StreamId::parse(leading->value(0), &id)) {
                qCWarning(lcBroker).noquote()
                    << QStringLiteral("lesson entry %1 skipped: %2").arg(QString::fromLatin1(id.text()), tooLongWhy());
                // Remembers the stream's newest id although its entry is skipped: without an add,
                // reading must begin after it and not after the older entry the search finds next.
                if (before == "+")
                    m_newest = id.text();
                m_startBefore = id.text();
            }
        });
}

void LessonReader::onFound(const QByteArray &before, redisReply *reply)
{
    QVector<StreamEntry> entries;
    QString problem;
    if (failed(reply, StreamReply::readEntries(reply, StreamReply::DefaultEntryBytes, &entries, &problem), problem))
        return;
    emit worked();
    // Without an add in the stream: from its newest entry on, or from its start.
    if (!m_newest.isEmpty())
        m_cursor = m_newest;
    else if (before == "+")
        m_cursor = entries.isEmpty() ? QByteArrayLiteral("0-0") : entries.constFirst().id;
    // Entries come newest first, so the first add met is the latest one. classify is used rather
    // than admit because looking must not advance the gate's sequence, or the same entries would
    // be refused when readNext delivers them.
    for (const StreamEntry &entry : qAsConst(entries)) {
        LessonEntry lessonEntry;
        QString why;
        StreamId id;
        if (m_studentGate.classify(entry, &lessonEntry, &why) && lessonEntry.kind == LessonEntry::Kind::Add
            && StreamId::parse(entry.id, &id)) {
            // XREAD returns only ids above its cursor. The cursor therefore goes just below the
            // add; with the add's own id, reading would begin at the change after it.
            m_cursor = id.before().text();
            readNext();
            return;
        }
    }
    // A page shorter than asked for means the stream's beginning was reached. An empty page ends
    // here too, so constLast is only called on a filled one.
    if (entries.size() < m_startBatch)
        readNext();
    else
        findStart(entries.constLast().id);
}

// The teacher hears answers from now on; earlier ones belong to an earlier lesson.
void LessonReader::findAnswerCursors()
{
    // A lost connection cut the last search short: the seats found stay.
    const BrokerSettings &settings = m_settings;
    for (int seat = 1; seat <= settings.room; ++seat) {
        if (m_answerCursors.contains(seat))
            continue;
        m_connection.command(
            {"XREVRANGE", settings.answerStream(seat), "+", "-", "COUNT", "1"},
            [this, seat, round = m_round](redisReply *reply) {
                if (round != m_round)
                    return;
                StreamId id;
                const QByteArrayList *leading = reply ? nullptr : m_connection.longReply();
                // Its newest entry is from before the teacher came: only its id is needed.
                if (leading && StreamId::parse(leading->value(0), &id)) {
                    qCWarning(lcBroker).noquote() << QStringLiteral("seat %1: an earlier answer skipped: entry %2, %3")
                                                         .arg(seat).arg(QString::fromLatin1(id.text()), tooLongWhy());
                    // No readNext here, even when this was the last seat missing: the connection
                    // is gone, and the next resume finds the cursors complete.
                    m_answerCursors.insert(seat, id.text());
                }
                if (!reply)
                    return;
                QVector<StreamEntry> entries;
                QString problem;
                if (failed(reply, StreamReply::readEntries(reply, StreamReply::DefaultEntryBytes, &entries, &problem),
                           problem))
                    return;
                emit worked();
                // An empty stream gets 0-0, below any id an entry can have, so the seat's first
                // answer is read whenever it comes.
                m_answerCursors.insert(seat, entries.isEmpty() ? QByteArrayLiteral("0-0") : entries.constFirst().id);
                // Each seat has its own command and reply; the reply that completes the room
                // starts the loop, so it starts once.
                if (m_answerCursors.size() == m_settings.room)
                    readNext();
            });
    }
}

void LessonReader::readNext()
{
    const BrokerSettings &settings = m_settings;
    // XREAD applies COUNT to each stream separately: a count of 10 over 30 seats can bring 300
    // entries in one reply.
    QByteArrayList command{"XREAD", "COUNT", QByteArray::number(m_reach.count())};
    if (m_reach.blocks())
        command << "BLOCK" << BlockMsecs;
    command << "STREAMS";
    // alone() counts from 0 and seats from 1, so 2 stands for seat 3; a negative value means all
    // seats are read together.
    if (isTeacher() && m_reach.alone() >= 0) {
        const int seat = m_reach.alone() + 1;
        command << settings.answerStream(seat) << m_answerCursors.value(seat);
    } else if (isTeacher()) {
        // XREAD takes all keys first and then all ids, paired by position. values() follows the
        // same order as the iteration, which keeps each seat with its own cursor.
        for (auto seat = m_answerCursors.cbegin(); seat != m_answerCursors.cend(); ++seat)
            command.append(settings.answerStream(seat.key()));
        command.append(m_answerCursors.values());
    } else {
        command << settings.lessonStream() << m_cursor;
    }
    m_connection.command(command, [this, round = m_round](redisReply *reply) {
        if (round != m_round)
            return;
        // A missing reply has three cases: too long, with its leading strings known; closed by the
        // broker, where no id is known, so the read can be narrowed but no entry passed; or an
        // ordinary loss, which changes nothing.
        if (reply)
            onRead(reply);
        else if (const QByteArrayList *leading = m_connection.longReply())
            onTooLong(*leading);
        else if (m_connection.closedByBroker() && m_reach.tooLong() == ReadReach::Step::Narrowed)
            qCInfo(lcBroker).noquote() << "the broker closed the connection during a read, as it does with a reply "
                                          "over its output bound; reading less at a time";
    });
}

QString LessonReader::tooLongWhy() const
{
    return QStringLiteral("longer than the limit of %1 bytes a reply may take")
        .arg(m_settings.link.replyBytes());
}

// The connection went for it and comes back: the next read asks for less, or passes the
// one entry that cannot be read within the bound. A read's reply is [[key, [[id, fields]
// ...]]...], so its first strings are the key and the id of the entry it began with (a
// range's, [[id, fields]...], begins with the id).
void LessonReader::onTooLong(const QByteArrayList &leading)
{
    const BrokerSettings &settings = m_settings;
    if (m_reach.tooLong() == ReadReach::Step::Narrowed) {
        qCInfo(lcBroker).noquote() << QStringLiteral("a read came back %1; reading less at a time").arg(tooLongWhy());
        return;
    }
    StreamId id;
    // A room of one reads its one seat as it would read them all.
    const int seat = isTeacher() ? qMax(m_reach.alone(), 0) + 1 : 0;
    const QByteArray asked = isTeacher() ? settings.answerStream(seat) : settings.lessonStream();
    StreamId cursor;
    StreamId::parse(isTeacher() ? m_answerCursors.value(seat) : m_cursor, &cursor);
    // The cursor moves only when the reply began with the stream asked for and an id above the
    // cursor. Anything else could set it back and deliver entries again.
    if (leading.value(0) != asked || !StreamId::parse(leading.value(1), &id) || id <= cursor) {
        qCWarning(lcBroker).noquote() << QStringLiteral("a read came back %1, and the entry it began with cannot be told")
                                             .arg(tooLongWhy());
        return;
    }
    if (isTeacher()) {
        m_answerCursors[seat] = id.text();
        qCWarning(lcBroker).noquote() << QStringLiteral("seat %1: an answer skipped: entry %2, %3")
                                             .arg(seat).arg(QString::fromLatin1(id.text()), tooLongWhy());
    } else {
        m_cursor = id.text();
        qCWarning(lcBroker).noquote() << QStringLiteral("lesson entry %1 skipped: %2")
                                             .arg(QString::fromLatin1(id.text()), tooLongWhy());
    }
    m_reach.passed();
}

void LessonReader::onRead(redisReply *reply)
{
    QVector<StreamBatch> batches;
    QString problem;
    if (failed(reply, StreamReply::readBatches(reply, StreamReply::DefaultEntryBytes, &batches, &problem), problem))
        return;
    // Both are taken before the first signal, because a slot may delete this reader or cause a
    // resume. After either, the remaining entries must not be delivered: members may be gone, or a
    // new loop may already be reading from the cursors.
    const int round = m_round;
    const QPointer<LessonReader> alive(this);
    emit worked();
    if (!alive || round != m_round)
        return;
    for (const StreamBatch &batch : qAsConst(batches)) {
        // A full batch suggests more is waiting in the stream. The entries at hand are already in
        // memory, so trimming does not take them away.
        if (isTeacher() && batch.entries.size() >= ReadReach::Batch)
            trim(batch.key);
        for (const StreamEntry &entry : batch.entries) {
            if (!deliver(batch.key, entry))
                return;
            // What a delivery set off may have ended the reader or its connection.
            if (!alive || round != m_round)
                return;
        }
    }
    // Told before readNext, which asks m_reach for the next count and whether to block.
    m_reach.read(!batches.isEmpty());
    readNext();
}

// Returns false only when a slot deleted the reader; a dropped or skipped entry returns true, so
// the rest of the batch still gets its turn.
bool LessonReader::deliver(const QByteArray &key, const StreamEntry &entry)
{
    const BrokerSettings &settings = m_settings;
    QString why;
    if (isTeacher()) {
        const int seat = settings.seatOfAnswers(key);
        if (!m_answerCursors.contains(seat)) {
            qCWarning(lcBroker).noquote() << QStringLiteral("a read gave entries of %1, which was not asked for; skipped")
                                                 .arg(QString::fromUtf8(key.left(128)));
            return true;
        }
        // Moved before the checks, so an answer that is dropped is not read again.
        m_answerCursors[seat] = entry.id;
        // The share comes before the gate, so answers beyond it are neither parsed for a message
        // nor seen by the gate's check for repeats.
        if (!withinShare(seat, entry))
            return true;
        QJsonObject message;
        if (!m_teacherGate.admit(seat, entry, &message, &why)) {
            qCWarning(lcBroker).noquote() << QStringLiteral("seat %1: an answer dropped: %2").arg(seat).arg(why);
            return true;
        }
        emit answerArrived(seat, message, QString::fromLatin1(entry.id));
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
    // A slot of entryArrived may delete the reader, so lessonEnded is emitted, after the end entry
    // itself, only if it still exists.
    const QPointer<LessonReader> alive(this);
    emit entryArrived(lessonEntry);
    if (alive && lessonEntry.kind == LessonEntry::Kind::End)
        emit lessonEnded();
    return bool(alive);
}

// A seat writing faster than the teacher reads: its stream is held to the lesson's cap
// here, where the seat cannot skip it. What goes is its own oldest unread answers.
void LessonReader::trim(const QByteArray &key)
{
    // One refusal stops trimming for as long as this reader lives, so the warning appears once and
    // not at every full batch. Replies to trims already sent are silenced by the same flag.
    if (m_trimRefused || !m_settings.seatOfAnswers(key))
        return;
    m_connection.command({"XTRIM", key, "MAXLEN", "~", QByteArray::number(m_settings.streamCap)},
                         [this](redisReply *reply) {
                             if (!reply || !StreamReply::isError(reply) || m_trimRefused)
                                 return;
                             m_trimRefused = true;
                             qCWarning(lcBroker).noquote()
                                 << QStringLiteral("the broker refused to trim a seat's answers (%1): the teacher's "
                                                   "user needs the selector (+xtrim +del %W~tamsel:answers:*:*)")
                                        .arg(QString::fromUtf8(StreamReply::text(reply).left(200)));
                         });
}

bool LessonReader::withinShare(int seat, const StreamEntry &entry)
{
    // Field names count as well as values: an answer with a 36-byte name and a 1000-byte message
    // comes to 6 + 36 + 7 + 1000 = 1049 bytes.
    qint64 bytes = 0;
    for (const auto &field : entry.fields)
        bytes += field.first.size() + field.second.size();
    qint64 ended = 0;
    const SeatShare::Verdict verdict = m_share.admit(seat, bytes, m_clock.elapsed(), &ended);
    if (ended > 0)
        qCInfo(lcBroker).noquote() << QStringLiteral("seat %1: within its share again; %2 answers were dropped")
                                          .arg(seat).arg(ended);
    // Only the first drop is logged; the number of answers lost is reported once the seat is
    // within its share again, so a flood of answers does not become a flood of log lines.
    if (verdict == SeatShare::Verdict::DroppedFirst)
        qCWarning(lcBroker).noquote()
            << QStringLiteral("seat %1: past its share of %2 answers and %3 KiB a minute: its answers are dropped "
                              "until its share has filled up again")
                   .arg(seat).arg(m_share.answersPerMinute()).arg(m_share.bytesPerMinute() / 1024);
    return verdict == SeatShare::Verdict::Admitted;
}
