#ifndef TIMEDCHANGES_H
#define TIMEDCHANGES_H

#include <QString>
#include <QStringList>
#include <QVector>

// One change as a process got it: its revision and the nanoseconds since it was sent.
struct TimedChange
{
    int revision = 0;
    qint64 nanos = 0;
};

// "REV:NS,REV:NS,…", the form in which the lesson's processes report what they got.
inline QString formatTimedChanges(const QVector<TimedChange> &changes)
{
    QStringList pairs;
    pairs.reserve(changes.size());
    for (const TimedChange &change : changes)
        pairs.append(QStringLiteral("%1:%2").arg(change.revision).arg(change.nanos));
    return pairs.join(QLatin1Char(','));
}

// False when the text does not parse.
inline bool parseTimedChanges(const QString &text, QVector<TimedChange> *changes)
{
    changes->clear();
    for (const QString &pair : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool revisionOk = false;
        bool nanosOk = false;
        const TimedChange change{pair.section(QLatin1Char(':'), 0, 0).toInt(&revisionOk),
                                 pair.section(QLatin1Char(':'), 1).toLongLong(&nanosOk)};
        if (!revisionOk || !nanosOk || pair.count(QLatin1Char(':')) != 1)
            return false;
        changes->append(change);
    }
    return true;
}

#endif // TIMEDCHANGES_H
