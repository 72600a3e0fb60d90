/*
 * Keeps the row of seats and the window behind each, and turns deliveries and closings into calls
 * on the plugin host. Seats are only ever appended, so a seat's number minus the first seat's
 * number is its index, and the lookups rest on that. A delivery is written as text once, wrapped
 * in a closure and passed to handOver, which runs it at once or leaves it to the network. Because
 * it may run late, each closure holds its window weakly and looks again before the call.
 */
#include "classroom/classroomseats.h"

#include "classroom/pluginhost.h"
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

using Caller = PluginHost::Caller;

ClassroomSeats::ClassroomSeats(const HostSettings &settings, PluginHost *host, TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_host(host)
    , m_traffic(traffic)
{
}

int ClassroomSeats::addSeat()
{
    Seat seat;
    // Numbers run on without gaps: with a first seat of 5 and two seats taken, the next is 7.
    seat.number = m_firstSeat + m_seats.size();
    m_seats.append(seat);
    emit seatsChanged();
    return seat.number;
}

bool ClassroomSeats::hasSeat(int number) const
{
    const int index = number - m_firstSeat;
    return index >= 0 && index < m_seats.size();
}

void ClassroomSeats::setRoom(int firstSeat, bool teacherHere)
{
    // The first number is fixed once a seat exists, since changing it would break the link between
    // number and index. It stays at 1 or more, which leaves 0 free to mean no seat.
    if (m_seats.isEmpty() && firstSeat >= 1)
        m_firstSeat = firstSeat;
    m_teacherHere = teacherHere;
}

QWidget *ClassroomSeats::studentWindow(int number) const
{
    const int index = number - m_firstSeat;
    if (index < 0 || index >= m_seats.size())
        return nullptr;
    return m_seats.at(index).window;
}

QVector<QWidget *> ClassroomSeats::studentWindows() const
{
    QVector<QWidget *> windows;
    for (const Seat &seat : m_seats) {
        if (seat.window)
            windows.append(seat.window);
    }
    return windows;
}

void ClassroomSeats::adoptShownWindow(QWidget *window, bool teacherCall)
{
    // Only the first window shown from inside a teacher's call is adopted; while it is held, later
    // ones leave it alone, and a student's window never takes its place.
    if (window && !m_teacher && !seatOf(window) && teacherCall)
        m_teacher = window;
}

void ClassroomSeats::placeShownWindow(QWidget *window)
{
    // Student windows are announced by openStudentWindow, so placing them here would announce them
    // twice.
    if (!window || seatOf(window) || m_shown.contains(window))
        return;
    // Entries of destroyed windows have turned null; dropping them keeps the list from growing
    // with each window the plugin replaces.
    m_shown.removeAll(nullptr);
    m_shown.append(window);
    watchWindow(window);
    emit windowOpened(window, windowName(window));
}

void ClassroomSeats::releaseWindow(QWidget *window)
{
    if (!window)
        return;
    if (window == m_teacher) {
        // Only the room's hold is cleared. The name in m_names stays until the window is
        // destroyed.
        m_teacher = nullptr;
        emit windowClosed(window);
        return;
    }
    for (Seat &seat : m_seats) {
        if (seat.window == window) {
            seat.window = nullptr;
            emit windowClosed(window);
            return;
        }
    }
}

void ClassroomSeats::watchWindow(QWidget *window)
{
    // A window keeps its name for life: reports still name it after it has left the lesson.
    m_names.insert(window, windowName(window));
    // By the time destroyed is emitted only the QObject part is left, so the names are keyed by
    // QObject pointer and the address is used as a key alone. Removing it also keeps a later
    // window at the same address from inheriting the name.
    connect(window, &QObject::destroyed, this, [this](QObject *gone) { m_names.remove(gone); });
    m_host->watchPage(window);
}

void ClassroomSeats::openStudentWindow(Seat &seat)
{
    QWidget *window = m_host->createWidget(Caller::student(seat.number), studentName(seat.number));
    if (!window)
        return;
    // Set before watchWindow, which looks the name up through the seat; the other way round the
    // window would be recorded as plain "window".
    seat.window = window;
    watchWindow(window);
    emit windowOpened(window, studentName(seat.number));
}

void ClassroomSeats::closeSeat(Seat &seat)
{
    const QPointer<QWidget> window = seat.window;
    if (!window)
        return;
    // The seat is free at once; the window lives until its client hears of the close.
    seat.window = nullptr;
    const Caller caller = Caller::student(seat.number);
    const QString name = studentName(seat.number);
    // Sent as a fence, like an add, and not as a change. Caller and name are copied beforehand
    // because the closure may run after the seat has been given another window.
    handOver(name, true, QStringLiteral("closeWidget"), QString(), [=] {
        if (!window)
            return;
        m_host->closeWidget(caller, name, window);
        emit windowClosed(window);
        if (m_retire)
            m_retire(window, name);
        else
            window->deleteLater();
    });
}

void ClassroomSeats::handOver(const QString &window, bool fence, const QString &call, const QString &payload,
                         std::function<void()> go)
{
    // Without a network the call has already happened when this returns; with one, callers can't
    // assume the window has received anything yet.
    if (!m_network) {
        go();
        return;
    }
    // The network may outlive the classroom: what it still holds then goes nowhere.
    const QPointer<ClassroomSeats> self = this;
    m_network->send(window, fence ? LinkSchedule::Kind::Fence : LinkSchedule::Kind::Change, call, payload,
                    [self, go = std::move(go)] {
                        if (self)
                            go();
                    });
    // A delivery held outside any call: no page report still to come caused it.
    if (!m_host->isInTurn())
        m_traffic->mark();
}

bool ClassroomSeats::deliverTo(int number, const QJsonObject &message)
{
    // At most 64 numbers are accepted, counted from the first seat: with a first seat of 1, 64
    // passes and 65 is refused.
    if (!m_host->plugin() || number < m_firstSeat || number - m_firstSeat >= MaxReplaySeats)
        return false;
    // Fills the row up to the number asked for. With seats 1 and 2 present, a message for 5 adds
    // 3, 4 and 5, but only 5 gets a window here.
    while (!seatNumbered(number)) {
        Seat seat;
        seat.number = m_firstSeat + m_seats.size();
        m_seats.append(seat);
        emit seatsChanged();
    }
    // Looked up after the loop, since an append can move the seats and leave an earlier reference
    // dangling.
    Seat &seat = *seatNumbered(number);
    if (!seat.window)
        openStudentWindow(seat);
    if (!seat.window)
        return false;
    // True then means handed over, as the network may still be holding the message.
    deliver(number, message, QString());
    return true;
}

void ClassroomSeats::closeStudent(int number)
{
    if (Seat *seat = seatNumbered(number))
        closeSeat(*seat);
}

int ClassroomSeats::seatOf(const QWidget *window) const
{
    if (!window)
        return 0;
    for (const Seat &seat : m_seats) {
        if (seat.window == window)
            return seat.number;
    }
    return 0;
}

// The pointer holds only until the next seat is added; null for a number outside the row.
ClassroomSeats::Seat *ClassroomSeats::seatNumbered(int number)
{
    const int index = number - m_firstSeat;
    return index >= 0 && index < m_seats.size() ? &m_seats[index] : nullptr;
}

QVector<int> ClassroomSeats::seatNumbers() const
{
    QVector<int> numbers;
    for (const Seat &seat : m_seats)
        numbers.append(seat.number);
    return numbers;
}

bool ClassroomSeats::hasWindow(int seat) const
{
    return studentWindow(seat) != nullptr;
}

bool ClassroomSeats::openWindow(int number)
{
    Seat *seat = seatNumbered(number);
    if (seat && !seat->window)
        openStudentWindow(*seat);
    return seat && seat->window;
}

void ClassroomSeats::deliver(int number, const QJsonObject &message, const QString &brokerId)
{
    // The window is checked first so that no JSON is written for an empty seat.
    if (studentWindow(number))
        deliverWritten(number, message, text(message), brokerId);
}

void ClassroomSeats::deliverToEach(const QVector<int> &seats, const QJsonObject &message, const QString &brokerId)
{
    // Written once the first window is found: a room without any, such as the teacher's
    // own part of a lesson over a broker, writes nothing.
    QString detail;
    // One turn of the traffic: its rows settle, and the oldest go, once every window has it.
    m_host->turn([&] {
        for (int seat : seats) {
            if (!studentWindow(seat))
                continue;
            // Even an empty object is written as "{}", so a null string can only mean not written
            // yet.
            if (detail.isNull())
                detail = text(message);
            deliverWritten(seat, message, detail, brokerId);
        }
    });
}

void ClassroomSeats::deliverWritten(int number, const QJsonObject &message, const QString &detail, const QString &brokerId)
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
    // Everything is captured by value, because the caller's message and text may be gone when the
    // network delivers.
    handOver(name, fence, QStringLiteral("recvData"), detail, [=] {
        if (window)
            m_host->recvData(Caller::student(number), name, window, message, detail);
    });
}

