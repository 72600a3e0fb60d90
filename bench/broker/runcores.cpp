/*
 * Reads, shows and sets the CPU cores the process may run on, and reads the machine's load
 * average. Core lists are passed around as ascending numbers: parse() and own() both produce them
 * so, and text() folds them back into ranges.
 */
#include "runcores.h"

#include <QFile>
#include <QStringList>

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace RunCores {

// On failure cores is left empty and problem names the part that was refused.
bool parse(const QString &list, QVector<int> *cores, QString *problem)
{
    cores->clear();
    const auto refuse = [&](const QString &part) {
        *problem = QStringLiteral("--cores takes core numbers and ranges such as 10-14 or 0,2,4-6, each core once: "
                                  "not '%1'").arg(part);
        cores->clear();
        return false;
    };
    for (const QString &part : list.split(QLatin1Char(','))) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = true;
        const int first = ends.value(0).toInt(&firstOk);
        // A single number is a range of one: "7" gives 7 to 7. "-3" splits into an empty first
        // end, which fails to parse.
        const int last = ends.size() == 2 ? ends.at(1).toInt(&lastOk) : first;
        // Each part must start above the last core taken, which rules out repeats and overlaps:
        // "0-3,2" is refused because 2 <= 3, and so is "4,2". The CPU_SETSIZE bound keeps every
        // core within what cpu_set_t can hold.
        if (ends.size() > 2 || !firstOk || !lastOk || first < 0 || last < first || last >= CPU_SETSIZE
            || (!cores->isEmpty() && first <= cores->constLast()))
            return refuse(part);
        for (int core = first; core <= last; ++core)
            cores->append(core);
    }
    return true;
}

// Folds neighbouring numbers into ranges: 0, 2, 4, 5, 6 becomes "0,2,4-6".
QString text(const QVector<int> &cores)
{
    QStringList parts;
    for (int i = 0; i < cores.size();) {
        int end = i;
        while (end + 1 < cores.size() && cores.at(end + 1) == cores.at(end) + 1)
            ++end;
        parts << (end == i ? QString::number(cores.at(i))
                           : QStringLiteral("%1-%2").arg(cores.at(i)).arg(cores.at(end)));
        i = end + 1;
    }
    return parts.join(QLatin1Char(','));
}

// Empty when the affinity cannot be read.
QVector<int> own()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    QVector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &set))
            cores.append(core);
    }
    return cores;
}

// Child processes and threads started afterwards inherit the mask; threads already running keep
// theirs, so the call belongs early.
bool pin(const QVector<int> &cores, QString *problem)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : cores)
        CPU_SET(core, &set);
    // An empty list never reaches the system call, so errno would say nothing about it and EINVAL
    // is reported in its place.
    if (cores.isEmpty() || sched_setaffinity(0, sizeof set, &set) != 0) {
        *problem = QStringLiteral("cannot run on cores %1: %2")
                       .arg(text(cores), QString::fromLocal8Bit(std::strerror(cores.isEmpty() ? EINVAL : errno)));
        return false;
    }
    return true;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // The first three fields are the averages over 1, 5 and 15 minutes.
    const QList<QByteArray> fields = file.readLine().split(' ');
    if (fields.size() < 3)
        return QStringLiteral("unknown");
    return QStringLiteral("%1, %2, %3").arg(QString::fromLatin1(fields.at(0)), QString::fromLatin1(fields.at(1)),
                                            QString::fromLatin1(fields.at(2)));
}

} // namespace RunCores
