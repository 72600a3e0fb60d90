/*
 * Turns a recording into the deliveries a replay plays, in one pass over its entries. The pass
 * keeps a set of windows that have reported ready, and deliveries and afterReady grow together, so
 * one index means the same delivery in both.
 */
#include "traffic/recordedlesson.h"

#include "traffic/recordingreader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

int Recording::seatOf(const QString &window)
{
    // Seats run from 1 to 999 without leading zeros: "student 12" gives 12, while "student 0",
    // "student 012" and "student 1000" give 0.
    static const QRegularExpression pattern(QStringLiteral("^student ([1-9][0-9]{0,2})$"));
    const QRegularExpressionMatch match = pattern.match(window);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool Recording::isAdd(const TrafficLog::Entry &delivery)
{
    const QJsonObject message = QJsonDocument::fromJson(delivery.text.toUtf8()).object();
    // Text that is no JSON object has no type either, and so counts as an add.
    return message.value(QStringLiteral("type")).toString() != QLatin1String("change");
}

bool Recording::isReadyReport(const TrafficLog::Entry &entry)
{
    return entry.crossing == TrafficLog::Crossing::PageToPlugin && entry.name == QLatin1String("ready");
}

bool RecordedLesson::read(QIODevice *device, const QString &name, QString *problem)
{
    deliveries.clear();
    afterReady.clear();
    notes.clear();
    RecordingReader reader(device, name);
    QSet<QString> ready; // windows whose page reported ready since their last add
    qint64 recordedBefore = 0; // the time of the delivery before, as recorded
    TrafficLog::Entry entry;
    while (reader.next(&entry, problem)) {
        if (Recording::seatOf(entry.window) == 0)
            continue;
        if (Recording::isReadyReport(entry))
            ready.insert(entry.window);
        const bool delivery = entry.name == QLatin1String("recvData") || entry.name == QLatin1String("closeWidget");
        if (entry.crossing != TrafficLog::Crossing::HostToPlugin || !delivery)
            continue;
        // Played one after the other: a time earlier than the one before means at once.
        const qint64 recorded = entry.msecs;
        if (!deliveries.isEmpty()) {
            const qint64 gap = recorded - recordedBefore;
            if (gap > MaxGapMsecs)
                notes.append(QStringLiteral("%1: %2 s after the delivery before it; played %3 s after it")
                                 .arg(reader.where())
                                 .arg(gap / 1000)
                                 .arg(MaxGapMsecs / 1000));
            // Recorded times of 5000, 905000 and 906000 become 5000, 605000 and 606000: the gap of
            // 900 s is cut to 600, and the next one stays 1 s.
            entry.msecs = deliveries.constLast().msecs + qBound(qint64(0), gap, MaxGapMsecs);
        }
        // The recorded time is kept, not the shortened one; otherwise time already cut would be
        // counted again in the next gap.
        recordedBefore = recorded;
        deliveries.append(entry);
        // Taken before the add clears the window below: an add notes the readiness that preceded
        // it, and later deliveries need a new ready report.
        afterReady.append(ready.contains(entry.window));
        if (entry.name == QLatin1String("recvData") && Recording::isAdd(entry))
            ready.remove(entry.window);
    }
    // The loop ends alike at the recording's end and on a failure; the problem text tells which.
    // After a failure the lists still hold what was read before it.
    if (!problem->isEmpty())
        return false;
    if (deliveries.isEmpty()) {
        *problem = QStringLiteral("%1: no delivery to a student to play").arg(name);
        return false;
    }
    return true;
}