void ClassroomSeats::deliverToTeacher(const QJsonObject &message, const QString &brokerId)
{
    const QPointer<QWidget> target = m_teacher.data();
    if (!target)
        return;
    if (!brokerId.isEmpty())
        m_traffic->record(Crossing::Client, QStringLiteral("teacher"), QStringLiteral("from broker"), brokerId);
    const QString detail = text(message);
    // Always sent as a change, whatever the message's type, so it is never a fence.
    handOver(QStringLiteral("teacher"), false, QStringLiteral("recvData"), detail, [=] {
        if (target)
            m_host->recvData(Caller::teacherWindow(), QStringLiteral("teacher"), target, message, detail);
    });
}

void ClassroomSeats::closeSeats()
{
    // Only the windows go; the seats keep their numbers and can be given new windows through
    // openWindow.
    for (Seat &seat : m_seats)
        closeSeat(seat);
}

QString ClassroomSeats::studentName(int number)
{
    return QStringLiteral("student %1").arg(number);
}

QString ClassroomSeats::windowName(const QWidget *window) const
{
    if (!window)
        return QString();
    // The recorded name comes first, so a window already released from its seat is still called
    // "student 2" and not "window". The checks below serve windows not yet recorded.
    const auto named = m_names.constFind(window);
    if (named != m_names.cend())
        return *named;
    if (window == m_teacher)
        return QStringLiteral("teacher");
    for (const Seat &seat : m_seats) {
        if (seat.window == window)
            return studentName(seat.number);
    }
    return QStringLiteral("window");
}

