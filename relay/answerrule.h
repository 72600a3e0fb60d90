#ifndef ANSWERRULE_H
#define ANSWERRULE_H

#include <QJsonObject>
#include <QString>

// What a student may say to the teacher: a change with its items. The teacher's side
// builds the message afresh from those items, as the client builds a change, so that
// nothing else a student's process put in it goes on to the teacher's window.
namespace AnswerRule {

// False with the reason when the message is no change with a list of items.
bool rebuild(const QJsonObject &sent, QJsonObject *change, QString *why);

} // namespace AnswerRule

#endif // ANSWERRULE_H
