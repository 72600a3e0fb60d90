#ifndef CLASSROOM_H
#define CLASSROOM_H

#include "hostsettings.h"
#include "itoolhost.h"
#include "itoolplugin.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>

class RoughNetwork;
class TrafficLog;

// The classroom client's side of a lesson: it drives the plugin, answers its token
// requests for the window being handled, and relays the teacher's messages to every
// student window, as the real client does between machines.
class Classroom : public QObject, public IToolHost
{
    Q_OBJECT

public:
    Classroom(const HostSettings &settings, TrafficLog *traffic, QObject *parent = nullptr);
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

    void start();

    // For a played-back lesson: the host delivers a recorded message to the student in
    // this seat, giving them a window first when they have none. False when the seat
    // number is out of range or no window could be made.
    bool deliverTo(int number, const QJsonObject &message);
    // The host closes the student's window, as at the end of a lesson.
    void closeStudent(int number);

    bool isLessonOpen() const { return m_lessonOpen; }
    QString lessonCode() const { return m_lessonCode; }
    QWidget *teacherWindow() const { return m_teacher; }
    QWidget *studentWindow(int number) const;
    int seatCount() const { return m_seats.size(); }
    QVector<QWidget *> studentWindows() const;
    // Every change the teacher has published in this lesson, as delivered to students.
    const QVector<QJsonObject> &changes() const { return m_changes; }
    QString windowName(const QWidget *window) const;
    // The window a lesson script names: "teacher" or "student N"; null when it has none.
    QWidget *windowNamed(const QString &name) const;
    TrafficLog *traffic() const { return m_traffic; }
    // The name with the participant's own, for a frame around the window.
    QString windowTitle(const QWidget *window) const;

    void request(const QJsonObject &objRequest, QJsonObject &objResponse) override;

signals:
    // The host is to place the window; it does not own the teacher's.
    void windowOpened(QWidget *window, const QString &name);
    // The host is to take the window out of its layout; it is being deleted.
    void windowClosed(QWidget *window);
    void seatsChanged();
    void lessonOpened(const QString &code);
    void lessonClosed();

private:
    struct Seat
    {
        int number = 0;
        QPointer<QWidget> window;
    };
    // Whose call into the plugin is in progress, so a token request can be answered for it.
    struct Caller
    {
        bool known = false;
        bool teacher = false;
        int seat = 0;
    };

    template<typename Call>
    void hostCall(const Caller &caller, const QString &window, const QString &name,
                  const QString &detail, Call &&call);

    void connectPlugin();
    void watchWindow(QWidget *window);
    void adoptShownWindow(QWidget *window);
    void onWidgetShowed(QWidget *window);
    void onStarted(QWidget *window);
    void onDataSended(QWidget *window, const QJsonObject &snapshot);
    void onDataRequested(QWidget *window, const QJsonObject &request);
    void openStudentWindow(Seat &seat);
    void catchUp(const Seat &seat);
    void deliver(const Seat &seat, const QJsonObject &message);
    // Hands a delivery to a window over the network, or at once without one.
    void handOver(const QString &window, bool fence, const QString &call, const QString &payload,
                  std::function<void()> go);
    void closeLesson();
    void closeSeat(Seat &seat);
    Seat *seatOf(const QWidget *window);
    static Caller teacherCaller();
    static Caller callerFor(const Seat &seat);

    HostSettings m_settings;
    TrafficLog *m_traffic;
    RoughNetwork *m_network = nullptr;
    QPointer<IToolPlugin> m_plugin;
    QPointer<QWidget> m_teacher;
    // Windows the plugin has shown, each placed once.
    QVector<QPointer<QWidget>> m_shown;
    QHash<const QObject *, QString> m_names;
    QVector<Seat> m_seats;
    Caller m_caller;
    int m_depth = 0;
    bool m_lessonOpen = false;
    QString m_lessonCode;
    QJsonObject m_addMessage;
    QVector<QJsonObject> m_changes;
};

#endif // CLASSROOM_H
