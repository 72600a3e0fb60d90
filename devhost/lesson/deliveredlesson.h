#ifndef DELIVEREDLESSON_H
#define DELIVEREDLESSON_H

#include <QJsonArray>

class TrafficLog;
class QString;

// What the host has handed a window, read back from the traffic.
namespace DeliveredLesson {

// The items of every change delivered to the window since the last add it was given, in
// the order they were delivered: what its page must hold, once each and in this order.
QJsonArray items(const TrafficLog &traffic, const QString &window);

// Whether a holds the items of b, each as often, in any order.
bool sameItems(const QJsonArray &a, const QJsonArray &b);

} // namespace DeliveredLesson

#endif // DELIVEREDLESSON_H
