#ifndef LOCALTRANSPORT_H
#define LOCALTRANSPORT_H

#include "lessontransport.h"

// The whole classroom in one process: every entry and answer is handed over at once.
class LocalTransport : public LessonTransport
{
    Q_OBJECT

public:
    using LessonTransport::LessonTransport;

    void publish(LessonEntry::Kind kind, const QJsonObject &message) override;
    void sendAnswer(int seat, const QJsonObject &message) override;
};

#endif // LOCALTRANSPORT_H
