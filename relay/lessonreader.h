#ifndef LESSONREADER_H
#define LESSONREADER_H

#include "brokersettings.h"
#include "lessongate.h"
#include "readreach.h"
#include "seatshare.h"
#include "streamreply.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>

class RedisConnection;
struct redisReply;

// What this process reads of the lesson: a student's process the lesson's stream, from
// the lesson's latest add on; the teacher's process every seat's answers, from when it
// came. Reading goes on after the last entry read, so nothing comes twice; what the gates
// refuse is dropped with a line. Reads stay within the bound a reply may take: one that
// comes back longer reads less at a time (ReadReach), and an entry longer even alone is
// passed with a line, so that a seat's huge answers hold up no one's but its own. A
// connection the broker closes during a read is taken the same way: Redis closes a
// connection whose reply is over its output bound without sending any of it. Each seat
// is held to its share (SeatShare), and the teacher trims a stream that keeps coming in
// full batches to the lesson's cap, which a student's process need not keep.
class LessonReader : public QObject
{
    Q_OBJECT

public:
    LessonReader(const BrokerSettings &settings, RedisConnection &reader, QObject *parent = nullptr);

    // Both connections stand: reading starts, or goes on.
    void resume();

signals:
    void entryArrived(const LessonEntry &entry);
    void answerArrived(int seat, const QJsonObject &message, const QString &brokerId);
    // The lesson's end was read: a student's answers have had their time.
    void lessonEnded();
    // The broker's answer leaves the connection unusable for the lesson.
    void lost(const QString &why);
    // A read came back and could be used: the broker does real work.
    void worked();

private:
    bool isTeacher() const;
    void findStart(const QByteArray &before);
    void onFound(const QByteArray &before, redisReply *reply);
    void findAnswerCursors();
    void readNext();
    void onRead(redisReply *reply);
    // The read's reply was longer than the bound; leading names the entry it began with.
    void onTooLong(const QByteArrayList &leading);
    void trim(const QByteArray &key);
    bool withinShare(int seat, const StreamEntry &entry);
    QString tooLongWhy() const;
    // False when what the delivery set off ended the reader or its connection.
    bool deliver(const QByteArray &key, const StreamEntry &entry);
    // A reply that is an error, or that cannot be read; false when it is neither.
    bool failed(const redisReply *reply, bool readable, const QString &problem);

    const BrokerSettings m_settings;
    RedisConnection &m_connection;
    int m_round = 0;
    QByteArray m_cursor;
    // Where the search for the latest add goes on, and how many entries it takes a time.
    QByteArray m_startBefore = "+";
    int m_startBatch;
    // The lesson's newest entry, when it was too long to read: reading goes on after it.
    QByteArray m_newest;
    ReadReach m_reach;
    QMap<int, QByteArray> m_answerCursors;
    SeatShare m_share;
    QElapsedTimer m_clock;
    bool m_trimRefused = false;
    StudentGate m_studentGate;
    TeacherGate m_teacherGate;
};

#endif // LESSONREADER_H
