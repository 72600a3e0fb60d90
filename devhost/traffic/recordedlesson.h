#ifndef RECORDEDLESSON_H
#define RECORDEDLESSON_H

#include "traffic/trafficlog.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

// What a replay plays from a recording: the host's deliveries to the students, each
// with whether its page had reported ready in the recording. A gap between two
// deliveries longer than MaxGapMsecs is cut to it, and a note says where: a replay
// waits no longer than that for the next one.
struct RecordedLesson
{
    static constexpr qint64 MaxGapMsecs = 10 * 60 * 1000;

    QVector<TrafficLog::Entry> deliveries; // times with the long gaps cut
    QVector<bool> afterReady;              // of each delivery: its page had reported ready
    QStringList notes;

    // Reads the recording; false with the reason when it cannot be read or holds no
    // delivery to a student.
    bool read(QIODevice *device, const QString &name, QString *problem);
};

// How a replay reads the crossings of a recording.
namespace Recording {

// The seat of a "student N" window, 0 for any other.
int seatOf(const QString &window);
// A delivery that opens the lesson afresh, as every "recvData" but a change does.
bool isAdd(const TrafficLog::Entry &delivery);
bool isReadyReport(const TrafficLog::Entry &entry);

} // namespace Recording

#endif // RECORDEDLESSON_H
