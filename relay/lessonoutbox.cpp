#include "lessonoutbox.h"

#include "brokerlog.h"
#include "lessongate.h"
#include "redisconnection.h"

#include <QDateTime>
#include <QUuid>

#include <hiredis/hiredis.h>

#include <algorithm>

namespace {

// How far back the teacher looks for its own entries and the lesson's sequence.
constexpr int LearnCount = 200;

} // namespace

LessonOutbox::LessonOutbox(const BrokerSettings &settings, RedisConnection &writer, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_writer(writer)
    , m_learnCount(LearnCount)
{
    // A teacher with nothing to say keeps its lesson as long as it pings.
    connect(&m_writer, &RedisConnection::pinged, this, [this] {
        if (isTeacher() && m_live)
            renew();
    });
}

bool LessonOutbox::isTeacher() const
{
    return m_settings.role == BrokerSettings::Role::Teacher;
}

void LessonOutbox::resume()
{
    ++m_round;
    m_live = true;
    m_inFlight = false;
    probe();
    if (isTeacher()) {
        m_floorKnown = false;
        learn();
    } else {
        flush();
    }
}

void LessonOutbox::warn(const QString &text)
{
    qCWarning(lcBroker).noquote() << text;
    emit warned(text);
}

// Whether this process's broker user may write what its role must not: the lesson's
// stream for a student, a seat's answers for the teacher. An id of 0-0 is refused after
// the access check and before anything is written, so the probe writes nothing.
void LessonOutbox::probe()
{
    if (m_probed)
        return;
    m_probed = true;
    const BrokerSettings &settings = m_settings;
    const QByteArray key = isTeacher() ? settings.answerStream(1) : settings.lessonStream();
    m_writer.command({"XADD", key, "0-0", "probe", "1"}, [this](redisReply *reply) {
        if (!reply || !StreamReply::text(reply).contains("greater than 0-0"))
            return;
        warn(isTeacher() ? QStringLiteral("the teacher's broker user can also write a seat's answers: if students "
                                          "share it, any of them can speak as the teacher; give each role a user of "
                                          "its own (scripts/run-broker.sh makes them)")
                         : QStringLiteral("this student's broker user can write the lesson's stream: any student "
                                          "holding it can speak as the teacher; give each role a user of its own "
                                          "(scripts/run-broker.sh makes them)"));
    });
}

// The newest entries of the lesson's stream: the id to write above, the lesson's sequence
// when this process has none yet, and whether the write last sent is among them.
void LessonOutbox::learn()
{
    m_writer.command({"XREVRANGE", m_settings.lessonStream(), "+", "-", "COUNT", QByteArray::number(m_learnCount)},
                     [this, round = m_round](redisReply *reply) {
                         if (round != m_round)
                             return;
                         if (reply) {
                             onLearnt(reply);
                         } else if (m_writer.longReply() && m_learnCount > 1) {
                             // Large entries of the lesson's: the newest alone tells enough.
                             qCInfo(lcBroker).noquote() << "the lesson's newest entries are longer "
                                                           "together than a reply may be: reading one";
                             m_learnCount = 1;
                         }
                     });
}

void LessonOutbox::onLearnt(redisReply *reply)
{
    QVector<StreamEntry> entries;
    QString problem;
    if (StreamReply::isError(reply)) {
        emit lost(QStringLiteral("the broker refused to read the lesson's stream: %1")
                         .arg(QString::fromUtf8(StreamReply::text(reply))));
        return;
    }
    if (!StreamReply::readEntries(reply, StreamReply::DefaultEntryBytes, &entries, &problem)) {
        emit lost(QStringLiteral("the broker's reply could not be read: %1").arg(problem));
        return;
    }
    const QByteArray lesson = m_settings.lesson.toUtf8();
    StreamId top;
    if (!entries.isEmpty() && StreamId::parse(entries.constFirst().id, &top) && m_last < top)
        m_last = top;
    if (!m_sequenceKnown) {
        for (const StreamEntry &entry : qAsConst(entries)) {
            quint64 sequence = 0;
            if (entry.field(StreamField::Lesson) == lesson && StudentGate::sequenceOf(entry, &sequence))
                m_sequence = qMax(m_sequence, sequence);
        }
        m_sequenceKnown = true;
    }
    // A write whose reply the lost connection took: in the stream already when an entry
    // there has its id and its place in the lesson.
    if (!m_writes.isEmpty() && m_writes.constFirst().what == Write::What::Entry && !m_writes.constFirst().id.isEmpty()) {
        const Write &sent = m_writes.constFirst();
        for (const StreamEntry &entry : qAsConst(entries)) {
            quint64 sequence = 0;
            if (entry.id == sent.id && entry.field(StreamField::Lesson) == lesson
                && StudentGate::sequenceOf(entry, &sequence) && sequence == sent.sequence) {
                StreamId::parse(sent.id, &m_confirmed);
                m_writes.removeFirst();
                break;
            }
        }
    }
    m_floorKnown = true;
    flush();
}

bool LessonOutbox::nextId(QByteArray *id)
{
    const quint64 now = quint64(qMax<qint64>(0, QDateTime::currentMSecsSinceEpoch()));
    StreamId next{now, 0};
    if (!(m_last < next) && !m_last.after(&next))
        return false;
    m_last = next;
    *id = next.text();
    return true;
}

void LessonOutbox::entry(LessonEntry::Kind kind, const QByteArray &message)
{
    Write write;
    write.what = Write::What::Entry;
    write.message = message;
    queue(write);
    m_ended = kind == LessonEntry::Kind::End;
    if (!m_ended) {
        renew();
        return;
    }
    // The end stays, so a student who comes back sees the lesson is over, until every key
    // of the lesson has lingered its time.
    Write trim;
    trim.what = Write::What::TrimToLast;
    queue(trim);
    // The seats' answers have had their time, whether their processes delete them or not.
    Write drop;
    drop.what = Write::What::DropAnswers;
    queue(drop);
    const qint64 linger = qint64(m_settings.lessonLingerSecs) * 1000;
    expire(m_settings.lessonStream(), linger);
    for (int seat = 1; seat <= m_settings.room; ++seat)
        expire(m_settings.answerStream(seat), linger);
}

int LessonOutbox::pending() const
{
    return int(std::count_if(m_writes.cbegin(), m_writes.cend(),
                             [](const Write &write) { return write.what != Write::What::Expire; }));
}

void LessonOutbox::renew()
{
    if (!m_ended)
        expire(m_settings.lessonStream(), qint64(m_settings.lessonIdleSecs) * 1000);
}

void LessonOutbox::expire(const QByteArray &key, qint64 msecs, bool unlessSet)
{
    // The first write may be under way already: its time starts before what comes after.
    for (int i = m_inFlight ? 1 : 0; i < m_writes.size(); ++i) {
        const Write &waiting = m_writes.at(i);
        if (waiting.what == Write::What::Expire && waiting.key == key && waiting.msecs == msecs
            && waiting.unlessSet == unlessSet)
            return;
    }
    Write write;
    write.what = Write::What::Expire;
    write.key = key;
    write.msecs = msecs;
    write.unlessSet = unlessSet;
    queue(write);
}

void LessonOutbox::answer(int seat, const QByteArray &message)
{
    Write write;
    write.what = Write::What::Answer;
    write.message = message;
    write.seat = seat;
    write.answerName = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    m_answeredSeats.insert(seat);
    queue(write);
    // Answers of a lesson whose teacher has gone go with its stream, for all their writer
    // knows; given once, so that an answer just after the end keeps the end's linger.
    expire(m_settings.answerStream(seat), qint64(m_settings.lessonIdleSecs) * 1000, true);
}

void LessonOutbox::dropAnswers()
{
    if (m_answeredSeats.isEmpty())
        return;
    Write drop;
    drop.what = Write::What::DropAnswers;
    queue(drop);
}

void LessonOutbox::queue(Write write)
{
    m_writes.append(write);
    flush();
}

QByteArrayList LessonOutbox::commandFor(Write &write)
{
    const BrokerSettings &settings = m_settings;
    const QByteArray cap = QByteArray::number(settings.streamCap);
    switch (write.what) {
    case Write::What::Entry:
        if (write.id.isEmpty() && !nextId(&write.id))
            return {};
        if (write.sequence == 0)
            write.sequence = ++m_sequence;
        m_lastEntryId = write.id;
        return {"XADD", settings.lessonStream(), "MAXLEN", "~", cap, write.id,
                StreamField::Lesson, settings.lesson.toUtf8(), StreamField::Sequence, QByteArray::number(write.sequence),
                StreamField::Message, write.message};
    case Write::What::Answer:
        return {"XADD", settings.answerStream(write.seat), "MAXLEN", "~", cap, "*",
                StreamField::Answer, write.answerName, StreamField::Message, write.message};
    case Write::What::TrimToLast:
        if (write.id.isEmpty())
            write.id = m_lastEntryId;
        return write.id.isEmpty() ? QByteArrayList{} : QByteArrayList{"XTRIM", settings.lessonStream(), "MINID", write.id};
    case Write::What::Expire:
        return write.unlessSet ? QByteArrayList{"PEXPIRE", write.key, QByteArray::number(write.msecs), "NX"}
                               : QByteArrayList{"PEXPIRE", write.key, QByteArray::number(write.msecs)};
    case Write::What::DropAnswers: {
        QByteArrayList command{"DEL"};
        if (isTeacher()) {
            for (int seat = 1; seat <= settings.room; ++seat)
                command.append(settings.answerStream(seat));
        }
        for (int seat : qAsConst(m_answeredSeats))
            command.append(settings.answerStream(seat));
        return command;
    }
    }
    return {};
}

void LessonOutbox::flush()
{
    if (!m_live || m_inFlight || m_writes.isEmpty() || (isTeacher() && !m_floorKnown))
        return;
    const QByteArrayList command = commandFor(m_writes.first());
    if (command.isEmpty()) {
        // An entry finds no id above the stream's newest; a trim, no entry of this process to keep.
        if (m_writes.constFirst().what == Write::What::Entry) {
            warn(QStringLiteral("the lesson's stream holds the largest id there is: nothing more can be written to "
                                "it; delete the stream or give the lesson another name"));
            // The next write looks again, and finds the stream gone once it is deleted.
            m_last = StreamId();
            m_floorKnown = false;
            m_writes.removeFirst();
            learn();
            return;
        }
        m_writes.removeFirst();
        flush();
        return;
    }
    m_inFlight = true;
    m_writer.command(command, [this, round = m_round](redisReply *reply) {
        if (round != m_round)
            return;
        m_inFlight = false;
        if (reply)
            onWritten(reply);
    });
}

void LessonOutbox::onWritten(redisReply *reply)
{
    if (m_writes.isEmpty())
        return;
    const Write done = m_writes.constFirst();
    if (!StreamReply::isError(reply)) {
        if (done.what == Write::What::Entry)
            StreamId::parse(done.id, &m_confirmed);
        m_writes.removeFirst();
        flush();
        return;
    }
    const QByteArray error = StreamReply::text(reply);
    StreamId id;
    if (done.what == Write::What::Entry && error.contains("equal or smaller") && StreamId::parse(done.id, &id)) {
        if (id <= m_confirmed) {
            // Written before, and the reply got lost.
            m_writes.removeFirst();
            flush();
            return;
        }
        warn(QStringLiteral("the lesson's stream holds an entry this process did not write, above its entry %1: "
                            "writing it again above the stream's newest")
                 .arg(QString::fromLatin1(done.id)));
        m_writes.first().id.clear();
        m_floorKnown = false;
        learn();
        return;
    }
    warn(QStringLiteral("the broker refused a write: %1").arg(QString::fromUtf8(error)));
    m_writes.removeFirst();
    flush();
}
