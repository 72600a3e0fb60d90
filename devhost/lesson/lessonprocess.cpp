/*
 * Builds a lesson's parts in steps that lean on one another: openClassroom hands on the plugin
 * that load brought in, and attach uses the classroom unchecked, so it must come after
 * openClassroom.
 */
#include "lesson/lessonprocess.h"

#include "classroom/classroom.h"

LessonProcess::LessonProcess(const HostSettings &settings, const BrokerSettings &broker)
    : m_settings(settings)
    , m_broker(broker)
{
}

// Defined here, where Classroom is a complete type, as its unique_ptr needs in order to delete it.
LessonProcess::~LessonProcess() = default;

bool LessonProcess::check(QString *message, QString *note) const
{
    return m_broker.check(message, note);
}

bool LessonProcess::load(const QString &modulePath, QString *message)
{
    if (m_module.load(modulePath))
        return true;
    *message = m_module.errorString();
    return false;
}

TrafficLog *LessonProcess::startTraffic()
{
    if (!m_traffic)
        m_traffic = std::make_unique<TrafficLog>();
    return m_traffic.get();
}

Classroom *LessonProcess::openClassroom(const AheadOfRelay &aheadOfRelay)
{
    if (aheadOfRelay)
        aheadOfRelay(m_module.plugin(), m_broker.transport());
    // A log that is already running is taken over, so its rows and its clock carry on.
    m_classroom = std::make_unique<Classroom>(m_settings, startTraffic(), m_broker.transport());
    m_classroom->setRoom(m_broker);
    return m_classroom.get();
}

bool LessonProcess::attach()
{
    return m_classroom->attach(m_module.plugin());
}

void LessonProcess::start()
{
    m_broker.start();
}
