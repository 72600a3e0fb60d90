#ifndef TRAFFICLINES_H
#define TRAFFICLINES_H

#include "trafficlog.h"

#include <QStringList>

// "crossing window call" for each entry from row on: the order of a lesson at a glance.
inline QStringList trafficLines(const TrafficLog &log, int from = 0)
{
    QStringList lines;
    for (int row = from; row < log.entries().size(); ++row) {
        const TrafficLog::Entry &entry = log.entries().at(row);
        lines.append(TrafficLog::crossingName(entry.crossing) + QLatin1Char(' ') + entry.window
                     + QLatin1Char(' ') + entry.name);
    }
    return lines;
}

#endif // TRAFFICLINES_H
