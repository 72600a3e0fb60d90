#ifndef ANSWERRULE_H
#define ANSWERRULE_H

#include <QJsonObject>
#include <QString>

// What a student may say to the teacher: a change with its items. The teacher's side
// builds the message afresh from those items, as the client builds a change, so that
// nothing else a student's process put in it goes on to the teacher's window.
namespace AnswerRule {

// False with the reason when the message is no change with a list of items. With a
// seatKey, each object item gets it set to seat, whatever the student put there: the
// seat is what the relay knows, a name inside an item only what the student wrote.
bool rebuild(const QJsonObject &sent, QJsonObject *change, QString *why, const QString &seatKey = QString(),
             int seat = 0);

} // namespace AnswerRule

#endif // ANSWERRULE_H
