#ifndef BROKERLESSON_H
#define BROKERLESSON_H

#include "brokersettings.h"

#include <memory>

class LessonTransport;
class RedisTransport;

// The dev host's part in a lesson over a broker: checks the broker before anything opens,
// says where the room's seats start and whether the teacher is in it, and starts the
// transport. Does nothing for a lesson that stays in one process.
class BrokerLesson
{
public:
    explicit BrokerLesson(const BrokerSettings &settings);
    ~BrokerLesson();

    // False with the reason; true, maybe with a note of what the run will probably wait for in vain.
    bool check(QString *message, QString *note = nullptr) const;
    // Null for a lesson in one process.
    LessonTransport *transport() const { return m_transport.get(); }
    // The broker's connection, for the window to show; null for a lesson in one process.
    RedisTransport *redisTransport() const;
    bool isNetworked() const { return m_settings.isNetworked(); }
    const QString &lesson() const { return m_settings.lesson; }
    const QString &answerSeatKey() const { return m_settings.answerSeatKey; }
    // The room of this process, for a lesson over a broker: the number of its first seat
    // and whether the teacher's window is here.
    int firstSeat() const { return m_settings.seat; }
    bool isTeacherHere() const { return m_settings.role == BrokerSettings::Role::Teacher; }
    // This process's part, as the window names it: "teacher, lesson maths-7b",
    // "student, lesson maths-7b", or for a lesson in one process "teacher and students".
    QString roleText() const;
    void start();

private:
    BrokerSettings m_settings;
    std::unique_ptr<LessonTransport> m_transport;
};

#endif // BROKERLESSON_H
