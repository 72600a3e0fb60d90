#ifndef LESSONKEYS_H
#define LESSONKEYS_H

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The broker's keys of a lesson, named here alone. The lesson's name is their hash tag, so
// that a Redis Cluster keeps every key of a lesson in one slot: one node serves all of its
// reads and writes, and a read over the lesson's seats is never refused as crossing slots.
namespace LessonKeys {

inline QByteArray tagged(const QString &lesson)
{
    return "tamsel:{" + lesson.toUtf8() + "}:";
}

// The stream the teacher writes: the add, every change and the end.
inline QByteArray lesson(const QString &lesson)
{
    return tagged(lesson) + "lesson";
}

// The name of the lesson whose stream the key is; empty for any other key.
inline QString lessonOf(const QByteArray &key)
{
    const QByteArray head = tagged(QString());
    const QByteArray tail = lesson(QString()).mid(head.size());
    const int open = head.indexOf('{') + 1;
    if (key.size() <= head.size() + tail.size() || !key.startsWith(head.left(open)) || !key.endsWith(head.mid(open) + tail))
        return QString();
    return QString::fromUtf8(key.mid(open, key.size() - head.size() - tail.size()));
}

// What every seat's answers stream begins with; the seat's number follows.
inline QByteArray answersPrefix(const QString &lesson)
{
    return tagged(lesson) + "answers:";
}

inline QByteArray answers(const QString &lesson, int seat)
{
    return answersPrefix(lesson) + QByteArray::number(seat);
}

// The keys earlier versions gave the lesson and the seat's answers, outside any hash tag.
// Found at start, they mean processes of that version are in the lesson, which this one
// would never meet.
inline QByteArrayList earlierLayout(const QString &lesson, int seat)
{
    const QByteArray name = lesson.toUtf8();
    return {"tamsel:lesson:" + name, "tamsel:answers:" + name + ':' + QByteArray::number(seat)};
}

} // namespace LessonKeys

#endif // LESSONKEYS_H
