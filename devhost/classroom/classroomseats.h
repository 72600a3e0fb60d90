#ifndef CLASSROOMSEATS_H
#define CLASSROOMSEATS_H

#include "classroom/hostsettings.h"
#include "relay/relayseats.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>

class PluginHost;
class RoughNetwork;
class TrafficLog;

// The room: the teacher's window, the students' seats with theirs, the names the lesson
// gives them, and each delivery the relay decides on, handed to its window through the
// rough network as a call of the plugin host.
class ClassroomSeats : public QObject, public RelaySeats
{
    Q_OBJECT

public:
    ClassroomSeats(const HostSettings &settings, PluginHost *host, TrafficLog *traffic, QObject *parent = nullptr);

    // Every delivery to a window goes through this network; none when it is null.
    void setNetwork(RoughNetwork *network) { m_network = network; }
    // Who deletes a student window once it is closed and out of the layout; at once
    // (on the next turn) without one.
    using Retire = std::function<void(QWidget *window, const QString &name)>;
    void setRetire(Retire retire) { m_retire = std::move(retire); }
    // A room of a networked lesson: its seats are numbered from firstSeat (before any is
    // added), and the teacher's window may be elsewhere.
    void setRoom(int firstSeat, bool teacherHere);

    // A seat at the end of the row; returns its number.
    int addSeat();
    bool hasSeat(int number) const;
    // For a played-back lesson: the host delivers a recorded message to the student in
    // this seat, giving them a window first when they have none. False when the seat
    // number is out of range or no window could be made.
    bool deliverTo(int number, const QJsonObject &message);
    // The host closes the student's window, as at the end of a lesson.
    void closeStudent(int number);

    // What the plugin showed: the teacher's window is adopted from inside start, any
    // other window the plugin shows itself is placed once.
    void adoptShownWindow(QWidget *window, bool teacherCall);
    void placeShownWindow(QWidget *window);
    // The window asked to be removed and the plugin deletes it: the room lets it go.
    void releaseWindow(QWidget *window);

    QWidget *teacherWindow() const { return m_teacher; }
    QWidget *studentWindow(int number) const;
    QVector<QWidget *> studentWindows() const;
    int seatCount() const { return m_seats.size(); }
    // The seat whose window this is; 0 for none.
    int seatOf(const QWidget *window) const;
    // Whether the teacher's window is in this process; not in a student's part of a
    // lesson over a broker, where Start does nothing.
    bool isTeacherHere() const { return m_teacherHere; }

    QString windowName(const QWidget *window) const;
    // How lessons, scripts and the traffic name a seat's window: "student N".
    static QString studentName(int number);
    // The window a lesson script names: "teacher" or "student N"; null when it has none.
    QWidget *windowNamed(const QString &name) const;
    // Whether a window of that name belongs in this process: the teacher's where the
    // teacher is here, a student's for each seat of this room.
    bool canOpenWindow(const QString &name) const;
    // The name with the participant's own, for a frame around the window.
    QString windowTitle(const QWidget *window) const;

    // RelaySeats
    QVector<int> seatNumbers() const override;
    bool hasWindow(int seat) const override;
    bool openWindow(int seat) override;
    void deliver(int seat, const QJsonObject &message, const QString &brokerId) override;
    void deliverToEach(const QVector<int> &seats, const QJsonObject &message, const QString &brokerId) override;
    void deliverToTeacher(const QJsonObject &message, const QString &brokerId) override;
    void closeSeats() override;

signals:
    // The host is to place the window; it does not own the teacher's.
    void windowOpened(QWidget *window, const QString &name);
    // The host is to take the window out of its layout; it is being deleted.
    void windowClosed(QWidget *window);
    void seatsChanged();

private:
    struct Seat
    {
        int number = 0;
        QPointer<QWidget> window;
    };

    void watchWindow(QWidget *window);
    void openStudentWindow(Seat &seat);
    void closeSeat(Seat &seat);
    // Hands a delivery to a window over the network, or at once without one.
    void handOver(const QString &window, bool fence, const QString &call, const QString &payload,
                  std::function<void()> go);
    // detail is the message's text, written once for all the windows it goes to.
    void deliverWritten(int seat, const QJsonObject &message, const QString &detail, const QString &brokerId);
    Seat *seatNumbered(int number);

    HostSettings m_settings;
    PluginHost *m_host;
    TrafficLog *m_traffic;
    RoughNetwork *m_network = nullptr;
    Retire m_retire;
    QPointer<QWidget> m_teacher;
    // Windows the plugin has shown, each placed once.
    QVector<QPointer<QWidget>> m_shown;
    QHash<const QObject *, QString> m_names;
    QVector<Seat> m_seats;
    int m_firstSeat = 1;
    bool m_teacherHere = true;
};

#endif // CLASSROOMSEATS_H
