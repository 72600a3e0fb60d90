#include "referrerguard.h"

#include "pageorigin.h"

#include <QUrl>

QByteArray ReferrerGuard::referrerFor(const QUrl &from, const QUrl &to)
{
    // A request the view itself starts has no initiator, and the engine sends no referrer.
    if (from.isEmpty() || isSameOrigin(from, to))
        return QByteArray();
    // From a secure page to a plain one: nothing at all. An empty value is no header.
    const bool downgrade = from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http");
    if (downgrade || from.host().isEmpty())
        return QByteArray("");
    QUrl origin;
    origin.setScheme(from.scheme());
    origin.setHost(from.host());
    origin.setPort(from.port());
    origin.setPath(QStringLiteral("/"));
    return origin.toEncoded();
}

void ReferrerGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QByteArray referrer = referrerFor(info.initiator(), info.requestUrl());
    if (!referrer.isNull())
        info.setHttpHeader(QByteArrayLiteral("Referer"), referrer);
}
