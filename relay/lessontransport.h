#ifndef LESSONTRANSPORT_H
#define LESSONTRANSPORT_H

#include <QJsonObject>
#include <QObject>
#include <QString>

// One entry of a lesson as the client delivers it to students: the add that opens it,
// a change, or the end.
struct LessonEntry
{
    enum class Kind { Add, Change, End };

    Kind kind = Kind::Change;
    QJsonObject message;
    // Where the entry came from when it crossed a broker; empty when it did not.
    QString brokerId;
};

// Carries a lesson between the teacher and the students, and the students' answers back.
// Whatever a process publishes reaches this process's own readers at once, inside the
// call, and other processes' readers in the order it was published.
class LessonTransport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void publish(LessonEntry::Kind kind, const QJsonObject &message) = 0;
    virtual void sendAnswer(int seat, const QJsonObject &message) = 0;

signals:
    void entryArrived(const LessonEntry &entry);
    // brokerId as for an entry.
    void answerArrived(int seat, const QJsonObject &message, const QString &brokerId);
};

#endif // LESSONTRANSPORT_H
