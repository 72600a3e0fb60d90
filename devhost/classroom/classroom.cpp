/*
 * Joins the plugin host, the seats and the relay, and routes what the plugin reports to the part
 * that must act on it. Each signal carries a window: compared with the teacher's window or looked
 * up among the seats, it reaches the relay as the teacher's or a student's, or is dropped. The
 * seats must have adopted the teacher's window before its start, data or removal can be recognised
 * here.
 */
#include "classroom/classroom.h"

#include "relay/brokerlesson.h"
#include "relay/lessonrelay.h"
#include "relay/localtransport.h"
#include "tamselprotocol.h"

Classroom::Classroom(const HostSettings &settings, TrafficLog *traffic, LessonTransport *transport,
                     QObject *parent)
    : QObject(parent)
    , m_host(settings, traffic)
    , m_seats(settings, &m_host, traffic)
{
    if (!transport) {
        m_local = std::make_unique<LocalTransport>();
        transport = m_local.get();
    }
    // Declared last in the class, so it is destroyed first, while the transport and the seats it
    // was given still exist.
    m_relay = std::make_unique<LessonRelay>(transport, &m_seats);
    m_host.setNamer([this](const QWidget *window) { return m_seats.windowName(window); });
    connect(&m_host, &PluginHost::windowShowing, &m_seats, &ClassroomSeats::adoptShownWindow);
    connect(&m_host, &PluginHost::windowShown, &m_seats, &ClassroomSeats::placeShownWindow);
    connect(&m_host, &PluginHost::started, this, &Classroom::onStarted);
    connect(&m_host, &PluginHost::dataSent, this, &Classroom::onDataSent);
    connect(&m_host, &PluginHost::dataRequested, this, &Classroom::onDataRequested);
}

// Defined here because the unique_ptr members need the complete relay and transport types to
// delete them.
Classroom::~Classroom() = default;

bool Classroom::attach(IToolPlugin *plugin)
{
    return m_host.attach(plugin);
}

void Classroom::setRoom(const BrokerLesson &broker)
{
    // Without a transport the room keeps what it has, by default seats from 1 and the teacher
    // here; the key below is passed on either way.
    if (broker.transport())
        m_seats.setRoom(broker.firstSeat(), broker.isTeacherHere());
    m_relay->setAnswerSeatKey(broker.answerSeatKey());
}

void Classroom::start()
{
    if (!m_seats.teacherWindow() && m_seats.isTeacherHere())
        m_host.start();
}

void Classroom::addSeats(int count)
{
    for (int i = 0; i < count; ++i)
        joinStudent();
}

int Classroom::joinStudent()
{
    const int number = m_seats.addSeat();
    m_relay->seatJoined(number);
    return number;
}

bool Classroom::rejoinStudent(int number)
{
    return m_seats.hasSeat(number) && m_relay->catchUp(number);
}

void Classroom::onStarted(QWidget *window)
{
    if (!window || window != m_seats.teacherWindow())
        return;
    m_relay->teacherStarted(m_host.data(PluginHost::Caller::teacherWindow(), QStringLiteral("teacher"), window));
}

void Classroom::onDataSent(QWidget *window, const QJsonObject &snapshot)
{
    if (window && window == m_seats.teacherWindow())
        m_relay->teacherChanged(snapshot);
    else if (const int seat = m_seats.seatOf(window))
        m_relay->studentChanged(seat, snapshot);
}

void Classroom::onDataRequested(QWidget *window, const QJsonObject &request)
{
    if (!window || request.value(QLatin1String(Protocol::TypeKey)).toString() != QLatin1String(Protocol::RemovedEvent))
        return;
    // The plugin deletes the window itself once this signal is delivered.
    if (window == m_seats.teacherWindow())
        m_relay->teacherEnded(request);
    // Has to follow the comparison above: once released, the window no longer counts as the
    // teacher's.
    m_seats.releaseWindow(window);
}
