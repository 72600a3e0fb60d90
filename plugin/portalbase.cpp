#include "portalbase.h"

#include "loopbackhost.h"

#include <QUrl>

namespace {

// Schemes besides http and https that the web engine (Chromium, as Qt WebEngine ships
// it) handles itself or hands to the system: none of them is a page the host serves,
// and several would run the address, show a local file or pass the token to another
// program.
const QStringList &browserSchemes()
{
    static const QStringList schemes{
        QStringLiteral("about"),          QStringLiteral("blob"),
        QStringLiteral("chrome"),         QStringLiteral("chrome-devtools"),
        QStringLiteral("chrome-error"),   QStringLiteral("chrome-extension"),
        QStringLiteral("chrome-search"),  QStringLiteral("chrome-untrusted"),
        QStringLiteral("content"),        QStringLiteral("data"),
        QStringLiteral("devtools"),       QStringLiteral("file"),
        QStringLiteral("filesystem"),     QStringLiteral("ftp"),
        QStringLiteral("gopher"),         QStringLiteral("javascript"),
        QStringLiteral("mailto"),         QStringLiteral("qrc"),
        QStringLiteral("sms"),            QStringLiteral("tel"),
        QStringLiteral("view-source"),    QStringLiteral("ws"),
        QStringLiteral("wss"),
    };
    return schemes;
}

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

} // namespace

namespace PortalBase {

bool isAccepted(const QUrl &url)
{
    // User info would reach the page's own address, Basic authentication and error pages.
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme();
    if (scheme.isEmpty())
        return false;
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http"))
        return isLoopbackHost(url.host());
    return !browserSchemes().contains(scheme);
}

QString accepted(const QString &value)
{
    const QUrl url(value);
    if (!isAccepted(url))
        return QString();
    QString base = url.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString origin(const QString &value)
{
    const QUrl url(value);
    const QString path = url.path();
    if (!isAccepted(url) || !(path.isEmpty() || path == QLatin1String("/")))
        return QString();
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    if (url.port() != defaultPort(url.scheme()))
        origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

} // namespace PortalBase
