/*
 * Decides which stream entries reach a lesson, and gives the reason for each one turned away.
 * StudentGate checks an entry's lesson, sequence number and message type, then lets through only
 * numbers higher than the last it admitted. TeacherGate takes any JSON object that comes with a
 * name, unless that name is among those it remembers for the seat. Both gates change what they
 * remember only on admitting an entry, so a refused one does not affect later ones.
 */
#include "lessongate.h"

#include "tamselprotocol.h"

#include <QJsonDocument>

namespace {

bool messageOf(const StreamEntry &entry, QJsonObject *message)
{
    const QJsonDocument document = QJsonDocument::fromJson(entry.field(StreamField::Message));
    *message = document.object();
    return document.isObject();
}

// Which lesson entry a message is, by its type as the client would deliver it.
bool kindOf(const QJsonObject &message, LessonEntry::Kind *kind)
{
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

// Cuts the text to 64 bytes so that a long lesson name cannot swell the message.
QString named(const QByteArray &text)
{
    return QString::fromUtf8(text.left(64));
}

} // namespace

StudentGate::StudentGate(const QString &lesson)
    : m_lesson(lesson.toUtf8())
{
}

bool StudentGate::sequenceOf(const StreamEntry &entry, quint64 *sequence)
{
    const QByteArray text = entry.field(StreamField::Sequence);
    // The "-0" completes a stream id so that its parser can be reused: "42" is parsed as "42-0"
    // and yields 42. Zero is refused.
    StreamId parsed;
    // The same digits as an id's part: no sign, no spaces.
    return StreamId::parse(text + "-0", &parsed) && (*sequence = parsed.ms) > 0;
}

bool StudentGate::classify(const StreamEntry &entry, LessonEntry *lessonEntry, QString *why) const
{
    if (!entry.problem.isEmpty()) {
        *why = entry.problem;
        return false;
    }
    const QString id = QString::fromLatin1(entry.id);
    if (entry.field(StreamField::Lesson) != m_lesson) {
        *why = QStringLiteral("entry %1 is for the lesson \"%2\", not this one").arg(id, named(entry.field(StreamField::Lesson)));
        return false;
    }
    quint64 sequence = 0;
    if (!sequenceOf(entry, &sequence)) {
        *why = QStringLiteral("entry %1 has no place in the lesson's sequence").arg(id);
        return false;
    }
    QJsonObject message;
    LessonEntry::Kind kind;
    if (!messageOf(entry, &message) || !kindOf(message, &kind)) {
        *why = QStringLiteral("entry %1 is no add, change or end").arg(id);
        return false;
    }
    *lessonEntry = LessonEntry{kind, message, id};
    return true;
}

bool StudentGate::admit(const StreamEntry &entry, LessonEntry *lessonEntry, QString *why)
{
    if (!classify(entry, lessonEntry, why))
        return false;
    quint64 sequence = 0;
    sequenceOf(entry, &sequence);
    // Gaps pass: after 7, 9 is admitted, and 8 is then refused. lessonEntry is already filled in
    // by now, so its content counts only when admit() returns true.
    if (sequence <= m_lastSequence) {
        *why = QStringLiteral("entry %1 goes back in the lesson: %2 after %3")
                   .arg(QString::fromLatin1(entry.id)).arg(sequence).arg(m_lastSequence);
        return false;
    }
    m_lastSequence = sequence;
    return true;
}

bool TeacherGate::admit(int seat, const StreamEntry &entry, QJsonObject *message, QString *why)
{
    const QString id = QString::fromLatin1(entry.id);
    if (!entry.problem.isEmpty()) {
        *why = entry.problem;
        return false;
    }
    const QByteArray name = entry.field(StreamField::Answer);
    if (name.isEmpty() || !messageOf(entry, message)) {
        *why = QStringLiteral("answer %1 has no name or no message").arg(id);
        return false;
    }
    Seen &seen = m_seen[seat];
    // An answer resent after a lost reply is in the stream twice, under one name.
    if (seen.names.contains(name)) {
        *why = QStringLiteral("answer %1 came before").arg(id);
        return false;
    }
    seen.names.insert(name);
    seen.order.enqueue(name);
    // The set answers the lookup and the queue knows which name is oldest, so both must hold the
    // same names. Past RememberedAnswers the oldest leaves both, which bounds the number kept for
    // a seat.
    if (seen.order.size() > RememberedAnswers)
        seen.names.remove(seen.order.dequeue());
    return true;
}
