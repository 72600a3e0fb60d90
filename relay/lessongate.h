#ifndef LESSONGATE_H
#define LESSONGATE_H

#include "lessontransport.h"
#include "streamreply.h"

#include <QHash>
#include <QJsonObject>
#include <QQueue>
#include <QSet>
#include <QString>

// The fields of the entries on a lesson's streams.
namespace StreamField {
inline const QByteArray Message = QByteArrayLiteral("message");
// The teacher's entries: the lesson they belong to and their place in it, from 1.
inline const QByteArray Lesson = QByteArrayLiteral("lesson");
inline const QByteArray Sequence = QByteArrayLiteral("seq");
// A student's answers: a name of the answer's own, the same when it is sent again.
inline const QByteArray Answer = QByteArrayLiteral("answer");
} // namespace StreamField

// What a student's process takes from the lesson's stream: the teacher's add, changes and
// end of this lesson, each further on in the lesson than the one before.
class StudentGate
{
public:
    explicit StudentGate(const QString &lesson);

    // The entry as an entry of this lesson; false with the reason when it is none. The
    // sequence is not looked at.
    bool classify(const StreamEntry &entry, LessonEntry *lessonEntry, QString *why) const;
    // As classify, and only an entry further on than the last one let through.
    bool admit(const StreamEntry &entry, LessonEntry *lessonEntry, QString *why);

    static bool sequenceOf(const StreamEntry &entry, quint64 *sequence);

private:
    QByteArray m_lesson;
    quint64 m_lastSequence = 0;
};

// What the teacher's process takes from a seat's answer stream: a message, once, whatever
// number of times it was sent. The seat is the stream's; what the message is allowed to
// say is the relay's to judge.
class TeacherGate
{
public:
    // How many answer names a seat's are remembered: a resend follows its first sending
    // within the writes a student's process holds unconfirmed.
    static constexpr int RememberedAnswers = 4096;

    // False with the reason, which names no seat: the caller does.
    bool admit(int seat, const StreamEntry &entry, QJsonObject *message, QString *why);

private:
    struct Seen
    {
        QSet<QByteArray> names;
        QQueue<QByteArray> order;
    };
    QHash<int, Seen> m_seen;
};

#endif // LESSONGATE_H
