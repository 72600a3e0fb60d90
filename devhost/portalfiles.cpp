/*
 * Maps a request address to a bundled resource: the scheme must match, the host picks the portal,
 * and the path picks its entry page or one of the shared assets. An empty string means that
 * nothing answers, be it for the scheme, the host or the path.
 */
#include "portalfiles.h"

#include <QUrl>

namespace PortalFiles {

namespace {

const QString TeacherPage = QStringLiteral(":/portal/teacher.html");
const QString StudentPage = QStringLiteral(":/portal/student.html");

// Only these names are served: nothing in an address can reach another resource.
QString asset(const QString &path)
{
    static const QStringList assets{
        QStringLiteral("/portal.css"),
        QStringLiteral("/portal.js"),
        QStringLiteral("/teacher.js"),
        QStringLiteral("/student.js"),
    };
    return assets.contains(path) ? QStringLiteral(":/portal") + path : QString();
}

} // namespace

QString resourceFor(const QUrl &url)
{
    if (url.scheme() != QLatin1String(Scheme))
        return QString();
    const QString host = url.host();
    // Decoded, so an escaped path is compared in the same form as the plain names below.
    const QString path = url.path(QUrl::FullyDecoded);
    if (host == QLatin1String("teacher")) {
        if (path.isEmpty() || path == QLatin1String("/"))
            return TeacherPage;
    } else if (host == QLatin1String("student")) {
        // Tested before the assets: under this prefix even a path ending in /portal.js gets the
        // page.
        if (path.startsWith(QLatin1String("/quick-join/")))
            return StudentPage;
    } else {
        return QString();
    }
    return asset(path);
}

QByteArray mimeType(const QString &resource)
{
    if (resource.endsWith(QLatin1String(".html")))
        return QByteArrayLiteral("text/html");
    if (resource.endsWith(QLatin1String(".js")))
        return QByteArrayLiteral("text/javascript");
    if (resource.endsWith(QLatin1String(".css")))
        return QByteArrayLiteral("text/css");
    return QByteArrayLiteral("application/octet-stream");
}

bool isStudentPage(const QString &resource)
{
    return resource == StudentPage;
}

} // namespace PortalFiles
