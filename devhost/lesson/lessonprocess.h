#ifndef LESSONPROCESS_H
#define LESSONPROCESS_H

#include "classroom/hostsettings.h"
#include "classroom/pluginmodule.h"
#include "relay/brokerlesson.h"
#include "traffic/trafficlog.h"

#include <functional>
#include <memory>

class Classroom;
class IToolPlugin;
class LessonTransport;

// The parts every process of a lesson has, whatever plays its pages: the broker's side of
// the lesson, the plugin module, the traffic log and the classroom around the plugin, made
// in the order they need one another and taken down in the reverse order.
class LessonProcess
{
public:
    // Listeners that must hear each change before the relay takes it.
    using AheadOfRelay = std::function<void(IToolPlugin *plugin, LessonTransport *transport)>;

    LessonProcess(const HostSettings &settings, const BrokerSettings &broker);
    ~LessonProcess();

    // Whether the broker can be used; true for a lesson in one process.
    // note: a hint worth a line that does not stop the run.
    bool check(QString *message, QString *note = nullptr) const;
    bool load(const QString &modulePath, QString *message);
    // Makes the traffic log, whose times count from now, when there is none yet.
    TrafficLog *startTraffic();
    // Makes the classroom around the loaded plugin, in this process's room, and the traffic
    // log if it has not started. What aheadOfRelay connects to the plugin or the transport
    // runs before the classroom's own connections.
    Classroom *openClassroom(const AheadOfRelay &aheadOfRelay = {});
    // Makes the classroom the plugin's host and calls its init; false when init does.
    bool attach();
    // Starts the broker's transport, once the event loop runs.
    void start();

    const BrokerLesson &broker() const { return m_broker; }
    IToolPlugin *plugin() const { return m_module.plugin(); }
    // Null before startTraffic or openClassroom.
    TrafficLog *traffic() const { return m_traffic.get(); }
    // Null before openClassroom.
    Classroom *classroom() const { return m_classroom.get(); }

private:
    HostSettings m_settings;
    BrokerLesson m_broker;
    PluginModule m_module;
    std::unique_ptr<TrafficLog> m_traffic;
    std::unique_ptr<Classroom> m_classroom;
};

#endif // LESSONPROCESS_H
