#ifndef BROKERLESSON_H
#define BROKERLESSON_H

#include "brokersettings.h"

#include <memory>

class Classroom;
class LessonTransport;
class QMainWindow;

// The dev host's part in a lesson over a broker: checks the broker before anything opens,
// numbers the room's seats, shows the connection in the window. Does nothing for a lesson
// that stays in one process.
class BrokerLesson
{
public:
    explicit BrokerLesson(const BrokerSettings &settings);
    ~BrokerLesson();

    bool check(QString *message) const;
    // Null for a lesson in one process.
    LessonTransport *transport() const { return m_transport.get(); }
    void prepare(Classroom *classroom) const;
    void showIn(QMainWindow *window) const;
    // This process's part, as the window names it: "teacher, lesson maths-7b",
    // "student, lesson maths-7b", or for a lesson in one process "teacher and students".
    QString roleText() const;
    void start();

private:
    BrokerSettings m_settings;
    std::unique_ptr<LessonTransport> m_transport;
};

#endif // BROKERLESSON_H
