#ifndef PEAKMEMORY_H
#define PEAKMEMORY_H

#include <QFile>
#include <QString>

// How much the program's resident memory grows at most while a piece of work runs: the
// kernel's high-water mark, reset just before, over what was resident then. A buffer the
// work holds and frees before it ends counts at its largest. Negative where the kernel
// does not let the mark be reset.
namespace PeakMemory {

inline double statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

template<typename Work>
double growth(Work &&work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const double before = statusKiB("VmRSS");
    work();
    const double peak = statusKiB("VmHWM");
    return before < 0 || peak < 0 ? -1 : (peak - before) * 1024;
}

} // namespace PeakMemory

#endif // PEAKMEMORY_H
