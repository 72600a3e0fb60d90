#ifndef TRAFFICLINES_H
#define TRAFFICLINES_H

#include "traffic/trafficlog.h"

#include <QStringList>

// "crossing window call" for each entry from row on: the order of a lesson at a glance.
inline QStringList trafficLines(const TrafficLog &log, int from = 0)
{
    QStringList lines;
    for (int row = qMax(from, log.firstRow()); row < log.endRow(); ++row) {
        const TrafficLog::Entry &entry = log.at(row);
        lines.append(TrafficLog::crossingName(entry.crossing) + QLatin1Char(' ') + entry.window
                     + QLatin1Char(' ') + entry.name);
    }
    return lines;
}

// What crosses when the teacher's page ends the question in a room of two students.
inline QStringList endOfLessonLines()
{
    return {
        QStringLiteral("page → plugin teacher business onSomethingRemoved"),
        QStringLiteral("plugin → host teacher dataRequested"),
        QStringLiteral("host → plugin student 1 closeWidget"),
        QStringLiteral("plugin → page student 1 onSomethingRemoved"),
        QStringLiteral("host → plugin student 2 closeWidget"),
        QStringLiteral("plugin → page student 2 onSomethingRemoved"),
    };
}

#endif // TRAFFICLINES_H
