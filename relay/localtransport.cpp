/*
 * Hands each entry and answer straight back as a signal, with no broker id.
 */
#include "localtransport.h"

void LocalTransport::publish(LessonEntry::Kind kind, const QJsonObject &message)
{
    emit entryArrived(LessonEntry{kind, message, QString()});
}

void LocalTransport::sendAnswer(int seat, const QJsonObject &message)
{
    emit answerArrived(seat, message, QString());
}
