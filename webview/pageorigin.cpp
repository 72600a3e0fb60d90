/*
 * Reduces addresses to comparable origin strings, and reads the further origins a view allows as
 * unnormalised text, which callers pass through pageOrigin themselves.
 */
#include "pageorigin.h"

#include "tamselprotocol.h"

#include <QObject>
#include <QUrl>
#include <QVariant>

QString pageOrigin(const QUrl &url)
{
    if (!url.isValid())
        return QString();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc"))
        return scheme + QLatin1Char(':');
    const QString host = url.host(QUrl::FullyEncoded);
    if (scheme.isEmpty() || host.isEmpty())
        return QString();

    // Stays -1 for other schemes, so one without an explicit port ends in ":-1" and still compares
    // consistently.
    int defaultPort = -1;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        defaultPort = 80;
    else if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        defaultPort = 443;
    return scheme + QLatin1String("://") + host + QLatin1Char(':')
        + QString::number(url.port(defaultPort));
}

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    const QString origin = pageOrigin(a);
    // Two addresses without an origin are not the same origin, though their strings are equal.
    return !origin.isEmpty() && origin == pageOrigin(b);
}

QStringList allowedOrigins(const QObject *view)
{
    // Either one space-separated text or a list of them.
    QStringList origins;
    // A plain string converts to a list of one, so both forms are split here; an unset property
    // gives no origins.
    for (const QString &part : view->property(Protocol::AllowedOriginsProperty).toStringList())
        origins += part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return origins;
}
