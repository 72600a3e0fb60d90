#ifndef LESSONOUTBOX_H
#define LESSONOUTBOX_H

#include "brokersettings.h"
#include "lessontransport.h"
#include "streamreply.h"

#include <QByteArrayList>
#include <QList>
#include <QObject>
#include <QSet>

class RedisConnection;
struct redisReply;

// What this process writes to the lesson's streams, in order and one at a time, each kept
// until the broker has confirmed it: after a lost connection the rest is sent again. The
// teacher's entries carry ids of their own, above what the stream held, and the lesson's
// name and a sequence number, so that a write sent twice is known by the broker's refusal
// and by its students.
class LessonOutbox : public QObject
{
    Q_OBJECT

public:
    LessonOutbox(const BrokerSettings &settings, RedisConnection &writer, QObject *parent = nullptr);

    // Both connections stand: the teacher first learns where the lesson's stream is.
    void resume();
    // The connection went: nothing is sent until resume.
    void suspend() { m_live = false; }
    void entry(LessonEntry::Kind kind, const QByteArray &message);
    void answer(int seat, const QByteArray &message);
    // A student's process: the answers of its seats go once the lesson is over.
    void dropAnswers();
    // Writes of the lesson not yet confirmed; a key's time to live is none of them.
    int pending() const;

signals:
    // Something about the lesson's streams the user should see.
    void warned(const QString &text);
    // The broker's answer leaves the connection unusable for the lesson.
    void lost(const QString &why);

private:
    struct Write
    {
        enum class What { Entry, Answer, TrimToLast, DropAnswers, Expire } what = What::Entry;
        QByteArray message;
        // Given when first sent, kept for every resend.
        QByteArray id;
        quint64 sequence = 0;
        int seat = 0;
        QByteArray answerName;
        // What an Expire gives a time to live, and how long; unlessSet leaves a time
        // already given as it is.
        QByteArray key;
        qint64 msecs = 0;
        bool unlessSet = false;
    };

    bool isTeacher() const;
    void learn();
    void onLearnt(redisReply *reply);
    void probe();
    void queue(Write write);
    // The key lives msecs from when the broker has this; one already waiting to be given the
    // same time is not given it twice.
    void expire(const QByteArray &key, qint64 msecs, bool unlessSet = false);
    // The teacher's lesson lives another idle time, unless it has ended.
    void renew();
    void flush();
    QByteArrayList commandFor(Write &write);
    void onWritten(redisReply *reply);
    bool nextId(QByteArray *id);
    void warn(const QString &text);

    const BrokerSettings m_settings;
    RedisConnection &m_writer;
    QList<Write> m_writes;
    bool m_live = false;
    bool m_inFlight = false;
    int m_round = 0;
    bool m_probed = false;
    bool m_floorKnown = false;
    // How many of the lesson's newest entries are read to learn from.
    int m_learnCount;
    // The newest id this process knows the stream to hold, and the newest of its own
    // entries the broker confirmed.
    StreamId m_last;
    StreamId m_confirmed;
    bool m_sequenceKnown = false;
    quint64 m_sequence = 0;
    QByteArray m_lastEntryId;
    QSet<int> m_answeredSeats;
    // The teacher's last entry was the end: its keys linger, and nothing renews them.
    bool m_ended = false;
};

#endif // LESSONOUTBOX_H