QWidget *ClassroomSeats::windowNamed(const QString &name) const
{
    if (name == QLatin1String("teacher"))
        return m_teacher;
    const QString prefix = QStringLiteral("student ");
    if (!name.startsWith(prefix))
        return nullptr;
    bool ok = false;
    // For "student 3" the eight characters of the prefix are cut off and "3" is read; "student x"
    // leaves ok false and gives null.
    const int number = name.mid(prefix.size()).toInt(&ok);
    return ok ? studentWindow(number) : nullptr;
}

bool ClassroomSeats::canOpenWindow(const QString &name) const
{
    if (name == QLatin1String("teacher"))
        return m_teacherHere;
    const QString prefix = QStringLiteral("student ");
    bool ok = false;
    const int number = name.startsWith(prefix) ? name.mid(prefix.size()).toInt(&ok) : 0;
    // A seat is enough; it needn't have a window yet.
    for (const Seat &seat : m_seats) {
        if (ok && seat.number == number)
            return true;
    }
    return false;
}

QString ClassroomSeats::windowTitle(const QWidget *window) const
{
    const QString name = windowName(window);
    QJsonObject user;
    if (name == QLatin1String("teacher")) {
        user = m_settings.teacher;
    } else {
        // Goes by the seat and not by the name, so a window that has left its seat finds no user
        // and is titled by its name alone.
        for (const Seat &seat : m_seats) {
            if (seat.window == window)
                user = m_settings.studentUser(seat.number);
        }
    }
    // With the default users this gives "teacher: Teacher" or "student 2: Student 2".
    const QString userName = user.value(QStringLiteral("name")).toString();
    return userName.isEmpty() ? name : QStringLiteral("%1: %2").arg(name, userName);
}
