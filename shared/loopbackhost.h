#ifndef LOOPBACKHOST_H
#define LOOPBACKHOST_H

#include <QString>
#include <QStringList>

// Whether a URL's host, as QUrl gives it, is this machine's own: localhost, [::1] or an
// address of 127.0.0.0/8. Plain http is taken only there.
inline bool isLoopbackHost(const QString &host)
{
    if (host == QLatin1String("localhost") || host == QLatin1String("::1"))
        return true;
    // QUrl writes every IPv4 form (127.1, 2130706433, 0x7f.0.0.1) as a dotted quad.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString &part : parts) {
        bool number = false;
        const int value = part.toInt(&number);
        if (!number || value < 0 || value > 255)
            return false;
    }
    return true;
}

#endif // LOOPBACKHOST_H
