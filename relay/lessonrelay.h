#ifndef LESSONRELAY_H
#define LESSONRELAY_H

#include "lessontransport.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

class RelaySeats;

// The classroom's rules for a lesson, whatever carries it: the teacher's add, changes and
// end go to every student window, a late or returning student gets the add and every
// change since, and an answer goes to the teacher alone.
class LessonRelay : public QObject
{
    Q_OBJECT

public:
    LessonRelay(LessonTransport *transport, RelaySeats *seats, QObject *parent = nullptr);

    // What the teacher's window reported, as the host saw it.
    void teacherStarted(const QJsonObject &snapshot);
    void teacherChanged(const QJsonObject &snapshot);
    // request is what the teacher's window asked for: the lesson's end.
    void teacherEnded(const QJsonObject &request);
    void studentChanged(int seat, const QJsonObject &snapshot);

    // A seat that arrives now; in an open lesson it gets a window and catches up.
    void seatJoined(int seat);
    // The seat is given the lesson again, as after a reconnect; false with no open lesson.
    bool catchUp(int seat);

    // The key each object item of an answer gets, set to the seat that sent it, over
    // whatever the student wrote there; empty: items pass as they came.
    void setAnswerSeatKey(const QString &key) { m_answerSeatKey = key; }
    bool isLessonOpen() const { return m_lessonOpen; }
    QString lessonCode() const { return m_lessonCode; }
    const QVector<QJsonObject> &changes() const { return m_changes; }
    // How many seats of other processes have answered over the broker so far. A student
    // sends the teacher nothing else: one who has joined and not answered is not counted.
    int remoteStudents() const { return m_remoteSeats.size(); }

signals:
    void lessonOpened(const QString &code);
    void lessonClosed();
    void remoteStudentsChanged(int count);

private:
    void onEntry(const LessonEntry &entry);
    void open(const LessonEntry &entry);
    void close();
    void onAnswer(int seat, const QJsonObject &answer, const QString &brokerId);

    LessonTransport *m_transport;
    RelaySeats *m_seats;
    bool m_lessonOpen = false;
    QString m_lessonCode;
    QJsonObject m_addMessage;
    QVector<QJsonObject> m_changes;
    QSet<int> m_remoteSeats;
    QString m_answerSeatKey;
};

#endif // LESSONRELAY_H
