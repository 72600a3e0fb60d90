#ifndef BROKERSTATUS_H
#define BROKERSTATUS_H

#include "redistransport.h"

#include <QLabel>

// The broker connection as the window shows it: connected, connecting, or lost and when
// the next try comes.
class BrokerStatus : public QLabel
{
    Q_OBJECT

public:
    BrokerStatus(RedisTransport *transport, const QString &lesson, QWidget *parent = nullptr);

private:
    void show(RedisTransport::State state, const QString &detail);

    QString m_lesson;
};

#endif // BROKERSTATUS_H
