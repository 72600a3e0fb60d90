#ifndef CLASSROOM_H
#define CLASSROOM_H

#include "classroom/classroomseats.h"
#include "classroom/hostsettings.h"
#include "classroom/pluginhost.h"

#include <QJsonObject>
#include <QObject>

#include <memory>

class BrokerLesson;
class IToolPlugin;
class LessonRelay;
class LessonTransport;
class LocalTransport;
class RoughNetwork;
class TrafficLog;

// The classroom client around the plugin, composed of its parts: the plugin host makes
// the contract's calls and hears its signals, the relay decides what each window gets
// and carries it over its transport, the seats hand it to their windows. A message goes
// one way round: plugin host, relay, transport, relay, seats, plugin host.
class Classroom : public QObject
{
    Q_OBJECT

public:
    // Without a transport the whole lesson stays in this process.
    Classroom(const HostSettings &settings, TrafficLog *traffic, LessonTransport *transport = nullptr,
              QObject *parent = nullptr);
    ~Classroom() override;

    // Fills the members a host sets, makes this the plugin's host channel and calls init.
    bool attach(IToolPlugin *plugin);
    // This process's room in a lesson over that broker: where its seats start, whether the
    // teacher is here. Nothing for a lesson in one process.
    void setRoom(const BrokerLesson &broker);
    // The teacher starts the tool; nothing when the teacher is elsewhere or already has a window.
    void start();

    // Students in the room before the lesson; each gets a window when the lesson opens.
    void addSeats(int count);
    // A student who arrives now; in a running lesson they catch up at once. Returns the seat number.
    int joinStudent();
    // The student's client delivers the lesson again, as after a reconnect.
    bool rejoinStudent(int number);

    PluginHost *host() { return &m_host; }
    ClassroomSeats *seats() { return &m_seats; }
    const ClassroomSeats *seats() const { return &m_seats; }
    LessonRelay *relay() const { return m_relay.get(); }
    TrafficLog *traffic() const { return m_host.traffic(); }

private:
    void onStarted(QWidget *window);
    void onDataSent(QWidget *window, const QJsonObject &snapshot);
    void onDataRequested(QWidget *window, const QJsonObject &request);

    PluginHost m_host;
    ClassroomSeats m_seats;
    std::unique_ptr<LocalTransport> m_local;
    std::unique_ptr<LessonRelay> m_relay;
};

#endif // CLASSROOM_H
