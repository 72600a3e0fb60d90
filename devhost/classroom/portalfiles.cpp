#include "classroom/portalfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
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
        QStringLiteral("/tamsel-lesson.js"),
    };
    return assets.contains(path) ? QStringLiteral(":/portal") + path : QString();
}

} // namespace

QString resourceFor(const QUrl &url)
{
    if (url.scheme() != QLatin1String(Scheme))
        return QString();
    const QString host = url.host();
    const QString path = url.path(QUrl::FullyDecoded);
    if (host == QLatin1String("teacher")) {
        if (path.isEmpty() || path == QLatin1String("/"))
            return TeacherPage;
    } else if (host == QLatin1String("student")) {
        if (path.startsWith(QLatin1String("/quick-join/")))
            return StudentPage;
    } else {
        return QString();
    }
    return asset(path);
}

QString servedFileFor(const QUrl &url, const QString &root)
{
    if (url.scheme() != QLatin1String(Scheme))
        return QString();
    const QString host = url.host();
    QString path = url.path(QUrl::FullyDecoded);
    if (host == QLatin1String("teacher") && (path.isEmpty() || path == QLatin1String("/")))
        path = QStringLiteral("/teacher.html");
    else if (host == QLatin1String("student") && path.startsWith(QLatin1String("/quick-join/")))
        path = QStringLiteral("/student.html");
    else if (host != QLatin1String("teacher") && host != QLatin1String("student"))
        return QString();
    if (path.split(QLatin1Char('/')).contains(QStringLiteral("..")) || path.contains(QChar(0)))
        return QString();
    // The file a link leads to must lie in the folder too.
    const QFileInfo file(root + path);
    const QString real = file.canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')) || !QFileInfo(real).isFile())
        return QString();
    return real;
}

QByteArray mimeType(const QString &resource)
{
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("html"), QByteArrayLiteral("text/html")},
        {QStringLiteral("htm"), QByteArrayLiteral("text/html")},
        {QStringLiteral("js"), QByteArrayLiteral("text/javascript")},
        {QStringLiteral("mjs"), QByteArrayLiteral("text/javascript")},
        {QStringLiteral("css"), QByteArrayLiteral("text/css")},
        {QStringLiteral("json"), QByteArrayLiteral("application/json")},
        {QStringLiteral("svg"), QByteArrayLiteral("image/svg+xml")},
        {QStringLiteral("png"), QByteArrayLiteral("image/png")},
        {QStringLiteral("jpg"), QByteArrayLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QByteArrayLiteral("image/jpeg")},
        {QStringLiteral("gif"), QByteArrayLiteral("image/gif")},
        {QStringLiteral("webp"), QByteArrayLiteral("image/webp")},
        {QStringLiteral("ico"), QByteArrayLiteral("image/x-icon")},
        {QStringLiteral("woff2"), QByteArrayLiteral("font/woff2")},
        {QStringLiteral("txt"), QByteArrayLiteral("text/plain")},
        {QStringLiteral("wasm"), QByteArrayLiteral("application/wasm")},
    };
    return types.value(QFileInfo(resource).suffix().toLower(), QByteArrayLiteral("application/octet-stream"));
}

bool isStudentPage(const QString &resource)
{
    return resource == StudentPage || QFileInfo(resource).fileName() == QLatin1String("student.html");
}

} // namespace PortalFiles
