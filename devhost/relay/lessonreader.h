#ifndef LESSONREADER_H
#define LESSONREADER_H

#include "lessongate.h"
#include "streamreply.h"

#include <QByteArray>
#include <QMap>

class RedisTransport;
struct redisReply;

// What this process reads of the lesson: a student's process the lesson's stream, from
// the lesson's latest add on; the teacher's process every seat's answers, from when it
// came. Reading goes on after the last entry read, so nothing comes twice; what the gates
// refuse is dropped with a line.
class LessonReader
{
public:
    explicit LessonReader(RedisTransport &transport);

    // Both connections stand: reading starts, or goes on.
    void resume();

private:
    bool isTeacher() const;
    void findStart(const QByteArray &before);
    void onFound(const QByteArray &before, redisReply *reply);
    void findAnswerCursors();
    void readNext();
    void onRead(redisReply *reply);
    // False when what the delivery set off ended the transport or its connection.
    bool deliver(const QByteArray &key, const StreamEntry &entry);
    // A reply that is an error, or that cannot be read; false when it is neither.
    bool failed(const redisReply *reply, bool readable, const QString &problem);

    RedisTransport &m_transport;
    int m_round = 0;
    QByteArray m_cursor;
    QMap<int, QByteArray> m_answerCursors;
    StudentGate m_studentGate;
    TeacherGate m_teacherGate;
};

#endif // LESSONREADER_H
