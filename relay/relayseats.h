#ifndef RELAYSEATS_H
#define RELAYSEATS_H

#include <QJsonObject>
#include <QString>
#include <QVector>

// The windows of the client around the relay: the relay decides who gets what, these
// hand it over.
class RelaySeats
{
public:
    virtual ~RelaySeats() = default;

    virtual QVector<int> seatNumbers() const = 0;
    virtual bool hasWindow(int seat) const = 0;
    // False when no window could be made.
    virtual bool openWindow(int seat) = 0;
    // brokerId is where the message came from, empty when it crossed no broker.
    virtual void deliver(int seat, const QJsonObject &message, const QString &brokerId) = 0;
    // The same message to each of these seats in turn, as one delivery.
    virtual void deliverToEach(const QVector<int> &seats, const QJsonObject &message, const QString &brokerId) = 0;
    virtual void deliverToTeacher(const QJsonObject &message, const QString &brokerId) = 0;
    virtual void closeSeats() = 0;
};

#endif // RELAYSEATS_H
