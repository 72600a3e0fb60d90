#ifndef RUNCORES_H
#define RUNCORES_H

#include <QString>
#include <QVector>

// The CPU cores a run is pinned to. Set on the program's own thread before it starts
// anything, they hold for every process it starts in turn (redis-server, the lesson's
// processes, redis-benchmark): a child keeps its parent's affinity.
namespace RunCores {

// A list such as "10-14" or "0,2,4-6", each core once, in rising order; false with the reason.
bool parse(const QString &list, QVector<int> *cores, QString *problem);
// The cores as parse reads them, ranges joined: "10-14".
QString text(const QVector<int> &cores);
// The cores this thread may run on.
QVector<int> own();
// Pins this thread, and so whatever it starts from now on; false with the reason.
bool pin(const QVector<int> &cores, QString *problem);
// The load averages over 1, 5 and 15 minutes, as uptime prints them: "0.82, 1.32, 2.34".
QString loadAverage();

} // namespace RunCores

#endif // RUNCORES_H
