// The room's seats: their windows opened, closed and rejoined, and the lesson's messages
// handed to each through the rough network.
#include "classroom.h"

#include "itoolplugin.h"
#include "pluginwebview.h"
#include "relay/lessonrelay.h"
#include "network/roughnetwork.h"
#include "tamselprotocol.h"
#include "traffic/trafficlog.h"

#include <QJsonDocument>

namespace {

using Crossing = TrafficLog::Crossing;

QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A recording names its seats; one that names a thousand is no lesson.
constexpr int MaxReplaySeats = 64;

} // namespace

void Classroom::addSeats(int count)
{
    for (int i = 0; i < count; ++i)
        joinStudent();
}

int Classroom::joinStudent()
{
    Seat seat;
    seat.number = m_firstSeat + m_seats.size();
    m_seats.append(seat);
    emit seatsChanged();
    m_relay->seatJoined(seat.number);
    return seat.number;
}

bool Classroom::rejoinStudent(int number)
{
    return seatNumbered(number) && m_relay->catchUp(number);
}

void Classroom::setRoom(int firstSeat, bool teacherHere)
{
    if (m_seats.isEmpty() && firstSeat >= 1)
        m_firstSeat = firstSeat;
    m_teacherHere = teacherHere;
}

QWidget *Classroom::studentWindow(int number) const
{
    const int index = number - m_firstSeat;
    if (index < 0 || index >= m_seats.size())
        return nullptr;
    return m_seats.at(index).window;
}

QVector<QWidget *> Classroom::studentWindows() const
{
    QVector<QWidget *> windows;
    for (const Seat &seat : m_seats) {
        if (seat.window)
            windows.append(seat.window);
    }
    return windows;
}

void Classroom::openStudentWindow(Seat &seat)
{
    QWidget *window = nullptr;
    hostCall(Caller::student(seat.number), studentName(seat.number), QStringLiteral("createWidget"), QString(),
             [&] { window = m_plugin->createWidget(); });
    if (!window)
        return;
    seat.window = window;
    watchWindow(window);
    emit windowOpened(window, studentName(seat.number));
}

void Classroom::closeSeat(Seat &seat)
{
    const QPointer<QWidget> window = seat.window;
    if (!window)
        return;
    // The seat is free at once; the window lives until its client hears of the close.
    seat.window = nullptr;
    const Caller caller = Caller::student(seat.number);
    const QString name = studentName(seat.number);
    handOver(name, true, QStringLiteral("closeWidget"), QString(), [=] {
        if (!window)
            return;
        if (m_plugin)
            hostCall(caller, name, QStringLiteral("closeWidget"), QString(), [&] { m_plugin->closeWidget(window); });
        emit windowClosed(window);
        window->deleteLater();
    });
}

void Classroom::handOver(const QString &window, bool fence, const QString &call, const QString &payload,
                         std::function<void()> go)
{
    if (!m_network) {
        go();
        return;
    }
    // The network may outlive the classroom: what it still holds then goes nowhere.
    const QPointer<Classroom> self = this;
    m_network->send(window, fence ? LinkSchedule::Kind::Fence : LinkSchedule::Kind::Change, call, payload,
                    [self, go = std::move(go)] {
                        if (self)
                            go();
                    });
    // A delivery held outside any call: no page report still to come caused it.
    if (m_depth == 0)
        m_traffic->mark();
}

bool Classroom::deliverTo(int number, const QJsonObject &message)
{
    if (!m_plugin || number < m_firstSeat || number - m_firstSeat >= MaxReplaySeats)
        return false;
    while (!seatNumbered(number)) {
        Seat seat;
        seat.number = m_firstSeat + m_seats.size();
        m_seats.append(seat);
        emit seatsChanged();
    }
    Seat &seat = *seatNumbered(number);
    if (!seat.window)
        openStudentWindow(seat);
    if (!seat.window)
        return false;
    deliver(number, message, QString());
    return true;
}

void Classroom::closeStudent(int number)
{
    if (Seat *seat = seatNumbered(number))
        closeSeat(*seat);
}

Classroom::Seat *Classroom::seatOf(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (Seat &seat : m_seats) {
        if (seat.window == window)
            return &seat;
    }
    return nullptr;
}

Classroom::Seat *Classroom::seatNumbered(int number)
{
    const int index = number - m_firstSeat;
    return index >= 0 && index < m_seats.size() ? &m_seats[index] : nullptr;
}

QVector<int> Classroom::seatNumbers() const
{
    QVector<int> numbers;
    for (const Seat &seat : m_seats)
        numbers.append(seat.number);
    return numbers;
}

bool Classroom::hasWindow(int seat) const
{
    return studentWindow(seat) != nullptr;
}

bool Classroom::openWindow(int number)
{
    Seat *seat = seatNumbered(number);
    if (seat && !seat->window)
        openStudentWindow(*seat);
    return seat && seat->window;
}

void Classroom::deliver(int number, const QJsonObject &message, const QString &brokerId)
{
    if (studentWindow(number))
        deliverWritten(number, message, text(message), brokerId);
}

void Classroom::deliverToEach(const QVector<int> &seats, const QJsonObject &message, const QString &brokerId)
{
    // Written once the first window is found: a room without any, such as the teacher's
    // own part of a lesson over a broker, writes nothing.
    QString detail;
    // One turn of the traffic: its rows settle, and the oldest go, once every window has it.
    ++m_depth;
    for (int seat : seats) {
        if (!studentWindow(seat))
            continue;
        if (detail.isNull())
            detail = text(message);
        deliverWritten(seat, message, detail, brokerId);
    }
    --m_depth;
    if (m_depth == 0)
        m_traffic->mark();
}

void Classroom::deliverWritten(int number, const QJsonObject &message, const QString &detail, const QString &brokerId)
{
    const Seat *seat = seatNumbered(number);
    const QPointer<QWidget> window = seat ? seat->window : nullptr;
    if (!window)
        return;
    // The window's name as the traffic already holds it, rather than written again.
    const QString name = windowName(window);
    // Marked in the traffic, so that what came from another machine stands out.
    if (!brokerId.isEmpty())
        m_traffic->record(Crossing::Client, name, QStringLiteral("from broker"), brokerId);
    // An add starts the lesson over in the window: nothing may pass it on the way.
    const bool fence =
        message.value(QLatin1String(Protocol::TypeKey)).toString() != QLatin1String(Protocol::ChangeType);
    handOver(name, fence, QStringLiteral("recvData"), detail, [=] {
        if (window && m_plugin)
            hostCall(Caller::student(number), name, QStringLiteral("recvData"), detail,
                     [&] { m_plugin->recvData(window, message); });
    });
}

void Classroom::deliverToTeacher(const QJsonObject &message, const QString &brokerId)
{
    const QPointer<QWidget> target = m_teacher.data();
    if (!target)
        return;
    if (!brokerId.isEmpty())
        m_traffic->record(Crossing::Client, QStringLiteral("teacher"), QStringLiteral("from broker"), brokerId);
    const QString detail = text(message);
    handOver(QStringLiteral("teacher"), false, QStringLiteral("recvData"), detail, [=] {
        if (target && m_plugin)
            hostCall(Caller::teacherWindow(), QStringLiteral("teacher"), QStringLiteral("recvData"), detail,
                     [&] { m_plugin->recvData(target, message); });
    });
}

void Classroom::closeSeats()
{
    for (Seat &seat : m_seats)
        closeSeat(seat);
}
