#ifndef CLASSROOM_H
#define CLASSROOM_H

#include "hostsettings.h"
#include "itoolplugin.h"
#include "relay/relayseats.h"
#include "tokenservice.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>

class LessonRelay;
class LessonTransport;
class RoughNetwork;
class TrafficLog;

// The classroom client's side of a lesson: it drives the plugin and keeps the windows,
// while its relay decides what each window gets and its token service answers the
// plugin's requests.
class Classroom : public QObject, private RelaySeats
{
    Q_OBJECT

public:
    // Without a transport the whole lesson stays in this process.
    Classroom(const HostSettings &settings, TrafficLog *traffic, QObject *parent = nullptr);
    Classroom(const HostSettings &settings, TrafficLog *traffic, LessonTransport *transport,
              QObject *parent = nullptr);
    ~Classroom() override;

    // Fills the members a host sets, makes this the plugin's host channel and calls init.
    bool attach(IToolPlugin *plugin);
    // Every delivery to a window goes through this network; none when it is null.
    void setNetwork(RoughNetwork *network) { m_network = network; }

    // Students in the room before the lesson; each gets a window when the lesson opens.
    void addSeats(int count);
    // A student who arrives now; in a running lesson they catch up at once. Returns the seat number.
    int joinStudent();
    // The student's client delivers the lesson again, as after a reconnect.
    bool rejoinStudent(int number);

    // A room of a networked lesson: its seats are numbered from firstSeat (before any is
    // added), and the teacher's window may be elsewhere.
    void setRoom(int firstSeat, bool teacherHere);
    void start();

    // For a played-back lesson: the host delivers a recorded message to the student in
    // this seat, giving them a window first when they have none. False when the seat
    // number is out of range or no window could be made.
    bool deliverTo(int number, const QJsonObject &message);
    // The host closes the student's window, as at the end of a lesson.
    void closeStudent(int number);

    bool isLessonOpen() const;
    QString lessonCode() const;
    QWidget *teacherWindow() const { return m_teacher; }
    QWidget *studentWindow(int number) const;
    int seatCount() const { return m_seats.size(); }
    // Whether the teacher's window is in this process; not in a student's part of a
    // lesson over a broker, where Start does nothing.
    bool isTeacherHere() const { return m_teacherHere; }
    // Students of other processes who have answered; see LessonRelay::remoteStudents.
    int remoteStudents() const;
    QVector<QWidget *> studentWindows() const;
    // Every change the teacher has published in this lesson, as delivered to students.
    const QVector<QJsonObject> &changes() const;
    QString windowName(const QWidget *window) const;
    // How lessons, scripts and the traffic name a seat's window: "student N".
    static QString studentName(int number);
    // The window a lesson script names: "teacher" or "student N"; null when it has none.
    QWidget *windowNamed(const QString &name) const;
    // Whether a window of that name belongs in this process: the teacher's where the
    // teacher is here, a student's for each seat of this room.
    bool canOpenWindow(const QString &name) const;
    TrafficLog *traffic() const { return m_traffic; }
    // The name with the participant's own, for a frame around the window.
    QString windowTitle(const QWidget *window) const;

    // The plugin's host request channel.
    IToolHost *hostChannel() { return &m_tokens; }

signals:
    // The host is to place the window; it does not own the teacher's.
    void windowOpened(QWidget *window, const QString &name);
    // The host is to take the window out of its layout; it is being deleted.
    void windowClosed(QWidget *window);
    void seatsChanged();
    void lessonOpened(const QString &code);
    void lessonClosed();
    void remoteStudentsChanged();

private:
    struct Seat
    {
        int number = 0;
        QPointer<QWidget> window;
    };
    using Caller = TokenService::Caller;

    // A call into the plugin as the host makes it, in the traffic, with the caller's token.
    void hostCall(const Caller &caller, const QString &window, const QString &name,
                  const QString &detail, const std::function<void()> &call);

    void connectPlugin();
    void watchWindow(QWidget *window);
    void adoptShownWindow(QWidget *window);
    void onWidgetShowed(QWidget *window);
    void onStarted(QWidget *window);
    void onDataSended(QWidget *window, const QJsonObject &snapshot);
    void onDataRequested(QWidget *window, const QJsonObject &request);
    void openStudentWindow(Seat &seat);
    void closeSeat(Seat &seat);
    // Hands a delivery to a window over the network, or at once without one.
    void handOver(const QString &window, bool fence, const QString &call, const QString &payload,
                  std::function<void()> go);
    Seat *seatOf(const QWidget *window);
    Seat *seatNumbered(int number);

    // RelaySeats
    QVector<int> seatNumbers() const override;
    bool hasWindow(int seat) const override;
    bool openWindow(int seat) override;
    void deliver(int seat, const QJsonObject &message, const QString &brokerId) override;
    void deliverToEach(const QVector<int> &seats, const QJsonObject &message, const QString &brokerId) override;
    // detail is the message's text, written once for all the windows it goes to.
    void deliverWritten(int seat, const QJsonObject &message, const QString &detail, const QString &brokerId);
    void deliverToTeacher(const QJsonObject &message, const QString &brokerId) override;
    void closeSeats() override;

    HostSettings m_settings;
    TrafficLog *m_traffic;
    TokenService m_tokens;
    LessonRelay *m_relay;
    RoughNetwork *m_network = nullptr;
    QPointer<IToolPlugin> m_plugin;
    QPointer<QWidget> m_teacher;
    // Windows the plugin has shown, each placed once.
    QVector<QPointer<QWidget>> m_shown;
    QHash<const QObject *, QString> m_names;
    QVector<Seat> m_seats;
    int m_depth = 0;
    int m_firstSeat = 1;
    bool m_teacherHere = true;
};

#endif // CLASSROOM_H
